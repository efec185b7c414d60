#pragma once
// The editor window on Windows: a child of the host's HWND with an OpenGL
// context through WGL.
//
// Threads. Each window has its own GUI thread, started by the first
// set_parent(). It creates the child window (so that it owns it and receives
// its messages), the GL context (current on that thread for its whole life, so
// the host's own current context on its threads is never touched), runs the
// message loop and draws the frames. The host's later main-thread calls
// (set_parent again, show, hide, set_size) reach it through a Mailbox, woken by
// an event the loop waits on next to its message queue.
//
// A child window owned by another thread than its parent joins the two
// threads' input, and Windows then sends some messages (focus changes, the
// parent's destruction) from one thread to the other and waits for the answer.
// So the GUI thread keeps dispatching messages whenever it waits, and the
// host's thread, while it waits for the GUI thread, answers the messages sent
// to it.

#include "../native_window.hpp"

#include <memory>

namespace clapfw::gui::win32 {

class Win32WindowSystem final : public WindowSystem {
public:
    const char* api() const override;
    std::unique_ptr<NativeWindow> connect(EditorWindowCore& core) override;
};

}  // namespace clapfw::gui::win32
