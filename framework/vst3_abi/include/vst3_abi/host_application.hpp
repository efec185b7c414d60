#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// The context a host passes to IPluginBase::initialize and IPluginFactory3::setHostContext.
// Its createInstance is where a plug-in gets the IMessages it sends (class and interface both
// IMessage::iid).
struct IHostApplication {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* getName)(void* self, String128 name);
        tresult(VST3_ABI_CALL* createInstance)(void* self, TUID class_id, TUID interface_id, void** object);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

}  // namespace vst3_abi
