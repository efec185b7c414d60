#pragma once
// Catches the X errors of requests on one display connection.
//
// An X error goes to the process-wide handler: Xlib's default one exits the
// process, and a host's own may abort. Any request on an editor window can
// fail once the host has destroyed the parent window (which destroys the
// editor's window with it), so every batch of requests on a window connection
// runs inside a trap, and the trap syncs before it ends so that all their
// errors arrive while it is installed. XSetErrorHandler is process-wide: traps
// are serialised by one lock, and errors on other connections (the host's) go
// on to the handler that was installed before.

#include <plugfw/gui/fault_containment.hpp>

#include <X11/Xlib.h>

#include <mutex>

namespace plugfw::gui::x11 {

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Syncs, ends the trap and returns the first error code it caught (Success if none).
    int finish();

private:
    static int handle(Display* display, XErrorEvent* event);
    static void release(void* self) noexcept;
    void restore() noexcept;

    Display* display_;
    std::unique_lock<std::mutex> lock_;
    XErrorHandler previous_ = nullptr;
    HeldResource held_;
    int result_ = Success;
};

}  // namespace plugfw::gui::x11
