/*
 * Collects window input events in order and replays them into ImGuiIO once per frame. A batch that
 * would hide an ordering from ImGui stops at the event that would hide it, and that event waits
 * for the next frame. release_all drops the queue and lifts every button, key and modifier.
 * install_key_map makes the key codes in Key events the ImGui keys themselves.
 */
#include "input_queue.hpp"

#include <imgui.h>

#include <bitset>
#include <cfloat>

namespace plugfw::gui {

namespace {

// Both bounds come from the sizes of ImGuiIO's own arrays, so they follow the linked ImGui's
// layout.
constexpr int mouse_button_count = static_cast<int>(sizeof(ImGuiIO::MouseDown) / sizeof(bool));
constexpr int key_count = static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(bool));

bool any_button_down(const ImGuiIO& io) {
    for (const bool down : io.MouseDown)
        if (down) return true;
    return false;
}

}  // namespace

// Each factory fills only the fields its kind reads; the rest keep InputEvent's defaults.
InputEvent InputEvent::mouse_move(float x, float y) {
    InputEvent e;
    e.kind = Kind::MouseMove;
    e.x = x;
    e.y = y;
    return e;
}

InputEvent InputEvent::mouse_leave() {
    InputEvent e;
    e.kind = Kind::MouseLeave;
    return e;
}

InputEvent InputEvent::button(MouseButton button, bool down) {
    InputEvent e;
    e.kind = Kind::Button;
    e.code = static_cast<int>(button);
    e.down = down;
    return e;
}

InputEvent InputEvent::wheel(float horizontal, float vertical) {
    InputEvent e;
    e.kind = Kind::Wheel;
    e.x = horizontal;
    e.y = vertical;
    return e;
}

InputEvent InputEvent::key(int imgui_key, bool down) {
    InputEvent e;
    e.kind = Kind::Key;
    e.code = imgui_key;
    e.down = down;
    return e;
}

InputEvent InputEvent::character(char32_t c) {
    InputEvent e;
    e.kind = Kind::Character;
    e.code = static_cast<int>(c);
    return e;
}

InputEvent InputEvent::modifiers(Modifiers mods) {
    InputEvent e;
    e.kind = Kind::Modifiers;
    e.mods = mods;
    return e;
}

InputEvent InputEvent::focus(bool focused) {
    InputEvent e;
    e.kind = Kind::Focus;
    e.down = focused;
    return e;
}

void InputQueue::push(const InputEvent& event) { events_.push_back(event); }

// Returns true when an event is still queued and needs a frame of its own, false when the queue is
// empty. For example, a left press then release in one batch: the press sets bit 0, the release
// finds that bit set and returns true, so ImGui sees the button down for a frame and up in the
// next.
bool InputQueue::apply(ImGuiIO& io) {
    std::bitset<mouse_button_count> buttons_changed;
    std::bitset<key_count> keys_changed;
    bool modifiers_changed = false;
    bool focus_changed = false;
    const ImVec2 frame_start_pos = io.MousePos;
    const auto moved = [&] { return io.MousePos.x != frame_start_pos.x || io.MousePos.y != frame_start_pos.y; };

    // The front event is popped only after it is applied or skipped; an early return leaves it
    // queued for the next call.
    while (!events_.empty()) {
        const InputEvent& e = events_.front();
        switch (e.kind) {
            case InputEvent::Kind::MouseMove:
                // The frame's press or release happened where the pointer was before this move.
                if (buttons_changed.any()) return true;
                io.MousePos = ImVec2(e.x, e.y);
                break;
            case InputEvent::Kind::MouseLeave:
                if (buttons_changed.any()) return true;
                // While a button is held the drag goes on outside the window (X grabs the pointer).
                if (!any_button_down(io)) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                break;
            case InputEvent::Kind::Button:
                // Out-of-range codes are dropped. An event that matches the current state is
                // popped without marking anything.
                if (e.code < 0 || e.code >= mouse_button_count) break;
                if (io.MouseDown[e.code] != e.down) {
                    if (buttons_changed.test(static_cast<std::size_t>(e.code))) return true;
                    // ImGui ends a drag in the frame that sees the button up and takes
                    // nothing from that frame's movement: the drag's last stretch needs a
                    // frame of its own with the button still held.
                    if (!e.down && moved()) return true;
                    io.MouseDown[e.code] = e.down;
                    buttons_changed.set(static_cast<std::size_t>(e.code));
                }
                break;
            case InputEvent::Kind::Wheel:
                // Wheel amounts add up across the batch and never split it.
                io.MouseWheelH += e.x;
                io.MouseWheel += e.y;
                break;
            case InputEvent::Kind::Key:
                if (e.code < 0 || e.code >= key_count) break;
                if (io.KeysDown[e.code] != e.down) {
                    if (keys_changed.test(static_cast<std::size_t>(e.code))) return true;
                    io.KeysDown[e.code] = e.down;
                    keys_changed.set(static_cast<std::size_t>(e.code));
                }
                break;
            case InputEvent::Kind::Character:
                // Codes of zero, and those negative after the cast to int, are dropped.
                if (e.code > 0) io.AddInputCharacter(static_cast<unsigned int>(e.code));
                break;
            case InputEvent::Kind::Modifiers: {
                // Compared with the modifiers ImGuiIO holds, so a repeat of the same set changes
                // nothing.
                const Modifiers now{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
                if (now != e.mods) {
                    if (modifiers_changed) return true;
                    // The movement before the change was made under the old modifiers (a
                    // fine drag with Shift): the frame that sees it must see those.
                    if (moved()) return true;
                    io.KeyCtrl = e.mods.ctrl;
                    io.KeyShift = e.mods.shift;
                    io.KeyAlt = e.mods.alt;
                    io.KeySuper = e.mods.super;
                    modifiers_changed = true;
                }
                break;
            }
            case InputEvent::Kind::Focus:
                // A second focus event in one batch splits it even if it repeats the first value.
                if (focus_changed) return true;
                io.AddFocusEvent(e.down);
                focus_changed = true;
                break;
        }
        events_.pop_front();
    }
    return false;
}

// Leaves ImGui with nothing held and the pointer outside the window.
void InputQueue::release_all(ImGuiIO& io) {
    events_.clear();
    for (bool& down : io.MouseDown) down = false;
    for (bool& down : io.KeysDown) down = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void InputQueue::install_key_map(ImGuiIO& io) {
    // Identity map: KeysDown is indexed by the ImGui key, the value InputEvent::key stores as its
    // code.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

}  // namespace plugfw::gui
