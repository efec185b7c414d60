#pragma once
// Win32 input in ImGui's terms: pure translations, kept apart from the window so
// that they can be checked without a window.

#include <plugfw/gui/input_queue.hpp>

#include <cstdint>
#include <optional>

namespace plugfw::gui::win32 {

// The ImGui named key (ImGuiKey_*) for a virtual-key code. `extended` is the
// key message's extended-key flag, which tells the keypad's Enter from the main one.
std::optional<int> named_key(unsigned virtual_key, bool extended);

// WM_CHAR delivers UTF-16 code units, a character outside the BMP as two
// messages; this joins them and drops control characters and lone surrogates.
class CharacterDecoder {
public:
    // The character the unit completes, if any.
    std::optional<char32_t> feed(std::uint16_t unit);

private:
    std::uint16_t high_ = 0;
};

// The mouse button a WM_*BUTTON* message is about; `x_button` is the high word
// of the message's wParam (XBUTTON1 or XBUTTON2) for WM_XBUTTON*.
std::optional<MouseButton> mouse_button(unsigned message, unsigned x_button);

// Wheel steps from a WM_MOUSEWHEEL or WM_MOUSEHWHEEL delta. ImGui counts up as
// positive and, horizontally, left; Windows counts a tilt to the right as positive.
float vertical_wheel_steps(int delta);
float horizontal_wheel_steps(int delta);

// Identifier of the system cursor (an IDC_* value) for an ImGuiMouseCursor.
std::uintptr_t cursor_id(int imgui_cursor);

}  // namespace plugfw::gui::win32
