// The editor window on X11 with an OpenGL context through GLX: the X11 half
// below the GUI-thread window (gui_thread_window.hpp).
//
// Each window has its own Display connection. It is opened on the host's main
// thread by create() (so that a missing display fails create() at once) and is
// used there only until the GUI thread starts in the first set_parent(), and
// again after that thread has ended, to close it. In between only the GUI
// thread touches it, and the main thread wakes it through a pipe the loop polls
// next to the X connection. Since no connection is ever used by two threads at
// once, nothing relies on XInitThreads.
//
// Keys. X gives a key to the deepest window under the pointer that selects key
// events inside the focused top-level, so a window that always selected them would
// keep the host's shortcuts (Space, Ctrl+S) from it whenever the pointer is over the
// editor. The window selects them only while the editor claims keys (key_claim.hpp);
// otherwise the server hands them on to the host's windows itself, exactly as over
// the host's own widgets, to whichever of its windows selects them in whatever way
// (core events or XInput 2). While only some keys are claimed (the arrows of a
// focused knob), the server cannot split them, and the others are sent on to the
// host's window with XSendEvent: toolkits that read core key events take those,
// which is why that is not the way for every key.

#include <plugfw/gui/editor_window_core.hpp>
#include <plugfw/gui/platform_window.hpp>
#include "x11_error_trap.hpp"
#include "x11_input.hpp"

#include <imgui.h>

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

namespace plugfw::gui {
namespace x11 {
namespace {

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

// Xft.dpi from the server's resource database (xrdb, which desktops fill from
// their scaling setting), as a scale of the 96 dpi that is X's 1:1. The
// connection read the database when it opened; none when it holds no Xft.dpi.
std::optional<double> density_of(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (!resources) return std::nullopt;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return std::nullopt;
    std::optional<double> scale;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // Whatever locale the host runs in: "144.5" is a number, "144,5" is not.
        const char* text = value.addr;
        const char* end = text + strnlen(text, value.size);
        double dpi = 0.0;
        const auto parsed = std::from_chars(text, end, dpi);
        if (parsed.ec == std::errc{} && std::isfinite(dpi) && dpi > 0.0) scale = dpi / 96.0;
    }
    XrmDestroyDatabase(database);
    return scale;
}

class X11Window final : public PlatformWindow {
public:
    X11Window(EditorWindowCore& core, Display* display, int wake_read, int wake_write);
    ~X11Window() override;

private:
    bool names_a_window(const clap_abi::clap_window_t& parent) const override { return parent.x11 != None; }
    std::optional<double> display_scale() const override { return density_; }
    void wake() override;
    void abandon(bool faulted) override;
    void name_thread(const char* name) override { pthread_setname_np(pthread_self(), name); }
    bool create(const clap_abi::clap_window_t& parent, WindowSize size) override;
    bool choose_visual(int parent_depth);
    bool create_window(::Window parent, WindowSize size);
    void set_xembed_info(bool mapped);
    bool create_gl_context(std::optional<GlVersion> version) override;
    GLXContext create_context(std::optional<GlVersion> version);
    void destroy() override;
    void guarded(const std::function<void()>& work) override;
    void check_window();
    bool usable() const override { return window_ && !window_lost_; }
    void pump() override;
    void wait(std::optional<std::chrono::milliseconds> timeout) override;
    void handle_event(XEvent& event);
    void handle_key(XKeyEvent& key, bool down);
    void give_key_to_editor(XKeyEvent& key, bool down);
    void send_key_to_host(XKeyEvent& key, bool down);
    void select_events();
    void swap() override { glXSwapBuffers(display_, window_); }
    void set_cursor(int imgui_cursor) override;
    void set_text_focus(bool focused) override;
    void claim_keys(const KeyClaim& claim) override;
    bool reparent(const clap_abi::clap_window_t& parent) override;
    void show(bool visible) override;
    void resize(WindowSize size) override;

    EditorWindowCore& core_;
    Display* display_;
    int wake_read_;
    int wake_write_;
    std::optional<double> density_;
    bool abandoned_ = false;

    // GUI thread (and the main thread before it starts or after it ended).
    int screen_ = 0;
    XVisualInfo* visual_ = nullptr;
    GLXFBConfig fb_config_ = nullptr;
    Colormap colormap_ = 0;
    ::Window window_ = 0;
    GLXContext gl_ = nullptr;
    bool window_lost_ = false;  // destroyed with the host's parent window
    std::array<Cursor, ImGuiMouseCursor_COUNT> cursors_{};
    ::Window focus_before_ = None;
    int focus_revert_before_ = RevertToParent;
    ::Window parent_ = None;
    KeyClaim claim_{};
    long selected_ = 0;  // the window's event mask
    // By keycode: where each key held down went when it was pressed.
    std::bitset<256> editor_keys_down_;
    std::bitset<256> host_keys_down_;
};

// What the window always selects; keys come on top while the editor claims them.
constexpr long base_event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                                 ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;

X11Window::X11Window(EditorWindowCore& core, Display* display, int wake_read, int wake_write)
    : core_(core), display_(display), wake_read_(wake_read), wake_write_(wake_write), density_(density_of(display)) {}

X11Window::~X11Window() {
    if (abandoned_) return;
    close(wake_read_);
    close(wake_write_);
    XCloseDisplay(display_);
}

void X11Window::wake() {
    const char byte = 1;
    if (write(wake_write_, &byte, 1) < 0) {
        // Full: the GUI thread has wake-ups pending already.
    }
}

void X11Window::abandon(bool faulted) {
    abandoned_ = true;
    // A parked thread never touches its window again, but it keeps its GL
    // context current on this connection: the window and what only it used
    // go (lest it stay frozen inside the host's), the connection stays.
    // A thread that merely hangs may still wake, so it keeps everything.
    if (!faulted) return;
    ErrorTrap trap(display_);
    if (window_ && !window_lost_) XDestroyWindow(display_, window_);
    if (colormap_) XFreeColormap(display_, colormap_);
    trap.finish();
    if (visual_) XFree(visual_);
}

bool X11Window::create(const clap_abi::clap_window_t& parent_window, WindowSize size) {
    const auto parent = static_cast<::Window>(parent_window.x11);
    XWindowAttributes parent_attributes{};
    {
        ErrorTrap trap(display_);
        const Status found = XGetWindowAttributes(display_, parent, &parent_attributes);
        if (trap.finish() != Success || !found) {
            core_.log(clap_abi::log_host_misbehaving, "set_parent: the parent is not an X window");
            return false;
        }
    }
    screen_ = XScreenNumberOfScreen(parent_attributes.screen);
    if (!choose_visual(parent_attributes.depth)) {
        core_.log(clap_abi::log_warning, "no double-buffered true-colour GLX visual; the editor window is unavailable");
        return false;
    }
    if (!create_window(parent, size)) return false;
    parent_ = parent;

    ErrorTrap trap(display_);
    // Held keys repeat as presses alone, not as release-press pairs that would
    // read as the key going up and down.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    return true;
}

bool X11Window::choose_visual(int parent_depth) {
    int major = 0;
    int minor = 0;
    glXQueryVersion(display_, &major, &minor);
    if (major > 1 || (major == 1 && minor >= 3)) {
        static constexpr int attributes[] = {GLX_X_RENDERABLE,
                                             True,
                                             GLX_DRAWABLE_TYPE,
                                             GLX_WINDOW_BIT,
                                             GLX_RENDER_TYPE,
                                             GLX_RGBA_BIT,
                                             GLX_X_VISUAL_TYPE,
                                             GLX_TRUE_COLOR,
                                             GLX_RED_SIZE,
                                             8,
                                             GLX_GREEN_SIZE,
                                             8,
                                             GLX_BLUE_SIZE,
                                             8,
                                             GLX_DOUBLEBUFFER,
                                             True,
                                             None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display_, screen_, attributes, &count);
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
        visual_ = glXChooseVisual(display_, screen_, legacy);
    }
    return visual_ != nullptr;
}

bool X11Window::create_window(::Window parent, WindowSize size) {
    ErrorTrap trap(display_);
    colormap_ = XCreateColormap(display_, RootWindow(display_, screen_), visual_->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    attributes.border_pixel = 0;
    // GL covers every pixel: no flash of a background colour on expose or resize.
    attributes.background_pixmap = None;
    attributes.event_mask = base_event_mask;
    selected_ = base_event_mask;
    window_ = XCreateWindow(display_, parent, 0, 0, size.width, size.height, 0, visual_->depth, InputOutput,
                            visual_->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    if (trap.finish() != Success) {
        core_.log(clap_abi::log_error, "the editor window could not be created in the host's window");
        window_ = 0;
        return false;
    }
    set_xembed_info(false);
    return true;
}

void X11Window::set_xembed_info(bool mapped) {
    // An XEmbed embedder (a VST3 host's socket) maps the client as this property says and
    // would otherwise leave it unmapped or show it before the editor asked; other hosts
    // ignore it. Version 0; flag bit 0 is XEMBED_MAPPED.
    const Atom info = XInternAtom(display_, "_XEMBED_INFO", False);
    const long value[2] = {0, mapped ? 1 : 0};
    XChangeProperty(display_, window_, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value),
                    2);
}

bool X11Window::create_gl_context(std::optional<GlVersion> version) {
    GLXContext context = create_context(version);
    if (!context) return false;
    ErrorTrap trap(display_);
    const Bool current = glXMakeCurrent(display_, window_, context);
    if (trap.finish() != Success || !current) {
        glXDestroyContext(display_, context);
        core_.log(clap_abi::log_warning, "the OpenGL context could not be made current");
        return false;
    }
    gl_ = context;
    return true;
}

GLXContext X11Window::create_context(std::optional<GlVersion> version) {
    auto trapped = [this](auto create) {
        ErrorTrap trap(display_);
        GLXContext context = create();
        if (trap.finish() != Success && context) {
            glXDestroyContext(display_, context);
            context = nullptr;
        }
        return context;
    };
    if (!version) {
        GLXContext context = nullptr;
        if (fb_config_) {
            context = trapped([&] { return glXCreateNewContext(display_, fb_config_, GLX_RGBA_TYPE, nullptr, True); });
        }
        if (!context) context = trapped([&] { return glXCreateContext(display_, visual_, nullptr, True); });
        return context;
    }

    const char* extensions = glXQueryExtensionsString(display_, screen_);
    const auto create_attribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!fb_config_ || !create_attribs || !has_extension(extensions, "GLX_ARB_create_context")) return nullptr;
    std::vector<int> attributes = {GLX_CONTEXT_MAJOR_VERSION_ARB, version->major, GLX_CONTEXT_MINOR_VERSION_ARB,
                                   version->minor};
    if (version->core_profile) {
        if (!has_extension(extensions, "GLX_ARB_create_context_profile")) return nullptr;
        attributes.insert(attributes.end(), {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB});
    }
    attributes.push_back(None);
    return trapped([&] { return create_attribs(display_, fb_config_, nullptr, True, attributes.data()); });
}

void X11Window::destroy() {
    ErrorTrap trap(display_);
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

void X11Window::guarded(const std::function<void()>& work) {
    bool failed = false;
    {
        ErrorTrap trap(display_);
        work();
        failed = trap.finish() != Success;
    }
    if (failed) check_window();
}

void X11Window::check_window() {
    ErrorTrap trap(display_);
    XWindowAttributes attributes{};
    const Status found = XGetWindowAttributes(display_, window_, &attributes);
    if (trap.finish() != Success || !found) window_lost_ = true;
}

void X11Window::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle_event(event);
    }
}

void X11Window::wait(std::optional<std::chrono::milliseconds> timeout) {
    if (XPending(display_) > 0) return;
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_read_, POLLIN, 0}};
    poll(fds, 2, timeout ? static_cast<int>(timeout->count()) : -1);
    char bytes[64];
    while (read(wake_read_, bytes, sizeof bytes) > 0) {
    }
}

void X11Window::handle_event(XEvent& event) {
    switch (event.type) {
        case Expose: events().exposed(); break;
        case ConfigureNotify:
            if (event.xconfigure.window == window_) {
                events().resized({static_cast<std::uint32_t>(std::max(event.xconfigure.width, 1)),
                                  static_cast<std::uint32_t>(std::max(event.xconfigure.height, 1))});
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) window_lost_ = true;
            break;
        case MotionNotify:
            events().modifiers(modifiers_from_state(event.xmotion.state));
            events().input(
                InputEvent::mouse_move(static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)));
            break;
        case EnterNotify:
            events().input(
                InputEvent::mouse_move(static_cast<float>(event.xcrossing.x), static_cast<float>(event.xcrossing.y)));
            break;
        case LeaveNotify: events().input(InputEvent::mouse_leave()); break;
        case ButtonPress:
        case ButtonRelease: {
            const bool down = event.type == ButtonPress;
            events().modifiers(modifiers_from_state(event.xbutton.state));
            events().input(
                InputEvent::mouse_move(static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)));
            const PointerAction action = pointer_action(event.xbutton.button);
            if (action.kind == PointerAction::Kind::Button) {
                events().input(InputEvent::button(action.button, down));
            } else if (action.kind == PointerAction::Kind::Wheel && down) {
                events().input(InputEvent::wheel(action.wheel_x, action.wheel_y));
            }
            break;
        }
        case KeyPress:
        case KeyRelease:
            // A key sent on to a parent that is gone is the window's own business.
            guarded([&] { handle_key(event.xkey, event.type == KeyPress); });
            break;
        case FocusIn:
        case FocusOut: events().input(InputEvent::focus(event.type == FocusIn)); break;
        default: break;
    }
}

void X11Window::handle_key(XKeyEvent& key, bool down) {
    const std::size_t code = key.keycode & 0xFFu;
    bool to_editor = false;
    if (!down && (host_keys_down_.test(code) || editor_keys_down_.test(code))) {
        to_editor = editor_keys_down_.test(code);
    } else {
        const auto named = named_key(XLookupKeysym(&key, 0));
        to_editor = claim_.takes(named ? *named : -1);
    }
    if (to_editor) {
        editor_keys_down_.set(code, down);
        give_key_to_editor(key, down);
    } else {
        host_keys_down_.set(code, down);
        send_key_to_host(key, down);
    }
    // A release owed to the editor is the one key event it still selects after its claim ended.
    if (!down) select_events();
}

void X11Window::send_key_to_host(XKeyEvent& key, bool down) {
    if (parent_ == None) return;
    // As the server would have propagated it: to the parent (our window sits at its
    // origin, so the position holds), or on up to the nearest ancestor that selects it.
    XEvent event{};
    event.xkey = key;
    event.xkey.window = parent_;
    event.xkey.subwindow = window_;
    XSendEvent(display_, parent_, True, down ? KeyPressMask : KeyReleaseMask, &event);
}

void X11Window::give_key_to_editor(XKeyEvent& key, bool down) {
    char text[16];
    KeySym typed = NoSymbol;
    const int length = down ? XLookupString(&key, text, sizeof text, &typed, nullptr) : 0;
    const KeySym base = XLookupKeysym(&key, 0);
    events().modifiers(with_modifier_key(modifiers_from_state(key.state), base, down));
    if (const auto named = named_key(base)) events().input(InputEvent::key(*named, down));
    if (down) {
        if (const char32_t c = typed_character(typed, text, length)) events().input(InputEvent::character(c));
    }
}

void X11Window::set_cursor(int imgui_cursor) {
    // The cursor font has no empty shape: the arrow stands in for a hidden cursor.
    if (imgui_cursor < 0) imgui_cursor = ImGuiMouseCursor_Arrow;
    Cursor& cursor = cursors_[static_cast<std::size_t>(imgui_cursor)];
    if (!cursor) cursor = XCreateFontCursor(display_, cursor_shape(imgui_cursor));
    XDefineCursor(display_, window_, cursor);
}

void X11Window::set_text_focus(bool focused) {
    if (focused) {
        XGetInputFocus(display_, &focus_before_, &focus_revert_before_);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        return;
    }
    ::Window holder = None;
    int revert = 0;
    XGetInputFocus(display_, &holder, &revert);
    if (holder == window_ && focus_before_ != None && focus_before_ != PointerRoot)
        XSetInputFocus(display_, focus_before_, focus_revert_before_, CurrentTime);
}

void X11Window::claim_keys(const KeyClaim& claim) {
    claim_ = claim;
    select_events();
}

void X11Window::select_events() {
    long mask = base_event_mask;
    if (claim_.any()) mask |= KeyPressMask | KeyReleaseMask;
    if (editor_keys_down_.any()) mask |= KeyReleaseMask;
    if (mask == selected_) return;
    selected_ = mask;
    // Called inside guarded(): after a frame, or for a key event.
    XSelectInput(display_, window_, mask);
}

bool X11Window::reparent(const clap_abi::clap_window_t& parent) {
    ErrorTrap trap(display_);
    XReparentWindow(display_, window_, static_cast<::Window>(parent.x11), 0, 0);
    if (trap.finish() != Success) return false;
    parent_ = static_cast<::Window>(parent.x11);
    return true;
}

void X11Window::show(bool visible) {
    guarded([&] {
        set_xembed_info(visible);
        if (visible) {
            XMapWindow(display_, window_);
        } else {
            XUnmapWindow(display_, window_);
        }
    });
}

void X11Window::resize(WindowSize size) {
    guarded([&] { XResizeWindow(display_, window_, size.width, size.height); });
}

}  // namespace

}  // namespace x11

const char* platform_window_api() { return clap_abi::window_api_x11; }

std::unique_ptr<PlatformWindow> connect_platform_window(EditorWindowCore& core) {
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
    if (pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<x11::X11Window>(core, display, pipe_ends[0], pipe_ends[1]);
}

}  // namespace plugfw::gui
