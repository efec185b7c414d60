#include "x11_error_trap.hpp"

#include <atomic>

namespace plugfw::gui::x11 {

namespace {

std::mutex& trap_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Written under trap_mutex(), at most one trap being installed at a time. The
// handler may also run on a host thread that meets an error of its own
// connection meanwhile, hence atomics.
std::atomic<Display*> trapped_display{nullptr};
std::atomic<int> first_error{Success};
std::atomic<XErrorHandler> chained_handler{nullptr};

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), lock_(trap_mutex()), held_(&ErrorTrap::release, this) {
    trapped_display = display_;
    previous_ = XSetErrorHandler(&ErrorTrap::handle);
    chained_handler = previous_;
    // Errors of requests made before the trap are swallowed, not blamed on it.
    XSync(display_, False);
    first_error = Success;
}

ErrorTrap::~ErrorTrap() { finish(); }

int ErrorTrap::finish() {
    if (!lock_.owns_lock()) return result_;
    XSync(display_, False);
    result_ = first_error;
    restore();
    lock_.unlock();
    return result_;
}

int ErrorTrap::handle(Display* display, XErrorEvent* event) {
    if (display == trapped_display.load()) {
        int none = Success;
        first_error.compare_exchange_strong(none, event->error_code);
        return 0;
    }
    const XErrorHandler chained = chained_handler.load();
    return chained ? chained(display, event) : 0;
}

void ErrorTrap::restore() noexcept {
    XSetErrorHandler(previous_);
    trapped_display = nullptr;
    chained_handler = nullptr;
}

void ErrorTrap::release(void* self) noexcept {
    auto& trap = *static_cast<ErrorTrap*>(self);
    trap.restore();
    trap.lock_.unlock();
}

}  // namespace plugfw::gui::x11
