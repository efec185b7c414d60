/*
 * Runs each embedded editor window on its own thread: attach starts that thread, which creates a
 * child window inside the host's parent, an OpenGL context and the editor, then loops over the
 * mailbox's requests, its window messages and timed frames. The host's thread reaches it only
 * through the mailbox and the wake event, and whenever it waits for the GUI thread it answers the
 * messages that thread sends it. A thread that faults or does not stop in time is detached and its
 * resources are left where they are. create_platform_gui_host wraps this window system in an
 * EmbeddedGuiHost.
 */
#include "win32_window.hpp"

#include "../editor_window_core.hpp"
#include "../embedded_gui_host.hpp"
#include "../fault_containment.hpp"
#include "../gl_prototypes.hpp"
#include "../mailbox.hpp"
#include "../platform_gui_host.hpp"
#include "gl_functions.hpp"
#include "win32_input.hpp"

#include <imgui.h>

#include <GL/wglext.h>
#include <windowsx.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <future>
#include <string>
#include <thread>

namespace clapfw::gui::win32 {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// GL context creation on a software rasteriser under load can take a while.
constexpr milliseconds setup_timeout{10000};
// Limit for a mailbox call, such as moving the window to another parent.
constexpr milliseconds call_timeout{3000};
// Limit for the GUI thread to end once asked to stop.
constexpr milliseconds stop_timeout{5000};
// How often a waiting host thread wakes to answer the messages sent to it.
constexpr milliseconds answer_period{10};

// Runs the messages other threads have sent to this one (a GUI thread's focus
// change, say) and leaves its posted messages queued for the host's own loop.
void answer_sent_messages() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// The host's thread waiting for a GUI thread: it answers what that thread sends it meanwhile.
bool wait_ready(std::future<bool>& future, const GuiThreadStatus& status, milliseconds timeout) {
    // Polls the future and sleeps up to 10 ms between polls, woken early by a sent message; false
    // when the thread has faulted or the deadline has passed, otherwise whatever thread_main set
    // on the promise.
    const auto deadline = Clock::now() + timeout;
    while (future.wait_for(milliseconds(0)) != std::future_status::ready) {
        if (status.faulted() || Clock::now() >= deadline) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(answer_period.count()), QS_SENDMESSAGE, 0);
        answer_sent_messages();
    }
    return future.get();
}

// Waits in 10 ms slices and answers sent messages between them; Finished or Faulted is returned as
// soon as seen, TimedOut only once the deadline has passed.
GuiThreadStatus::Outcome wait_finished(const GuiThreadStatus& status, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto outcome = status.wait(answer_period);
        if (outcome != GuiThreadStatus::Outcome::TimedOut || Clock::now() >= deadline) return outcome;
        answer_sent_messages();
    }
}

HMODULE this_module() {
    HMODULE module = nullptr;
    // The module holding this function's address, so the window class belongs to the plug-in's
    // module and not to the host's executable; the unchanged reference count leaves nothing to
    // release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

// Named for whoever reads a host's thread list or a crash report. Looked up,
// not imported: Windows has it only since 10 (1607).
void name_this_thread() {
    using SetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    const auto set = reinterpret_cast<SetThreadDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    // Without kernel32's handle or the export the thread simply stays unnamed.
    if (set) set(GetCurrentThread(), L"clapfw-editor");
}

Modifiers current_modifiers() {
    // GetKeyState is negative when a key is down, as of the message this thread is handling.
    const auto down = [](int key) { return GetKeyState(key) < 0; };
    // Control, Shift, Alt, then either Windows key.
    return {down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU), down(VK_LWIN) || down(VK_RWIN)};
}

// Faces the host through NativeWindow; core_ calls back through the private NativeSurface, whose
// resize_surface resizes the window on the GUI thread.
class Win32Window final : public NativeWindow, private NativeSurface {
public:
    static std::unique_ptr<Win32Window> connect(EditorWindowCore& core);
    ~Win32Window() override;

    bool attach(const clap_abi::clap_window_t& parent) override;
    bool attached() const override { return attached_; }
    void set_visible(bool visible) override;
    void resize(WindowSize size) override;

private:
    Win32Window(EditorWindowCore& core, HANDLE wake_event);

    void wake();
    void stop_thread();

    // GUI thread.
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void thread_main(HWND parent, std::promise<bool> ready, std::shared_ptr<GuiThreadStatus> status);
    bool setup(HWND parent);
    bool create_window(HWND parent);
    bool create_gl_context();
    void teardown();
    void run_loop();
    void dispatch_messages();
    void mouse_button_event(UINT message, WPARAM wparam, LPARAM lparam);
    void key_event(WPARAM wparam, LPARAM lparam, bool down);
    void sync_modifiers(Modifiers mods);
    void draw_frame(Clock::time_point now);
    void set_cursor(int imgui_cursor);
    void show_cursor();
    void follow_text_input(bool wants_text);
    bool reparent(HWND parent);
    void show_window(bool visible);
    void resize_surface(WindowSize size) override;

    EditorWindowCore& core_;
    HANDLE wake_event_;

    // Main thread.
    std::unique_ptr<Mailbox> mailbox_;
    // Shared with the GUI thread, which keeps its own reference, so the status outlives this
    // object if the thread is detached.
    std::shared_ptr<GuiThreadStatus> status_;
    std::thread thread_;
    // Set by stop_thread on the host's thread and read by the GUI thread's loop.
    std::atomic<bool> stop_{false};
    bool attached_ = false;
    bool abandoned_ = false;  // the GUI thread faulted or hangs: its resources stay where they are

    // GUI thread (the window handle is also read by the main thread after that thread ended or faulted).
    HMODULE module_ = nullptr;
    // Kept so the same name can unregister the class in teardown.
    std::wstring class_name_;
    bool class_registered_ = false;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC gl_ = nullptr;
    // True only when the 3.3 core context was made; it picks the GLSL version given to the editor.
    bool core_profile_ = false;
    bool window_lost_ = false;  // destroyed with the host's parent window
    WindowSize size_{};
    Clock::time_point last_frame_{};
    // Set by a paint, a resize or a show, and cleared by each frame; while set, the loop uses the
    // busy frame period.
    bool redraw_ = true;
    Modifiers mods_{};
    int cursor_ = ImGuiMouseCursor_Arrow;
    bool tracking_leave_ = false;
    // Number of buttons held, so the mouse is captured on the first press and released on the last
    // release.
    int buttons_down_ = 0;
    CharacterDecoder characters_;
    bool text_focus_ = false;
    // The window that had the focus before a text edit took it, given it back afterwards.
    HWND focus_before_ = nullptr;
};

std::unique_ptr<Win32Window> Win32Window::connect(EditorWindowCore& core) {
    // An auto-reset event: each SetEvent wakes one wait and is consumed by it.
    HANDLE wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake_event) {
        core.log(clap_abi::log_error, "no event for the editor window's thread could be created");
        return nullptr;
    }
    // Built with new because the constructor is private.
    return std::unique_ptr<Win32Window>(new Win32Window(core, wake_event));
}

Win32Window::Win32Window(EditorWindowCore& core, HANDLE wake_event) : core_(core), wake_event_(wake_event) {}

Win32Window::~Win32Window() {
    stop_thread();
    if (abandoned_) {
        // A parked thread still dispatches its messages, to the default handler:
        // asked to close, it takes its window out of the host's (lest it stay
        // frozen there). A thread that merely hangs may still wake, so it keeps
        // everything, the wake event included.
        if (status_ && status_->faulted() && window_ && !window_lost_) PostMessageW(window_, WM_CLOSE, 0, 0);
        return;
    }
    // Closed only when the thread has been joined; an abandoned thread may still wait on it.
    CloseHandle(wake_event_);
}

void Win32Window::wake() { SetEvent(wake_event_); }

bool Win32Window::attach(const clap_abi::clap_window_t& parent) {
    const auto parent_window = static_cast<HWND>(parent.win32);
    if (!parent_window || abandoned_) return false;
    if (attached_) {
        // Already attached: the window moves to the new parent through reparent run on the GUI
        // thread, waiting up to three seconds, and answer_sent_messages is given to the call for
        // its wait.
        return mailbox_->call([this, parent_window] { return reparent(parent_window); }, *status_, call_timeout,
                              answer_sent_messages);
    }

    // A fresh status and mailbox for each thread; the mailbox wakes that thread through the event.
    status_ = std::make_shared<GuiThreadStatus>();
    mailbox_ = std::make_unique<Mailbox>([this] { wake(); });
    stop_ = false;
    std::promise<bool> ready;
    std::future<bool> opened = ready.get_future();
    thread_ = std::thread(&Win32Window::thread_main, this, parent_window, std::move(ready), status_);
    // On success the window counts as attached; otherwise stop_thread ends the thread whose setup
    // failed, or gives it up if it does not end.
    if (wait_ready(opened, *status_, setup_timeout)) {
        attached_ = true;
        return true;
    }
    stop_thread();
    return false;
}

void Win32Window::stop_thread() {
    // Nothing runs when no thread was started or it was already joined or detached.
    if (!thread_.joinable()) return;
    stop_ = true;
    wake();
    // Finished threads are joined; faulted or hung ones are detached and marked abandoned, so the
    // destructor leaves their resources in place.
    switch (wait_finished(*status_, stop_timeout)) {
    case GuiThreadStatus::Outcome::Finished:
        thread_.join();
        break;
    case GuiThreadStatus::Outcome::Faulted:
    case GuiThreadStatus::Outcome::TimedOut:
        thread_.detach();
        abandoned_ = true;
        break;
    }
    // The mailbox is closed on every path, and attached_ cleared, so later set_visible and resize
    // calls post nothing.
    mailbox_->close();
    attached_ = false;
}

void Win32Window::set_visible(bool visible) {
    // Posted without waiting: show_window runs on the GUI thread at its next turn.
    if (attached_) mailbox_->post([this, visible] { show_window(visible); });
}

void Win32Window::resize(WindowSize size) {
    // The core applies the size on the GUI thread, with this window as its surface.
    if (attached_) mailbox_->post([this, size] { core_.apply_size(size, *this); });
}

void Win32Window::thread_main(HWND parent, std::promise<bool> ready, std::shared_ptr<GuiThreadStatus> status) {
    GuiThreadMark mark(status);
    name_this_thread();
    bool ok = false;
    // An exception in setup counts as failure, and the promise is set on every path, so attach's
    // wait always gets an answer or times out.
    try {
        ok = setup(parent);
    } catch (...) {
        ok = false;
    }
    ready.set_value(ok);
    if (ok) {
        try {
            run_loop();
        } catch (...) {
            core_.log(clap_abi::log_error, "the editor window's thread stopped on an exception");
        }
    }
    // teardown runs after a failed setup as well as after the loop, and only then is the thread
    // marked finished.
    teardown();
    status->finish();
}

bool Win32Window::setup(HWND parent) {
    // Checked before anything is created, so a bad parent leaves no window or class behind.
    if (!IsWindow(parent)) {
        core_.log(clap_abi::log_host_misbehaving, "set_parent: the parent is not a window");
        return false;
    }
    if (!create_window(parent) || !create_gl_context()) return false;
    // GLSL 1.30 runs on every 3.0+ compatibility context; a core profile wants its own version.
    if (!core_.open(core_profile_ ? "#version 330 core" : "#version 130")) {
        core_.log(clap_abi::log_error, "the editor could not be opened in its window");
        return false;
    }
    return true;
}

bool Win32Window::create_window(HWND parent) {
    module_ = this_module();
    // A class of its own per window: a class outlives nothing it could point
    // into, even when the plug-in is unloaded and loaded again at another address.
    wchar_t name[64];
    // A name built from this object's address and the thread's id, so two windows in one process
    // never share a class.
    std::swprintf(name, sizeof name / sizeof name[0], L"clapfw-editor-%p-%lu", static_cast<void*>(this),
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

    // The window starts at the size the core reports.
    size_ = core_.reported_size();
    // No parent notifications: they would be sent to the host's thread and wait for its answer.
    window_ = CreateWindowExW(WS_EX_NOPARENTNOTIFY, class_name_.c_str(), L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                              0, 0, static_cast<int>(size_.width), static_cast<int>(size_.height), parent, nullptr,
                              module_, this);
    if (!window_) {
        core_.log(clap_abi::log_error, "the editor window could not be created in the host's window");
        return false;
    }
    // With CS_OWNDC this device context stays the window's own and is not released after each use.
    dc_ = GetDC(window_);
    return dc_ != nullptr;
}

bool Win32Window::create_gl_context() {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    // A window's pixel format can be set only once, so a failure here ends the attempt.
    const int chosen = ChoosePixelFormat(dc_, &format);
    if (chosen == 0 || !SetPixelFormat(dc_, chosen, &format)) {
        core_.log(clap_abi::log_warning, "no double-buffered OpenGL pixel format; the editor window is unavailable");
        return false;
    }

    // wglCreateContextAttribsARB is only found with some context current.
    HGLRC legacy = wglCreateContext(dc_);
    if (!legacy || !wglMakeCurrent(dc_, legacy)) {
        if (legacy) wglDeleteContext(legacy);
        core_.log(clap_abi::log_warning, "no OpenGL context could be created; the editor window is unavailable");
        return false;
    }
    const auto create_attribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    HGLRC modern = nullptr;
    if (create_attribs) {
        // Tries a 3.3 core profile first; core_profile_ holds only if that one was made, and
        // otherwise a plain 3.0 context is asked for.
        static constexpr int core33[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                                         WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
        modern = create_attribs(dc_, nullptr, core33);
        core_profile_ = modern != nullptr;
        if (!modern) {
            static constexpr int gl30[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0, 0};
            modern = create_attribs(dc_, nullptr, gl30);
        }
    }
    // The modern context replaces the legacy one only if it can be made current; if not, the
    // legacy context stays current and GLSL 1.30 is used.
    if (modern && wglMakeCurrent(dc_, modern)) {
        wglDeleteContext(legacy);
        gl_ = modern;
    } else {
        if (modern) wglDeleteContext(modern);
        core_profile_ = false;
        wglMakeCurrent(dc_, legacy);
        gl_ = legacy;
    }

    // load_gl_functions answers with the name of a missing function, or null when all were found.
    if (const char* missing = load_gl_functions()) {
        core_.log(clap_abi::log_warning,
                  (std::string("OpenGL 3.0 or later is needed for the editor window; missing ") + missing).c_str());
        return false;
    }
    // The ImGui renderer needs OpenGL 3.0 (vertex arrays, glGetStringi); older
    // contexts leave GL_MAJOR_VERSION unanswered.
    GLint gl_major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &gl_major);
    if (gl_major < 3) {
        core_.log(clap_abi::log_warning, "OpenGL 3.0 or later is needed for the editor window");
        return false;
    }
    return true;
}

void Win32Window::teardown() {
    // The editor is closed while its context is still current, before that context is deleted.
    if (gl_ && core_.is_open()) core_.close();
    if (gl_) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(gl_);
        gl_ = nullptr;
    }
    // The loaded function pointers belonged to this context and are cleared with it.
    gl_functions() = {};
    // A lost window was already destroyed with the host's parent, so it is not destroyed again.
    if (window_ && !window_lost_) {
        // The focus goes back to the window that had it, if the editor's window still holds it.
        if (GetFocus() == window_ && focus_before_ && IsWindow(focus_before_)) SetFocus(focus_before_);
        DestroyWindow(window_);
    }
    window_ = nullptr;
    dc_ = nullptr;
    // Unregistered only after its window is gone, since a class with windows left cannot be
    // unregistered.
    if (class_registered_) UnregisterClassW(class_name_.c_str(), module_);
    class_registered_ = false;
}

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The window object may be gone; the system's defaults are all a parked thread may run.
    if (this_thread_parked()) return DefWindowProcW(hwnd, message, wparam, lparam);
    // WM_NCCREATE comes before the other creation messages; any message before it finds no object
    // and gets the default handling.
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
        // Validates the region so WM_PAINT stops repeating; the frame itself is drawn by the loop.
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        redraw_ = true;
        return 0;
    }
    case WM_SIZE:
        // A side of zero becomes 1, so 0x300 is kept as 1x300.
        size_ = {std::max<std::uint32_t>(LOWORD(lparam), 1), std::max<std::uint32_t>(HIWORD(lparam), 1)};
        redraw_ = true;
        return 0;
    case WM_DESTROY:
        // Only this window's own destruction marks it lost.
        if (hwnd == window_) window_lost_ = true;
        return 0;
    case WM_GETDLGCODE:
        // A host's dialog manager would otherwise keep Tab, Enter and the arrows.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_MOUSEMOVE:
        if (!tracking_leave_) {
            // Leave tracking is armed once per entry; WM_MOUSELEAVE clears the flag so the next
            // move arms it again.
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            tracking_leave_ = TrackMouseEvent(&track) != FALSE;
        }
        sync_modifiers(current_modifiers());
        core_.push_input(InputEvent::mouse_move(static_cast<float>(GET_X_LPARAM(lparam)),
                                                static_cast<float>(GET_Y_LPARAM(lparam))));
        return 0;
    case WM_MOUSELEAVE:
        tracking_leave_ = false;
        core_.push_input(InputEvent::mouse_leave());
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
        // XBUTTON messages are answered with TRUE, the others with zero.
        return message == WM_XBUTTONDOWN || message == WM_XBUTTONUP ? TRUE : 0;
    case WM_CAPTURECHANGED:
        // Capture lost to another window: the count restarts, so the next press captures again.
        buttons_down_ = 0;
        return 0;
    case WM_MOUSEWHEEL:
        core_.push_input(InputEvent::wheel(0.0f, vertical_wheel_steps(GET_WHEEL_DELTA_WPARAM(wparam))));
        return 0;
    case WM_MOUSEHWHEEL:
        core_.push_input(InputEvent::wheel(horizontal_wheel_steps(GET_WHEEL_DELTA_WPARAM(wparam)), 0.0f));
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        key_event(wparam, lparam, message == WM_KEYDOWN);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // The system's own Alt shortcuts (the host's menus, Alt+F4) still apply.
        key_event(wparam, lparam, message == WM_SYSKEYDOWN);
        // Passed on after being handled, so the system's Alt handling still runs.
        return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_CHAR:
        // A unit for which feed returns nothing adds no input.
        if (const auto c = characters_.feed(static_cast<std::uint16_t>(wparam))) core_.push_input(InputEvent::character(*c));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        core_.push_input(InputEvent::focus(message == WM_SETFOCUS));
        return 0;
    case WM_SETCURSOR:
        // Only the client area gets the editor's cursor; elsewhere the default handling chooses.
        if (LOWORD(lparam) == HTCLIENT) {
            show_cursor();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::mouse_button_event(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto button = mouse_button(message, GET_XBUTTON_WPARAM(wparam));
    // Messages mouse_button does not map are ignored.
    if (!button) return;
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                      message == WM_XBUTTONDOWN;
    sync_modifiers(current_modifiers());
    // The position is pushed before the button, so the press lands where the message puts it.
    core_.push_input(
        InputEvent::mouse_move(static_cast<float>(GET_X_LPARAM(lparam)), static_cast<float>(GET_Y_LPARAM(lparam))));
    core_.push_input(InputEvent::button(*button, down));
    // A drag that leaves the window still ends with its release here.
    if (down) {
        // Capture is taken on the first press; the release branch never lets the count go below
        // zero, even for a release that follows a lost capture.
        if (buttons_down_++ == 0) SetCapture(window_);
    } else if (buttons_down_ > 0 && --buttons_down_ == 0) {
        ReleaseCapture();
    }
}

void Win32Window::key_event(WPARAM wparam, LPARAM lparam, bool down) {
    sync_modifiers(current_modifiers());
    // The extended-key flag from the message's high word is passed on with the virtual key.
    const bool extended = (HIWORD(lparam) & KF_EXTENDED) != 0;
    if (const auto named = named_key(static_cast<unsigned>(wparam), extended)) core_.push_input(InputEvent::key(*named, down));
}

void Win32Window::sync_modifiers(Modifiers mods) {
    // Only a change of modifiers is pushed as input.
    if (mods == mods_) return;
    mods_ = mods;
    core_.push_input(InputEvent::modifiers(mods));
}

void Win32Window::run_loop() {
    // Set one idle period back, so the first pass through the loop draws at once.
    last_frame_ = Clock::now() - EditorWindowCore::idle_frame_period;
    while (!stop_.load()) {
        // Requests run before messages, and stop is checked again because a request may precede
        // stop_thread's wake.
        mailbox_->run_pending();
        if (stop_.load()) break;
        dispatch_messages();

        DWORD timeout = INFINITE;  // hidden: only input and requests wake the thread
        if (core_.visible() && window_ && !window_lost_) {
            const auto now = Clock::now();
            // The busy period while a redraw is due or input is pending, otherwise the idle
            // period.
            const auto period = redraw_ || core_.input_pending() ? EditorWindowCore::busy_frame_period
                                                                 : EditorWindowCore::idle_frame_period;
            const auto since = now - last_frame_;
            if (since >= period) {
                draw_frame(now);
                // After a frame the loop goes back to requests and messages without waiting.
                continue;
            }
            // Rounded up so the wait does not end before the period has passed: 3.2 ms left gives
            // a 4 ms wait.
            timeout = static_cast<DWORD>(std::chrono::ceil<milliseconds>(period - since).count());
        }
        // Wakes on the event, on any input, or on the timeout; MWMO_INPUTAVAILABLE also wakes for
        // input already queued.
        MsgWaitForMultipleObjectsEx(1, &wake_event_, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void Win32Window::dispatch_messages() {
    MSG message;
    // Drains every message queued for this thread before the next frame or wait.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Window::draw_frame(Clock::time_point now) {
    // Seconds since the last frame; the first frame gets one idle period.
    const float delta = std::chrono::duration<float>(now - last_frame_).count();
    last_frame_ = now;
    redraw_ = false;
    const FrameResult result = core_.frame({size_, delta});
    SwapBuffers(dc_);
    set_cursor(result.cursor);
    follow_text_input(result.wants_text_input);
    // Size negotiation runs after the frame is shown and the cursor and focus have followed it.
    core_.negotiate_size(*this);
}

void Win32Window::set_cursor(int imgui_cursor) {
    // An out-of-range cursor value is treated as the arrow.
    if (imgui_cursor < ImGuiMouseCursor_None || imgui_cursor >= ImGuiMouseCursor_COUNT) imgui_cursor = ImGuiMouseCursor_Arrow;
    if (imgui_cursor == cursor_) return;
    cursor_ = imgui_cursor;
    // The system asks for the cursor only when the pointer moves; a change
    // under a still pointer is shown at once.
    POINT pointer;
    if (GetCursorPos(&pointer) && WindowFromPoint(pointer) == window_) show_cursor();
}

void Win32Window::show_cursor() {
    // The None cursor hides the pointer.
    if (cursor_ == ImGuiMouseCursor_None) {
        SetCursor(nullptr);
        return;
    }
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(cursor_id(cursor_))));
}

void Win32Window::follow_text_input(bool wants_text) {
    // An embedded window gets keys only with the input focus, which stays with
    // the host otherwise (its shortcuts keep working); a text field being
    // edited takes it for as long as the edit lasts.
    if (wants_text == text_focus_) return;
    text_focus_ = wants_text;
    if (wants_text) {
        focus_before_ = GetFocus();
        SetFocus(window_);
        return;
    }
    // The focus is handed back only while the editor still has it and the earlier window still
    // exists.
    if (GetFocus() == window_ && focus_before_ && IsWindow(focus_before_)) SetFocus(focus_before_);
}

bool Win32Window::reparent(HWND parent) {
    // False reaches attach through the mailbox call: the window is lost, or the new parent is not
    // a window.
    if (!window_ || window_lost_ || !IsWindow(parent)) return false;
    if (!SetParent(window_, parent)) return false;
    // Placed at the new parent's top-left corner, keeping its size and z-order.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void Win32Window::show_window(bool visible) {
    // SW_SHOWNA shows the window without activating it; the core follows the visibility even when
    // the window is lost.
    if (window_ && !window_lost_) ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
    core_.set_visible(visible);
    redraw_ = true;
}

void Win32Window::resize_surface(WindowSize size) {
    // The size is kept even without a window, so the next frame uses it.
    size_ = size;
    redraw_ = true;
    if (!window_ || window_lost_) return;
    // SetWindowPos sends WM_SIZE, which records the size again.
    SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

const char* Win32WindowSystem::api() const { return clap_abi::window_api_win32; }

std::unique_ptr<NativeWindow> Win32WindowSystem::connect(EditorWindowCore& core) { return Win32Window::connect(core); }

}  // namespace clapfw::gui::win32

namespace clapfw::gui {

std::unique_ptr<GuiHost> create_platform_gui_host(const GuiHostContext& context) {
    // Without an editor there is no GUI host to make.
    if (!context.editor) return nullptr;
    return std::make_unique<EmbeddedGuiHost>(context, std::make_unique<win32::Win32WindowSystem>());
}

}  // namespace clapfw::gui
