#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// A Linux host runs the plug-in's UI work on its own thread through these: an editor asks the
// IPlugFrame for the IRunLoop and registers its X11 connection's file descriptor and a timer.
// Calls into the host's component handler belong on that thread too. The interfaces exist on
// every platform but only Linux hosts provide them.

using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

struct IEventHandler {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        void(VST3_ABI_CALL* onFDIsSet)(void* self, FileDescriptor fd);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

struct ITimerHandler {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        void(VST3_ABI_CALL* onTimer)(void* self);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

// The handlers stay registered, and counted by the host, until unregistered.
struct IRunLoop {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
        tresult(VST3_ABI_CALL* unregisterEventHandler)(void* self, IEventHandler* handler);
        tresult(VST3_ABI_CALL* registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
        tresult(VST3_ABI_CALL* unregisterTimer)(void* self, ITimerHandler* handler);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

}  // namespace vst3_abi
