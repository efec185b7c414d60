#pragma once
// The test's side of the Windows desktop: it plays the host's window (the
// parent, owned by the test's thread as a host's main thread owns it), looks
// at the editor's window from outside, sends it input and takes screenshots.
//
// The test thread must answer its messages while it waits, as a host's main
// thread does: pump() runs them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clapfw::gui::testing {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel
    std::uint32_t pixel(unsigned x, unsigned y) const;
    std::size_t distinct_colours() const;
};

struct ClientSize {
    unsigned width = 0, height = 0;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

class TestDesktop {
public:
    TestDesktop();
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // A shown top-level window standing in for the host's editor frame, owned by the calling thread.
    HWND create_parent(unsigned width, unsigned height);
    void destroy(HWND window);
    static std::vector<HWND> children(HWND parent);
    static std::optional<ClientSize> client_size(HWND window);
    static bool visible(HWND window);

    // Dispatches the calling thread's messages.
    static void pump();

    // Input posted to `window` as the system posts it, in client coordinates.
    static void move(HWND window, int x, int y, bool left_down = false);
    static void button(HWND window, int x, int y, bool down);
    // Move, press and release at once.
    static void click(HWND window, int x, int y);
    static void key(HWND window, unsigned virtual_key, bool down);
    static void character(HWND window, wchar_t unit);

    // The last frame an OpenGL window drew, read from its back buffer through a
    // context of the test's own: stable once the window stopped drawing (hidden).
    // The screen's device context would not do: under Wine it holds GDI's
    // drawing only, and the front buffer of a child window's GL drawable reads
    // back empty.
    static std::optional<Image> capture(HWND window);
    static bool write_png(const Image& image, const std::string& path);

private:
    std::wstring class_name_;
    std::vector<HWND> parents_;
};

}  // namespace clapfw::gui::testing
