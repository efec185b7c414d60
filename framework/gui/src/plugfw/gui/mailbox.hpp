#pragma once
// Work the host's main thread hands to a GUI thread.
//
// A GUI thread is the only user of its window-system connection, so the host's
// main-thread requests (set_parent, show, hide, set_size) travel here and run
// on the GUI thread between two frames.

#include "fault_containment.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace plugfw::gui {

class Mailbox {
public:
    // `wake` interrupts the GUI thread's wait for input; called from the posting thread.
    explicit Mailbox(std::function<void()> wake);

    void post(std::function<void()> task);
    // Runs `task` on the GUI thread and returns its answer: false if it throws,
    // or if the thread has not answered within `timeout` or faulted meanwhile.
    // `while_waiting` runs every few milliseconds meanwhile, for a window system
    // whose GUI thread may need the calling thread's attention to finish.
    bool call(std::function<bool()> task, const GuiThreadStatus& status, std::chrono::milliseconds timeout,
              const std::function<void()>& while_waiting = {});

    // GUI thread: runs what has been posted, in order.
    void run_pending();
    // Drops what is still queued, and refuses what comes later; callers waiting get false.
    void close();

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool closed_ = false;
};

}  // namespace plugfw::gui
