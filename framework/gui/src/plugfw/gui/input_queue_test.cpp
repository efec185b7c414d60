/*
 * Checks InputQueue frame by frame against a bare ImGuiIO. Each Case pushes all its events before
 * the first frame, then calls apply once per expected Sample and compares only the fields that
 * Sample sets, together with apply's answer about input left for later. end_frame stands in for
 * ImGui's per-frame resets between those calls, and each case must end with the queue empty. Two
 * further tests cover release_all giving up a drag in progress, and the identity key map that the
 * other checks index through.
 */
#include "input_queue.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

namespace plugfw::gui {
namespace {

// What ImGui would sample in one frame; what is not set is not checked.
struct Sample {
    // An unset optional leaves that value unchecked: left_ is mouse button 0, enter_ and c_key_
    // are the Enter and C keys, and ctrl_ is io.KeyCtrl.
    std::optional<bool> left_, enter_, c_key_, ctrl_;
    std::optional<ImVec2> pos_;  // {-FLT_MAX, -FLT_MAX}: no pointer
    // wheel_h_ is only read when wheel_ is set, and Sample::wheel always sets both.
    std::optional<float> wheel_, wheel_h_;
    std::optional<std::u32string> typed_;
    bool more_ = false;  // input left for a later frame

    Sample& left(bool down) {
        left_ = down;
        return *this;
    }
    Sample& enter(bool down) {
        enter_ = down;
        return *this;
    }
    Sample& c_key(bool down) {
        c_key_ = down;
        return *this;
    }
    Sample& ctrl(bool down) {
        ctrl_ = down;
        return *this;
    }
    Sample& pos(float x, float y) {
        pos_ = ImVec2(x, y);
        return *this;
    }
    // Takes (vertical, horizontal), the reverse of InputEvent::wheel's (horizontal, vertical), so
    // the row with E::wheel(0, 1) twice and E::wheel(-1, 0) expects wheel(2, -1).
    Sample& wheel(float vertical, float horizontal) {
        wheel_ = vertical;
        wheel_h_ = horizontal;
        return *this;
    }
    Sample& typed(std::u32string text) {
        typed_ = std::move(text);
        return *this;
    }
    // Without this call a Sample expects apply to return false, so a case's last frame must leave
    // nothing queued.
    Sample& more() {
        more_ = true;
        return *this;
    }
};

// An empty Sample to chain setters on, as in frame().left(true).pos(10, 10).more().
Sample frame() { return {}; }

struct Case {
    const char* name;
    std::vector<InputEvent> events;  // all arrive before the first frame
    std::vector<Sample> frames;
};

using E = InputEvent;
// The position ImGui takes as no pointer; the leave rows expect it once the pointer goes with no
// button held.
constexpr float nowhere = -FLT_MAX;

// A Modifiers with only Ctrl down; E::modifiers({}) later in a row lets it go again.
Modifiers ctrl() {
    Modifiers mods;
    mods.ctrl = true;
    return mods;
}

// Traced: in the drag row, the first move and the press fill frame 1, the three moves after the
// press collapse into frame 2 at (10, -44), and the release, which follows a move, waits for frame
// 3. In the modifier row, Ctrl follows the move to (0, 10) and waits, so frame 2 still has Ctrl
// up, and frame 3 has it down together with the move to (0, 20).
const Case cases[] = {
    {"a press and its release between two frames reach two frames",
     {E::mouse_move(10, 10), E::button(MouseButton::Left, true), E::button(MouseButton::Left, false)},
     {frame().left(true).pos(10, 10).more(), frame().left(false).pos(10, 10)}},
    {"a move after a press waits for the next frame",
     {E::mouse_move(10, 10), E::button(MouseButton::Left, true), E::mouse_move(50, 60)},
     {frame().left(true).pos(10, 10).more(), frame().left(true).pos(50, 60)}},
    {"moves alone collapse into one frame",
     {E::mouse_move(1, 1), E::mouse_move(2, 2), E::mouse_move(3, 4)},
     {frame().left(false).pos(3, 4)}},
    {"moves and the release that ends a drag: the moves with the button held, the release after",
     {E::mouse_move(10, 10), E::button(MouseButton::Left, true), E::mouse_move(10, 7), E::mouse_move(10, 4),
      E::mouse_move(10, -44), E::button(MouseButton::Left, false)},
     {frame().left(true).pos(10, 10).more(), frame().left(true).pos(10, -44).more(), frame().left(false).pos(10, -44)}},
    {"a release where the pointer already is shares the frame of the move that says so",
     {E::mouse_move(10, 10), E::button(MouseButton::Left, true), E::mouse_move(10, 10),
      E::button(MouseButton::Left, false)},
     {frame().left(true).pos(10, 10).more(), frame().left(false).pos(10, 10)}},
    {"a modifier changed mid-drag: the moves before it in a frame without it",
     {E::mouse_move(0, 0), E::button(MouseButton::Left, true), E::mouse_move(0, 10), E::modifiers(ctrl()),
      E::mouse_move(0, 20), E::button(MouseButton::Left, false)},
     {frame().left(true).pos(0, 0).ctrl(false).more(), frame().left(true).pos(0, 10).ctrl(false).more(),
      frame().left(true).pos(0, 20).ctrl(true).more(), frame().left(false).pos(0, 20).ctrl(true)}},
    {"a double click takes four frames",
     {E::button(MouseButton::Left, true), E::button(MouseButton::Left, false), E::button(MouseButton::Left, true),
      E::button(MouseButton::Left, false)},
     {frame().left(true).more(), frame().left(false).more(), frame().left(true).more(), frame().left(false)}},
    {"leaving with no button held takes the pointer away",
     {E::mouse_move(5, 5), E::mouse_leave()},
     {frame().pos(nowhere, nowhere)}},
    {"leaving in the middle of a drag keeps the pointer",
     {E::mouse_move(5, 5), E::button(MouseButton::Left, true), E::mouse_leave()},
     {frame().left(true).pos(5, 5).more(), frame().left(true).pos(5, 5)}},
    {"wheel steps add up within a frame",
     {E::wheel(0, 1), E::wheel(0, 1), E::wheel(-1, 0)},
     {frame().wheel(2.0f, -1.0f)}},
    {"a key press and its release between two frames reach two frames",
     {E::key(ImGuiKey_Enter, true), E::key(ImGuiKey_Enter, false)},
     {frame().enter(true).more(), frame().enter(false)}},
    {"different keys change in the same frame",
     {E::key(ImGuiKey_Enter, true), E::key(ImGuiKey_C, true)},
     {frame().enter(true).c_key(true)}},
    {"characters arrive in order",
     {E::character(U'h'), E::character(U'\u00e9'), E::character(U'\U0001F600')},
     {frame().typed(U"h\u00e9\U0001F600")}},
    {"Ctrl+C pressed and released between frames keeps Ctrl with the press",
     {E::modifiers(ctrl()), E::key(ImGuiKey_C, true), E::modifiers({}), E::key(ImGuiKey_C, false)},
     {frame().c_key(true).ctrl(true).more(), frame().c_key(false).ctrl(false)}},
    {"a repeated press of a held key changes nothing",
     {E::key(ImGuiKey_Enter, true), E::key(ImGuiKey_Enter, true), E::key(ImGuiKey_Enter, true)},
     {frame().enter(true)}},
    {"buttons and keys out of ImGui's range are dropped",
     {E::key(600, true), E::key(-1, true), E::button(static_cast<MouseButton>(9), true)},
     {frame().left(false)}},
};

// ImGui's NewFrame/EndFrame reset these between frames; a bare ImGuiIO does not.
void end_frame(ImGuiIO& io) {
    io.MouseWheel = 0.0f;
    io.MouseWheelH = 0.0f;
    io.InputQueueCharacters.resize(0);
}

TEST(InputQueue, FramesSeeEachChangeOnce) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ImGuiIO and queue for each case, so no button, key or position carries over from
        // the previous row.
        ImGuiIO io;
        // The checks below look keys up through io.KeyMap, and this map makes ImGuiKey_Enter and
        // ImGuiKey_C their own indices.
        InputQueue::install_key_map(io);
        InputQueue queue;
        for (const InputEvent& e : c.events) queue.push(e);
        for (std::size_t frame = 0; frame < c.frames.size(); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame + 1));
            const Sample& want = c.frames[frame];
            // Compared in every frame, so a frame that hands over too much or too little fails
            // here even when the sampled values happen to match.
            EXPECT_EQ(queue.apply(io), want.more_);
            if (want.left_) {
                // MouseButton::Left is index 0 in io.MouseDown.
                EXPECT_EQ(io.MouseDown[0], *want.left_);
            }
            if (want.pos_) {
                EXPECT_EQ(io.MousePos.x, want.pos_->x);
                EXPECT_EQ(io.MousePos.y, want.pos_->y);
            }
            if (want.enter_) {
                EXPECT_EQ(io.KeysDown[io.KeyMap[ImGuiKey_Enter]], *want.enter_);
            }
            if (want.c_key_) {
                EXPECT_EQ(io.KeysDown[io.KeyMap[ImGuiKey_C]], *want.c_key_);
            }
            if (want.ctrl_) {
                EXPECT_EQ(io.KeyCtrl, *want.ctrl_);
            }
            if (want.wheel_) {
                EXPECT_EQ(io.MouseWheel, *want.wheel_);
                // Dereferenced without a check, because Sample::wheel sets wheel_h_ together with
                // wheel_.
                EXPECT_EQ(io.MouseWheelH, *want.wheel_h_);
            }
            if (want.typed_) {
                std::u32string typed;
                for (const ImWchar ch : io.InputQueueCharacters) typed.push_back(static_cast<char32_t>(ch));
                // With 16-bit ImWchar (Debian's build) what lies beyond the BMP
                // becomes U+FFFD; the rest must come through as typed.
                std::u32string expected = *want.typed_;
                // Chosen at compile time from ImGui's build, so the expected text is rewritten
                // only where ImWchar is 16 bits.
                if constexpr (sizeof(ImWchar) == 2) {
                    for (char32_t& ch : expected)
                        if (ch > 0xFFFF) ch = 0xFFFD;
                }
                EXPECT_EQ(typed, expected);
            }
            // Without this reset the wheel steps and characters of one frame would still be in io
            // when the next frame is checked.
            end_frame(io);
        }
        // Every event must have reached some frame; a case that lists too few frames fails here.
        EXPECT_TRUE(queue.empty());
    }
}

TEST(InputQueue, HidingMidDragLetsGoOfEverything) {
    ImGuiIO io;
    InputQueue::install_key_map(io);
    InputQueue queue;
    queue.push(E::mouse_move(20, 20));
    queue.push(E::button(MouseButton::Left, true));
    queue.push(E::key(ImGuiKey_A, true));
    Modifiers shift;
    shift.shift = true;
    queue.push(E::modifiers(shift));
    // One frame applies the move, the press, the key and Shift, so the button, A and Shift are
    // down in io before release_all.
    queue.apply(io);
    // Queued but never applied; release_all must drop it, and the button must still end up
    // released.
    queue.push(E::button(MouseButton::Left, false));

    queue.release_all(io);

    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(io.MouseDown[0]);
    // Indexing KeysDown with ImGuiKey_A directly relies on the identity key map installed above.
    EXPECT_FALSE(io.KeysDown[ImGuiKey_A]);
    EXPECT_FALSE(io.KeyShift);
    // The pointer is taken away as when the mouse leaves with no button held.
    EXPECT_EQ(io.MousePos.x, -FLT_MAX);
}

TEST(InputQueue, KeyMapIsTheIdentityForNamedKeys) {
    ImGuiIO io;
    InputQueue::install_key_map(io);
    // Checks every named key from 0 up to ImGuiKey_COUNT - 1 maps to itself.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) EXPECT_EQ(io.KeyMap[key], key);
}

}  // namespace
}  // namespace plugfw::gui
