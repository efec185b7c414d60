/*
 * Builds host-side VST3 messages: one heap object answers as both IMessage and IAttributeList, and
 * both share a single atomic reference count. The object deletes itself when that count drops to
 * zero. Attributes live in values_, keyed by id, each holding an integer, a float, a UTF-16 string
 * or a byte block. Setting an id replaces whatever was stored there, whatever its kind. An
 * optional shared counter, raised in the constructor and lowered in the destructor, lets its
 * holder see how many messages are still alive.
 */
#include <host/vst3_message.hpp>

#include <algorithm>
#include <new>
#include <utility>

namespace host {

using namespace vst3_abi;

// Returns null rather than throwing when allocation fails.
Vst3Message* Vst3Message::create(std::shared_ptr<std::atomic<int>> live) {
    return new (std::nothrow) Vst3Message(std::move(live));
}

Vst3Message::Vst3Message(std::shared_ptr<std::atomic<int>> live)
    : message_{{&message_vtbl}, this}, attributes_{{&attributes_vtbl}, this}, live_(std::move(live)) {
    if (live_) ++*live_;
}

Vst3Message::~Vst3Message() {
    if (live_) --*live_;
}

// Each interface leads to the other: FUnknown and IMessage resolve to message_, and IAttributeList
// resolves to attributes_. Each success adds one reference to the shared count.
tresult Vst3Message::query(Vst3Message& m, const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (FUnknown::iid.matches(iid) || IMessage::iid.matches(iid)) {
        found = &m.message_;
    } else if (IAttributeList::iid.matches(iid)) {
        found = &m.attributes_;
    }
    *object = found;
    if (found == nullptr) return kNoInterface;
    add_ref(m);
    return kResultOk;
}

// fetch_add returns the old value, so adding 1 gives the new count.
uint32 Vst3Message::add_ref(Vst3Message& m) { return m.references_.fetch_add(1) + 1; }

uint32 Vst3Message::release_ref(Vst3Message& m) {
    // This is the count after the decrement. When it reaches 0 the object is deleted and must not
    // be touched again, whichever interface the release came through.
    const uint32 left = m.references_.fetch_sub(1) - 1;
    if (left == 0) delete &m;
    return left;
}

// getMessageID hands out id_'s own buffer, which a later setMessageID may invalidate; a null id is
// stored as an empty string.
const IMessage::Vtbl Vst3Message::message_vtbl = {
    {[](void* self, const TUID iid, void** object)
         VST3_ABI_CALL { return query(owner_of<IMessage>(self), iid, object); },
     [](void* self) VST3_ABI_CALL { return add_ref(owner_of<IMessage>(self)); },
     [](void* self) VST3_ABI_CALL { return release_ref(owner_of<IMessage>(self)); }},
    [](void* self) VST3_ABI_CALL -> FIDString { return owner_of<IMessage>(self).id_.c_str(); },
    [](void* self, FIDString id) VST3_ABI_CALL { owner_of<IMessage>(self).id_ = id != nullptr ? id : ""; },
    [](void* self) VST3_ABI_CALL -> IAttributeList* { return owner_of<IMessage>(self).attributes(); },
};

namespace {

// Looks up an attribute of the requested kind. A null id, an unknown id or a value stored as
// another kind all give null, so asking for an integer stored as a float fails.
template <class T, class Values>
const T* find(const Values& values, AttrID id) {
    if (id == nullptr) return nullptr;
    const auto at = values.find(std::string_view(id));
    return at != values.end() ? std::get_if<T>(&at->second) : nullptr;
}

}  // namespace

const IAttributeList::Vtbl Vst3Message::attributes_vtbl = {
    {[](void* self, const TUID iid, void** object)
         VST3_ABI_CALL { return query(owner_of<IAttributeList>(self), iid, object); },
     [](void* self) VST3_ABI_CALL { return add_ref(owner_of<IAttributeList>(self)); },
     [](void* self) VST3_ABI_CALL { return release_ref(owner_of<IAttributeList>(self)); }},
    [](void* self, AttrID id, int64 value) VST3_ABI_CALL -> tresult {
        if (id == nullptr) return kInvalidArgument;
        // The value is stored as the std::int64_t alternative, the one the integer getter looks
        // up.
        owner_of<IAttributeList>(self).values_[id] = std::int64_t{value};
        return kResultOk;
    },
    [](void* self, AttrID id, int64* value) VST3_ABI_CALL -> tresult {
        const auto* found = find<std::int64_t>(owner_of<IAttributeList>(self).values_, id);
        // A missing id, a wrong kind or a null output all answer kResultFalse, not
        // kInvalidArgument.
        if (found == nullptr || value == nullptr) return kResultFalse;
        *value = *found;
        return kResultOk;
    },
    [](void* self, AttrID id, double value) VST3_ABI_CALL -> tresult {
        if (id == nullptr) return kInvalidArgument;
        owner_of<IAttributeList>(self).values_[id] = value;
        return kResultOk;
    },
    [](void* self, AttrID id, double* value) VST3_ABI_CALL -> tresult {
        const auto* found = find<double>(owner_of<IAttributeList>(self).values_, id);
        if (found == nullptr || value == nullptr) return kResultFalse;
        *value = *found;
        return kResultOk;
    },
    [](void* self, AttrID id, const TChar* string) VST3_ABI_CALL -> tresult {
        if (id == nullptr || string == nullptr) return kInvalidArgument;
        owner_of<IAttributeList>(self).values_[id] = std::u16string(string);
        return kResultOk;
    },
    // The size is the buffer's in bytes; the copy is cut to fit with its terminator.
    [](void* self, AttrID id, TChar* string, uint32 size_in_bytes) VST3_ABI_CALL -> tresult {
        const auto* found = find<std::u16string>(owner_of<IAttributeList>(self).values_, id);
        // For a 10-byte buffer, capacity is 5 units, so a 7-unit value copies 4 units plus a
        // terminator at index 4. A buffer under 2 bytes has no room even for the terminator and is
        // refused.
        const std::size_t capacity = size_in_bytes / sizeof(TChar);
        if (found == nullptr || string == nullptr || capacity == 0) return kResultFalse;
        const std::size_t n = std::min(found->size(), capacity - 1);
        std::copy_n(found->data(), n, string);
        string[n] = 0;
        return kResultOk;
    },
    [](void* self, AttrID id, const void* data, uint32 size_in_bytes) VST3_ABI_CALL -> tresult {
        // A null pointer is accepted only with size 0, which stores an empty block.
        if (id == nullptr || (data == nullptr && size_in_bytes > 0)) return kInvalidArgument;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        owner_of<IAttributeList>(self).values_[id] = std::vector<std::uint8_t>(bytes, bytes + size_in_bytes);
        return kResultOk;
    },
    [](void* self, AttrID id, const void** data, uint32* size_in_bytes) VST3_ABI_CALL -> tresult {
        const auto* found = find<std::vector<std::uint8_t>>(owner_of<IAttributeList>(self).values_, id);
        // The returned pointer points into the stored vector. It stays valid only until this id is
        // set again or the message is deleted.
        if (found == nullptr || data == nullptr || size_in_bytes == nullptr) return kResultFalse;
        *data = found->data();
        *size_in_bytes = static_cast<uint32>(found->size());
        return kResultOk;
    },
};

}  // namespace host
