// GoogleTest first: X11's None macro would break its templates.
#include <gtest/gtest.h>

#include "x11_input.hpp"

#include <imgui.h>

#include <X11/X.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <optional>
#include <string_view>

namespace plugfw::gui::x11 {
namespace {

// "ctrl+shift" and the like.
Modifiers held(std::string_view keys) {
    // Uses substring search, so order and separators don't matter: "ctrl+alt" sets ctrl and alt,
    // and "" leaves every flag false.
    Modifiers mods;
    mods.ctrl = keys.find("ctrl") != std::string_view::npos;
    mods.shift = keys.find("shift") != std::string_view::npos;
    mods.alt = keys.find("alt") != std::string_view::npos;
    mods.super = keys.find("super") != std::string_view::npos;
    return mods;
}

// Covers both letter cases and keypad twins. It also checks keysyms that name nothing, down to
// NoSymbol, all of which must give nullopt.
TEST(X11Input, KeysymsNameImGuiKeysInEitherCase) {
    struct Row {
        KeySym keysym;
        std::optional<int> key;
    };
    const Row rows[] = {
        {XK_Tab, ImGuiKey_Tab},
        {XK_ISO_Left_Tab, ImGuiKey_Tab},
        {XK_Left, ImGuiKey_LeftArrow},
        {XK_KP_Left, ImGuiKey_LeftArrow},
        {XK_Right, ImGuiKey_RightArrow},
        {XK_Up, ImGuiKey_UpArrow},
        {XK_Down, ImGuiKey_DownArrow},
        {XK_Prior, ImGuiKey_PageUp},
        {XK_Next, ImGuiKey_PageDown},
        {XK_Home, ImGuiKey_Home},
        {XK_End, ImGuiKey_End},
        {XK_Insert, ImGuiKey_Insert},
        {XK_Delete, ImGuiKey_Delete},
        {XK_KP_Delete, ImGuiKey_Delete},
        {XK_BackSpace, ImGuiKey_Backspace},
        {XK_space, ImGuiKey_Space},
        {XK_Return, ImGuiKey_Enter},
        {XK_KP_Enter, ImGuiKey_KeyPadEnter},
        {XK_Escape, ImGuiKey_Escape},
        {XK_a, ImGuiKey_A},
        {XK_A, ImGuiKey_A},
        {XK_c, ImGuiKey_C},
        {XK_v, ImGuiKey_V},
        {XK_x, ImGuiKey_X},
        {XK_Y, ImGuiKey_Y},
        {XK_z, ImGuiKey_Z},
        {XK_b, std::nullopt},
        {XK_F1, std::nullopt},
        {XK_Shift_L, std::nullopt},
        {NoSymbol, std::nullopt},
    };
    // Prints the failing keysym in hex.
    for (const Row& row : rows) EXPECT_EQ(named_key(row.keysym), row.key) << "keysym 0x" << std::hex << row.keysym;
}

// Each row pairs a keysym with the text XLookupString would give for it, so every path of
// typed_character and each of its rejections is reached.
TEST(X11Input, KeyPressesTypeTheirCharacters) {
    struct Row {
        const char* name;
        KeySym keysym;
        const char* text;
        char32_t typed;
    };
    const Row rows[] = {
        {"a letter", XK_a, "a", U'a'},
        {"shifted letter", XK_A, "A", U'A'},
        {"Latin-1 letter", XK_eacute, "\xe9", U'\u00e9'},
        {"keypad digit", XK_KP_1, "1", U'1'},
        {"Unicode keysym", 0x010020AC, "", U'\u20AC'},
        {"Latin-1 keysym without text", XK_ssharp, "", U'\u00df'},
        {"Return types nothing", XK_Return, "\r", 0},
        {"Tab types nothing", XK_Tab, "\t", 0},
        {"Ctrl+A types nothing", XK_a, "\x01", 0},
        {"Delete types nothing", XK_Delete, "\x7f", 0},
        {"Shift alone types nothing", XK_Shift_L, "", 0},
        {"a dead key types nothing", XK_dead_acute, "", 0},
    };
    for (const Row& row : rows) {
        // The length comes from the text, so rows with "" pass 0 and reach the keysym fallback.
        // Ctrl+A passes length 1 with \x01 and so gets 0 despite XK_a.
        const int length = static_cast<int>(std::char_traits<char>::length(row.text));
        EXPECT_EQ(typed_character(row.keysym, row.text, length), row.typed) << row.name;
    }
}

// Button 10 must give Nothing. The button field is compared only for Button rows, while both wheel
// values are compared for every row.
TEST(X11Input, PointerButtonsAndWheel) {
    using Kind = PointerAction::Kind;
    struct Row {
        unsigned x_button;
        Kind kind;
        MouseButton button;
        float wheel_x, wheel_y;
    };
    const Row rows[] = {
        {Button1, Kind::Button, MouseButton::Left, 0, 0},  {Button2, Kind::Button, MouseButton::Middle, 0, 0},
        {Button3, Kind::Button, MouseButton::Right, 0, 0}, {Button4, Kind::Wheel, MouseButton::Left, 0, 1},
        {Button5, Kind::Wheel, MouseButton::Left, 0, -1},  {6, Kind::Wheel, MouseButton::Left, 1, 0},
        {7, Kind::Wheel, MouseButton::Left, -1, 0},        {8, Kind::Button, MouseButton::Back, 0, 0},
        {9, Kind::Button, MouseButton::Forward, 0, 0},     {10, Kind::Nothing, MouseButton::Left, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x_button);
        const PointerAction action = pointer_action(row.x_button);
        EXPECT_EQ(action.kind, row.kind);
        if (row.kind == Kind::Button) {
            EXPECT_EQ(action.button, row.button);
        }
        // Buttons and Nothing must leave both wheel values at zero.
        EXPECT_EQ(action.wheel_x, row.wheel_x);
        EXPECT_EQ(action.wheel_y, row.wheel_y);
    }
}

TEST(X11Input, ModifiersFromStateAndFromTheirOwnKeys) {
    EXPECT_EQ(modifiers_from_state(0), Modifiers{});
    EXPECT_EQ(modifiers_from_state(ControlMask | Mod1Mask), held("ctrl+alt"));
    // LockMask and Mod2Mask must add no flag, leaving only shift and super.
    EXPECT_EQ(modifiers_from_state(ShiftMask | Mod4Mask | LockMask | Mod2Mask), held("shift+super"));

    struct Row {
        KeySym keysym;
        bool down;
        Modifiers before, after;
    };
    // Releasing Control_R clears ctrl but keeps shift, and Meta_R sets alt. A non-modifier XK_a
    // leaves the flags as they were.
    const Row rows[] = {
        {XK_Control_L, true, held(""), held("ctrl")}, {XK_Control_R, false, held("ctrl+shift"), held("shift")},
        {XK_Shift_R, true, held(""), held("shift")},  {XK_Alt_L, true, held(""), held("alt")},
        {XK_Meta_R, true, held(""), held("alt")},     {XK_Super_L, true, held("ctrl"), held("ctrl+super")},
        {XK_a, true, held("ctrl"), held("ctrl")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(with_modifier_key(row.before, row.keysym, row.down), row.after)
            << "keysym 0x" << std::hex << row.keysym;
}

TEST(X11Input, EveryImGuiCursorHasAShape) {
    // shapes is indexed by ImGuiMouseCursor value, so its order must follow the enum from the
    // arrow up. The static_assert stops the build if ImGui's count of cursors changes.
    const unsigned shapes[] = {XC_left_ptr,
                               XC_xterm,
                               XC_fleur,
                               XC_sb_v_double_arrow,
                               XC_sb_h_double_arrow,
                               XC_bottom_left_corner,
                               XC_bottom_right_corner,
                               XC_hand2,
                               XC_X_cursor};
    static_assert(std::size(shapes) == ImGuiMouseCursor_COUNT);
    for (int cursor = 0; cursor < ImGuiMouseCursor_COUNT; ++cursor)
        EXPECT_EQ(cursor_shape(cursor), shapes[cursor]) << "cursor " << cursor;
    // ImGuiMouseCursor_None lies outside the loop's range and must also fall to the arrow.
    EXPECT_EQ(cursor_shape(ImGuiMouseCursor_None), static_cast<unsigned>(XC_left_ptr));
}

}  // namespace
}  // namespace plugfw::gui::x11
