#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/stream.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// MediaType: what a bus carries.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;  // notes and other Events (events.hpp)
inline constexpr int32 kNumMediaTypes = 2;

// BusDirection.
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;

// BusType: a host feeds a main bus by default; an aux bus is a side chain.
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;

// IoMode (IComponent::setIoMode).
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
inline constexpr IoMode kOfflineProcessing = 2;

struct BusInfo {
    // A bus the host should activate without being asked; the others stay off until it calls
    // IComponent::activateBus.
    static constexpr uint32 kDefaultActive = 1 << 0;
    static constexpr uint32 kIsControlVoltage = 1 << 1;

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;  // for an event bus, the number of MIDI channels it uses
    String128 name;
    BusType busType;
    uint32 flags;
};

// One channel of a bus, for getRoutingInfo.
struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// The processing half of a plug-in, the class a host creates first. It also implements
// IAudioProcessor and, unless the plug-in is one object, names its edit controller's class.
struct IComponent {
    struct Vtbl {
        IPluginBase::Vtbl plugin_base;
        tresult(VST3_ABI_CALL* getControllerClassId)(void* self, TUID class_id);
        tresult(VST3_ABI_CALL* setIoMode)(void* self, IoMode mode);
        int32(VST3_ABI_CALL* getBusCount)(void* self, MediaType type, BusDirection direction);
        tresult(VST3_ABI_CALL* getBusInfo)(void* self, MediaType type, BusDirection direction, int32 index,
                                           BusInfo* bus);
        tresult(VST3_ABI_CALL* getRoutingInfo)(void* self, RoutingInfo* in_info, RoutingInfo* out_info);
        tresult(VST3_ABI_CALL* activateBus)(void* self, MediaType type, BusDirection direction, int32 index,
                                            TBool state);
        tresult(VST3_ABI_CALL* setActive)(void* self, TBool state);
        // The processor's state, as the host saves it with the project and hands it back.
        tresult(VST3_ABI_CALL* setState)(void* self, IBStream* state);
        tresult(VST3_ABI_CALL* getState)(void* self, IBStream* state);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

}  // namespace vst3_abi
