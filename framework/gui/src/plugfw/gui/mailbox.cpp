#include "mailbox.hpp"

#include <future>
#include <memory>

namespace plugfw::gui {

Mailbox::Mailbox(std::function<void()> wake) : wake_(std::move(wake)) {}

void Mailbox::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        tasks_.push_back(std::move(task));
    }
    if (wake_) wake_();
}

bool Mailbox::call(std::function<bool()> task, const GuiThreadStatus& status, std::chrono::milliseconds timeout,
                   const std::function<void()>& while_waiting) {
    // Shared, so that a caller that gave up leaves the GUI thread a live promise to fulfil.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> future = answer->get_future();
    post([answer, task = std::move(task)] {
        bool ok = false;
        try {
            ok = task();
        } catch (...) {
            ok = false;
        }
        answer->set_value(ok);
    });
    answer.reset();  // a dropped task now breaks the promise, which answers false

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    constexpr auto slice = std::chrono::milliseconds(20);
    while (future.wait_for(slice) != std::future_status::ready) {
        if (status.faulted() || Clock::now() >= deadline) return false;
        if (while_waiting) while_waiting();
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return false;
    }
}

void Mailbox::run_pending() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A failed request leaves the window as it was; the loop goes on.
        }
    }
}

void Mailbox::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
}

}  // namespace plugfw::gui
