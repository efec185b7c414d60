#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// What the module says about its vendor, once per factory.
struct PFactoryInfo {
    static constexpr int32 kNoFlags = 0;
    // The classes the module exports may change from one load to the next, so a host must not
    // cache them.
    static constexpr int32 kClassesDiscardable = 1 << 0;
    static constexpr int32 kLicenseCheck = 1 << 1;  // deprecated; hosts ignore it
    static constexpr int32 kComponentNonDiscardable = 1 << 3;
    // The class strings are UTF-16 (PClassInfoW): what every plug-in sets.
    static constexpr int32 kUnicode = 1 << 4;

    static constexpr int32 kURLSize = 256;
    static constexpr int32 kEmailSize = 128;
    static constexpr int32 kNameSize = 64;

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

// One exported class. The strings are null-terminated and truncated to fit.
struct PClassInfo {
    static constexpr int32 kManyInstances = 0x7FFFFFFF;  // the only cardinality in use
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;

    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];  // kVstAudioEffectClass, kVstComponentControllerClass, ...
    char8 name[kNameSize];
};

// PClassInfo with the sub-categories hosts sort plug-ins by, the vendor and the versions.
struct PClassInfo2 {
    static constexpr int32 kVendorSize = 64;
    static constexpr int32 kVersionSize = 64;
    static constexpr int32 kSubCategoriesSize = 128;

    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;                        // kDistributable, kSimpleModeSupported
    char8 subCategories[kSubCategoriesSize];  // PlugType values joined by '|'
    char8 vendor[kVendorSize];                // empty: the factory's vendor
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// PClassInfo2 with the strings a user sees in UTF-16; the category and sub-categories stay ASCII.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[PClassInfo2::kSubCategoriesSize];
    char16 vendor[PClassInfo2::kVendorSize];
    char16 version[PClassInfo2::kVersionSize];
    char16 sdkVersion[PClassInfo2::kVersionSize];
};

// PClassInfo::category of the two classes an audio effect exports: the component (processor)
// and its edit controller.
inline constexpr char8 kVstAudioEffectClass[] = "Audio Module Class";
inline constexpr char8 kVstComponentControllerClass[] = "Component Controller Class";

// PClassInfo2::classFlags of a component. kDistributable: processor and controller may run in
// different processes or machines, talking only through IConnectionPoint messages.
inline constexpr uint32 kDistributable = 1 << 0;
inline constexpr uint32 kSimpleModeSupported = 1 << 1;

// PClassInfo2::subCategories of a component.
namespace PlugType {
inline constexpr char8 kFx[] = "Fx";
inline constexpr char8 kFxBass[] = "Fx|Bass";
inline constexpr char8 kFxModulation[] = "Fx|Modulation";
inline constexpr char8 kInstrument[] = "Instrument";
}  // namespace PlugType

// The module's one entry point every platform shares. A host may call it more than once; each
// call returns the factory counted for the caller.
struct IPluginFactory {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* getFactoryInfo)(void* self, PFactoryInfo* info);
        int32(VST3_ABI_CALL* countClasses)(void* self);
        tresult(VST3_ABI_CALL* getClassInfo)(void* self, int32 index, PClassInfo* info);
        // The ids are TUIDs passed as FIDString. On success *object holds the requested
        // interface of a new instance, counted for the caller.
        tresult(VST3_ABI_CALL* createInstance)(void* self, FIDString class_id, FIDString interface_id, void** object);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

struct IPluginFactory2 {
    struct Vtbl {
        IPluginFactory::Vtbl factory;
        tresult(VST3_ABI_CALL* getClassInfo2)(void* self, int32 index, PClassInfo2* info);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

struct IPluginFactory3 {
    struct Vtbl {
        IPluginFactory2::Vtbl factory2;
        tresult(VST3_ABI_CALL* getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
        // The host's application object, before any createInstance; it may be null.
        tresult(VST3_ABI_CALL* setHostContext)(void* self, FUnknown* context);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// The type of the exported GetPluginFactory.
using GetFactoryProc = IPluginFactory*(VST3_ABI_CALL*)();

}  // namespace vst3_abi
