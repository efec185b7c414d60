#pragma once
// What only the Windows test desktop (win32_test_desktop.cpp, the WindowDriver
// of the Windows build) can send an editor window.

#include <plugfw/gui/testing/window_driver.hpp>

namespace plugfw::gui::testing {

// A UTF-16 unit posted to `window` as an input method sends text, not typed on the keyboard.
void post_character(TestWindow window, wchar_t unit);

}  // namespace plugfw::gui::testing
