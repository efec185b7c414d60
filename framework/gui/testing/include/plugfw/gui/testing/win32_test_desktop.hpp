#pragma once
// What only the Windows test desktop (win32_test_desktop.cpp, the WindowDriver
// of the Windows build) can send an editor window.

#include <plugfw/gui/testing/window_driver.hpp>

namespace plugfw::gui::testing {

// A UTF-16 unit posted to `window` as an input method sends text, not typed on the keyboard.
void post_character(TestWindow window, wchar_t unit);

// How the host's UI thread deals with DPI, which the windows it creates keep.
enum class DpiAwareness {
    Unaware,     // its pixels are 96-dpi ones the system stretches
    System,      // the primary screen's DPI when the session started
    PerMonitor,  // each monitor's own
};

// The test's thread plays a host whose UI thread has `awareness`, for as long as this lives.
class ScopedDpiAwareness {
public:
    explicit ScopedDpiAwareness(DpiAwareness awareness);
    ~ScopedDpiAwareness();
    ScopedDpiAwareness(const ScopedDpiAwareness&) = delete;
    ScopedDpiAwareness& operator=(const ScopedDpiAwareness&) = delete;

private:
    void* previous_;
};

// The desktop's DPI as a window aware of DPI sees it (the LogPixels of the session).
unsigned desktop_dpi();
// The window's DPI awareness.
DpiAwareness awareness_of(TestWindow window);
// What Windows sends a top-level window that moved to a monitor of `dpi` (and which Wine,
// with one DPI for every screen, never sends).
void send_dpi_changed(TestWindow window, unsigned dpi);

}  // namespace plugfw::gui::testing
