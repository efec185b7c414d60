#pragma once
// The test's side of the desktop, the same on every OS: it plays the host's
// window (the parent, owned by the test's thread as a host's main thread owns
// it), looks at the editor's window from outside, sends it the user's input
// and takes screenshots. The X11 test display (a private Xvfb and a connection
// of the test's own) and the Win32 test desktop implement it.
//
// The test's thread answers its window messages while it waits, as a host's
// main thread does: eventually() and settle() wait that way.

#include <plugfw/gui/testing/test_image.hpp>

#include <plugfw/editor.hpp>

#include <clap_abi/clap.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plugfw::gui::testing {

// A window as the window system names it; zero names none.
struct TestWindow {
    std::uintptr_t handle = 0;
    explicit operator bool() const { return handle != 0; }
    friend bool operator==(const TestWindow&, const TestWindow&) = default;
};

// Keys that type nothing, as the control codes driver calls name them by.
inline constexpr char enter_key = '\r';
inline constexpr char escape_key = '\x1b';
inline constexpr char up_key = '\x18';       // the up arrow
inline constexpr char control_key = '\x11';  // the left Ctrl

// A key event a host's window received.
struct ReceivedKey {
    char key = 0;  // as the driver's calls name keys
    bool down = false;
    friend bool operator==(const ReceivedKey&, const ReceivedKey&) = default;
};

// One piece of the user's pointer input, with the left button.
struct PointerInput {
    enum class Kind { Move, Press, Release };
    Kind kind = Kind::Move;
    int x = 0;
    int y = 0;
    bool left_down = false;  // for a move: the button is held

    static PointerInput move(int x, int y, bool left_down) { return {Kind::Move, x, y, left_down}; }
    static PointerInput press(int x, int y) { return {Kind::Press, x, y, true}; }
    static PointerInput release(int x, int y) { return {Kind::Release, x, y, false}; }
};

class WindowDriver {
public:
    WindowDriver() = default;
    virtual ~WindowDriver() = default;
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    virtual bool ok() const = 0;
    // The clap_abi::window_api_* string of the driver's window system.
    virtual const char* api() const = 0;
    // `window` as a host hands it to a plug-in.
    virtual clap_abi::clap_window_t clap_window(TestWindow window) const = 0;

    // A shown top-level window standing in for the host's editor frame.
    virtual TestWindow create_parent(unsigned width, unsigned height) = 0;
    virtual void destroy(TestWindow window) = 0;
    // A handle that names no window: one that is gone, or never was.
    virtual TestWindow missing_window() = 0;
    virtual std::vector<TestWindow> children(TestWindow parent) = 0;
    // The size of the window's drawing area; none if there is no such window.
    virtual std::optional<WindowSize> size(TestWindow window) = 0;
    // Shown, and its parents too.
    virtual bool visible(TestWindow window) = 0;

    // Input delivered straight to `window` as the window system delivers it,
    // at a position in its drawing area, with the left button.
    virtual void move(TestWindow window, int x, int y, bool left_down = false) = 0;
    virtual void button(TestWindow window, int x, int y, bool down) = 0;
    // Move, press and release at once: they reach the editor between the same
    // two frames, as a fast click or a tablet tap does.
    virtual void click(TestWindow window, int x, int y) = 0;
    // Pointer input sent at once: it reaches the editor between the same two frames, as
    // what a window system batches, or what piles up during a slow frame, does.
    virtual void pointer(TestWindow window, std::span<const PointerInput> inputs) = 0;
    // Holds the editor's frames up for `span` while `meanwhile` sends input, as a loaded
    // machine does: that input then reaches the editor at once, after a long frame. False
    // where the desktop cannot hold the editor up; `meanwhile` runs all the same.
    virtual bool hold_frames(std::chrono::milliseconds span, const std::function<void()>& meanwhile) = 0;
    // A key of the keyboard (a lowercase letter, a digit, ' ', or one of the *_key
    // above) delivered straight to `window`.
    virtual void key(TestWindow window, char key, bool down) = 0;
    // The same key pressed on the keyboard while the pointer is over `window` in the
    // host's active window, and routed as the window system routes the user's keys: X
    // to the deepest window under the pointer that takes keys (a real key event of the
    // server's); Windows to the window with the focus, which `window` stands for here.
    virtual void press(TestWindow window, char key, bool down) = 0;
    // From now on, the key events that `window` (a parent from create_parent) receives
    // are recorded; keys_received() hands over those that came in since the last call.
    virtual void watch_keys(TestWindow window) = 0;
    virtual std::vector<ReceivedKey> keys_received(TestWindow window) = 0;

    // What the window shows.
    virtual std::optional<Image> capture(TestWindow window) = 0;
    // Whether capture() reads a whole frame while the window draws. Where it
    // does not, a test hides the editor for the capture: the last frame stays.
    virtual bool captures_while_drawing() const = 0;

    // Window-system errors that reached the process-wide handler from other
    // connections than the test's: the editor's, which it should have caught.
    virtual int escaped_errors() const { return 0; }
};

// The desktop of the OS the tests are built for; null, with the reason in
// `why_not`, where there is none to test on (no Xvfb).
std::unique_ptr<WindowDriver> open_window_driver(std::string& why_not);

// Dispatches the calling thread's window messages (Windows; on X11 the test's
// connection is read only when it asks).
void answer_messages();

// Waits until `condition` holds, at most `timeout`, answering messages meanwhile.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Lets `span` pass, answering messages meanwhile.
void settle(std::chrono::milliseconds span);

}  // namespace plugfw::gui::testing
