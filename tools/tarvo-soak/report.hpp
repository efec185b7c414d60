#pragma once
// How a run remembers what went wrong and what led up to it.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace soak {

// The first failed check of a run. Later ones are dropped: they are mostly its
// consequences, and a run stops at the first anyway.
class Failures {
public:
    void fail(std::string message);
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::string message() const;

private:
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    std::string message_;
};

// The most recent actions of one thread, printed with a failure so that the steps
// leading to it can be read without a debugger. Locked, because a watchdog report
// reads it while the thread that writes it is stuck.
class ActionLog {
public:
    explicit ActionLog(std::size_t capacity = 40) : capacity_(capacity) {}

    void add(std::string line);
    std::vector<std::string> lines() const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
};

// printf into a std::string, for log lines and messages.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace soak
