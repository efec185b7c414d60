/*
 * Test helpers for X11 that stand in for a host's parent window, query and send synthetic pointer
 * and key events to an editor window, and read its pixels back. TestDisplay holds its own Display
 * connection and installs a process-wide error handler. The handler ignores errors on that
 * connection, since the test may query windows that are already gone, and counts errors from any
 * other connection for escaped_errors(). Each request that must take effect before the editor sees
 * it is followed by XSync or XFlush. Captures are converted from the server's pixel layout to
 * packed RGB bytes through the image's colour masks.
 */
#include "x11_test_display.hpp"

#include <stb/stb_image_write.h>

#include <X11/Xutil.h>

#include <atomic>
#include <set>

namespace clapfw::gui::testing {

namespace {

// The test's own connection, recorded so note_error can tell its errors from everyone else's.
Display* test_connection = nullptr;
// Atomic because the handler is process-wide and may run on the editor's thread.
std::atomic<int> escaped{0};

// The test queries windows that may just have gone; such errors are answers
// here, not reasons to exit. Any other connection's error is the editor's.
int note_error(Display* display, XErrorEvent*) {
    // Returning 0 lets Xlib carry on, where the default handler would end the process.
    if (display != test_connection) ++escaped;
    return 0;
}

// Shifts the masked field down to its lowest set bit and scales it to 0..255. For a 5-bit red mask
// 0xF800: shift 11, max 31, so 31 gives 255 and 16 gives 16*255/31 = 131. A zero mask gives 0.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(value * 255u / max);
}

}  // namespace

std::uint32_t Image::pixel(unsigned x, unsigned y) const {
    // Same packed layout as on Windows: three bytes a pixel, row-major, returned as 0xRRGGBB.
    const std::size_t at = (std::size_t{y} * width + x) * 3;
    return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
}

std::size_t Image::distinct_colours() const {
    std::set<std::uint32_t> colours;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) colours.insert(pixel(x, y));
    return colours.size();
}

TestDisplay::TestDisplay() {
    // XOpenDisplay(nullptr) uses the DISPLAY environment variable; on failure display_ stays null
    // and no handler is installed.
    display_ = XOpenDisplay(nullptr);
    if (display_) {
        test_connection = display_;
        XSetErrorHandler(&note_error);
    }
}

TestDisplay::~TestDisplay() {
    if (!display_) return;
    // Only test_connection is cleared here; the error handler stays installed and from now on
    // counts every error as escaped.
    XCloseDisplay(display_);
    test_connection = nullptr;
}

// Counts errors from other connections since the process started; it is never reset.
int TestDisplay::escaped_errors() { return escaped.load(); }

::Window TestDisplay::create_parent(unsigned width, unsigned height) {
    const int screen = DefaultScreen(display_);
    // A direct child of the root at (0,0), with no border and a white background.
    const ::Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                                BlackPixel(display_, screen), WhitePixel(display_, screen));
    XMapWindow(display_, window);
    // XSync waits until the server has handled the creation and map requests before the window is
    // handed to the editor.
    XSync(display_, False);
    return window;
}

void TestDisplay::destroy(::Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

std::vector<::Window> TestDisplay::children(::Window parent) {
    ::Window root = 0;
    ::Window parent_of = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    std::vector<::Window> result;
    // Lists direct children only, in stacking order from bottom to top; a failed query gives an
    // empty vector.
    if (XQueryTree(display_, parent, &root, &parent_of, &list, &count)) result.assign(list, list + count);
    if (list) XFree(list);
    return result;
}

std::optional<Geometry> TestDisplay::geometry(::Window window) {
    ::Window root = 0;
    Geometry g;
    unsigned border = 0;
    unsigned depth = 0;
    // Position relative to the parent; border width and depth are discarded. A window that is gone
    // yields nullopt, and its error goes to note_error.
    if (!XGetGeometry(display_, window, &root, &g.x, &g.y, &g.width, &g.height, &border, &depth)) return std::nullopt;
    return g;
}

bool TestDisplay::viewable(::Window window) {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped; a failed query counts as not
    // viewable.
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

XEvent TestDisplay::pointer_event(int type, ::Window window, int x, int y, unsigned state) {
    XEvent event{};
    event.type = type;
    // XButtonEvent and XMotionEvent share their layout up to the button/is_hint field.
    XButtonEvent& b = event.xbutton;
    b.display = display_;
    b.window = window;
    b.root = DefaultRootWindow(display_);
    b.subwindow = None;
    b.time = CurrentTime;
    b.x = x;
    b.y = y;
    // The root coordinates copy the window coordinates.
    b.x_root = x;
    b.y_root = y;
    b.state = state;
    b.same_screen = True;
    return event;
}

void TestDisplay::move(::Window window, int x, int y, unsigned state) {
    XEvent event = pointer_event(MotionNotify, window, x, y, state);
    // Sent without propagation, only to clients selecting PointerMotionMask on the window; XFlush
    // pushes it out without waiting for a reply.
    XSendEvent(display_, window, False, PointerMotionMask, &event);
    XFlush(display_);
}

void TestDisplay::button(::Window window, int x, int y, unsigned button, bool down) {
    // The state reflects the buttons as they were before the event: none before a press,
    // Button1Mask before a release.
    XEvent event = pointer_event(down ? ButtonPress : ButtonRelease, window, x, y, down ? 0 : Button1Mask);
    event.xbutton.button = button;
    XSendEvent(display_, window, False, down ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display_);
}

void TestDisplay::click(::Window window, int x, int y) {
    // One flush for all three: they reach the editor's connection in one read,
    // between the same two frames, as a fast click or a tablet tap does.
    XEvent motion = pointer_event(MotionNotify, window, x, y, 0);
    XEvent press = pointer_event(ButtonPress, window, x, y, 0);
    press.xbutton.button = Button1;
    XEvent release = pointer_event(ButtonRelease, window, x, y, Button1Mask);
    release.xbutton.button = Button1;
    XSendEvent(display_, window, False, PointerMotionMask, &motion);
    XSendEvent(display_, window, False, ButtonPressMask, &press);
    XSendEvent(display_, window, False, ButtonReleaseMask, &release);
    XFlush(display_);
}

void TestDisplay::key(::Window window, unsigned long keysym, bool down) {
    XEvent event{};
    XKeyEvent& k = event.xkey;
    k.type = down ? KeyPress : KeyRelease;
    k.display = display_;
    k.window = window;
    k.root = DefaultRootWindow(display_);
    k.time = CurrentTime;
    k.same_screen = True;
    // The state is left at 0, so the key arrives with no modifiers; a keysym with no keycode on
    // this keyboard sends keycode 0.
    k.keycode = XKeysymToKeycode(display_, keysym);
    XSendEvent(display_, window, False, down ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(display_);
}

std::optional<Image> TestDisplay::capture(::Window window) {
    const auto g = geometry(window);
    // Reading an unviewable window's contents fails, so such a window, or one that has vanished,
    // gives no image.
    if (!g || !viewable(window)) return std::nullopt;
    XImage* ximage = XGetImage(display_, window, 0, 0, g->width, g->height, AllPlanes, ZPixmap);
    if (!ximage) return std::nullopt;
    Image image;
    image.width = g->width;
    image.height = g->height;
    image.rgb.resize(std::size_t{image.width} * image.height * 3);
    std::size_t at = 0;
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            // XGetPixel returns the raw server value; channel() turns it into 8-bit red, green and
            // blue through the image's masks.
            const unsigned long p = XGetPixel(ximage, static_cast<int>(x), static_cast<int>(y));
            image.rgb[at++] = static_cast<std::uint8_t>(channel(p, ximage->red_mask));
            image.rgb[at++] = static_cast<std::uint8_t>(channel(p, ximage->green_mask));
            image.rgb[at++] = static_cast<std::uint8_t>(channel(p, ximage->blue_mask));
        }
    }
    // The XImage is freed once its pixels are copied; the Image owns its own bytes.
    XDestroyImage(ximage);
    return image;
}

bool TestDisplay::write_png(const Image& image, const std::string& path) {
    // Same PNG writing as on Windows: stride width*3, true when stb reports success.
    return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 3,
                          image.rgb.data(), static_cast<int>(image.width * 3)) != 0;
}

}  // namespace clapfw::gui::testing
