/*
 * Times each call into the plug-in and ends the run when one has not returned in time. Each
 * calling thread gets a fixed slot on first use. A Call writes its name and start time there, and
 * on exit restores the enclosing call's values, so nested calls stack. A watcher thread checks
 * every slot about every 20 ms and reports any call past the limit before aborting.
 */
#include "watchdog.hpp"

#include "report.hpp"

#include <cstdlib>

namespace soak {

// thread_ is the last member declared, so all the state watch() reads is built before the thread
// starts.
Watchdog::Watchdog(std::chrono::nanoseconds limit, std::function<void(const std::string&)> on_overrun)
    : limit_(limit), on_overrun_(std::move(on_overrun)), thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::int64_t Watchdog::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t Watchdog::slot_of_this_thread() {
    // One slot per thread for the life of the process; the soak has two calling threads.
    thread_local std::size_t slot = SLOTS;
    // SLOTS means no slot yet; a ninth thread aborts.
    if (slot == SLOTS) {
        slot = slots_taken_.fetch_add(1);
        if (slot >= SLOTS) std::abort();
    }
    return slot;
}

Watchdog::Call::Call(Watchdog& watchdog, const char* what)
    : watchdog_(watchdog), slot_(watchdog.slot_of_this_thread()), started_(now_ns()) {
    Slot& s = watchdog_.slots_[slot_];
    outer_what_ = s.what.load(std::memory_order_relaxed);
    outer_started_ = s.started.load(std::memory_order_relaxed);
    s.what.store(what, std::memory_order_relaxed);
    // The release store publishes what, which the watcher reads after its acquire load of started.
    s.started.store(started_, std::memory_order_release);
}

Watchdog::Call::~Call() {
    Slot& s = watchdog_.slots_[slot_];
    const std::int64_t took = now_ns() - started_;
    if (took > s.slowest_ns) {
        s.slowest_ns = took;
        s.slowest_what = s.what.load(std::memory_order_relaxed);
    }
    s.what.store(outer_what_, std::memory_order_relaxed);
    s.started.store(outer_started_, std::memory_order_release);
}

Watchdog::Slowest Watchdog::slowest() const {
    Slowest out;
    for (const Slot& s : slots_) {
        if (s.slowest_ns > out.duration.count()) {
            out.duration = std::chrono::nanoseconds(s.slowest_ns);
            out.what = s.slowest_what;
        }
    }
    return out;
}

void Watchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(20));
        const std::int64_t now = now_ns();
        for (std::size_t i = 0; i < SLOTS; ++i) {
            const std::int64_t started = slots_[i].started.load(std::memory_order_acquire);
            // With a 5 s limit, a call started 6 s ago is reported as 6.0 s against 5.0 s.
            if (started == 0 || now - started <= limit_.count()) continue;
            const char* what = slots_[i].what.load(std::memory_order_relaxed);
            on_overrun_(format("%s has not returned after %.1f s (the limit is %.1f s)", what ? what : "a call",
                               static_cast<double>(now - started) * 1e-9, static_cast<double>(limit_.count()) * 1e-9));
            std::abort();  // on_overrun must not return
        }
    }
}

}  // namespace soak
