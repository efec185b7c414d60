#pragma once
// Input between a window system and Dear ImGui 1.86.
//
// ImGui 1.86 reads input as state sampled once per frame (io.MouseDown[],
// io.KeysDown[], io.MousePos ...), not as a stream of events: a press and its
// release arriving between two frames would cancel out and the click be lost,
// and a move after a press would move the click. The queue therefore hands
// each frame events only up to the point where one of them would overwrite a
// change already made in that frame; the rest waits for the next frame.
// Moves are the exception: ImGui reads movement as the distance between two
// frames' positions, so any number of them may share a frame and only the last
// position counts. A release or a modifier change that follows a move in the
// same frame waits for the next one, so that ImGui sees the whole movement
// with the buttons held and the modifiers it was made with.
//
// Keys are ImGui's own named keys (ImGuiKey_*), used directly as indices into
// io.KeysDown with an identity io.KeyMap; text arrives as characters.

#include <cstdint>
#include <deque>

struct ImGuiIO;

namespace plugfw::gui {

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// ImGui's mouse button indices.
enum class MouseButton : std::uint8_t { Left = 0, Right = 1, Middle = 2, Back = 3, Forward = 4 };

struct InputEvent {
    enum class Kind : std::uint8_t { MouseMove, MouseLeave, Button, Wheel, Key, Character, Modifiers, Focus };

    static InputEvent mouse_move(float x, float y);
    static InputEvent mouse_leave();
    static InputEvent button(MouseButton button, bool down);
    static InputEvent wheel(float horizontal, float vertical);
    static InputEvent key(int imgui_key, bool down);
    static InputEvent character(char32_t c);
    static InputEvent modifiers(Modifiers mods);
    static InputEvent focus(bool focused);

    Kind kind = Kind::MouseMove;
    float x = 0.0f;  // position, or horizontal wheel steps
    float y = 0.0f;  // position, or vertical wheel steps
    int code = 0;    // button index, ImGuiKey_*, or character
    bool down = false;
    Modifiers mods{};
};

// One window's pending input. Filled and drained on its GUI thread.
class InputQueue {
public:
    void push(const InputEvent& event);
    // Applies to `io` what the coming frame may see; true if events remain for later frames.
    bool apply(ImGuiIO& io);
    bool empty() const { return events_.empty(); }
    // Drops pending input and lets go of every button and key, as when the window hides mid-drag.
    void release_all(ImGuiIO& io);
    // Sets io.KeyMap to match the key indices used here.
    static void install_key_map(ImGuiIO& io);

private:
    std::deque<InputEvent> events_;
};

}  // namespace plugfw::gui
