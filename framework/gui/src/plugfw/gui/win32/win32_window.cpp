// The editor window on Windows: a child of the host's HWND with an OpenGL
// context through WGL, the Win32 half below the GUI-thread window
// (gui_thread_window.hpp).
//
// The GUI thread creates the child window, so that it owns it and receives its
// messages, and the main thread wakes it through an event the loop waits on
// next to its message queue.
//
// A child window owned by another thread than its parent joins the two
// threads' input, and Windows then sends some messages (focus changes, the
// parent's destruction) from one thread to the other and waits for the answer.
// So the GUI thread keeps dispatching messages whenever it waits, and the
// host's thread, while it waits for the GUI thread, answers the messages sent
// to it.
//
// Keys. The window gets the keyboard's messages while it has the focus (a text
// edit takes it; some hosts give it to the plug-in's window), and they come to the
// GUI thread's queue, where the host's message loop, which runs its shortcuts and
// accelerators, never sees them. So the keys the editor does not claim
// (key_claim.hpp) are posted on to the host's window untranslated, before this
// thread's loop turns them into characters: they pass through the host's loop as
// its own keys do, which translates them itself.
//
// DPI. The window is created with the DPI awareness of the host's window, which
// Windows otherwise may refuse to take it into (a host that makes its thread
// per-monitor aware in a process that is not, as Live does for its auto-scale),
// and which decides whether the window's pixels are the screen's or 96-dpi ones the
// system stretches. Without a scale from the host, the editor opens at that
// window's DPI, and follows it to another monitor. The calls for all this came
// with Windows 10 (1607); they are looked up, so that older systems load the
// plug-in and get the editor at the host's scale or 1, as before.

#include <plugfw/gui/editor_window_core.hpp>
#include <plugfw/gui/fault_containment.hpp>
#include <plugfw/gui/platform_window.hpp>
#include "gl_functions.hpp"
#include "win32_input.hpp"

#include <imgui.h>

#include <GL/wglext.h>
#include <windowsx.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace plugfw::gui {
namespace win32 {
namespace {

// Runs the messages other threads have sent to this one (a GUI thread's focus
// change, say) and leaves its posted messages queued for the host's own loop.
void answer_sent_messages() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

// Windows' DPI calls, where it has them.
struct DpiCalls {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    using GetDpiForSystem = UINT(WINAPI*)();
    using GetWindowDpiAwarenessContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using SetThreadDpiAwarenessContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

    GetDpiForWindow dpi_for_window = nullptr;
    GetDpiForSystem dpi_for_system = nullptr;
    GetWindowDpiAwarenessContext window_awareness = nullptr;
    SetThreadDpiAwarenessContext set_thread_awareness = nullptr;
};

template <typename Function>
Function look_up(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

const DpiCalls& dpi_calls() {
    static const DpiCalls calls = [] {
        // user32 is loaded for as long as the plug-in is: the plug-in imports it.
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        DpiCalls found;
        found.dpi_for_window = look_up<DpiCalls::GetDpiForWindow>(user32, "GetDpiForWindow");
        found.dpi_for_system = look_up<DpiCalls::GetDpiForSystem>(user32, "GetDpiForSystem");
        found.window_awareness =
            look_up<DpiCalls::GetWindowDpiAwarenessContext>(user32, "GetWindowDpiAwarenessContext");
        found.set_thread_awareness =
            look_up<DpiCalls::SetThreadDpiAwarenessContext>(user32, "SetThreadDpiAwarenessContext");
        return found;
    }();
    return calls;
}

// A DPI as a scale of the 96 that Windows draws at 1:1; none for an answer of 0 (no such window).
std::optional<double> scale_of_dpi(UINT dpi) {
    if (dpi == 0) return std::nullopt;
    return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
}

Modifiers current_modifiers() {
    const auto down = [](int key) { return GetKeyState(key) < 0; };
    return {down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU), down(VK_LWIN) || down(VK_RWIN)};
}

class Win32Window final : public PlatformWindow {
public:
    Win32Window(EditorWindowCore& core, HANDLE wake_event) : core_(core), wake_event_(wake_event) {}
    ~Win32Window() override;

private:
    bool names_a_window(const clap_abi::clap_window_t& parent) const override { return parent.win32 != nullptr; }
    std::optional<double> display_scale() const override;
    std::optional<double> parent_scale(const clap_abi::clap_window_t& parent) const override;
    void wake() override { SetEvent(wake_event_); }
    void answer_host_messages() override { answer_sent_messages(); }
    void abandon(bool faulted) override;
    void name_thread(const char* name) override;
    bool create(const clap_abi::clap_window_t& parent, WindowSize size) override;
    bool set_pixel_format();
    bool create_gl_context(std::optional<GlVersion> version) override;
    bool prepare_gl() override;
    void destroy() override;
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void mouse_button_event(UINT message, WPARAM wparam, LPARAM lparam);
    void key_event(WPARAM wparam, LPARAM lparam, bool down);
    bool passes_to_host(const MSG& message);
    bool usable() const override { return window_ && !window_lost_; }
    void pump() override;
    void wait(std::optional<std::chrono::milliseconds> timeout) override;
    void swap() override { SwapBuffers(dc_); }
    void set_cursor(int imgui_cursor) override;
    void show_cursor();
    void set_text_focus(bool focused) override;
    void claim_keys(const KeyClaim& claim) override { claim_ = claim; }
    void give_focus_back();
    bool reparent(const clap_abi::clap_window_t& parent) override;
    void show(bool visible) override;
    void resize(WindowSize size) override;

    EditorWindowCore& core_;
    HANDLE wake_event_;
    bool abandoned_ = false;

    // GUI thread (the window handle is also read by the main thread after that thread ended or faulted).
    HMODULE module_ = nullptr;
    std::wstring class_name_;
    bool class_registered_ = false;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC first_gl_ = nullptr;  // the default context, until another one is current
    HGLRC gl_ = nullptr;
    bool window_lost_ = false;  // destroyed with the host's parent window
    int cursor_ = ImGuiMouseCursor_Arrow;
    bool tracking_leave_ = false;
    int buttons_down_ = 0;
    CharacterDecoder characters_;
    HWND focus_before_ = nullptr;
    KeyClaim claim_{};
    // By virtual-key code: where each key held down went when it was pressed.
    std::bitset<256> editor_keys_down_;
    std::bitset<256> host_keys_down_;
};

Win32Window::~Win32Window() {
    if (!abandoned_) CloseHandle(wake_event_);
}

void Win32Window::abandon(bool faulted) {
    abandoned_ = true;
    // A parked thread still dispatches its messages, to the default handler:
    // asked to close, it takes its window out of the host's (lest it stay
    // frozen there). A thread that merely hangs may still wake, so it keeps
    // everything, the wake event included.
    if (faulted && window_ && !window_lost_) PostMessageW(window_, WM_CLOSE, 0, 0);
}

// Looked up, not imported: Windows has it only since 10 (1607).
void Win32Window::name_thread(const char* name) {
    using SetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    const auto set =
        reinterpret_cast<SetThreadDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    const std::wstring wide(name, name + std::strlen(name));
    if (set) set(GetCurrentThread(), wide.c_str());
}

// The system DPI as the host's thread sees it: 96 to a thread unaware of DPI, which
// Windows stretches. Before 10 (1607), the screen's logical pixels say the same.
std::optional<double> Win32Window::display_scale() const {
    if (const auto dpi_for_system = dpi_calls().dpi_for_system) return scale_of_dpi(dpi_for_system());
    HDC screen = GetDC(nullptr);
    if (!screen) return std::nullopt;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? scale_of_dpi(static_cast<UINT>(dpi)) : std::nullopt;
}

// The DPI of the monitor the host's window is on, as its own awareness sees it.
std::optional<double> Win32Window::parent_scale(const clap_abi::clap_window_t& parent) const {
    const auto dpi_for_window = dpi_calls().dpi_for_window;
    if (!dpi_for_window || !IsWindow(static_cast<HWND>(parent.win32))) return std::nullopt;
    return scale_of_dpi(dpi_for_window(static_cast<HWND>(parent.win32)));
}

bool Win32Window::create(const clap_abi::clap_window_t& parent_window, WindowSize size) {
    const auto parent = static_cast<HWND>(parent_window.win32);
    if (!IsWindow(parent)) {
        core_.log(clap_abi::log_host_misbehaving, "set_parent: the parent is not a window");
        return false;
    }
    // This thread is the window's alone: it keeps the host's window's awareness for good.
    const DpiCalls& dpi = dpi_calls();
    if (dpi.window_awareness && dpi.set_thread_awareness) {
        if (const DPI_AWARENESS_CONTEXT awareness = dpi.window_awareness(parent)) dpi.set_thread_awareness(awareness);
    }
    module_ = this_module();
    // A class of its own per window: a class outlives nothing it could point
    // into, even when the plug-in is unloaded and loaded again at another address.
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"plugfw-editor-%p-%lu", static_cast<void*>(this),
                  static_cast<unsigned long>(GetCurrentThreadId()));
    class_name_ = name;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // Own DC: the GL context stays bound to one device context for the window's life.
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = &Win32Window::window_proc;
    window_class.hInstance = module_;
    window_class.lpszClassName = class_name_.c_str();
    if (!RegisterClassExW(&window_class)) {
        core_.log(clap_abi::log_error, "the editor's window class could not be registered");
        return false;
    }
    class_registered_ = true;

    // No parent notifications: they would be sent to the host's thread and wait for its answer.
    window_ =
        CreateWindowExW(WS_EX_NOPARENTNOTIFY, class_name_.c_str(), L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                        0, static_cast<int>(size.width), static_cast<int>(size.height), parent, nullptr, module_, this);
    if (!window_) {
        core_.log(clap_abi::log_error, "the editor window could not be created in the host's window");
        return false;
    }
    dc_ = GetDC(window_);
    return dc_ != nullptr && set_pixel_format();
}

bool Win32Window::set_pixel_format() {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(dc_, &format);
    if (chosen == 0 || !SetPixelFormat(dc_, chosen, &format)) {
        core_.log(clap_abi::log_warning, "no double-buffered OpenGL pixel format; the editor window is unavailable");
        return false;
    }
    return true;
}

bool Win32Window::create_gl_context(std::optional<GlVersion> version) {
    // wglCreateContextAttribsARB is only found with some context current: the
    // default one is made first, and stays the last choice.
    if (!first_gl_) {
        first_gl_ = wglCreateContext(dc_);
        if (first_gl_ && !wglMakeCurrent(dc_, first_gl_)) {
            wglDeleteContext(first_gl_);
            first_gl_ = nullptr;
        }
        if (!first_gl_) return false;
    }
    if (!version) {
        gl_ = std::exchange(first_gl_, nullptr);
        return true;
    }
    const auto create_attribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!create_attribs) return false;
    std::vector<int> attributes = {WGL_CONTEXT_MAJOR_VERSION_ARB, version->major, WGL_CONTEXT_MINOR_VERSION_ARB,
                                   version->minor};
    if (version->core_profile)
        attributes.insert(attributes.end(), {WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB});
    attributes.push_back(0);
    HGLRC context = create_attribs(dc_, nullptr, attributes.data());
    if (!context) return false;
    if (!wglMakeCurrent(dc_, context)) {
        wglDeleteContext(context);
        wglMakeCurrent(dc_, first_gl_);
        return false;
    }
    wglDeleteContext(std::exchange(first_gl_, nullptr));
    gl_ = context;
    return true;
}

bool Win32Window::prepare_gl() {
    if (const char* missing = load_gl_functions()) {
        core_.log(clap_abi::log_warning,
                  (std::string("OpenGL 3.0 or later is needed for the editor window; missing ") + missing).c_str());
        return false;
    }
    return true;
}

void Win32Window::destroy() {
    if (gl_ || first_gl_) wglMakeCurrent(nullptr, nullptr);
    for (HGLRC* context : {&gl_, &first_gl_}) {
        if (*context) wglDeleteContext(*context);
        *context = nullptr;
    }
    gl_functions() = {};
    if (window_ && !window_lost_) {
        give_focus_back();
        DestroyWindow(window_);
    }
    window_ = nullptr;
    dc_ = nullptr;
    if (class_registered_) UnregisterClassW(class_name_.c_str(), module_);
    class_registered_ = false;
}

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The window object may be gone; the system's defaults are all a parked thread may run.
    if (this_thread_parked()) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle_message(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            // GL covers every pixel: no flash of a background colour on expose or resize.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            events().exposed();
            return 0;
        }
        case WM_SIZE:
            events().resized({std::max<std::uint32_t>(LOWORD(lparam), 1), std::max<std::uint32_t>(HIWORD(lparam), 1)});
            return 0;
        case WM_DESTROY:
            if (hwnd == window_) window_lost_ = true;
            return 0;
        case WM_GETDLGCODE:
            // A host's dialog manager would otherwise keep Tab, Enter and the arrows.
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_MOUSEMOVE:
            if (!tracking_leave_) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                tracking_leave_ = TrackMouseEvent(&track) != FALSE;
            }
            events().modifiers(current_modifiers());
            events().input(InputEvent::mouse_move(static_cast<float>(GET_X_LPARAM(lparam)),
                                                  static_cast<float>(GET_Y_LPARAM(lparam))));
            return 0;
        case WM_MOUSELEAVE:
            tracking_leave_ = false;
            events().input(InputEvent::mouse_leave());
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
            mouse_button_event(message, wparam, lparam);
            return message == WM_XBUTTONDOWN || message == WM_XBUTTONUP ? TRUE : 0;
        case WM_CAPTURECHANGED: buttons_down_ = 0; return 0;
        case WM_MOUSEWHEEL:
            events().input(InputEvent::wheel(0.0f, vertical_wheel_steps(GET_WHEEL_DELTA_WPARAM(wparam))));
            return 0;
        case WM_MOUSEHWHEEL:
            events().input(InputEvent::wheel(horizontal_wheel_steps(GET_WHEEL_DELTA_WPARAM(wparam)), 0.0f));
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP: key_event(wparam, lparam, message == WM_KEYDOWN); return 0;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // The system's own Alt shortcuts (the host's menus, Alt+F4) still apply.
            key_event(wparam, lparam, message == WM_SYSKEYDOWN);
            return DefWindowProcW(hwnd, message, wparam, lparam);
        case WM_CHAR:
            if (const auto c = characters_.feed(static_cast<std::uint16_t>(wparam)))
                events().input(InputEvent::character(*c));
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: events().input(InputEvent::focus(message == WM_SETFOCUS)); return 0;
        case WM_DPICHANGED:
            // A top-level window's, with the new DPI; the size Windows suggests is the host's business.
            if (const auto scale = scale_of_dpi(HIWORD(wparam))) events().density_changed(*scale);
            return 0;
        case WM_DPICHANGED_AFTERPARENT:
            // A per-monitor aware child's, once the host's window moved to a monitor of another DPI.
            if (const auto dpi_for_window = dpi_calls().dpi_for_window) {
                if (const auto scale = scale_of_dpi(dpi_for_window(hwnd))) events().density_changed(*scale);
            }
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT) {
                show_cursor();
                return TRUE;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::mouse_button_event(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto button = mouse_button(message, GET_XBUTTON_WPARAM(wparam));
    if (!button) return;
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                      message == WM_XBUTTONDOWN;
    events().modifiers(current_modifiers());
    events().input(
        InputEvent::mouse_move(static_cast<float>(GET_X_LPARAM(lparam)), static_cast<float>(GET_Y_LPARAM(lparam))));
    events().input(InputEvent::button(*button, down));
    // A drag that leaves the window still ends with its release here.
    if (down) {
        if (buttons_down_++ == 0) SetCapture(window_);
    } else if (buttons_down_ > 0 && --buttons_down_ == 0) {
        ReleaseCapture();
    }
}

void Win32Window::key_event(WPARAM wparam, LPARAM lparam, bool down) {
    events().modifiers(current_modifiers());
    const bool extended = (HIWORD(lparam) & KF_EXTENDED) != 0;
    if (const auto named = named_key(static_cast<unsigned>(wparam), extended))
        events().input(InputEvent::key(*named, down));
}

void Win32Window::pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.hwnd == window_ && passes_to_host(message)) {
            if (const HWND parent = GetParent(window_))
                PostMessageW(parent, message.message, message.wParam, message.lParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool Win32Window::passes_to_host(const MSG& message) {
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const std::size_t code = message.wParam & 0xFFu;
            const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
            bool to_host = false;
            if (!down && (host_keys_down_.test(code) || editor_keys_down_.test(code))) {
                to_host = host_keys_down_.test(code);
            } else {
                const bool extended = (HIWORD(message.lParam) & KF_EXTENDED) != 0;
                const auto named = named_key(static_cast<unsigned>(message.wParam), extended);
                to_host = !claim_.takes(named ? *named : -1);
            }
            (to_host ? host_keys_down_ : editor_keys_down_).set(code, down);
            return to_host;
        }
        // Characters this loop made from keys the editor took stay; others (an input
        // method's) are text, the editor's only while it takes keys.
        case WM_CHAR:
        case WM_SYSCHAR: return !claim_.any();
        default: return false;
    }
}

void Win32Window::wait(std::optional<std::chrono::milliseconds> timeout) {
    MsgWaitForMultipleObjectsEx(1, &wake_event_, timeout ? static_cast<DWORD>(timeout->count()) : INFINITE, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

void Win32Window::set_cursor(int imgui_cursor) {
    cursor_ = imgui_cursor;
    // The system asks for the cursor only when the pointer moves; a change
    // under a still pointer is shown at once.
    POINT pointer;
    if (GetCursorPos(&pointer) && WindowFromPoint(pointer) == window_) show_cursor();
}

void Win32Window::show_cursor() {
    if (cursor_ == ImGuiMouseCursor_None) {
        SetCursor(nullptr);
        return;
    }
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(cursor_id(cursor_))));
}

void Win32Window::set_text_focus(bool focused) {
    if (!focused) {
        give_focus_back();
        return;
    }
    focus_before_ = GetFocus();
    SetFocus(window_);
}

void Win32Window::give_focus_back() {
    if (GetFocus() == window_ && focus_before_ && IsWindow(focus_before_)) SetFocus(focus_before_);
}

bool Win32Window::reparent(const clap_abi::clap_window_t& parent_window) {
    const auto parent = static_cast<HWND>(parent_window.win32);
    if (!IsWindow(parent) || !SetParent(window_, parent)) return false;
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void Win32Window::show(bool visible) { ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE); }

void Win32Window::resize(WindowSize size) {
    SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

}  // namespace win32

const char* platform_window_api() { return clap_abi::window_api_win32; }

std::unique_ptr<PlatformWindow> connect_platform_window(EditorWindowCore& core) {
    HANDLE wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake_event) {
        core.log(clap_abi::log_error, "no event for the editor window's thread could be created");
        return nullptr;
    }
    return std::make_unique<win32::Win32Window>(core, wake_event);
}

}  // namespace plugfw::gui
