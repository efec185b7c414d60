#pragma once
// The seam between the clap.gui answers and the editor's native window.
//
// Above it: EmbeddedGuiHost (the answers to the host's clap.gui calls). Below
// it, shared by every OS: GuiThreadWindow (every editor window's own GUI
// thread, its requests, frame scheduling and OpenGL version choice) and
// EditorWindowCore (the ImGui context and frames for the Editor). Under those,
// one PlatformWindow per window system (platform_window.hpp): X11 + GLX (x11/)
// and Win32 + WGL (win32/). The host's main thread only sends requests to the
// GUI thread.

#include <plugfw/editor.hpp>

#include <clap_abi/clap.hpp>

#include <memory>
#include <optional>

namespace plugfw::gui {

class EditorWindowCore;

// One native editor window as the host's main thread drives it.
class NativeWindow {
public:
    // Stops the GUI thread and frees the window, its GL context and the connection.
    virtual ~NativeWindow() = default;
    // First call: creates the window inside `parent`, starts the GUI thread and
    // opens the editor in it; false if any of that fails. Later calls move the
    // window to another parent.
    virtual bool attach(const clap_abi::clap_window_t& parent) = 0;
    virtual bool attached() const = 0;
    // How many of the window system's pixels make one logical pixel, as the user
    // set it for the screen (X11: Xft.dpi / 96); none where it says nothing.
    virtual std::optional<double> display_scale() const { return std::nullopt; }
    // The same for the host's window `parent`, where the window system knows it per
    // window (Windows: that window's DPI, which follows its monitor and the DPI
    // awareness the host gave it); none where it does not.
    virtual std::optional<double> parent_scale(const clap_abi::clap_window_t&) const { return std::nullopt; }
    // Queued for the GUI thread; they take effect before its next frame.
    virtual void set_visible(bool visible) = 0;
    virtual void resize(WindowSize size) = 0;
};

// What the core asks of the native window on the GUI thread.
class NativeSurface {
public:
    virtual void resize_surface(WindowSize size) = 0;

protected:
    ~NativeSurface() = default;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // One of the clap_abi::window_api_* strings (the pointer itself, hosts compare it).
    virtual const char* api() const = 0;
    // Connects to the window system for one editor window; null when it is not
    // available (no display, no OpenGL), in which case the plug-in runs without one.
    virtual std::unique_ptr<NativeWindow> connect(EditorWindowCore& core) = 0;
};

}  // namespace plugfw::gui
