// The module a VST3 host loads: its entry points and the factory of its one class.
//
// Linked only into a plug-in's VST3 module, which exports these functions and nothing else.

#include <plugfw/contained.hpp>
#include <plugfw/definition.hpp>
#include "vst3_class_id.hpp"
#include "vst3_instance.hpp"
#include "vst3_text.hpp"

#include <vst3_abi/vst3.hpp>

#include <cstring>

namespace {

using namespace vst3_abi;

// The interfaces the class was written against, shown by hosts beside the plug-in's version.
constexpr char sdk_version[] = "VST 3.7.0";

const plugfw::PluginDefinition& definition() { return plugfw::plugin_definition(); }

vst3_abi::Uid class_id() { return plugfw::vst3_class_id(definition().descriptor->id); }

template <class Info>
void fill_ascii_info(Info& info) noexcept {
    class_id().copy_to(info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    plugfw::copy_ascii(kVstAudioEffectClass, info.category, sizeof info.category);
}

tresult factory_info(PFactoryInfo* info) noexcept {
    if (!info) return kInvalidArgument;
    *info = PFactoryInfo{};
    const auto* d = definition().descriptor;
    plugfw::copy_ascii(d->vendor ? d->vendor : "", info->vendor, sizeof info->vendor);
    plugfw::copy_ascii(d->url ? d->url : "", info->url, sizeof info->url);
    plugfw::copy_ascii("", info->email, sizeof info->email);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

tresult class_info(int32 index, PClassInfo* info) noexcept {
    if (index != 0 || !info) return kInvalidArgument;
    *info = PClassInfo{};
    fill_ascii_info(*info);
    plugfw::copy_ascii(definition().descriptor->name, info->name, sizeof info->name);
    return kResultOk;
}

tresult class_info2(int32 index, PClassInfo2* info) noexcept {
    if (index != 0 || !info) return kInvalidArgument;
    *info = PClassInfo2{};
    const auto* d = definition().descriptor;
    fill_ascii_info(*info);
    plugfw::copy_ascii(d->name, info->name, sizeof info->name);
    // Processor and controller are one object in one process.
    info->classFlags = 0;
    plugfw::copy_ascii(definition().vst3_subcategories, info->subCategories, sizeof info->subCategories);
    plugfw::copy_ascii(d->vendor ? d->vendor : "", info->vendor, sizeof info->vendor);
    plugfw::copy_ascii(d->version ? d->version : "", info->version, sizeof info->version);
    plugfw::copy_ascii(sdk_version, info->sdkVersion, sizeof info->sdkVersion);
    return kResultOk;
}

tresult class_info_unicode(int32 index, PClassInfoW* info) noexcept {
    if (index != 0 || !info) return kInvalidArgument;
    *info = PClassInfoW{};
    const auto* d = definition().descriptor;
    fill_ascii_info(*info);
    plugfw::utf8_to_utf16(d->name, info->name, std::size(info->name));
    info->classFlags = 0;
    plugfw::copy_ascii(definition().vst3_subcategories, info->subCategories, sizeof info->subCategories);
    plugfw::utf8_to_utf16(d->vendor ? d->vendor : "", info->vendor, std::size(info->vendor));
    plugfw::utf8_to_utf16(d->version ? d->version : "", info->version, std::size(info->version));
    plugfw::utf8_to_utf16(sdk_version, info->sdkVersion, std::size(info->sdkVersion));
    return kResultOk;
}

tresult create_instance(FIDString cid, FIDString iid, void** object) noexcept {
    if (!object) return kInvalidArgument;
    *object = nullptr;
    if (!class_id().matches(cid)) return kNoInterface;
    auto* instance = plugfw::contained(static_cast<plugfw::Vst3Instance*>(nullptr),
                                       [] { return new plugfw::Vst3Instance(definition()); });
    if (!instance) return kOutOfMemory;
    const tresult result = instance->query_interface(iid, object);
    // The creator's reference passes to the interface handed out, or ends the instance.
    instance->release();
    return result;
}

// The factory lives as long as the module: counting it changes nothing.
const IPluginFactory3::Vtbl factory_vtbl{
    {
        {
            {
                [](void* self, const TUID iid, void** object) noexcept {
                    if (!object) return kInvalidArgument;
                    const bool known = FUnknown::iid.matches(iid) || IPluginFactory::iid.matches(iid) ||
                                       IPluginFactory2::iid.matches(iid) || IPluginFactory3::iid.matches(iid);
                    *object = known ? self : nullptr;
                    return known ? kResultOk : kNoInterface;
                },
                [](void*) noexcept -> uint32 { return 1; },
                [](void*) noexcept -> uint32 { return 1; },
            },
            [](void*, PFactoryInfo* info) noexcept { return factory_info(info); },
            [](void*) noexcept -> int32 { return 1; },
            [](void*, int32 index, PClassInfo* info) noexcept { return class_info(index, info); },
            [](void*, FIDString cid, FIDString iid, void** object) noexcept {
                return create_instance(cid, iid, object);
            },
        },
        [](void*, int32 index, PClassInfo2* info) noexcept { return class_info2(index, info); },
    },
    [](void*, int32 index, PClassInfoW* info) noexcept { return class_info_unicode(index, info); },
    // Nothing is asked of the host, so its context is not kept.
    [](void*, FUnknown*) noexcept { return kResultOk; },
};

IPluginFactory3 factory{&factory_vtbl};

}  // namespace

extern "C" {

VST3_ABI_EXPORT IPluginFactory* VST3_ABI_CALL GetPluginFactory() { return reinterpret_cast<IPluginFactory*>(&factory); }

// Loading and unloading need no work: the plug-in's statics are constant, and every
// instance owns what it uses.
#if defined(_WIN32)
VST3_ABI_EXPORT bool InitDll() { return true; }
VST3_ABI_EXPORT bool ExitDll() { return true; }
#else
VST3_ABI_EXPORT bool ModuleEntry(void*) { return true; }
VST3_ABI_EXPORT bool ModuleExit() { return true; }
#endif
}
