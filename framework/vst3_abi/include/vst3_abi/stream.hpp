#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// The host's byte stream for saved state. Reads and writes may move fewer bytes than asked
// for, and the count pointers may be null, so callers ask for the count and loop.
struct IBStream {
    static constexpr int32 kIBSeekSet = 0;
    static constexpr int32 kIBSeekCur = 1;
    static constexpr int32 kIBSeekEnd = 2;

    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* read)(void* self, void* buffer, int32 num_bytes, int32* num_bytes_read);
        tresult(VST3_ABI_CALL* write)(void* self, void* buffer, int32 num_bytes, int32* num_bytes_written);
        tresult(VST3_ABI_CALL* seek)(void* self, int64 position, int32 mode, int64* result);
        tresult(VST3_ABI_CALL* tell)(void* self, int64* position);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

}  // namespace vst3_abi
