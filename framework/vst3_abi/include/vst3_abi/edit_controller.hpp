#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/plug_view.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/stream.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// What the host shows and automates of one parameter. Parameter ids are stored in users'
// projects, so once released they never change.
struct ParameterInfo {
    static constexpr int32 kNoFlags = 0;
    static constexpr int32 kCanAutomate = 1 << 0;
    static constexpr int32 kIsReadOnly = 1 << 1;
    static constexpr int32 kIsWrapAround = 1 << 2;
    // Shown as a list of the stepCount + 1 texts getParamStringByValue gives.
    static constexpr int32 kIsList = 1 << 3;
    static constexpr int32 kIsHidden = 1 << 4;
    static constexpr int32 kIsProgramChange = 1 << 15;
    // The host's own bypass switch drives it; at most one per plug-in.
    static constexpr int32 kIsBypass = 1 << 16;

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;  // 0: continuous; n: n + 1 discrete values
    ParamValue defaultNormalizedValue;
    UnitID unitId;  // 0: the root unit
    int32 flags;
};

// IComponentHandler::restartComponent: what the host must read again.
inline constexpr int32 kReloadComponent = 1 << 0;
inline constexpr int32 kIoChanged = 1 << 1;
inline constexpr int32 kParamValuesChanged = 1 << 2;
inline constexpr int32 kLatencyChanged = 1 << 3;
inline constexpr int32 kParamTitlesChanged = 1 << 4;
inline constexpr int32 kMidiCCAssignmentChanged = 1 << 5;
inline constexpr int32 kNoteExpressionChanged = 1 << 6;
inline constexpr int32 kIoTitlesChanged = 1 << 7;
inline constexpr int32 kPrefetchableSupportChanged = 1 << 8;
inline constexpr int32 kRoutingInfoChanged = 1 << 9;

// The host's side of the edit controller: how an edit made in the plug-in's editor reaches the
// host (and through it the processor and the automation), on the host's UI thread.
struct IComponentHandler {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        // A gesture: beginEdit, any number of performEdits, endEdit.
        tresult(VST3_ABI_CALL* beginEdit)(void* self, ParamID id);
        tresult(VST3_ABI_CALL* performEdit)(void* self, ParamID id, ParamValue value_normalized);
        tresult(VST3_ABI_CALL* endEdit)(void* self, ParamID id);
        tresult(VST3_ABI_CALL* restartComponent)(void* self, int32 flags);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

// The parameter and editor half of a plug-in. It runs on the host's UI thread and, when the
// plug-in is distributable, perhaps in another process than the processor.
struct IEditController {
    struct Vtbl {
        IPluginBase::Vtbl plugin_base;
        // The processor's state, as IComponent::getState wrote it, so the controller can show it.
        tresult(VST3_ABI_CALL* setComponentState)(void* self, IBStream* state);
        // The controller's own state (the editor's), saved beside the processor's.
        tresult(VST3_ABI_CALL* setState)(void* self, IBStream* state);
        tresult(VST3_ABI_CALL* getState)(void* self, IBStream* state);
        int32(VST3_ABI_CALL* getParameterCount)(void* self);
        tresult(VST3_ABI_CALL* getParameterInfo)(void* self, int32 index, ParameterInfo* info);
        tresult(VST3_ABI_CALL* getParamStringByValue)(void* self, ParamID id, ParamValue value_normalized,
                                                      String128 string);
        tresult(VST3_ABI_CALL* getParamValueByString)(void* self, ParamID id, TChar* string,
                                                      ParamValue* value_normalized);
        ParamValue(VST3_ABI_CALL* normalizedParamToPlain)(void* self, ParamID id, ParamValue value_normalized);
        ParamValue(VST3_ABI_CALL* plainParamToNormalized)(void* self, ParamID id, ParamValue plain_value);
        ParamValue(VST3_ABI_CALL* getParamNormalized)(void* self, ParamID id);
        // The host's value for the editor to show; it does not reach the processor from here.
        tresult(VST3_ABI_CALL* setParamNormalized)(void* self, ParamID id, ParamValue value);
        tresult(VST3_ABI_CALL* setComponentHandler)(void* self, IComponentHandler* handler);
        // Null when the plug-in has no editor of that name (kEditor); counted for the caller.
        IPlugView*(VST3_ABI_CALL* createView)(void* self, FIDString name);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

}  // namespace vst3_abi
