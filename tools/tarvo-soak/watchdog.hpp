#pragma once
// Every call into the plug-in runs under a Watchdog::Call. A thread of the watchdog's own
// looks at the calls in flight; one that has not returned within the limit ends the run
// (a hung call cannot be taken back), after the report has been printed.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace soak {

class Watchdog {
public:
    // `on_overrun` gets a description of the overdue call and must not return.
    Watchdog(std::chrono::nanoseconds limit, std::function<void(const std::string&)> on_overrun);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    class Call {
    public:
        Call(Watchdog& watchdog, const char* what);
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call();

    private:
        Watchdog& watchdog_;
        std::size_t slot_;
        std::int64_t started_;
        const char* outer_what_;
        std::int64_t outer_started_;
    };

    // The slowest call seen so far; read once the calling threads are done.
    struct Slowest {
        std::chrono::nanoseconds duration{0};
        std::string what;
    };
    Slowest slowest() const;

private:
    static constexpr std::size_t SLOTS = 8;
    struct Slot {
        std::atomic<std::int64_t> started{0};  // steady-clock nanoseconds; 0: no call in flight
        std::atomic<const char*> what{nullptr};
        std::int64_t slowest_ns = 0;  // written by the slot's own thread only
        const char* slowest_what = "";
    };

    std::size_t slot_of_this_thread();
    static std::int64_t now_ns();
    void watch();

    std::chrono::nanoseconds limit_;
    std::function<void(const std::string&)> on_overrun_;
    std::array<Slot, SLOTS> slots_;
    std::atomic<std::size_t> slots_taken_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace soak
