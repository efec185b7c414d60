#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// One parameter's changes within a block: points at sample offsets in ascending order, the
// value ramping linearly from one point to the next.
struct IParamValueQueue {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        ParamID(VST3_ABI_CALL* getParameterId)(void* self);
        int32(VST3_ABI_CALL* getPointCount)(void* self);
        tresult(VST3_ABI_CALL* getPoint)(void* self, int32 index, int32* sample_offset, ParamValue* value);
        tresult(VST3_ABI_CALL* addPoint)(void* self, int32 sample_offset, ParamValue value, int32* index);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// All parameter changes of a block, one queue per changed parameter (ProcessData).
struct IParameterChanges {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        int32(VST3_ABI_CALL* getParameterCount)(void* self);
        // The queues are the list's own: not counted, valid until process returns.
        IParamValueQueue*(VST3_ABI_CALL* getParameterData)(void* self, int32 index);
        // Finds or adds the queue of `id`; *index receives its position.
        IParamValueQueue*(VST3_ABI_CALL* addParameterData)(void* self, const ParamID* id, int32* index);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

}  // namespace vst3_abi
