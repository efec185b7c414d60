/*
 * Pure translations from Win32 input messages and values to ImGui and framework terms. Each is a
 * stateless function except CharacterDecoder, which holds a pending high surrogate between feed
 * calls. Keys, characters and buttons without a counterpart give nullopt, and unknown cursors fall
 * back to the arrow.
 */
#include "win32_input.hpp"

#include <imgui.h>

#include "windows_api.hpp"

namespace plugfw::gui::win32 {

// Names only navigation and editing keys and six letters. VK_RETURN with the extended flag is the
// keypad's Enter.
std::optional<int> named_key(unsigned virtual_key, bool extended) {
    switch (virtual_key) {
        case VK_TAB: return ImGuiKey_Tab;
        case VK_LEFT: return ImGuiKey_LeftArrow;
        case VK_RIGHT: return ImGuiKey_RightArrow;
        case VK_UP: return ImGuiKey_UpArrow;
        case VK_DOWN: return ImGuiKey_DownArrow;
        case VK_PRIOR: return ImGuiKey_PageUp;
        case VK_NEXT: return ImGuiKey_PageDown;
        case VK_HOME: return ImGuiKey_Home;
        case VK_END: return ImGuiKey_End;
        case VK_INSERT: return ImGuiKey_Insert;
        case VK_DELETE: return ImGuiKey_Delete;
        case VK_BACK: return ImGuiKey_Backspace;
        case VK_SPACE: return ImGuiKey_Space;
        case VK_RETURN: return extended ? ImGuiKey_KeyPadEnter : ImGuiKey_Enter;
        case VK_ESCAPE: return ImGuiKey_Escape;
        case 'A': return ImGuiKey_A;
        case 'C': return ImGuiKey_C;
        case 'V': return ImGuiKey_V;
        case 'X': return ImGuiKey_X;
        case 'Y': return ImGuiKey_Y;
        case 'Z': return ImGuiKey_Z;
        default: return std::nullopt;
    }
}

std::optional<char32_t> CharacterDecoder::feed(std::uint16_t unit) {
    // A high surrogate waits for the next unit, and a second high one replaces it.
    if (unit >= 0xD800 && unit < 0xDC00) {
        high_ = unit;
        return std::nullopt;
    }
    // Any other unit clears the pending surrogate, so a high one followed by a letter is dropped.
    const std::uint16_t high = high_;
    high_ = 0;
    if (unit >= 0xDC00 && unit < 0xE000) {
        // A low surrogate with no high one before it is dropped.
        if (high == 0) return std::nullopt;
        // Example: 0xD83C then 0xDFB8 gives 0x10000 + (0x3C << 10) + 0x3B8 = 0x1F3B8.
        return static_cast<char32_t>(0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u));
    }
    // Backspace, Tab, Enter, Escape and Ctrl+letter arrive as control characters;
    // their keys are handled as keys.
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) return std::nullopt;
    return static_cast<char32_t>(unit);
}

std::optional<MouseButton> mouse_button(unsigned message, unsigned x_button) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: return MouseButton::Left;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK: return MouseButton::Right;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK: return MouseButton::Middle;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK:
            // Any other X button value names no button.
            if (x_button == XBUTTON1) return MouseButton::Back;
            if (x_button == XBUTTON2) return MouseButton::Forward;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// A touchpad delta of 30, a quarter of WHEEL_DELTA (120), gives 0.25 steps.
float vertical_wheel_steps(int delta) { return static_cast<float>(delta) / WHEEL_DELTA; }

// Negated, so a rightward tilt of 120 becomes -1 step.
float horizontal_wheel_steps(int delta) { return -static_cast<float>(delta) / WHEEL_DELTA; }

std::uintptr_t cursor_id(int imgui_cursor) {
    // IDC_* values are integer resource ids cast to pointers, so each survives the trip through
    // uintptr_t.
    const auto id = [](const void* resource) { return reinterpret_cast<std::uintptr_t>(resource); };
    switch (imgui_cursor) {
        case ImGuiMouseCursor_TextInput: return id(IDC_IBEAM);
        case ImGuiMouseCursor_ResizeAll: return id(IDC_SIZEALL);
        case ImGuiMouseCursor_ResizeNS: return id(IDC_SIZENS);
        case ImGuiMouseCursor_ResizeEW: return id(IDC_SIZEWE);
        case ImGuiMouseCursor_ResizeNESW: return id(IDC_SIZENESW);
        case ImGuiMouseCursor_ResizeNWSE: return id(IDC_SIZENWSE);
        case ImGuiMouseCursor_Hand: return id(IDC_HAND);
        case ImGuiMouseCursor_NotAllowed: return id(IDC_NO);
        // ImGuiMouseCursor_Arrow and any unknown value land here.
        default: return id(IDC_ARROW);
    }
}

}  // namespace plugfw::gui::win32
