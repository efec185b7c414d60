#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <vst3_abi/vst3.hpp>

namespace host {

// The host-owned objects a VST3 ProcessData points at: parameter changes and event lists. A
// block's objects live on the stack of one process call; their reference counts mean nothing,
// as no plug-in may keep them past the call. Vst3Instance builds its blocks from them, and a
// test that hands a plug-in a block Vst3Instance would never build (two points at one frame, a
// context of its own) builds it from them too.

// One parameter's points in a block, in the order they were added.
class Vst3ParamQueue {
public:
    explicit Vst3ParamQueue(vst3_abi::ParamID id) : id_(id) {}
    Vst3ParamQueue(const Vst3ParamQueue&) = delete;
    Vst3ParamQueue& operator=(const Vst3ParamQueue&) = delete;

    vst3_abi::IParamValueQueue* get() { return &face_.iface; }
    [[nodiscard]] vst3_abi::ParamID id() const { return id_; }
    [[nodiscard]] const std::vector<std::pair<vst3_abi::int32, vst3_abi::ParamValue>>& points() const {
        return points_;
    }
    // Appends as given, even out of time order or at a frame that already has a point; the
    // plug-in's addPoint keeps time order and replaces a point at the same frame.
    void add(vst3_abi::int32 offset, vst3_abi::ParamValue value) { points_.emplace_back(offset, value); }

private:
    struct Face {
        vst3_abi::IParamValueQueue iface;
        Vst3ParamQueue* owner;
    };
    static Vst3ParamQueue& owner_of(void* self) { return *static_cast<Face*>(self)->owner; }

    static const vst3_abi::IParamValueQueue::Vtbl vtbl;

    Face face_{{&vtbl}, this};
    vst3_abi::ParamID id_;
    std::vector<std::pair<vst3_abi::int32, vst3_abi::ParamValue>> points_;
};

// The queues of one block, in the order they were made.
class Vst3ParamChanges {
public:
    Vst3ParamChanges() = default;
    Vst3ParamChanges(const Vst3ParamChanges&) = delete;
    Vst3ParamChanges& operator=(const Vst3ParamChanges&) = delete;

    vst3_abi::IParameterChanges* get() { return &face_.iface; }
    [[nodiscard]] const std::vector<std::unique_ptr<Vst3ParamQueue>>& queues() const { return queues_; }

    // The queue of `id`, made at the end when there is none yet.
    Vst3ParamQueue& queue_of(vst3_abi::ParamID id, vst3_abi::int32* index = nullptr);

private:
    struct Face {
        vst3_abi::IParameterChanges iface;
        Vst3ParamChanges* owner;
    };
    static Vst3ParamChanges& owner_of(void* self) { return *static_cast<Face*>(self)->owner; }

    static const vst3_abi::IParameterChanges::Vtbl vtbl;

    Face face_{{&vtbl}, this};
    std::vector<std::unique_ptr<Vst3ParamQueue>> queues_;
};

class Vst3EventList {
public:
    Vst3EventList() = default;
    Vst3EventList(const Vst3EventList&) = delete;
    Vst3EventList& operator=(const Vst3EventList&) = delete;

    vst3_abi::IEventList* get() { return &face_.iface; }
    [[nodiscard]] const std::vector<vst3_abi::Event>& events() const { return events_; }
    void add(const vst3_abi::Event& event) { events_.push_back(event); }

private:
    struct Face {
        vst3_abi::IEventList iface;
        Vst3EventList* owner;
    };
    static Vst3EventList& owner_of(void* self) { return *static_cast<Face*>(self)->owner; }

    static const vst3_abi::IEventList::Vtbl vtbl;

    Face face_{{&vtbl}, this};
    std::vector<vst3_abi::Event> events_;
};

}  // namespace host
