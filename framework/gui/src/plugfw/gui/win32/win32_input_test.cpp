/*
 * Table-driven checks of the Win32 input translations. Each test runs rows of input through one
 * function and compares the result with the expected one, naming a failing row through streamed
 * text or SCOPED_TRACE. The character test uses a fresh CharacterDecoder per row, so surrogate
 * state cannot leak between rows. The cursor test also loads each id from the system.
 */
#include "win32_input.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <windows.h>

#include <optional>
#include <vector>

namespace plugfw::gui::win32 {
namespace {

// Tries both flag values where the flag must not matter, and checks keys that must map to nothing:
// another letter, F1, modifiers and a keypad digit.
TEST(Win32Input, VirtualKeysNameImGuiKeys) {
    struct Row {
        unsigned virtual_key;
        bool extended;
        std::optional<int> key;
    };
    const Row rows[] = {
        {VK_TAB, false, ImGuiKey_Tab},
        {VK_LEFT, true, ImGuiKey_LeftArrow},
        {VK_LEFT, false, ImGuiKey_LeftArrow},
        {VK_RIGHT, true, ImGuiKey_RightArrow},
        {VK_UP, true, ImGuiKey_UpArrow},
        {VK_DOWN, true, ImGuiKey_DownArrow},
        {VK_PRIOR, true, ImGuiKey_PageUp},
        {VK_NEXT, true, ImGuiKey_PageDown},
        {VK_HOME, true, ImGuiKey_Home},
        {VK_END, true, ImGuiKey_End},
        {VK_INSERT, true, ImGuiKey_Insert},
        {VK_DELETE, true, ImGuiKey_Delete},
        {VK_DELETE, false, ImGuiKey_Delete},
        {VK_BACK, false, ImGuiKey_Backspace},
        {VK_SPACE, false, ImGuiKey_Space},
        {VK_RETURN, false, ImGuiKey_Enter},
        {VK_RETURN, true, ImGuiKey_KeyPadEnter},
        {VK_ESCAPE, false, ImGuiKey_Escape},
        {'A', false, ImGuiKey_A},
        {'C', false, ImGuiKey_C},
        {'V', false, ImGuiKey_V},
        {'X', false, ImGuiKey_X},
        {'Y', false, ImGuiKey_Y},
        {'Z', false, ImGuiKey_Z},
        {'B', false, std::nullopt},
        {VK_F1, false, std::nullopt},
        {VK_SHIFT, false, std::nullopt},
        {VK_CONTROL, false, std::nullopt},
        {VK_NUMPAD1, false, std::nullopt},
    };
    // Prints the key in hex with its flag, so a failing row can be told apart.
    for (const Row& row : rows)
        EXPECT_EQ(named_key(row.virtual_key, row.extended), row.key)
            << "virtual key 0x" << std::hex << row.virtual_key << (row.extended ? " extended" : "");
}

// The rows cover pairing, lone or replaced surrogates and dropped control characters.
TEST(Win32Input, CharactersComeFromUtf16Units) {
    struct Row {
        const char* name;
        std::vector<std::uint16_t> units;
        std::vector<char32_t> typed;
    };
    // 0xD83C and 0xDFB8 pair to U+1F3B8. 0x7F and 0x85 fall in the dropped 0x7F–0x9F range, and
    // space (0x20) is the first unit kept.
    const Row rows[] = {
        {"ASCII letter", {u'a'}, {U'a'}},
        {"Latin-1 letter", {0x00E9}, {U'\u00e9'}},
        {"BMP character", {0x20AC}, {U'\u20AC'}},
        {"surrogate pair", {0xD83C, 0xDFB8}, {U'\U0001F3B8'}},
        {"two pairs in a row", {0xD83C, 0xDFB8, 0xD83D, 0xDE00}, {U'\U0001F3B8', U'\U0001F600'}},
        {"lone low surrogate", {0xDFB8, u'x'}, {U'x'}},
        {"high surrogate followed by a letter", {0xD83C, u'x'}, {U'x'}},
        {"high surrogate replaced by another", {0xD83C, 0xD83D, 0xDE00}, {U'\U0001F600'}},
        {"control characters", {0x08, 0x09, 0x0D, 0x1B, 0x01, 0x7F, 0x85}, {}},
        {"space", {u' '}, {U' '}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new decoder per row, so a high surrogate left pending by one row cannot pair with the
        // next row's units.
        CharacterDecoder decoder;
        std::vector<char32_t> typed;
        // Units that complete no character add nothing, so rows that expect drops compare against
        // shorter lists.
        for (const std::uint16_t unit : row.units)
            if (const auto c = decoder.feed(unit)) typed.push_back(*c);
        EXPECT_EQ(typed, row.typed);
    }
}

TEST(Win32Input, MouseMessagesNameTheirButtons) {
    struct Row {
        unsigned message;
        unsigned x_button;
        std::optional<MouseButton> button;
    };
    // X button 7 is neither XBUTTON1 nor XBUTTON2, and move and wheel messages name no button.
    const Row rows[] = {
        {WM_LBUTTONDOWN, 0, MouseButton::Left},
        {WM_LBUTTONUP, 0, MouseButton::Left},
        {WM_RBUTTONDOWN, 0, MouseButton::Right},
        {WM_RBUTTONUP, 0, MouseButton::Right},
        {WM_MBUTTONDOWN, 0, MouseButton::Middle},
        {WM_MBUTTONUP, 0, MouseButton::Middle},
        {WM_XBUTTONDOWN, XBUTTON1, MouseButton::Back},
        {WM_XBUTTONUP, XBUTTON2, MouseButton::Forward},
        {WM_XBUTTONDOWN, 7, std::nullopt},
        {WM_MOUSEMOVE, 0, std::nullopt},
        {WM_MOUSEWHEEL, 0, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(mouse_button(row.message, row.x_button), row.button) << "message 0x" << std::hex << row.message;
}

TEST(Win32Input, WheelDeltasBecomeImGuiSteps) {
    struct Row {
        int delta;
        float vertical, horizontal;
    };
    // A notch is 120; precise touchpads send fractions of it.
    const Row rows[] = {
        {120, 1.0f, -1.0f}, {-120, -1.0f, 1.0f}, {240, 2.0f, -2.0f}, {30, 0.25f, -0.25f}, {0, 0.0f, 0.0f}};
    // Exact float equality holds because every expected step is exact: 30 / 120 = 0.25.
    for (const Row& row : rows) {
        EXPECT_EQ(vertical_wheel_steps(row.delta), row.vertical) << row.delta;
        EXPECT_EQ(horizontal_wheel_steps(row.delta), row.horizontal) << row.delta;
    }
}

TEST(Win32Input, EveryImGuiCursorHasASystemCursor) {
    struct Row {
        int imgui_cursor;
        const void* system;  // an IDC_* value
    };
    // ImGuiMouseCursor_COUNT is out of range and must fall back to IDC_ARROW.
    const Row rows[] = {
        {ImGuiMouseCursor_Arrow, IDC_ARROW},         {ImGuiMouseCursor_TextInput, IDC_IBEAM},
        {ImGuiMouseCursor_ResizeAll, IDC_SIZEALL},   {ImGuiMouseCursor_ResizeNS, IDC_SIZENS},
        {ImGuiMouseCursor_ResizeEW, IDC_SIZEWE},     {ImGuiMouseCursor_ResizeNESW, IDC_SIZENESW},
        {ImGuiMouseCursor_ResizeNWSE, IDC_SIZENWSE}, {ImGuiMouseCursor_Hand, IDC_HAND},
        {ImGuiMouseCursor_NotAllowed, IDC_NO},       {ImGuiMouseCursor_COUNT, IDC_ARROW},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cursor_id(row.imgui_cursor), reinterpret_cast<std::uintptr_t>(row.system)) << row.imgui_cursor;
        // Loading with a null instance checks that each returned id names a predefined system
        // cursor.
        EXPECT_NE(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(cursor_id(row.imgui_cursor))), nullptr)
            << "the system has it";
    }
}

}  // namespace
}  // namespace plugfw::gui::win32
