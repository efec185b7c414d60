/*
 * Provides the host-owned parameter and event containers handed to a plug-in for one process()
 * call. Vst3ParamChanges owns one Vst3ParamQueue per parameter id, created on first request, and
 * each queue keeps its points sorted by sample offset. Vst3EventList stores events by value. All
 * three answer queryInterface only for FUnknown and their own interface.
 */
#include <host/vst3_process_data.hpp>

#include <algorithm>

namespace host {

using namespace vst3_abi;

namespace {

// The block's host-owned ABI objects live on the stack of one process() call; their reference
// counts mean nothing, as no plug-in may keep them past the call.
constexpr FUnknown::Vtbl uncounted(tresult(VST3_ABI_CALL* query)(void*, const TUID, void**)) {
    // addRef and release always answer 1 and change nothing.
    return {query, [](void*) VST3_ABI_CALL -> uint32 { return 1; }, [](void*) VST3_ABI_CALL -> uint32 { return 1; }};
}

template <class I>
tresult VST3_ABI_CALL query_only(void* self, const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    const bool offered = FUnknown::iid.matches(iid) || I::iid.matches(iid);
    *object = offered ? self : nullptr;
    return offered ? kResultOk : kNoInterface;
}

}  // namespace

const IParamValueQueue::Vtbl Vst3ParamQueue::vtbl = {
    uncounted(query_only<IParamValueQueue>),
    [](void* self) VST3_ABI_CALL { return owner_of(self).id_; },
    [](void* self) VST3_ABI_CALL { return static_cast<int32>(owner_of(self).points_.size()); },
    [](void* self, int32 index, int32* offset, ParamValue* value) VST3_ABI_CALL -> tresult {
        const auto& points = owner_of(self).points_;
        // Out-of-range indices are refused, and either output may be null to skip it.
        if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return kInvalidArgument;
        if (offset != nullptr) *offset = points[static_cast<std::size_t>(index)].first;
        if (value != nullptr) *value = points[static_cast<std::size_t>(index)].second;
        return kResultOk;
    },
    [](void* self, int32 offset, ParamValue value, int32* index) VST3_ABI_CALL -> tresult {
        // With points at offsets 0 and 64, adding 32 inserts at index 1. Adding 64 afterwards
        // overwrites that point's value and reports index 2.
        auto& points = owner_of(self).points_;
        // Points stay in time order; a point at the same offset replaces the one there.
        auto at = std::lower_bound(points.begin(), points.end(), offset,
                                   [](const auto& point, int32 o) { return point.first < o; });
        if (at != points.end() && at->first == offset) {
            at->second = value;
        } else {
            at = points.insert(at, {offset, value});
        }
        if (index != nullptr) *index = static_cast<int32>(at - points.begin());
        return kResultOk;
    },
};

// Searches by id one queue at a time. A missing id gets a new queue appended, and its index is the
// old count.
Vst3ParamQueue& Vst3ParamChanges::queue_of(ParamID id, int32* index) {
    for (std::size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i]->id() == id) {
            if (index != nullptr) *index = static_cast<int32>(i);
            return *queues_[i];
        }
    }
    if (index != nullptr) *index = static_cast<int32>(queues_.size());
    // Queues are held by unique_ptr, so queue pointers handed out earlier stay valid when the
    // vector grows.
    queues_.push_back(std::make_unique<Vst3ParamQueue>(id));
    return *queues_.back();
}

const IParameterChanges::Vtbl Vst3ParamChanges::vtbl = {
    uncounted(query_only<IParameterChanges>),
    [](void* self) VST3_ABI_CALL { return static_cast<int32>(owner_of(self).queues_.size()); },
    [](void* self, int32 index) VST3_ABI_CALL -> IParamValueQueue* {
        auto& queues = owner_of(self).queues_;
        if (index < 0 || static_cast<std::size_t>(index) >= queues.size()) return nullptr;
        return queues[static_cast<std::size_t>(index)]->get();
    },
    [](void* self, const ParamID* id, int32* index) VST3_ABI_CALL -> IParamValueQueue* {
        // A null id pointer yields no queue rather than creating one.
        if (id == nullptr) return nullptr;
        return owner_of(self).queue_of(*id, index).get();
    },
};

const IEventList::Vtbl Vst3EventList::vtbl = {
    uncounted(query_only<IEventList>),
    [](void* self) VST3_ABI_CALL { return static_cast<int32>(owner_of(self).events_.size()); },
    [](void* self, int32 index, vst3_abi::Event* event) VST3_ABI_CALL -> tresult {
        const auto& events = owner_of(self).events_;
        // The stored event is copied into the caller's struct, not referenced.
        if (event == nullptr || index < 0 || static_cast<std::size_t>(index) >= events.size()) {
            return kInvalidArgument;
        }
        *event = events[static_cast<std::size_t>(index)];
        return kResultOk;
    },
    [](void* self, vst3_abi::Event* event) VST3_ABI_CALL -> tresult {
        if (event == nullptr) return kInvalidArgument;
        // The event is copied in, so the plug-in's struct need not outlive the call.
        owner_of(self).events_.push_back(*event);
        return kResultOk;
    },
};

}  // namespace host
