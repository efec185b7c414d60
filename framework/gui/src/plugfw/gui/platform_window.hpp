#pragma once
// What one window system does for an editor window, below the GUI-thread
// window that owns the logic (gui_thread_window.hpp): create a child window
// and an OpenGL context, pump and wait for events, wake, swap, and the few
// requests on the window itself. X11 + GLX (x11/) and Win32 + WGL (win32/)
// implement it; neither knows about threads, frames or the mailbox.
//
// Threads: the calls marked "any thread" or "main thread" may come from the
// host's threads; all others come on the window's GUI thread, in the order
// create, create_gl_context (until one succeeds), prepare_gl, then the loop's
// calls, and destroy last.

#include "input_queue.hpp"
#include "key_claim.hpp"

#include <plugfw/editor.hpp>

#include <clap_abi/clap.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace plugfw::gui {

class EditorWindowCore;

// What a platform window reports from its events, on the GUI thread. Sizes and
// positions cross between the two halves here and in the calls below, nowhere else.
class WindowEvents {
public:
    virtual void input(const InputEvent& event) = 0;
    // The keyboard modifiers held as of the next input; a repeat of the last is ignored.
    virtual void modifiers(Modifiers mods) = 0;
    // The window system gave the window another size (the host resized it, or it was created).
    virtual void resized(WindowSize size) = 0;
    // Part of the window needs drawing again.
    virtual void exposed() = 0;
    // The window is now on a screen of this density (window-system pixels per logical
    // pixel): it moved to another monitor, or the user changed the setting.
    virtual void density_changed(double scale) = 0;

protected:
    ~WindowEvents() = default;
};

// An OpenGL context version to ask a window system for.
struct GlVersion {
    int major = 0;
    int minor = 0;
    bool core_profile = false;
};

class PlatformWindow {
public:
    // Any thread, once the GUI thread has ended or been given up (see abandon).
    virtual ~PlatformWindow() = default;

    // Main thread: whether `parent` names a window at all, worth starting a thread for.
    virtual bool names_a_window(const clap_abi::clap_window_t& parent) const = 0;
    // Main thread: the screen's density as the user set it (NativeWindow::display_scale).
    virtual std::optional<double> display_scale() const { return std::nullopt; }
    // Main thread: the density of the host's window `parent` (NativeWindow::parent_scale).
    virtual std::optional<double> parent_scale(const clap_abi::clap_window_t&) const { return std::nullopt; }
    // Any thread: interrupts wait().
    virtual void wake() = 0;
    // Main thread, while it waits for the GUI thread: answers what that thread
    // needs from it meanwhile (a window system whose threads' windows share input).
    virtual void answer_host_messages() {}
    // Main thread, after the GUI thread was given up: `faulted`, it is parked
    // for good and never touches the window again; otherwise it hangs and may
    // still wake. Frees what is safe to free and keeps the rest for good.
    virtual void abandon(bool faulted) = 0;

    // GUI thread, first.
    virtual void name_thread(const char* name) = 0;
    // Creates the window inside `parent`, hidden, at `size`; false (and logged) if it cannot.
    virtual bool create(const clap_abi::clap_window_t& parent, WindowSize size) = 0;
    // Creates an OpenGL context for the window and makes it current: of `version`,
    // or, without one, the system's default context. False if the system offers none such.
    virtual bool create_gl_context(std::optional<GlVersion> version) = 0;
    // The context current: readies the GL entry points the renderer calls; false (and logged) if some are missing.
    virtual bool prepare_gl() { return true; }
    // Frees the context, the window and all else create() and the loop made.
    virtual void destroy() = 0;

    // GUI thread. Runs `work`, which makes requests on the window or draws into
    // it, so that errors the window system reports meanwhile stay the window's
    // own business (X11: they are trapped, and a lost window is noticed).
    virtual void guarded(const std::function<void()>& work) { work(); }
    // The window exists and has not been destroyed with the host's parent.
    virtual bool usable() const = 0;
    // Hands every pending event to the WindowEvents.
    virtual void pump() = 0;
    // Sleeps until an event comes in or wake() is called, at most `timeout` (none: no limit).
    virtual void wait(std::optional<std::chrono::milliseconds> timeout) = 0;
    // Shows the frame just drawn.
    virtual void swap() = 0;
    // The pointer's shape over the window, an ImGuiMouseCursor (None: hidden); called on a change only.
    virtual void set_cursor(int imgui_cursor) = 0;
    // true: takes the keyboard focus for a text edit, noting who had it; false: gives it back.
    // An embedded window gets keys only with the focus, which otherwise stays with the host
    // (its shortcuts keep working). Called on a change only.
    virtual void set_text_focus(bool focused) = 0;
    // The keys the window takes from now on; every other key the window system brings it
    // goes on to the host's window, as it would over the host's own widgets. A key's
    // release goes where its press went. Called on a change only; none are claimed at first.
    virtual void claim_keys(const KeyClaim& claim) = 0;
    // Requests on a usable window.
    virtual bool reparent(const clap_abi::clap_window_t& parent) = 0;
    virtual void show(bool visible) = 0;
    virtual void resize(WindowSize size) = 0;

    void report_to(WindowEvents& events) { events_ = &events; }

protected:
    WindowEvents& events() { return *events_; }

private:
    WindowEvents* events_ = nullptr;
};

// The window system this build is for, defined by its half (x11/ or win32/).
// One of the clap_abi::window_api_* strings (the pointer itself, hosts compare it).
const char* platform_window_api();
// Connects to the window system for one editor window (main thread); null, and
// logged through `core`, when it is not available (no display, no OpenGL).
std::unique_ptr<PlatformWindow> connect_platform_window(EditorWindowCore& core);

}  // namespace plugfw::gui
