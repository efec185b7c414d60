/*
 * Keeps the first failure message of a run and a bounded, locked log of recent action lines, and
 * formats printf-style text into a std::string.
 */
#include "report.hpp"

#include <cstdarg>
#include <cstdio>

namespace soak {

void Failures::fail(std::string message) {
    const std::lock_guard lock(mutex_);
    // Tested under the mutex, so two racing failures cannot both write message_; the release store
    // below pairs with the acquire load in failed().
    if (failed_.load(std::memory_order_relaxed)) return;
    message_ = std::move(message);
    failed_.store(true, std::memory_order_release);
}

std::string Failures::message() const {
    const std::lock_guard lock(mutex_);
    return message_;
}

void ActionLog::add(std::string line) {
    const std::lock_guard lock(mutex_);
    if (lines_.size() == capacity_) lines_.pop_front();
    lines_.push_back(std::move(line));
}

std::vector<std::string> ActionLog::lines() const {
    const std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    // The measuring vsnprintf consumes args, so the copy feeds the second pass; a negative n
    // yields an empty string.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The +1 lets vsnprintf write its terminator into the null std::string keeps past its last
    // character.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, pattern, again);
    va_end(again);
    return out;
}

}  // namespace soak
