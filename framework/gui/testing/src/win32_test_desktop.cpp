/*
 * Drives the editor's windows on Windows for the GUI tests: each TestDesktop registers its own
 * window class, whose procedure records key messages for watched parents in the file-wide
 * received_keys map. Parents are frameless popups made and destroyed on the test's thread, and
 * pump dispatches that thread's queue so creation, destruction and recorded keys take effect.
 * Mouse, key and character input is posted to the target's queue, so the editor sees it only when
 * its own thread reads messages. Frames are read back through a separate OpenGL context, and free
 * functions set and query DPI awareness.
 */
#include <plugfw/gui/testing/win32_test_desktop.hpp>

#include <plugfw/gui/win32/windows_api.hpp>

#include <GL/gl.h>
#include <windowsx.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <map>
#include <utility>

namespace plugfw::gui::testing {

namespace {

// TestWindow holds the HWND as an integer handle; hwnd and named convert each way with the value
// unchanged.
HWND hwnd(TestWindow window) { return reinterpret_cast<HWND>(window.handle); }
TestWindow named(HWND window) { return {reinterpret_cast<std::uintptr_t>(window)}; }

// Inverse of key_of below for the driver's special keys, so a posted VK_RETURN reads back from the
// parent as enter_key.
unsigned virtual_key_of(char key) {
    switch (key) {
        case enter_key: return VK_RETURN;
        case escape_key: return VK_ESCAPE;
        case up_key: return VK_UP;
        case control_key: return VK_CONTROL;
        // Letters' and digits' virtual keys are their uppercase ASCII codes, Space's is ' '.
        default: return static_cast<unsigned>(std::toupper(static_cast<unsigned char>(key)));
    }
}

char key_of(WPARAM virtual_key) {
    switch (virtual_key) {
        case VK_RETURN: return enter_key;
        case VK_ESCAPE: return escape_key;
        case VK_UP: return up_key;
        case VK_CONTROL: return control_key;
        default:
            // Virtual keys for letters are uppercase ASCII, so VK 0x41 comes back as 'a'; values
            // of 0x80 and above have no char here and read as '?'.
            return virtual_key < 0x80 ? static_cast<char>(std::tolower(static_cast<unsigned char>(virtual_key))) : '?';
    }
}

// The key messages each watched parent received; only the test's thread touches it.
std::map<HWND, std::vector<ReceivedKey>> received_keys;

// Records key-down and key-up only for windows watch_keys put in received_keys; WM_DESTROY drops
// the entry, after which keys_received on that window returns an empty list.
LRESULT CALLBACK parent_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto watched = received_keys.find(window);
    if (watched != received_keys.end()) {
        switch (message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: watched->second.push_back({key_of(wparam), true}); break;
            case WM_KEYUP:
            case WM_SYSKEYUP: watched->second.push_back({key_of(wparam), false}); break;
            case WM_DESTROY: received_keys.erase(watched); break;
            default: break;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Dispatches the calling thread's messages.
void pump() {
    MSG message;
    // A null window filter takes every message of the calling thread; the loop returns once the
    // queue is empty instead of waiting for more.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The test's side of the Windows desktop: it plays the host's window (the
// parent, owned by the test's thread as a host's main thread owns it), looks at
// the editor's window from outside, posts it input as the system posts it and
// reads its frames back.
class TestDesktop final : public WindowDriver {
public:
    TestDesktop();
    ~TestDesktop() override;

    bool ok() const override { return registered_; }
    const char* api() const override { return clap_abi::window_api_win32; }
    clap_abi::clap_window_t clap_window(TestWindow window) const override {
        clap_abi::clap_window_t clap{};
        clap.api = clap_abi::window_api_win32;
        clap.win32 = hwnd(window);
        return clap;
    }

    TestWindow create_parent(unsigned width, unsigned height) override;
    void destroy(TestWindow window) override {
        DestroyWindow(hwnd(window));
        pump();
    }
    TestWindow missing_window() override {
        // Returns the handle of a parent that really existed and was destroyed, so IsWindow and
        // the size query fail on it.
        const TestWindow gone = create_parent(100, 100);
        destroy(gone);
        return gone;
    }
    std::vector<TestWindow> children(TestWindow parent) override {
        std::vector<TestWindow> found;
        // GW_CHILD then GW_HWNDNEXT walks direct children only, in z-order; a null or invalid
        // parent yields an empty list.
        for (HWND child = GetWindow(hwnd(parent), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            found.push_back(named(child));
        return found;
    }
    std::optional<WindowSize> size(TestWindow window) override {
        RECT rect;
        if (!IsWindow(hwnd(window)) || !GetClientRect(hwnd(window), &rect)) return std::nullopt;
        return WindowSize{static_cast<std::uint32_t>(rect.right - rect.left),
                          static_cast<std::uint32_t>(rect.bottom - rect.top)};
    }
    bool visible(TestWindow window) override { return IsWindowVisible(hwnd(window)) != FALSE; }
    // The last frame an OpenGL window drew, read from its back buffer through a
    // context of the test's own: stable once the window stopped drawing (hidden).
    // The screen's device context would not do: under Wine it holds GDI's
    // drawing only, and the front buffer of a child window's GL drawable reads
    // back empty.
    std::optional<Image> capture(TestWindow window) override;
    bool captures_while_drawing() const override { return false; }

    void move(TestWindow window, int x, int y, bool left_down) override {
        // MAKELPARAM puts x in the low word and y in the high word; the message is queued, so it
        // takes effect when the window's thread reads it.
        PostMessageW(hwnd(window), WM_MOUSEMOVE, left_down ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    void button(TestWindow window, int x, int y, bool down) override {
        PostMessageW(hwnd(window), down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    void click(TestWindow window, int x, int y) override {
        move(window, x, y, false);
        button(window, x, y, true);
        button(window, x, y, false);
    }
    void pointer(TestWindow window, std::span<const PointerInput> inputs) override {
        for (const PointerInput& input : inputs) {
            switch (input.kind) {
                case PointerInput::Kind::Move: move(window, input.x, input.y, input.left_down); break;
                case PointerInput::Kind::Press: button(window, input.x, input.y, true); break;
                case PointerInput::Kind::Release: button(window, input.x, input.y, false); break;
            }
        }
    }
    // Nothing here keeps another thread's frame from finishing: the input only goes at once.
    bool hold_frames(std::chrono::milliseconds, const std::function<void()>& meanwhile) override {
        // Returns false so the caller knows the frames were not held while meanwhile ran.
        meanwhile();
        return false;
    }
    void key(TestWindow window, char key, bool down) override;
    void press(TestWindow window, char key, bool down) override { this->key(window, key, down); }
    // operator[] creates an empty record for the window or keeps an existing one, so watching
    // twice loses no keys.
    void watch_keys(TestWindow window) override { received_keys[hwnd(window)]; }
    std::vector<ReceivedKey> keys_received(TestWindow window) override {
        // Dispatches key messages already queued to the parent so parent_proc records them before
        // the read.
        pump();
        const auto watched = received_keys.find(hwnd(window));
        if (watched == received_keys.end()) return {};
        // Empties the record while returning it, so each key is reported once.
        return std::exchange(watched->second, {});
    }

private:
    std::wstring class_name_;
    bool registered_ = false;
    std::vector<HWND> parents_;
};

}  // namespace

std::unique_ptr<WindowDriver> open_window_driver(std::string&) { return std::make_unique<TestDesktop>(); }

void answer_messages() { pump(); }

// An lparam of 1 is a repeat count of one; each call carries a single UTF-16 code unit.
void post_character(TestWindow window, wchar_t unit) { PostMessageW(hwnd(window), WM_CHAR, unit, 1); }

namespace {

DPI_AWARENESS_CONTEXT context_of(DpiAwareness awareness) {
    switch (awareness) {
        case DpiAwareness::Unaware: return DPI_AWARENESS_CONTEXT_UNAWARE;
        case DpiAwareness::System: return DPI_AWARENESS_CONTEXT_SYSTEM_AWARE;
        case DpiAwareness::PerMonitor: return DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
    }
    return DPI_AWARENESS_CONTEXT_UNAWARE;
}

}  // namespace

// Keeps the context that was in force; a failed call returns null, and the destructor then
// restores nothing.
ScopedDpiAwareness::ScopedDpiAwareness(DpiAwareness awareness)
    : previous_(SetThreadDpiAwarenessContext(context_of(awareness))) {}

ScopedDpiAwareness::~ScopedDpiAwareness() {
    if (previous_) SetThreadDpiAwarenessContext(static_cast<DPI_AWARENESS_CONTEXT>(previous_));
}

unsigned desktop_dpi() {
    // GetDpiForSystem answers 96 to a DPI-unaware thread, so the thread is made system aware for
    // this call only.
    const ScopedDpiAwareness aware(DpiAwareness::System);
    return GetDpiForSystem();
}

DpiAwareness awareness_of(TestWindow window) {
    switch (GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(hwnd(window)))) {
        case DPI_AWARENESS_SYSTEM_AWARE: return DpiAwareness::System;
        case DPI_AWARENESS_PER_MONITOR_AWARE: return DpiAwareness::PerMonitor;
        default: return DpiAwareness::Unaware;
    }
}

void send_dpi_changed(TestWindow window, unsigned dpi) {
    RECT suggested{};
    GetWindowRect(hwnd(window), &suggested);
    // wparam carries the DPI in both words and lparam the suggested rectangle, here the current
    // one; SendMessageW returns only after the window's procedure has handled it.
    SendMessageW(hwnd(window), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TestDesktop::TestDesktop() {
    wchar_t name[64];
    // Naming the class after this object's address lets two desktops coexist without a clash; 64
    // wide characters hold the prefix and a 64-bit pointer.
    std::swprintf(name, sizeof name / sizeof name[0], L"plugfw-test-parent-%p", static_cast<void*>(this));
    class_name_ = name;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &parent_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    window_class.lpszClassName = class_name_.c_str();
    registered_ = RegisterClassExW(&window_class) != 0;
}

TestDesktop::~TestDesktop() {
    // Windows go before the class, since a class cannot be unregistered while windows of it exist;
    // the pump dispatches what destruction queued.
    for (HWND parent : parents_)
        if (IsWindow(parent)) DestroyWindow(parent);
    pump();
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
}

TestWindow TestDesktop::create_parent(unsigned width, unsigned height) {
    // A popup: its client area is all of it, with no frame for a window manager to decorate.
    HWND parent =
        CreateWindowExW(0, class_name_.c_str(), L"host", WS_POPUP | WS_CLIPCHILDREN, 0, 0, static_cast<int>(width),
                        static_cast<int>(height), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (parent) {
        ShowWindow(parent, SW_SHOWNA);
        UpdateWindow(parent);
        parents_.push_back(parent);
    }
    pump();
    return named(parent);
}

// Key messages alone: the window's own loop turns them into text.
void TestDesktop::key(TestWindow window, char key, bool down) {
    const unsigned virtual_key = virtual_key_of(key);
    const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
    // Repeat count 1 in bits 0 to 15 and the scan code in bits 16 to 23; Up is an extended key,
    // KF_EXTENDED (0x100) shifted to bit 24.
    LPARAM lparam = 1 | (static_cast<LPARAM>(scan) << 16);
    if (virtual_key == VK_UP) lparam |= LPARAM{KF_EXTENDED} << 16;
    // A key-up also sets bit 30, key was down, and bit 31, being released, as the system does for
    // WM_KEYUP.
    if (!down) lparam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    PostMessageW(hwnd(window), down ? WM_KEYDOWN : WM_KEYUP, virtual_key, lparam);
}

std::optional<Image> TestDesktop::capture(TestWindow target) {
    const HWND window = hwnd(target);
    const auto client = size(target);
    if (!client || client->width == 0 || client->height == 0) return std::nullopt;
    HDC dc = GetDC(window);
    if (!dc) return std::nullopt;
    std::optional<Image> image;
    // The window's pixel format is set already; a context of the test's own
    // shares the window's buffers.
    HGLRC context = wglCreateContext(dc);
    if (context && wglMakeCurrent(dc, context)) {
        Image result;
        result.width = client->width;
        result.height = client->height;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(client->width) * client->height * 3);
        glReadBuffer(GL_BACK);
        // Rows of width times 3 bytes are read with no padding: at width 5 a row is 15 bytes,
        // which the default 4-byte alignment would pad to 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(client->width), static_cast<GLsizei>(client->height), GL_RGB,
                     GL_UNSIGNED_BYTE, rows.data());
        if (glGetError() == GL_NO_ERROR) {
            // OpenGL's rows run bottom-up.
            const std::size_t stride = static_cast<std::size_t>(client->width) * 3;
            result.rgb.resize(rows.size());
            for (unsigned y = 0; y < client->height; ++y)
                std::copy_n(rows.data() + (client->height - 1 - y) * stride, stride, result.rgb.data() + y * stride);
            image = std::move(result);
        }
        wglMakeCurrent(nullptr, nullptr);
    }
    if (context) wglDeleteContext(context);
    ReleaseDC(window, dc);
    return image;
}

}  // namespace plugfw::gui::testing
