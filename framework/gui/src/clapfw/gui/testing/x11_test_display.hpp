#pragma once
// The test's own connection to the X server: it plays the host's window (the
// parent), looks at the editor's window from outside and sends it input.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clapfw::gui::testing {

struct Geometry {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

struct Image {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel
    std::uint32_t pixel(unsigned x, unsigned y) const;
    std::size_t distinct_colours() const;
};

class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool ok() const { return display_ != nullptr; }
    Display* get() const { return display_; }

    // A mapped top-level window standing in for the host's editor frame.
    ::Window create_parent(unsigned width, unsigned height);
    void destroy(::Window window);
    std::vector<::Window> children(::Window parent);
    std::optional<Geometry> geometry(::Window window);
    bool viewable(::Window window);

    // Input delivered straight to `window`, as the server would deliver it.
    void move(::Window window, int x, int y, unsigned state = 0);
    void button(::Window window, int x, int y, unsigned button, bool down);
    // Move, press and release at once.
    void click(::Window window, int x, int y);
    void key(::Window window, unsigned long keysym, bool down);

    std::optional<Image> capture(::Window window);
    static bool write_png(const Image& image, const std::string& path);

    // X errors that reached the process-wide handler from other connections:
    // the editor's own, which its error traps should have caught.
    static int escaped_errors();

private:
    XEvent pointer_event(int type, ::Window window, int x, int y, unsigned state);

    Display* display_ = nullptr;
};

}  // namespace clapfw::gui::testing
