#include <plugfw/gui/testing/window_driver.hpp>
#include <plugfw/gui/testing/x11_resources.hpp>
#include <plugfw/gui/testing/xvfb_server.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/xtestproto.h>
#include <X11/keysym.h>

#include <atomic>
#include <memory>

namespace plugfw::gui::testing {

namespace {

Display* test_connection = nullptr;
std::atomic<int> escaped{0};

// The test queries windows that may just have gone; such errors are answers
// here, not reasons to exit. Any other connection's error is the editor's.
int note_error(Display* display, XErrorEvent*) {
    if (display != test_connection) ++escaped;
    return 0;
}

unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(value * 255u / max);
}

::Window id(TestWindow window) { return static_cast<::Window>(window.handle); }

KeySym keysym_of(char key) {
    switch (key) {
        case enter_key: return XK_Return;
        case escape_key: return XK_Escape;
        case up_key: return XK_Up;
        case control_key: return XK_Control_L;
        case ' ': return XK_space;
        // Latin letters' and digits' keysyms are their ASCII codes.
        default: return static_cast<KeySym>(key);
    }
}

char key_of(KeySym keysym) {
    switch (keysym) {
        case XK_Return: return enter_key;
        case XK_Escape: return escape_key;
        case XK_Up: return up_key;
        case XK_Control_L: return control_key;
        case XK_space: return ' ';
        default: return keysym < 0x80 ? static_cast<char>(keysym) : '?';
    }
}

// One request of the XTEST extension: a key event made by the server itself, routed as
// the user's keys are (what XTestFakeKeyEvent sends, written from the protocol, so that
// the tests need no library beyond Xlib).
bool fake_key(Display* display, unsigned keycode, bool down) {
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(display, XTestExtensionName, &opcode, &first_event, &first_error)) return false;
    Display* dpy = display;  // the name Xlib's request macros use
    LockDisplay(dpy);
    xXTestFakeInputReq* request = nullptr;
    GetReq(XTestFakeInput, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->xtReqType = X_XTestFakeInput;
    request->type = down ? KeyPress : KeyRelease;
    request->detail = static_cast<BYTE>(keycode);
    request->time = CurrentTime;
    request->root = None;
    request->rootX = 0;
    request->rootY = 0;
    request->deviceid = 0;
    UnlockDisplay(dpy);
    SyncHandle();
    return true;
}

// The test's own connection to the X server: it plays the host's window (the
// parent), looks at the editor's window from outside and sends it input with
// XSendEvent, as the server would deliver it.
class TestDisplay final : public WindowDriver {
public:
    // Connects to DISPLAY, and leaves the server's pointer in the screen's far
    // corner, away from every window, so that only the test's own input reaches them.
    TestDisplay();
    ~TestDisplay() override;

    bool ok() const override { return display_ != nullptr; }
    const char* api() const override { return clap_abi::window_api_x11; }
    clap_abi::clap_window_t clap_window(TestWindow window) const override;
    // X errors that reached the process-wide handler from other connections:
    // the editor's own, which its error traps should have caught.
    int escaped_errors() const override { return escaped.load(); }

    TestWindow create_parent(unsigned width, unsigned height) override;
    void destroy(TestWindow window) override {
        XDestroyWindow(display_, id(window));
        XSync(display_, False);
    }
    // An id of a connection the server never had: it hands out ids from the bottom up.
    TestWindow missing_window() override { return {0x3ffffff}; }
    std::vector<TestWindow> children(TestWindow parent) override;
    std::optional<WindowSize> size(TestWindow window) override;
    bool visible(TestWindow window) override {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, id(window), &attributes) && attributes.map_state == IsViewable;
    }
    std::optional<Image> capture(TestWindow window) override;
    bool captures_while_drawing() const override { return true; }

    void move(TestWindow window, int x, int y, bool left_down) override {
        send(pointer_event(MotionNotify, window, x, y, left_down ? Button1Mask : 0), PointerMotionMask);
        XFlush(display_);
    }
    void button(TestWindow window, int x, int y, bool down) override {
        send(button_event(window, x, y, down), down ? ButtonPressMask : ButtonReleaseMask);
        XFlush(display_);
    }
    // One flush for all three: they reach the editor's connection in one read.
    void click(TestWindow window, int x, int y) override {
        send(pointer_event(MotionNotify, window, x, y, 0), PointerMotionMask);
        send(button_event(window, x, y, true), ButtonPressMask);
        send(button_event(window, x, y, false), ButtonReleaseMask);
        XFlush(display_);
    }
    void pointer(TestWindow window, std::span<const PointerInput> inputs) override;
    // While the test holds the server, the editor's frame waits for the answers its GL
    // calls need, and the events sent meanwhile queue up on its connection.
    bool hold_frames(std::chrono::milliseconds span, const std::function<void()>& meanwhile) override;
    void key(TestWindow window, char key, bool down) override;
    void press(TestWindow window, char key, bool down) override;
    void watch_keys(TestWindow window) override {
        XSelectInput(display_, id(window), KeyPressMask | KeyReleaseMask);
        XSync(display_, False);
    }
    std::vector<ReceivedKey> keys_received(TestWindow window) override;

private:
    XEvent pointer_event(int type, TestWindow window, int x, int y, unsigned state);
    XEvent button_event(TestWindow window, int x, int y, bool down);
    void send(XEvent event, long mask);

    Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowDriver> open_window_driver(std::string& why_not) {
    const XvfbServer& xvfb = XvfbServer::instance();
    if (!xvfb.running()) {
        why_not = "no private X server: " + xvfb.failure();
        return nullptr;
    }
    return std::make_unique<TestDisplay>();
}

void answer_messages() {}

TestDisplay::TestDisplay() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    test_connection = display_;
    XSetErrorHandler(&note_error);
    // Where the server starts it, mid-screen, it would hover the editor, and a
    // window mapped under it gets crossing events the test did not send.
    const int screen = DefaultScreen(display_);
    XWarpPointer(display_, None, RootWindow(display_, screen), 0, 0, 0, 0, DisplayWidth(display_, screen) - 1,
                 DisplayHeight(display_, screen) - 1);
    XSync(display_, False);
}

TestDisplay::~TestDisplay() {
    if (!display_) return;
    XCloseDisplay(display_);
    test_connection = nullptr;
}

clap_abi::clap_window_t TestDisplay::clap_window(TestWindow window) const {
    clap_abi::clap_window_t clap{};
    clap.api = clap_abi::window_api_x11;
    clap.x11 = id(window);
    return clap;
}

TestWindow TestDisplay::create_parent(unsigned width, unsigned height) {
    const int screen = DefaultScreen(display_);
    const ::Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                                BlackPixel(display_, screen), WhitePixel(display_, screen));
    XMapWindow(display_, window);
    XSync(display_, False);
    return {window};
}

std::vector<TestWindow> TestDisplay::children(TestWindow parent) {
    ::Window root = 0;
    ::Window parent_of = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    std::vector<TestWindow> result;
    if (XQueryTree(display_, id(parent), &root, &parent_of, &list, &count)) {
        for (unsigned i = 0; i < count; ++i) result.push_back({list[i]});
    }
    if (list) XFree(list);
    return result;
}

std::optional<WindowSize> TestDisplay::size(TestWindow window) {
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display_, id(window), &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    return WindowSize{width, height};
}

XEvent TestDisplay::pointer_event(int type, TestWindow window, int x, int y, unsigned state) {
    XEvent event{};
    event.type = type;
    // XButtonEvent and XMotionEvent share their layout up to the button/is_hint field.
    XButtonEvent& b = event.xbutton;
    b.display = display_;
    b.window = id(window);
    b.root = DefaultRootWindow(display_);
    b.subwindow = None;
    b.time = CurrentTime;
    b.x = x;
    b.y = y;
    b.x_root = x;
    b.y_root = y;
    b.state = state;
    b.same_screen = True;
    return event;
}

XEvent TestDisplay::button_event(TestWindow window, int x, int y, bool down) {
    XEvent event = pointer_event(down ? ButtonPress : ButtonRelease, window, x, y, down ? 0 : Button1Mask);
    event.xbutton.button = Button1;
    return event;
}

void TestDisplay::send(XEvent event, long mask) { XSendEvent(display_, event.xany.window, False, mask, &event); }

void TestDisplay::pointer(TestWindow window, std::span<const PointerInput> inputs) {
    for (const PointerInput& input : inputs) {
        switch (input.kind) {
            case PointerInput::Kind::Move:
                send(pointer_event(MotionNotify, window, input.x, input.y, input.left_down ? Button1Mask : 0),
                     PointerMotionMask);
                break;
            case PointerInput::Kind::Press: send(button_event(window, input.x, input.y, true), ButtonPressMask); break;
            case PointerInput::Kind::Release:
                send(button_event(window, input.x, input.y, false), ButtonReleaseMask);
                break;
        }
    }
    XFlush(display_);
}

bool TestDisplay::hold_frames(std::chrono::milliseconds span, const std::function<void()>& meanwhile) {
    XGrabServer(display_);
    XSync(display_, False);
    // A shown editor draws every few tens of milliseconds: by now it is stuck in a frame.
    settle(span / 2);
    meanwhile();
    settle(span / 2);
    XUngrabServer(display_);
    XFlush(display_);
    return true;
}

void TestDisplay::key(TestWindow target, char key, bool down) {
    const ::Window window = id(target);
    // Latin letters' keysyms are their ASCII codes.
    const KeySym keysym = keysym_of(key);
    XEvent event{};
    XKeyEvent& k = event.xkey;
    k.type = down ? KeyPress : KeyRelease;
    k.display = display_;
    k.window = window;
    k.root = DefaultRootWindow(display_);
    k.time = CurrentTime;
    k.same_screen = True;
    k.keycode = XKeysymToKeycode(display_, keysym);
    send(event, down ? KeyPressMask : KeyReleaseMask);
    XFlush(display_);
}

void TestDisplay::press(TestWindow window, char key, bool down) {
    // The pointer over the window, and the host's top-level active, as a window manager
    // makes it under a click (with none, the server's focus follows the pointer).
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    ::Window top = id(window);
    for (;;) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, top, &root, &parent, &list, &count)) break;
        if (list) XFree(list);
        if (parent == root || parent == None) break;
        top = parent;
    }
    if (focus == PointerRoot || focus == None) XSetInputFocus(display_, top, RevertToPointerRoot, CurrentTime);
    XWarpPointer(display_, None, id(window), 0, 0, 0, 0, 2, 2);
    fake_key(display_, XKeysymToKeycode(display_, keysym_of(key)), down);
    XSync(display_, False);
}

std::vector<ReceivedKey> TestDisplay::keys_received(TestWindow window) {
    XSync(display_, False);
    std::vector<ReceivedKey> keys;
    XEvent event;
    while (XCheckWindowEvent(display_, id(window), KeyPressMask | KeyReleaseMask, &event))
        keys.push_back({key_of(XLookupKeysym(&event.xkey, 0)), event.type == KeyPress});
    return keys;
}

std::optional<Image> TestDisplay::capture(TestWindow window) {
    const auto g = size(window);
    if (!g || !visible(window)) return std::nullopt;
    XImage* ximage = XGetImage(display_, id(window), 0, 0, g->width, g->height, AllPlanes, ZPixmap);
    if (!ximage) return std::nullopt;
    Image image;
    image.width = g->width;
    image.height = g->height;
    image.rgb.resize(std::size_t{image.width} * image.height * 3);
    std::size_t at = 0;
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const unsigned long p = XGetPixel(ximage, static_cast<int>(x), static_cast<int>(y));
            image.rgb[at++] = static_cast<std::uint8_t>(channel(p, ximage->red_mask));
            image.rgb[at++] = static_cast<std::uint8_t>(channel(p, ximage->green_mask));
            image.rgb[at++] = static_cast<std::uint8_t>(channel(p, ximage->blue_mask));
        }
    }
    XDestroyImage(ximage);
    return image;
}

namespace {

// Sets the root window's RESOURCE_MANAGER, or deletes it for none, on a connection of its own.
void put_resources(const std::optional<std::string>& resources) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const ::Window root = DefaultRootWindow(display);
    if (resources) {
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources->data()), static_cast<int>(resources->size()));
    } else {
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace

ScopedXResources::ScopedXResources(const std::string& resources) {
    Display* display = XOpenDisplay(nullptr);
    if (display) {
        if (const char* current = XResourceManagerString(display)) previous_ = current;
        XCloseDisplay(display);
    }
    put_resources(resources);
}

ScopedXResources::~ScopedXResources() { put_resources(previous_); }

}  // namespace plugfw::gui::testing
