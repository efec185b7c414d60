#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// The processor and the edit controller of a plug-in may live apart (kDistributable), so the
// ABI gives them no other channel than messages: the host connects their IConnectionPoints and
// each sends the other IMessages it creates through IHostApplication.

using AttrID = const char8*;

// A message's payload, keyed by ASCII ids.
struct IAttributeList {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* setInt)(void* self, AttrID id, int64 value);
        tresult(VST3_ABI_CALL* getInt)(void* self, AttrID id, int64* value);
        tresult(VST3_ABI_CALL* setFloat)(void* self, AttrID id, double value);
        tresult(VST3_ABI_CALL* getFloat)(void* self, AttrID id, double* value);
        tresult(VST3_ABI_CALL* setString)(void* self, AttrID id, const TChar* string);
        tresult(VST3_ABI_CALL* getString)(void* self, AttrID id, TChar* string, uint32 size_in_bytes);
        tresult(VST3_ABI_CALL* setBinary)(void* self, AttrID id, const void* data, uint32 size_in_bytes);
        // The data stays the list's, valid while the message lives.
        tresult(VST3_ABI_CALL* getBinary)(void* self, AttrID id, const void** data, uint32* size_in_bytes);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

struct IMessage {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        FIDString(VST3_ABI_CALL* getMessageID)(void* self);
        void(VST3_ABI_CALL* setMessageID)(void* self, FIDString id);
        // Not counted: the message's own list.
        IAttributeList*(VST3_ABI_CALL* getAttributes)(void* self);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

struct IConnectionPoint {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* connect)(void* self, IConnectionPoint* other);
        tresult(VST3_ABI_CALL* disconnect)(void* self, IConnectionPoint* other);
        tresult(VST3_ABI_CALL* notify)(void* self, IMessage* message);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

}  // namespace vst3_abi
