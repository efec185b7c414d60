#pragma once
// Failed assertions on a GUI thread are contained instead of aborting the host.
//
// Debian's libimgui.a is built with its IM_ASSERTs live: they call the C
// library's __assert_fail, which aborts the process, and with it the user's
// unsaved session in the host. An editor's programming error, or a path this
// layer failed to guard, must not cost that. So this library defines
// __assert_fail itself (hidden: it binds only the code linked into the same
// binary, never the host's). On a thread marked as a GUI thread a failed
// assertion is reported on stderr, the process-wide resources the thread holds
// (the ImGui lock, an installed X error handler) are released, the owner is
// told, and the thread parks for good: its window freezes, audio and the host
// go on. On every other thread it behaves like the C library: message, abort().
//
// On Windows, where the C runtime has no such hook, the build compiles ImGui
// with an IM_ASSERT of its own (win32/imgui_config.hpp) and a GUI thread's mark
// routes it here. A parked Windows thread goes on dispatching its messages to
// the default handler (see this_thread_parked), because a window's owner thread
// that stops answering would hang the host's own thread the moment it destroys
// the parent window or moves the focus.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plugfw::gui {

// How a GUI thread ended, as the thread that owns it sees it.
class GuiThreadStatus {
public:
    enum class Outcome { Finished, Faulted, TimedOut };

    void finish();
    void fault();
    bool faulted() const;
    // Waits until the thread finished or faulted, at most `timeout`.
    Outcome wait(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool finished_ = false;
    bool faulted_ = false;
};

// Marks the calling thread as a GUI thread until destroyed. It also blocks the
// asynchronous signals on that thread, so that the host's signal handlers keep
// running on the host's own threads and a parked thread never wakes.
class GuiThreadMark {
public:
    explicit GuiThreadMark(std::shared_ptr<GuiThreadStatus> status);
    ~GuiThreadMark();
    GuiThreadMark(const GuiThreadMark&) = delete;
    GuiThreadMark& operator=(const GuiThreadMark&) = delete;

private:
    std::shared_ptr<GuiThreadStatus> status_;
};

// A process-wide resource the calling thread holds for a while, given back by
// `release` should the thread's failure be contained while it holds it.
// Scopes nest: they are released innermost first.
class HeldResource {
public:
    using Release = void (*)(void* context) noexcept;
    HeldResource(Release release, void* context) noexcept;
    ~HeldResource();
    HeldResource(const HeldResource&) = delete;
    HeldResource& operator=(const HeldResource&) = delete;

private:
    bool registered_;
};

// Failures contained since the process started.
std::uint64_t contained_failure_count() noexcept;

// True on a GUI thread whose failure was contained: it still runs its window's
// message procedure, which must then leave everything to the system.
bool this_thread_parked() noexcept;

}  // namespace plugfw::gui
