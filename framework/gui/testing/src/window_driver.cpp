/*
 * Polls a condition every 5 ms until it holds or the timeout passes, answering the test thread's
 * window messages between tries; settle waits out a span the same way.
 */
#include <plugfw/gui/testing/window_driver.hpp>

#include <thread>

namespace plugfw::gui::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        answer_messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void settle(std::chrono::milliseconds span) {
    eventually([] { return false; }, span);
}

}  // namespace plugfw::gui::testing
