#pragma once
// The editor window on X11 with an OpenGL context through GLX.
//
// Threads. Each window has its own Display connection and its own GUI thread.
// The connection is opened on the host's main thread by create() (so that a
// missing display fails create() at once) and is used there only until the GUI
// thread starts in the first set_parent(), and again after that thread has
// ended, to close it. In between only the GUI thread touches it: it creates the
// child window, the GL context (current on that thread for its whole life, so
// the host's own current context on its threads is never touched), runs the
// event loop and draws the frames. The host's later main-thread calls
// (set_parent again, show, hide, set_size) reach it through a Mailbox, woken by
// a pipe the loop polls next to the X connection. Since no connection is ever
// used by two threads at once, nothing relies on XInitThreads.

#include "../native_window.hpp"

#include <memory>

namespace clapfw::gui::x11 {

class X11WindowSystem final : public WindowSystem {
public:
    const char* api() const override;
    std::unique_ptr<NativeWindow> connect(EditorWindowCore& core) override;
};

}  // namespace clapfw::gui::x11
