#include "fault_containment.hpp"

#include <atomic>
#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <plugfw/gui/win32/imgui_assert.hpp>

#include <plugfw/gui/win32/windows_api.hpp>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace plugfw::gui {

namespace {

struct HeldEntry {
    HeldResource::Release release;
    void* context;
};

// Deeper than any nesting this library creates; past it a resource is simply
// not released on a contained failure.
constexpr int max_held = 8;

thread_local GuiThreadStatus* gui_thread_status = nullptr;
thread_local HeldEntry held[max_held];
thread_local int held_count = 0;
thread_local bool parked = false;

std::atomic<std::uint64_t> contained_failures{0};

const char pin_anchor = 0;

#ifdef _WIN32

// The parked thread's stack returns into this library, and its window's
// messages are dispatched by code in it, so the library must stay mapped even
// after the host unloads the plug-in.
void pin_this_library() noexcept {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pin_anchor), &module);
}

[[noreturn]] void park_forever() noexcept {
    pin_this_library();
    parked = true;
    for (;;) {
        MSG message;
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            // WM_QUIT: nothing is left to answer for; wait without waking.
            for (;;) SleepEx(INFINITE, FALSE);
        }
        DispatchMessageW(&message);
    }
}

#else

// The parked thread's stack returns into this library should it ever wake, so
// the library must stay mapped even after the host unloads the plug-in.
void pin_this_library() noexcept {
    Dl_info info{};
    if (dladdr(&pin_anchor, &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

[[noreturn]] void park_forever() noexcept {
    pin_this_library();
    parked = true;
    for (;;) pause();
}

#endif

[[noreturn]] void fail(const char* assertion, const char* file, unsigned int line, const char* function) noexcept {
    std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file ? file : "?", line, function ? function : "?",
                 assertion ? assertion : "?");
    GuiThreadStatus* status = gui_thread_status;
    if (status == nullptr) std::abort();

    std::fprintf(stderr, "plugfw gui: the editor window's thread stops here; the plug-in keeps running.\n");
    std::fflush(stderr);
    while (held_count > 0) {
        const HeldEntry entry = held[--held_count];
        entry.release(entry.context);
    }
    contained_failures.fetch_add(1);
    status->fault();
    park_forever();
}

#ifdef _WIN32
void fail_in_imgui(const char* expression, const char* file, int line) noexcept {
    fail(expression, file, static_cast<unsigned int>(line), "ImGui");
}
#endif

}  // namespace

void GuiThreadStatus::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void GuiThreadStatus::fault() {
    {
        std::lock_guard lock(mutex_);
        faulted_ = true;
    }
    changed_.notify_all();
}

bool GuiThreadStatus::faulted() const {
    std::lock_guard lock(mutex_);
    return faulted_;
}

GuiThreadStatus::Outcome GuiThreadStatus::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return finished_ || faulted_; });
    if (faulted_) return Outcome::Faulted;
    return finished_ ? Outcome::Finished : Outcome::TimedOut;
}

GuiThreadMark::GuiThreadMark(std::shared_ptr<GuiThreadStatus> status) : status_(std::move(status)) {
#ifdef _WIN32
    set_imgui_assert_handler(&fail_in_imgui);
#else
    sigset_t asynchronous;
    sigfillset(&asynchronous);
    // Faults raised by the thread's own instructions stay deliverable: blocked,
    // they would kill the process without the host's crash handler seeing them.
    for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&asynchronous, synchronous);
    pthread_sigmask(SIG_BLOCK, &asynchronous, nullptr);
#endif
    gui_thread_status = status_.get();
    held_count = 0;
}

GuiThreadMark::~GuiThreadMark() { gui_thread_status = nullptr; }

HeldResource::HeldResource(Release release, void* context) noexcept : registered_(held_count < max_held) {
    if (registered_) held[held_count++] = {release, context};
}

HeldResource::~HeldResource() {
    if (registered_) --held_count;
}

std::uint64_t contained_failure_count() noexcept { return contained_failures.load(); }

bool this_thread_parked() noexcept { return parked; }

}  // namespace plugfw::gui

#ifndef _WIN32
extern "C" __attribute__((visibility("hidden"), noreturn)) void __assert_fail(const char* assertion, const char* file,
                                                                              unsigned int line,
                                                                              const char* function) noexcept {
    plugfw::gui::fail(assertion, file, line, function);
}
#endif
