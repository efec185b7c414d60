#pragma once

#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// How an interface is declared here.
//
// The ABI is that of a C++ class with only pure virtual methods and single inheritance: an
// interface pointer is the address of a word that points at a table of function pointers, the
// inherited methods first, each in the published order. Each interface below spells that out:
//
//   struct IThing {
//       struct Vtbl { IBase::Vtbl base; tresult (*method)(void* self, ...); ... };
//       const Vtbl* vtbl;
//       static constexpr Uid iid = make_uid(...);
//   };
//
// A table opens with the table of the interface it extends, so the slots keep their order by
// construction and one FUnknown::Vtbl value can open every table of an object. Every method
// takes the interface pointer it was called through as `self` (C++'s `this`), untyped: an
// object that serves several interfaces finds itself from any of them. An object implements an
// interface by holding an IThing whose vtbl points at a table of its functions; a caller calls
// `p->vtbl->method(p, ...)`.
//
// Arguments the published declarations pass by reference are pointers here: the same bits.

// The root of every interface: asks an object for another of its interfaces and counts
// references. Every interface pointer can be used as an FUnknown*.
struct FUnknown {
    struct Vtbl {
        // On success stores the interface pointer in *object, counted (addRef'd) for the caller,
        // and returns kResultOk; otherwise stores null and returns kNoInterface.
        tresult(VST3_ABI_CALL* queryInterface)(void* self, const TUID interface_id, void** object);
        // Both return the new count, for diagnostics only.
        uint32(VST3_ABI_CALL* addRef)(void* self);
        uint32(VST3_ABI_CALL* release)(void* self);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// Set up and torn down by the host around an object's working life: the component and the edit
// controller both start with it.
struct IPluginBase {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        // `context` is the host's application object (IHostApplication); the plug-in may keep
        // it, counted, until terminate.
        tresult(VST3_ABI_CALL* initialize)(void* self, FUnknown* context);
        tresult(VST3_ABI_CALL* terminate)(void* self);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

}  // namespace vst3_abi
