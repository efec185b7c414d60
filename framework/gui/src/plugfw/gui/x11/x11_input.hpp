#pragma once
// X11 input in ImGui's terms: pure translations, kept apart from the window so
// that they can be checked without an X server.

#include <plugfw/gui/input_queue.hpp>

#include <X11/X.h>

#include <optional>

namespace plugfw::gui::x11 {

// The ImGui named key (ImGuiKey_*) an X keysym stands for, in either case.
std::optional<int> named_key(KeySym keysym);

// The character a key press types, from the keysym and the Latin-1 text
// XLookupString gave for it; 0 when it types none (controls, Ctrl+letter).
char32_t typed_character(KeySym keysym, const char* text, int text_length);

struct PointerAction {
    enum class Kind { Nothing, Button, Wheel };
    Kind kind = Kind::Nothing;
    MouseButton button = MouseButton::Left;
    float wheel_x = 0.0f;  // positive: scroll left, as ImGui counts it
    float wheel_y = 0.0f;  // positive: scroll up
};

// What an X pointer button means: buttons 4 to 7 are wheel steps, and only
// their presses count.
PointerAction pointer_action(unsigned int x_button);

Modifiers modifiers_from_state(unsigned int state);
// An event's state holds the modifiers from before the event, so a modifier
// key's own press or release is applied on top of it.
Modifiers with_modifier_key(Modifiers mods, KeySym keysym, bool down);

// The X cursor-font shape (XC_*) for an ImGuiMouseCursor.
unsigned int cursor_shape(int imgui_cursor);

}  // namespace plugfw::gui::x11
