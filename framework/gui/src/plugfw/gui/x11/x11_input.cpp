/*
 * Translates X11 keysyms, pointer buttons and modifier state into ImGui keys, typed characters,
 * pointer actions and modifier flags, and turns ImGui cursors back into X cursor-font shapes. Each
 * function is a stateless switch or range check on its arguments. A key event can therefore go
 * through named_key and typed_character independently, and a modifier key through
 * with_modifier_key on top of modifiers_from_state.
 */
#include "x11_input.hpp"

#include <imgui.h>

#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace plugfw::gui::x11 {

// Keypad keys map to the same ImGui key as their main-block twin, except Enter, which has
// ImGuiKey_KeyPadEnter. Only the letters a, c, v, x, y and z are named, and any unlisted keysym
// gives nullopt.
std::optional<int> named_key(KeySym keysym) {
    switch (keysym) {
        case XK_Tab:
        case XK_ISO_Left_Tab: return ImGuiKey_Tab;
        case XK_Left:
        case XK_KP_Left: return ImGuiKey_LeftArrow;
        case XK_Right:
        case XK_KP_Right: return ImGuiKey_RightArrow;
        case XK_Up:
        case XK_KP_Up: return ImGuiKey_UpArrow;
        case XK_Down:
        case XK_KP_Down: return ImGuiKey_DownArrow;
        case XK_Prior:
        case XK_KP_Prior: return ImGuiKey_PageUp;
        case XK_Next:
        case XK_KP_Next: return ImGuiKey_PageDown;
        case XK_Home:
        case XK_KP_Home: return ImGuiKey_Home;
        case XK_End:
        case XK_KP_End: return ImGuiKey_End;
        case XK_Insert:
        case XK_KP_Insert: return ImGuiKey_Insert;
        case XK_Delete:
        case XK_KP_Delete: return ImGuiKey_Delete;
        case XK_BackSpace: return ImGuiKey_Backspace;
        case XK_space: return ImGuiKey_Space;
        case XK_Return: return ImGuiKey_Enter;
        case XK_Escape: return ImGuiKey_Escape;
        case XK_KP_Enter: return ImGuiKey_KeyPadEnter;
        case XK_a:
        case XK_A: return ImGuiKey_A;
        case XK_c:
        case XK_C: return ImGuiKey_C;
        case XK_v:
        case XK_V: return ImGuiKey_V;
        case XK_x:
        case XK_X: return ImGuiKey_X;
        case XK_y:
        case XK_Y: return ImGuiKey_Y;
        case XK_z:
        case XK_Z: return ImGuiKey_Z;
        default: return std::nullopt;
    }
}

// Tries three sources in order: a Unicode keysym, then a single printable byte of text, then a
// printable keysym when there is no text at all. Anything else gives 0.
char32_t typed_character(KeySym keysym, const char* text, int text_length) {
    // Keysyms 0x01000000 + U stand for Unicode code point U.
    constexpr KeySym unicode_base = 0x01000000;
    // Example: 0x010020AC minus the base is 0x20AC, which is returned as U+20AC.
    if (keysym >= unicode_base && keysym <= unicode_base + 0x10FFFF)
        return static_cast<char32_t>(keysym - unicode_base);
    // Accepts printable ASCII and Latin-1 from 0xA0 up; it rejects controls, DEL and 0x80 to 0x9F,
    // so Return's \r and Delete's \x7f type nothing.
    auto printable = [](unsigned c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF); };
    // Latin-1 bytes are their own code points; the keypad's digits arrive only as text.
    if (text_length == 1 && printable(static_cast<unsigned char>(text[0])))
        return static_cast<char32_t>(static_cast<unsigned char>(text[0]));
    // The keysym is used only when there is no text. Ctrl+A has keysym XK_a but text \x01 of
    // length one, so it returns 0 rather than 'a'. Modifier and dead keysyms lie above 0xFF and
    // fail printable.
    if (text_length == 0 && printable(static_cast<unsigned>(keysym))) return static_cast<char32_t>(keysym);
    return 0;
}

// Unlisted buttons keep the default kind Nothing. Each lambda sets only its own fields, so a
// button leaves both wheel values at zero.
PointerAction pointer_action(unsigned int x_button) {
    PointerAction action;
    auto button = [&](MouseButton b) {
        action.kind = PointerAction::Kind::Button;
        action.button = b;
    };
    auto wheel = [&](float x, float y) {
        action.kind = PointerAction::Kind::Wheel;
        action.wheel_x = x;
        action.wheel_y = y;
    };
    switch (x_button) {
        case Button1: button(MouseButton::Left); break;
        case Button2: button(MouseButton::Middle); break;
        case Button3: button(MouseButton::Right); break;
        case Button4: wheel(0.0f, 1.0f); break;
        case Button5: wheel(0.0f, -1.0f); break;
        // Buttons 6 and 7 are horizontal steps; 6 gives +1, which the header counts as scrolling
        // left.
        case 6: wheel(1.0f, 0.0f); break;
        case 7: wheel(-1.0f, 0.0f); break;
        case 8: button(MouseButton::Back); break;
        case 9: button(MouseButton::Forward); break;
        default: break;
    }
    return action;
}

// Reads only Control, Shift, Mod1 and Mod4, as ctrl, shift, alt and super. Lock and the other Mod
// masks are ignored.
Modifiers modifiers_from_state(unsigned int state) {
    return {(state & ControlMask) != 0, (state & ShiftMask) != 0, (state & Mod1Mask) != 0, (state & Mod4Mask) != 0};
}

// Sets only the matching flag to down; a non-modifier keysym returns mods unchanged.
Modifiers with_modifier_key(Modifiers mods, KeySym keysym, bool down) {
    switch (keysym) {
        case XK_Control_L:
        case XK_Control_R: mods.ctrl = down; break;
        case XK_Shift_L:
        case XK_Shift_R: mods.shift = down; break;
        case XK_Alt_L:
        case XK_Alt_R:
        // Meta keys count as alt, the same as Alt.
        case XK_Meta_L:
        case XK_Meta_R: mods.alt = down; break;
        case XK_Super_L:
        case XK_Super_R: mods.super = down; break;
        default: break;
    }
    return mods;
}

// The arrow, ImGuiMouseCursor_None and any unlisted value all fall through to XC_left_ptr.
unsigned int cursor_shape(int imgui_cursor) {
    switch (imgui_cursor) {
        case ImGuiMouseCursor_TextInput: return XC_xterm;
        case ImGuiMouseCursor_ResizeAll: return XC_fleur;
        case ImGuiMouseCursor_ResizeNS: return XC_sb_v_double_arrow;
        case ImGuiMouseCursor_ResizeEW: return XC_sb_h_double_arrow;
        case ImGuiMouseCursor_ResizeNESW: return XC_bottom_left_corner;
        case ImGuiMouseCursor_ResizeNWSE: return XC_bottom_right_corner;
        case ImGuiMouseCursor_Hand: return XC_hand2;
        case ImGuiMouseCursor_NotAllowed: return XC_X_cursor;
        default: return XC_left_ptr;
    }
}

}  // namespace plugfw::gui::x11
