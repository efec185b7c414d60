#pragma once
// A periodic call on the host's UI thread, for what a VST3 plug-in may only do there
// (IComponentHandler's edits, IPlugFrame::resizeView) while its editor draws on a thread of
// its own.
//
// On Linux the host's UI thread is its run loop: the timer is registered with the IRunLoop
// the host's IPlugFrame offers. On Windows it is a timer of a message-only window of our own,
// created on the calling (UI) thread, which the host's message loop serves.

#include <vst3_abi/vst3.hpp>

#include <chrono>
#include <memory>

namespace plugfw {

class UiThreadTimer {
public:
    using Tick = void (*)(void* context) noexcept;

    // UI thread. Nothing when the platform gives no way (a Linux host whose frame offers no
    // run loop, a window that cannot be created).
    static std::unique_ptr<UiThreadTimer> start(vst3_abi::IPlugFrame* frame, std::chrono::milliseconds period,
                                                Tick tick, void* context);

    UiThreadTimer() = default;
    UiThreadTimer(const UiThreadTimer&) = delete;
    UiThreadTimer& operator=(const UiThreadTimer&) = delete;
    // UI thread: no tick comes after this returns.
    virtual ~UiThreadTimer() = default;
};

}  // namespace plugfw
