/*
 * Shows the editor inside a host's X11 window, drawing with OpenGL through GLX on a GUI thread of
 * its own. connect() opens a display connection, checks for GLX and makes a non-blocking wake
 * pipe. The first attach() starts the thread, which creates the child window and GL context, opens
 * the core and then loops: it drains the pipe, runs Mailbox requests from the main thread, handles
 * X events, draws frames and polls both the X connection and the pipe. The main thread ends the
 * loop by setting stop_ and writing to the pipe. If the thread faults or does not finish in time,
 * it is detached and its resources are left in place.
 */
#include "x11_window.hpp"

#include "../editor_window_core.hpp"
#include "../embedded_gui_host.hpp"
#include "../fault_containment.hpp"
#include "../gl_prototypes.hpp"
#include "../mailbox.hpp"
#include "../platform_gui_host.hpp"
#include "x11_error_trap.hpp"
#include "x11_input.hpp"

#include <imgui.h>

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>

namespace clapfw::gui::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// GL context creation on a software rasteriser under load can take a while.
constexpr milliseconds setup_timeout{10000};
// Bounds how long a second attach() waits for the GUI thread to reparent the window.
constexpr milliseconds call_timeout{3000};
// Bounds how long stop_thread waits before it gives the thread up as hung.
constexpr milliseconds stop_timeout{5000};

// Compares whole space-separated tokens, so a prefix does not count. With the list
// "GLX_ARB_create_context_profile GLX_ARB_create_context" and the name "GLX_ARB_create_context",
// the first token fails and the second matches. A null list yields false.
bool has_extension(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// Polls in 20 ms steps so that a thread which faulted before it set its result ends the wait at
// once rather than after the full timeout. The result is the thread's setup outcome, and it is
// read only when it is ready.
bool wait_ready(std::future<bool>& future, const GuiThreadStatus& status, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (future.wait_for(milliseconds(20)) != std::future_status::ready) {
        if (status.faulted() || Clock::now() >= deadline) return false;
    }
    return future.get();
}

// Serves the main thread as a NativeWindow, and serves the core privately as the NativeSurface it
// resizes through resize_surface.
class X11Window final : public NativeWindow, private NativeSurface {
public:
    static std::unique_ptr<X11Window> connect(EditorWindowCore& core);
    ~X11Window() override;

    bool attach(const clap_abi::clap_window_t& parent) override;
    bool attached() const override { return attached_; }
    void set_visible(bool visible) override;
    void resize(WindowSize size) override;

private:
    // Reached only through connect(), which supplies an open display and both ends of the wake
    // pipe.
    X11Window(EditorWindowCore& core, Display* display, int wake_read, int wake_write);

    void wake();
    void stop_thread();

    // GUI thread.
    void thread_main(::Window parent, std::promise<bool> ready, std::shared_ptr<GuiThreadStatus> status);
    bool setup(::Window parent);
    bool choose_visual(int screen, int parent_depth);
    bool create_window(::Window parent, int screen);
    bool create_gl_context(int screen);
    void teardown();
    void run_loop();
    void drain_wake_pipe();
    void handle_event(XEvent& event);
    void handle_key(XKeyEvent& key, bool down);
    void sync_modifiers(Modifiers mods);
    void draw_frame(Clock::time_point now);
    void set_cursor(int imgui_cursor);
    void follow_text_input(bool wants_text);
    bool reparent(::Window parent);
    void show_window(bool visible);
    void resize_surface(WindowSize size) override;
    void check_window();

    EditorWindowCore& core_;
    Display* display_;
    int wake_read_;
    int wake_write_;

    // Main thread.
    std::unique_ptr<Mailbox> mailbox_;
    // The thread gets its own copy of this pointer, so the status object stays alive for a
    // detached thread.
    std::shared_ptr<GuiThreadStatus> status_;
    std::thread thread_;
    // Set by the main thread and read on each turn of the GUI loop.
    std::atomic<bool> stop_{false};
    bool attached_ = false;
    bool abandoned_ = false;  // the GUI thread faulted or hangs: its resources stay where they are

    // GUI thread (and the main thread before it starts or after it ended).
    XVisualInfo* visual_ = nullptr;
    // Null when the visual came from glXChooseVisual; the context paths that need an FB config are
    // then skipped.
    GLXFBConfig fb_config_ = nullptr;
    Colormap colormap_ = 0;
    ::Window window_ = 0;
    GLXContext gl_ = nullptr;
    // Chooses the GLSL version string handed to core_.open().
    bool core_profile_ = false;
    bool window_lost_ = false;  // destroyed with the host's parent window
    WindowSize size_{};
    // Basis for the frame delta and for when the next frame is due.
    Clock::time_point last_frame_{};
    // While set, the loop uses the busy frame period.
    bool redraw_ = true;
    // The modifiers last pushed to the core; sync_modifiers pushes only changes.
    Modifiers mods_{};
    int cursor_ = ImGuiMouseCursor_Arrow;
    // Created lazily, one per cursor shape, and freed in teardown().
    std::array<Cursor, ImGuiMouseCursor_COUNT> cursors_{};
    bool text_focus_ = false;
    ::Window focus_before_ = None;
    int focus_revert_before_ = RevertToParent;
};

// Acquires in order display, GLX check, pipe; each failure releases what was already opened and
// returns null.
std::unique_ptr<X11Window> X11Window::connect(EditorWindowCore& core) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        core.log(clap_abi::log_warning, "no X display could be opened; the editor window is unavailable");
        return nullptr;
    }
    int error_base = 0;
    int event_base = 0;
    if (!glXQueryExtension(display, &error_base, &event_base)) {
        core.log(clap_abi::log_warning, "the X display offers no OpenGL (GLX); the editor window is unavailable");
        XCloseDisplay(display);
        return nullptr;
    }
    int pipe_ends[2];
    // Non-blocking, so wake() never stalls the host's thread on a full pipe and draining stops
    // once the pipe is empty.
    if (pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11Window>(new X11Window(core, display, pipe_ends[0], pipe_ends[1]));
}

X11Window::X11Window(EditorWindowCore& core, Display* display, int wake_read, int wake_write)
    : core_(core), display_(display), wake_read_(wake_read), wake_write_(wake_write) {}

// stop_thread() runs first so that the connection and pipe close only after the thread has ended.
// An abandoned thread may still use them, so they stay open.
X11Window::~X11Window() {
    stop_thread();
    if (abandoned_) {
        // A parked thread never touches its window again, but it keeps its GL
        // context current on this connection: the window and what only it used
        // go (lest it stay frozen inside the host's), the connection stays.
        // A thread that merely hangs may still wake, so it keeps everything.
        if (status_ && status_->faulted()) {
            // The X errors that destroying a window the host may already have torn down can raise
            // are caught here rather than reaching Xlib's default handler.
            ErrorTrap trap(display_);
            if (window_ && !window_lost_) XDestroyWindow(display_, window_);
            if (colormap_) XFreeColormap(display_, colormap_);
            trap.finish();
            if (visual_) XFree(visual_);
        }
        return;
    }
    close(wake_read_);
    close(wake_write_);
    XCloseDisplay(display_);
}

void X11Window::wake() {
    const char byte = 1;
    // A failed write is ignored because a full pipe already guarantees that the next poll returns.
    if (write(wake_write_, &byte, 1) < 0) {
        // Full: the GUI thread has wake-ups pending already.
    }
}

void X11Window::drain_wake_pipe() {
    char bytes[64];
    // Reads until the non-blocking read finds the pipe empty.
    while (read(wake_read_, bytes, sizeof bytes) > 0) {
    }
}

// The first call starts the GUI thread. Later calls only move the existing window to the new
// parent, waiting for the thread's answer. After the thread was abandoned, every call fails.
bool X11Window::attach(const clap_abi::clap_window_t& parent) {
    const auto parent_id = static_cast<::Window>(parent.x11);
    if (parent_id == None || abandoned_) return false;
    if (attached_) {
        return mailbox_->call([this, parent_id] { return reparent(parent_id); }, *status_, call_timeout);
    }

    // A fresh status and mailbox for each start, since the previous stop closed the old mailbox.
    status_ = std::make_shared<GuiThreadStatus>();
    mailbox_ = std::make_unique<Mailbox>([this] { wake(); });
    stop_ = false;
    std::promise<bool> ready;
    std::future<bool> opened = ready.get_future();
    thread_ = std::thread(&X11Window::thread_main, this, parent_id, std::move(ready), status_);
    if (wait_ready(opened, *status_, setup_timeout)) {
        attached_ = true;
        return true;
    }
    // Whether setup failed or timed out, the thread is joined or abandoned here so a later
    // attach() starts clean.
    stop_thread();
    return false;
}

void X11Window::stop_thread() {
    // Does nothing if no thread was started or it was already joined or detached.
    if (!thread_.joinable()) return;
    stop_ = true;
    wake();
    // A finished thread is joined. A faulted or hung one is detached, and abandoned_ makes the
    // destructor leave its resources and attach() refuse.
    switch (status_->wait(stop_timeout)) {
    case GuiThreadStatus::Outcome::Finished:
        thread_.join();
        break;
    case GuiThreadStatus::Outcome::Faulted:
    case GuiThreadStatus::Outcome::TimedOut:
        thread_.detach();
        abandoned_ = true;
        break;
    }
    // Closed only once the thread no longer runs requests, and closed in every outcome.
    mailbox_->close();
    attached_ = false;
}

void X11Window::set_visible(bool visible) {
    // Posted without waiting for an answer, unlike the reparent in attach().
    if (attached_) mailbox_->post([this, visible] { show_window(visible); });
}

void X11Window::resize(WindowSize size) {
    // The core decides the size on the GUI thread, given this window as the surface to apply it
    // to.
    if (attached_) mailbox_->post([this, size] { core_.apply_size(size, *this); });
}

// The promise gets its value whether setup succeeds, fails or throws, so wait_ready never waits on
// a broken promise. teardown() runs in every case and releases whatever setup managed to create.
void X11Window::thread_main(::Window parent, std::promise<bool> ready, std::shared_ptr<GuiThreadStatus> status) {
    GuiThreadMark mark(status);
    // Named for whoever reads a host's thread list or a crash report.
    pthread_setname_np(pthread_self(), "clapfw-editor");
    bool ok = false;
    try {
        ok = setup(parent);
    } catch (...) {
        ok = false;
    }
    // Set before the loop starts, so attach() returns while the thread runs on.
    ready.set_value(ok);
    if (ok) {
        try {
            run_loop();
        } catch (...) {
            core_.log(clap_abi::log_error, "the editor window's thread stopped on an exception");
        }
    }
    teardown();
    status->finish();
}

// Works in dependency order: the parent's screen and depth, then the visual, window and GL
// context, and finally the core.
bool X11Window::setup(::Window parent) {
    XWindowAttributes parent_attributes{};
    {
        ErrorTrap trap(display_);
        const Status found = XGetWindowAttributes(display_, parent, &parent_attributes);
        // A bad parent id raises an X error rather than only returning zero, so both results are
        // checked.
        if (trap.finish() != Success || !found) {
            core_.log(clap_abi::log_host_misbehaving, "set_parent: the parent is not an X window");
            return false;
        }
    }
    const int screen = XScreenNumberOfScreen(parent_attributes.screen);
    if (!choose_visual(screen, parent_attributes.depth)) {
        core_.log(clap_abi::log_warning, "no double-buffered true-colour GLX visual; the editor window is unavailable");
        return false;
    }
    // The context is tried only once a window exists to make it current on.
    if (!create_window(parent, screen) || !create_gl_context(screen)) return false;

    ErrorTrap trap(display_);
    // Held keys repeat as presses alone, not as release-press pairs that would
    // read as the key going up and down.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    // GLSL 1.30 runs on every 3.0+ compatibility context; a core profile wants its own version.
    if (!core_.open(core_profile_ ? "#version 330 core" : "#version 130")) {
        core_.log(clap_abi::log_error, "the editor could not be opened in its window");
        return false;
    }
    return true;
}

// GLX 1.3 and later choose through FB configs, which the ARB context paths need. Otherwise, or
// when no config yields a visual, glXChooseVisual picks one and fb_config_ stays null.
bool X11Window::choose_visual(int screen, int parent_depth) {
    int major = 0;
    int minor = 0;
    glXQueryVersion(display_, &major, &minor);
    if (major > 1 || (major == 1 && minor >= 3)) {
        static constexpr int attributes[] = {
            GLX_X_RENDERABLE, True,          GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,    GLX_RGBA_BIT,
            GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE,      8,              GLX_GREEN_SIZE,     8,
            GLX_BLUE_SIZE,    8,             GLX_DOUBLEBUFFER,  True,           None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, screen, attributes, &count);
        // Configs with alpha sort first, and their 32-bit visuals would make
        // the window translucent under a compositor: prefer the parent's depth.
        for (int pass = 0; pass < 2 && !visual_; ++pass) {
            for (int i = 0; i < count && !visual_; ++i) {
                XVisualInfo* info = glXGetVisualFromFBConfig(display_, configs[i]);
                if (!info) continue;
                if (pass == 1 || info->depth == parent_depth) {
                    visual_ = info;
                    fb_config_ = configs[i];
                } else {
                    XFree(info);
                }
            }
        }
        if (configs) XFree(configs);
    }
    if (!visual_) {
        int legacy[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
        visual_ = glXChooseVisual(display_, screen, legacy);
    }
    return visual_ != nullptr;
}

// The window starts at the size the core reports. On an X error window_ is reset to 0, so
// teardown() does not destroy an id that was never made, while the colormap is still freed there.
bool X11Window::create_window(::Window parent, int screen) {
    ErrorTrap trap(display_);
    // The colormap has to match the chosen visual, which may differ from the parent's.
    colormap_ = XCreateColormap(display_, RootWindow(display_, screen), visual_->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    attributes.border_pixel = 0;
    // GL covers every pixel: no flash of a background colour on expose or resize.
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask;
    size_ = core_.reported_size();
    window_ = XCreateWindow(display_, parent, 0, 0, size_.width, size_.height, 0, visual_->depth, InputOutput,
                            visual_->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    if (trap.finish() != Success) {
        core_.log(clap_abi::log_error, "the editor window could not be created in the host's window");
        window_ = 0;
        return false;
    }
    return true;
}

bool X11Window::create_gl_context(int screen) {
    // An X error during creation makes even a returned context count as a failure, and that
    // context is destroyed.
    auto trapped = [this](auto create) {
        ErrorTrap trap(display_);
        GLXContext context = create();
        if (trap.finish() != Success && context) {
            glXDestroyContext(display_, context);
            context = nullptr;
        }
        return context;
    };

    const char* extensions = glXQueryExtensionsString(display_, screen);
    const auto create_attribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    // Tried in order: 3.3 core, 3.0 through the ARB call, glXCreateNewContext, then
    // glXCreateContext. Each step runs only if the previous ones produced no context.
    if (fb_config_ && create_attribs && has_extension(extensions, "GLX_ARB_create_context")) {
        if (has_extension(extensions, "GLX_ARB_create_context_profile")) {
            static constexpr int core33[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                             GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
            gl_ = trapped([&] { return create_attribs(display_, fb_config_, nullptr, True, core33); });
            // True only when the 3.3 core attempt produced the context.
            core_profile_ = gl_ != nullptr;
        }
        if (!gl_) {
            static constexpr int gl30[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 0, None};
            gl_ = trapped([&] { return create_attribs(display_, fb_config_, nullptr, True, gl30); });
        }
    }
    if (!gl_ && fb_config_) {
        gl_ = trapped([&] { return glXCreateNewContext(display_, fb_config_, GLX_RGBA_TYPE, nullptr, True); });
    }
    if (!gl_) gl_ = trapped([&] { return glXCreateContext(display_, visual_, nullptr, True); });
    if (!gl_) {
        core_.log(clap_abi::log_warning, "no OpenGL context could be created; the editor window is unavailable");
        return false;
    }

    {
        ErrorTrap trap(display_);
        // The context is made current on this thread and stays current for the thread's life.
        const Bool current = glXMakeCurrent(display_, window_, gl_);
        if (trap.finish() != Success || !current) {
            core_.log(clap_abi::log_warning, "the OpenGL context could not be made current");
            return false;
        }
    }
    // The ImGui renderer needs OpenGL 3.0 (vertex arrays, glGetStringi); older
    // contexts leave GL_MAJOR_VERSION unanswered.
    GLint gl_major = 0;
    // gl_major stays 0 when the query goes unanswered, which rejects the context.
    glGetIntegerv(GL_MAJOR_VERSION, &gl_major);
    if (gl_major < 3) {
        core_.log(clap_abi::log_warning, "OpenGL 3.0 or later is needed for the editor window");
        return false;
    }
    return true;
}

// The core closes while its context is still current, and only then is the context released. Every
// field is reset, so a second call does nothing. A lost window is not destroyed again.
void X11Window::teardown() {
    ErrorTrap trap(display_);
    if (gl_ && core_.is_open()) core_.close();
    if (gl_) {
        glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, gl_);
        gl_ = nullptr;
    }
    for (Cursor& cursor : cursors_) {
        if (cursor) XFreeCursor(display_, cursor);
        cursor = 0;
    }
    if (window_ && !window_lost_) XDestroyWindow(display_, window_);
    window_ = 0;
    if (colormap_) XFreeColormap(display_, colormap_);
    colormap_ = 0;
    if (visual_) XFree(visual_);
    visual_ = nullptr;
    fb_config_ = nullptr;
    trap.finish();
}

void X11Window::run_loop() {
    const int x_fd = ConnectionNumber(display_);
    // Set one idle period back so that the first visible turn draws at once.
    last_frame_ = Clock::now() - EditorWindowCore::idle_frame_period;
    while (!stop_.load()) {
        // Draining before running the requests means a wake that arrives later leaves a byte in
        // the pipe, which makes the poll below return.
        drain_wake_pipe();
        mailbox_->run_pending();
        // A request may have been the stop itself; the loop must not touch X after that.
        if (stop_.load()) break;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle_event(event);
        }

        int timeout_ms = -1;  // hidden: only input and requests wake the thread
        // Waits until the next frame is due. A period of 50 ms with 12.3 ms elapsed gives a ceil
        // of 38 ms, so the wake never comes early.
        if (core_.visible() && window_ && !window_lost_) {
            const auto now = Clock::now();
            const auto period = redraw_ || core_.input_pending() ? EditorWindowCore::busy_frame_period
                                                                 : EditorWindowCore::idle_frame_period;
            const auto since = now - last_frame_;
            if (since >= period) {
                draw_frame(now);
                // After a frame the loop goes round again, handling requests and events before any
                // wait.
                continue;
            }
            timeout_ms = static_cast<int>(std::chrono::ceil<milliseconds>(period - since).count());
        }
        // Calls during the frame may have read events into Xlib's own queue, which a poll on the
        // socket would not see.
        if (XPending(display_) > 0) continue;
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        poll(fds, 2, timeout_ms);
    }
}

void X11Window::handle_event(XEvent& event) {
    switch (event.type) {
    case Expose:
        redraw_ = true;
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == window_) {
            // Clamped so the core never gets a zero dimension.
            size_ = {static_cast<std::uint32_t>(std::max(event.xconfigure.width, 1)),
                     static_cast<std::uint32_t>(std::max(event.xconfigure.height, 1))};
            redraw_ = true;
        }
        break;
    case DestroyNotify:
        // From here on no X call touches window_.
        if (event.xdestroywindow.window == window_) window_lost_ = true;
        break;
    case MotionNotify:
        sync_modifiers(modifiers_from_state(event.xmotion.state));
        core_.push_input(InputEvent::mouse_move(static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)));
        break;
    case EnterNotify:
        core_.push_input(
            InputEvent::mouse_move(static_cast<float>(event.xcrossing.x), static_cast<float>(event.xcrossing.y)));
        break;
    case LeaveNotify:
        core_.push_input(InputEvent::mouse_leave());
        break;
    case ButtonPress:
    case ButtonRelease: {
        const bool down = event.type == ButtonPress;
        sync_modifiers(modifiers_from_state(event.xbutton.state));
        // The position is pushed first, so the press or release lands where it happened.
        core_.push_input(InputEvent::mouse_move(static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)));
        const PointerAction action = pointer_action(event.xbutton.button);
        if (action.kind == PointerAction::Kind::Button) {
            core_.push_input(InputEvent::button(action.button, down));
        } else if (action.kind == PointerAction::Kind::Wheel && down) {
            core_.push_input(InputEvent::wheel(action.wheel_x, action.wheel_y));
        }
        break;
    }
    case KeyPress:
    case KeyRelease:
        handle_key(event.xkey, event.type == KeyPress);
        break;
    case FocusIn:
    case FocusOut:
        core_.push_input(InputEvent::focus(event.type == FocusIn));
        break;
    default:
        break;
    }
}

// Text is looked up only on press. The unshifted keysym at index 0 names the key, and the key
// itself is folded into the modifiers, since key.state holds those from before this event.
void X11Window::handle_key(XKeyEvent& key, bool down) {
    char text[16];
    KeySym typed = NoSymbol;
    const int length = down ? XLookupString(&key, text, sizeof text, &typed, nullptr) : 0;
    const KeySym base = XLookupKeysym(&key, 0);
    sync_modifiers(with_modifier_key(modifiers_from_state(key.state), base, down));
    if (const auto named = named_key(base)) core_.push_input(InputEvent::key(*named, down));
    if (down) {
        if (const char32_t c = typed_character(typed, text, length)) core_.push_input(InputEvent::character(c));
    }
}

void X11Window::sync_modifiers(Modifiers mods) {
    if (mods == mods_) return;
    mods_ = mods;
    core_.push_input(InputEvent::modifiers(mods));
}

void X11Window::draw_frame(Clock::time_point now) {
    // Elapsed seconds as float: 16 ms since the last frame gives 0.016.
    const float delta = std::chrono::duration<float>(now - last_frame_).count();
    last_frame_ = now;
    redraw_ = false;
    bool failed = false;
    {
        ErrorTrap trap(display_);
        const FrameResult result = core_.frame({size_, delta});
        glXSwapBuffers(display_, window_);
        set_cursor(result.cursor);
        follow_text_input(result.wants_text_input);
        // One trap covers the frame, swap, cursor and focus calls. Any error leads to
        // check_window(), which tells whether the window itself is gone.
        failed = trap.finish() != Success;
    }
    if (failed) check_window();
    core_.negotiate_size(*this);
}

void X11Window::set_cursor(int imgui_cursor) {
    // An out-of-range shape falls back to the arrow; X is called only when the shape changes.
    if (imgui_cursor < 0 || imgui_cursor >= ImGuiMouseCursor_COUNT) imgui_cursor = ImGuiMouseCursor_Arrow;
    if (imgui_cursor == cursor_) return;
    cursor_ = imgui_cursor;
    Cursor& cursor = cursors_[static_cast<std::size_t>(imgui_cursor)];
    if (!cursor) cursor = XCreateFontCursor(display_, cursor_shape(imgui_cursor));
    XDefineCursor(display_, window_, cursor);
}

void X11Window::follow_text_input(bool wants_text) {
    // An embedded window gets keys only with the input focus, which stays with
    // the host otherwise (its shortcuts keep working); a text field being
    // edited takes it for as long as the edit lasts.
    if (wants_text == text_focus_) return;
    text_focus_ = wants_text;
    if (wants_text) {
        // Whatever held the focus is remembered before the window takes it.
        XGetInputFocus(display_, &focus_before_, &focus_revert_before_);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        return;
    }
    ::Window focused = None;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    // The focus is given back only if this window still holds it and the earlier owner was a real
    // window, not None or PointerRoot.
    if (focused == window_ && focus_before_ != None && focus_before_ != PointerRoot)
        XSetInputFocus(display_, focus_before_, focus_revert_before_, CurrentTime);
}

// Fails without calling X when the window is gone, and fails on an X error.
bool X11Window::reparent(::Window parent) {
    if (!window_ || window_lost_) return false;
    ErrorTrap trap(display_);
    XReparentWindow(display_, window_, parent, 0, 0);
    return trap.finish() == Success;
}

void X11Window::show_window(bool visible) {
    if (window_ && !window_lost_) {
        bool failed = false;
        {
            ErrorTrap trap(display_);
            if (visible) {
                XMapWindow(display_, window_);
            } else {
                XUnmapWindow(display_, window_);
            }
            failed = trap.finish() != Success;
        }
        if (failed) check_window();
    }
    // The core's visibility follows even when the window is lost, so hiding still stops the
    // drawing in run_loop.
    core_.set_visible(visible);
    redraw_ = true;
}

void X11Window::resize_surface(WindowSize size) {
    // The size is kept even with no window, so the next frame uses it.
    size_ = size;
    redraw_ = true;
    if (!window_ || window_lost_) return;
    bool failed = false;
    {
        ErrorTrap trap(display_);
        XResizeWindow(display_, window_, size.width, size.height);
        failed = trap.finish() != Success;
    }
    if (failed) check_window();
}

// Marks the window lost when querying it raises an error or fails.
void X11Window::check_window() {
    ErrorTrap trap(display_);
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display_, window_, &attributes);
    if (trap.finish() != Success || !found) window_lost_ = true;
}

}  // namespace

const char* X11WindowSystem::api() const { return clap_abi::window_api_x11; }

std::unique_ptr<NativeWindow> X11WindowSystem::connect(EditorWindowCore& core) { return X11Window::connect(core); }

}  // namespace clapfw::gui::x11

namespace clapfw::gui {

std::unique_ptr<GuiHost> create_platform_gui_host(const GuiHostContext& context) {
    // Without an editor there is nothing to host, so no GUI host is created.
    if (!context.editor) return nullptr;
    return std::make_unique<EmbeddedGuiHost>(context, std::make_unique<x11::X11WindowSystem>());
}

}  // namespace clapfw::gui
