#pragma once
// How one of the framework's VST3 objects serves several interfaces: each interface is a
// face, a table pointer followed by the way back to the object, and the host's `self` pointer
// is the face it was given. Every face's FUnknown slots lead to the object's one count and
// query_interface.

#include <vst3_abi/vst3.hpp>

namespace plugfw {

template <class Interface, class Owner>
struct Vst3Face {
    Interface iface;
    Owner* owner;

    static Owner& owner_of(void* self) noexcept { return *static_cast<Vst3Face*>(self)->owner; }
};

// The FUnknown slots of `Owner`'s face for `Interface`. Owner offers query_interface, add_ref
// and release.
template <class Interface, class Owner>
constexpr vst3_abi::FUnknown::Vtbl vst3_unknown_of() noexcept {
    using Face = Vst3Face<Interface, Owner>;
    return {
        [](void* self, const vst3_abi::TUID iid, void** object) noexcept {
            return Face::owner_of(self).query_interface(iid, object);
        },
        [](void* self) noexcept { return Face::owner_of(self).add_ref(); },
        [](void* self) noexcept { return Face::owner_of(self).release(); },
    };
}

}  // namespace plugfw
