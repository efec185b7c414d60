/*
 * Serves one plug-in to a VST3 host as a single object that is component, audio processor, edit
 * controller, unit info and context-requirements provider at once. Each interface is a face whose
 * table slots forward to one Vst3Instance method, and all faces share one reference count.
 * setupProcessing asks the core's can_activate ahead, so setActive rarely refuses. Each process
 * call takes the core's lock, makes the outputs in-place copies of the inputs, and merges the
 * host's parameter queues and note events in time order into the block splitter. Values the host
 * reads back come from shown_, a per-parameter atomic snapshot. Editor edits wait in edits_ until
 * send_editor_edits passes them to the component handler.
 */
#include "vst3_instance.hpp"

#include <plugfw/contained.hpp>
#include <plugfw/denormals.hpp>
#include "vst3_text.hpp"
#include "vst3_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace plugfw {

using namespace vst3_abi;

namespace {

template <class Interface>
constexpr FUnknown::Vtbl unknown_of() noexcept {
    return vst3_unknown_of<Interface, Vst3Instance>();
}

// Finds the instance from the face pointer a host passes as `self`; Interface must be the face
// whose table holds the slot.
template <class Interface>
Vst3Instance& self_of(void* self) noexcept {
    return Vst3Face<Interface, Vst3Instance>::owner_of(self);
}

// Both halves start and stop with the host, once each even when the host calls them through
// both the component and the controller; of the host's context only its name is kept.
template <class Interface>
constexpr IPluginBase::Vtbl plugin_base_of() noexcept {
    return {
        unknown_of<Interface>(),
        [](void* self, FUnknown* context) noexcept {
            // initialize always reports success: a context without IHostApplication only leaves
            // the host name unset.
            self_of<Interface>(self).take_host_context(context);
            return kResultOk;
        },
        [](void* self) noexcept {
            // terminate may be called through both faces; the second call finds no handler and
            // still succeeds.
            self_of<Interface>(self).terminate();
            return kResultOk;
        },
    };
}

// The slots must stand in IComponent's table order, each lambda forwarding to the method of that
// role.
const IComponent::Vtbl component_vtbl{
    plugin_base_of<IComponent>(),
    // A single component effect: hosts take the controller from the component itself.
    [](void*, TUID) noexcept { return kResultFalse; },
    [](void*, IoMode) noexcept { return kResultOk; },
    [](void* self, MediaType type, BusDirection direction) noexcept {
        return self_of<IComponent>(self).bus_count(type, direction);
    },
    [](void* self, MediaType type, BusDirection direction, int32 index, BusInfo* bus) noexcept {
        return self_of<IComponent>(self).bus_info(type, direction, index, bus);
    },
    [](void*, RoutingInfo*, RoutingInfo*) noexcept { return kNotImplemented; },
    [](void* self, MediaType type, BusDirection direction, int32 index, TBool) noexcept {
        // The host's on/off flag is dropped; only whether the bus exists is checked.
        return self_of<IComponent>(self).activate_bus(type, direction, index);
    },
    [](void* self, TBool state) noexcept { return self_of<IComponent>(self).set_active(state != 0); },
    [](void* self, IBStream* stream) noexcept { return self_of<IComponent>(self).set_state(stream); },
    [](void* self, IBStream* stream) noexcept { return self_of<IComponent>(self).get_state(stream); },
};

const IAudioProcessor::Vtbl processor_vtbl{
    unknown_of<IAudioProcessor>(),
    [](void* self, SpeakerArrangement* inputs, int32 input_count, SpeakerArrangement* outputs,
       int32 output_count) noexcept {
        return self_of<IAudioProcessor>(self).set_bus_arrangements(inputs, input_count, outputs, output_count);
    },
    [](void* self, BusDirection direction, int32 index, SpeakerArrangement* arrangement) noexcept {
        return self_of<IAudioProcessor>(self).bus_arrangement(direction, index, arrangement);
    },
    // The plug-in processes floats only; a host then converts, or offers 32-bit.
    [](void*, int32 size) noexcept { return size == kSample32 ? kResultTrue : kResultFalse; },
    [](void* self) noexcept { return self_of<IAudioProcessor>(self).latency(); },
    [](void* self, ProcessSetup* setup) noexcept { return self_of<IAudioProcessor>(self).setup_processing(setup); },
    [](void* self, TBool state) noexcept { return self_of<IAudioProcessor>(self).set_processing(state != 0); },
    [](void* self, ProcessData* data) noexcept { return self_of<IAudioProcessor>(self).process(data); },
    [](void* self) noexcept { return self_of<IAudioProcessor>(self).tail(); },
};

const IProcessContextRequirements::Vtbl requirements_vtbl{
    unknown_of<IProcessContextRequirements>(),
    // What the framework's Transport carries: hosts fill only what is asked for.
    [](void*) noexcept -> uint32 {
        return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedProjectTimeMusic |
               IProcessContextRequirements::kNeedTransportState;
    },
};

const IEditController::Vtbl controller_vtbl{
    plugin_base_of<IEditController>(),
    [](void* self, IBStream* stream) noexcept { return self_of<IEditController>(self).set_component_state(stream); },
    // The controller keeps no state of its own; everything is in the component's.
    [](void*, IBStream*) noexcept { return kResultOk; },
    [](void*, IBStream*) noexcept { return kResultOk; },
    [](void* self) noexcept { return self_of<IEditController>(self).param_count(); },
    [](void* self, int32 index, ParameterInfo* info) noexcept {
        return self_of<IEditController>(self).param_info(index, info);
    },
    [](void* self, ParamID id, ParamValue value, String128 text) noexcept {
        // Text formatting can throw while these slots are noexcept, so the call runs inside
        // contained with kInternalError as its fallback.
        return contained(kInternalError, [&] { return self_of<IEditController>(self).param_to_text(id, value, text); });
    },
    [](void* self, ParamID id, TChar* text, ParamValue* value) noexcept {
        return contained(kInternalError, [&] { return self_of<IEditController>(self).text_to_param(id, text, value); });
    },
    [](void* self, ParamID id, ParamValue value) noexcept {
        return self_of<IEditController>(self).normalized_to_plain(id, value);
    },
    [](void* self, ParamID id, ParamValue value) noexcept {
        return self_of<IEditController>(self).plain_to_normalized(id, value);
    },
    [](void* self, ParamID id) noexcept { return self_of<IEditController>(self).param_normalized(id); },
    [](void* self, ParamID id, ParamValue value) noexcept {
        return self_of<IEditController>(self).set_param_normalized(id, value);
    },
    [](void* self, IComponentHandler* handler) noexcept {
        return self_of<IEditController>(self).set_component_handler(handler);
    },
    [](void* self, FIDString name) noexcept {
        // A view that cannot be made yields null through the same fallback.
        return contained(static_cast<IPlugView*>(nullptr),
                         [&] { return self_of<IEditController>(self).create_view(name); });
    },
};

const IUnitInfo::Vtbl units_vtbl{
    unknown_of<IUnitInfo>(),
    [](void* self) noexcept { return self_of<IUnitInfo>(self).unit_count(); },
    [](void* self, int32 index, UnitInfo* info) noexcept { return self_of<IUnitInfo>(self).unit_info(index, info); },
    // No programs: the plug-in's presets are the host's, as its state.
    [](void*) noexcept -> int32 { return 0; },
    [](void*, int32, ProgramListInfo*) noexcept { return kInvalidArgument; },
    [](void*, ProgramListID, int32, String128) noexcept { return kInvalidArgument; },
    [](void*, ProgramListID, int32, CString, String128) noexcept { return kInvalidArgument; },
    [](void*, ProgramListID, int32) noexcept { return kResultFalse; },
    [](void*, ProgramListID, int32, int16, String128) noexcept { return kResultFalse; },
    [](void*) noexcept -> UnitID { return kRootUnitId; },
    [](void*, UnitID) noexcept { return kResultOk; },
    [](void*, MediaType, BusDirection, int32, int32, UnitID*) noexcept { return kResultFalse; },
    [](void*, int32, int32, IBStream*) noexcept { return kResultFalse; },
};

// One or two channels map to mono or stereo; any other count gives kEmpty.
SpeakerArrangement arrangement_of(std::uint32_t channels) noexcept {
    return channels == 1 ? SpeakerArr::kMono : channels == 2 ? SpeakerArr::kStereo : SpeakerArr::kEmpty;
}

// Without a context the transport carries only the sample rate. Tempo and position are taken only
// when the host flags them valid; otherwise they keep Transport's defaults.
Transport transport_from_vst3(const vst3_abi::ProcessContext* context, float sample_rate) noexcept {
    Transport t;
    t.sample_rate = sample_rate;
    if (!context) return t;
    if (context->state & vst3_abi::ProcessContext::kTempoValid) t.tempo = context->tempo;
    t.playing = (context->state & vst3_abi::ProcessContext::kPlaying) != 0;
    if (context->state & vst3_abi::ProcessContext::kProjectTimeMusicValid) t.position_beats = context->projectTimeMusic;
    return t;
}

// A normalized value as the parameter holds it: a step for a stepped one (each kind rounds
// its own way), anything else clamped into 0..1 as given.
ParamValue settled(const Param& p, ParamValue normalized) noexcept {
    // A stepped value goes to its plain value and back, so a raw 0.37 lands on the normalized
    // value of whichever step from_normalized picks. For a continuous one, NaN becomes 0.
    if (p.is_stepped()) return p.normalize(p.from_normalized(normalized));
    return std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
}

// The note a VST3 note event stands for; nothing for other events and pitches outside 0..127.
std::optional<NoteEvent> note_from_vst3(const Event& event) noexcept {
    const auto note = [](NoteEvent::Kind kind, int16 channel, int16 pitch, float velocity,
                         int32 note_id) -> std::optional<NoteEvent> {
        // Pitches outside MIDI's range are dropped here, never handed to the plug-in.
        if (pitch < 0 || pitch > 127) return std::nullopt;
        NoteEvent n;
        n.kind = kind;
        // Channels outside 0..15 fall to channel 0 instead of being dropped.
        n.channel = static_cast<std::uint8_t>(channel >= 0 && channel < 16 ? channel : 0);
        n.note = static_cast<std::uint8_t>(pitch);
        n.velocity = velocity;
        // A negative note id leaves voice_id at NoteEvent's default.
        if (note_id >= 0) n.voice_id = note_id;
        return n;
    };
    switch (event.type) {
        case Event::kNoteOnEvent: {
            const auto& e = event.noteOn;
            // A note-on at velocity 0 is a note-off, as in MIDI, which some hosts still send.
            const auto kind = e.velocity > 0.0f ? NoteEvent::Kind::NoteOn : NoteEvent::Kind::NoteOff;
            return note(kind, e.channel, e.pitch, e.velocity, e.noteId);
        }
        case Event::kNoteOffEvent: {
            const auto& e = event.noteOff;
            return note(NoteEvent::Kind::NoteOff, e.channel, e.pitch, e.velocity, e.noteId);
        }
        case Event::kPolyPressureEvent: {
            const auto& e = event.polyPressure;
            // Pressure travels in the velocity field for poly pressure.
            return note(NoteEvent::Kind::PolyPressure, e.channel, e.pitch, e.pressure, e.noteId);
        }
        default: return std::nullopt;
    }
}

}  // namespace

Vst3Instance::Vst3Instance(const PluginDefinition& definition)
    : definition_(definition),
      component_{{&component_vtbl}, this},
      processor_{{&processor_vtbl}, this},
      requirements_{{&requirements_vtbl}, this},
      controller_{{&controller_vtbl}, this},
      units_{{&units_vtbl}, this},
      core_(definition),
      shown_(core_.plugin().params().size()) {
    // One cursor slot per parameter is made up front, so apply_changes fills slots without
    // allocating on the audio thread.
    queues_.resize(core_.plugin().params().size());
    // The host's first reads see the plug-in's current values.
    show_params();
    // Units are the distinct non-empty groups in first-seen order. Groups "", "Filter", "Amp",
    // "Filter" give Filter unit 1 and Amp unit 2, with 0 the root.
    for (const ParamEntry& entry : core_.plugin().params())
        if (!entry.group.empty() && std::find(unit_names_.begin(), unit_names_.end(), entry.group) == unit_names_.end())
            unit_names_.push_back(entry.group);
}

// A handler still held is released when the last reference goes.
Vst3Instance::~Vst3Instance() { terminate(); }

tresult Vst3Instance::query_interface(const TUID iid, void** object) noexcept {
    if (!object) return kInvalidArgument;
    void* face = nullptr;
    // FUnknown and IPluginBase give the component face. A host asking the component for
    // IEditController gets the controller face of this same object.
    if (FUnknown::iid.matches(iid) || IPluginBase::iid.matches(iid) || IComponent::iid.matches(iid)) face = &component_;
    else if (IAudioProcessor::iid.matches(iid)) face = &processor_;
    else if (IProcessContextRequirements::iid.matches(iid)) face = &requirements_;
    else if (IEditController::iid.matches(iid)) face = &controller_;
    else if (IUnitInfo::iid.matches(iid)) face = &units_;
    *object = face;
    if (!face) return kNoInterface;
    // The reference for the returned pointer is counted on the instance, whichever face it is.
    add_ref();
    return kResultOk;
}

uint32 Vst3Instance::add_ref() noexcept { return references_.fetch_add(1) + 1; }

uint32 Vst3Instance::release() noexcept {
    // Reaching zero deletes the whole instance with all its faces; create_instance relies on this
    // to end an instance whose first query failed.
    const uint32 left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

void Vst3Instance::take_host_context(FUnknown* context) noexcept {
    void* found = nullptr;
    // A context without IHostApplication leaves the host name as it was.
    if (!context || context->vtbl->queryInterface(context, IHostApplication::iid.bytes, &found) != kResultOk || !found)
        return;
    auto* application = static_cast<IHostApplication*>(found);
    String128 name{};
    if (application->vtbl->getName(application, name) == kResultOk)
        contained([&] { core_.set_host_name(utf16_to_utf8(name, sizeof(name) / sizeof(name[0]))); });
    // queryInterface added a reference, which is given back once the name is taken.
    application->vtbl->unknown.release(application);
}

void Vst3Instance::terminate() noexcept {
    // The destructor and both terminate slots come here, so handler_ is cleared to keep a second
    // call from releasing again.
    if (handler_) handler_->vtbl->unknown.release(handler_);
    handler_ = nullptr;
}

int32 Vst3Instance::bus_count(MediaType type, BusDirection direction) const noexcept {
    // There is always one audio input and one audio output; an event input exists only when the
    // definition names one.
    if (type == kAudio && (direction == kInput || direction == kOutput)) return 1;
    if (type == kEvent && direction == kInput && !definition_.note_input_name.empty()) return 1;
    return 0;
}

tresult Vst3Instance::bus_info(MediaType type, BusDirection direction, int32 index, BusInfo* bus) const noexcept {
    // bus_count bounds the index, so only index 0 of an existing bus is accepted.
    if (!bus || index < 0 || index >= bus_count(type, direction)) return kInvalidArgument;
    *bus = BusInfo{};
    bus->mediaType = type;
    bus->direction = direction;
    bus->busType = kMain;
    bus->flags = BusInfo::kDefaultActive;
    if (type == kAudio) {
        // The channel count is the selected layout's, so it follows set_bus_arrangements.
        bus->channelCount = static_cast<int32>(core_.layout().channels);
        utf8_to_utf16(direction == kInput ? "Input" : "Output", bus->name, std::size(bus->name));
    } else {
        bus->channelCount = 16;  // MIDI's channels, which the notes keep
        utf8_to_utf16(definition_.note_input_name, bus->name, std::size(bus->name));
    }
    return kResultOk;
}

tresult Vst3Instance::activate_bus(MediaType type, BusDirection direction, int32 index) const noexcept {
    // Every bus is main and always in use; a host switching one off still gets it served.
    return index >= 0 && index < bus_count(type, direction) ? kResultOk : kInvalidArgument;
}

tresult Vst3Instance::set_bus_arrangements(const SpeakerArrangement* inputs, int32 input_count,
                                           const SpeakerArrangement* outputs, int32 output_count) noexcept {
    // One main input and one main output with the same channels, as one of the layouts.
    if (core_.active() || input_count != 1 || output_count != 1 || !inputs || !outputs || inputs[0] != outputs[0])
        return kResultFalse;
    // The first layout within max_channels whose arrangement equals the offer is selected. A
    // stereo offer with layouts of 1 and 2 channels selects index 1. With no match the offer is
    // refused and the layout stays as it was.
    for (std::size_t i = 0; i < definition_.layouts.size(); ++i)
        if (definition_.layouts[i].channels <= max_channels &&
            arrangement_of(definition_.layouts[i].channels) == inputs[0])
            return core_.select_layout(i) ? kResultTrue : kResultFalse;
    return kResultFalse;
}

tresult Vst3Instance::bus_arrangement(BusDirection direction, int32 index,
                                      SpeakerArrangement* arrangement) const noexcept {
    // Input and output report the same arrangement, as a layout has one channel count.
    if (!arrangement || index != 0 || (direction != kInput && direction != kOutput)) return kInvalidArgument;
    *arrangement = arrangement_of(core_.layout().channels);
    return kResultOk;
}

tresult Vst3Instance::setup_processing(const ProcessSetup* setup) noexcept {
    // Refused while active, since the core is initialized for the setup it has.
    if (!setup || core_.active()) return kResultFalse;
    // BufferConfig keeps the rate as a float, so rates beyond float's range are refused; the
    // !(rate > 0) form refuses NaN as well.
    if (setup->symbolicSampleSize != kSample32 || !(setup->sampleRate > 0.0) ||
        setup->sampleRate > std::numeric_limits<float>::max() || setup->maxSamplesPerBlock <= 0)
        return kResultFalse;
    // VST3 promises no smallest block: the plug-in is told 1, as a CLAP host may.
    const BufferConfig config{static_cast<float>(setup->sampleRate), 1,
                              static_cast<std::uint32_t>(setup->maxSamplesPerBlock),
                              setup->processMode == kOffline ? ProcessMode::Offline : ProcessMode::Realtime};
    // A host learns here what it can run the plug-in at, and may offer another setup when
    // refused; a refusal only at setActive leaves it with nothing. Only the plug-in knows
    // what it refuses, so it is asked, and a refused setup keeps the one before.
    const auto latency = contained(std::optional<std::uint32_t>{}, [&] { return core_.can_activate(config); });
    if (!latency) return kResultFalse;
    // setup_ is replaced only on success. setup_latency_ holds what activation would report, which
    // set_active and set_state keep current.
    setup_ = config;
    setup_accepted_ = true;
    setup_latency_.store(*latency, std::memory_order_relaxed);
    return kResultOk;
}

tresult Vst3Instance::set_active(bool active) noexcept {
    if (!active) {
        // A load while active may have changed it; the next activation reports the same.
        if (core_.active()) setup_latency_.store(core_.latency(), std::memory_order_relaxed);
        // Deactivation also ends processing, so set_param_normalized writes straight to the
        // plug-in again.
        core_.deactivate();
        processing_ = false;
        return kResultOk;
    }
    // A repeated setActive(true) keeps the running engine.
    if (core_.active()) return kResultOk;
    // The host reads the latency after activation, so a change needs no restart here.
    return contained(false, [&] { return core_.activate(setup_, nullptr); }) ? kResultOk : kResultFalse;
}

tresult Vst3Instance::set_processing(bool processing) noexcept {
    if (!processing) {
        processing_ = false;
        return kResultOk;
    }
    // Processing can start only on an active core.
    if (!core_.active()) return kNotInitialized;
    // A new run clears the keep-alive mark, which only a later finish() sets again. It also resets
    // the plug-in and the front's state, so nothing from before the stop carries over.
    kept_alive_ = false;
    core_.reset();
    processing_ = true;
    return kResultOk;
}

// With play false (a flush) only parameters are applied: events are ignored and the splitter is
// neither cut nor fed notes, as no block has begun.
void Vst3Instance::apply_changes(const ProcessData& data, bool play) noexcept {
    BlockSplitter& splitter = core_.splitter();
    IParameterChanges* changes = data.inputParameterChanges;
    // Only queues of the plug-in's own parameters take a place, so a queue for an id it does
    // not know never crowds out one it does.
    std::size_t queue_count = 0;
    // Once every slot is taken, further host queues are not read.
    const int32 host_queues = changes ? changes->vtbl->getParameterCount(changes) : 0;
    for (int32 q = 0; q < host_queues && queue_count < queues_.size(); ++q) {
        IParamValueQueue* queue = changes->vtbl->getParameterData(changes, q);
        // index_of scans the parameters linearly, so this costs queues times parameters per block.
        const std::ptrdiff_t index = queue ? index_of(queue->vtbl->getParameterId(queue)) : -1;
        if (index >= 0) {
            const auto i = static_cast<std::size_t>(index);
            // Each cursor starts at point 0 and keeps the parameter's index for shown_.
            queues_[queue_count++] = {queue, core_.plugin().params()[i].param, i, 0};
        }
    }
    IEventList* events = play ? data.inputEvents : nullptr;
    const int32 event_count = events ? events->vtbl->getEventCount(events) : 0;
    int32 next_event = 0;

    // A merge of the queues and the event list, each already in time order: whichever comes
    // first plays first; at one frame the parameters change before the notes start.
    for (;;) {
        QueueCursor* best_queue = nullptr;
        // Starting at int32's maximum lets any valid point win.
        int32 best_offset = std::numeric_limits<int32>::max();
        ParamValue best_value = 0.0;
        for (std::size_t q = 0; q < queue_count; ++q) {
            QueueCursor& cursor = queues_[q];
            if (cursor.next >= cursor.queue->vtbl->getPointCount(cursor.queue)) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            // A point the queue cannot give ends that queue: next is pushed past any point count.
            if (cursor.queue->vtbl->getPoint(cursor.queue, cursor.next, &offset, &value) != kResultOk) {
                cursor.next = std::numeric_limits<int32>::max();
                continue;
            }
            // Strict less keeps the earlier queue in host order on a tie.
            if (offset < best_offset) {
                best_queue = &cursor;
                best_offset = offset;
                best_value = value;
            }
        }
        Event event{};
        bool have_event = false;
        // Events the list cannot give are skipped one by one until one is read or the list ends.
        while (next_event < event_count && !have_event) {
            have_event = events->vtbl->getEvent(events, next_event, &event) == kResultOk;
            if (!have_event) ++next_event;
        }
        if (!best_queue && !have_event) break;
        // <= puts a parameter change before an event at the same offset. A change at 32 and a note
        // at 32: the change is applied first, then the note starts at 32.
        if (best_queue && (!have_event || best_offset <= event.sampleOffset)) {
            ++best_queue->next;
            // Negative offsets clamp to frame 0.
            const auto frame = static_cast<std::uint32_t>(std::max(best_offset, 0));
            // Only while playing is the splitter given the frame; in a flush there is no block to
            // cut.
            if (play) splitter.cut_at(frame);
            Param& param = *best_queue->param;
            param.set_host_value(param.host_from_normalized(best_value));
            // shown_ gets the settled value, so the controller reads back what the plug-in holds.
            shown_[best_queue->index].store(settled(param, best_value), std::memory_order_relaxed);
            continue;
        }
        ++next_event;
        // Only bus 0, the one event bus, is played; an event on another bus is still consumed.
        if (event.busIndex != 0) continue;
        const auto frame = static_cast<std::uint32_t>(std::max(event.sampleOffset, 0));
        if (const auto note = note_from_vst3(event)) splitter.add_note(*note, frame);
    }
}

tresult Vst3Instance::process(ProcessData* data) noexcept {
    if (!data) return kInvalidArgument;
    // A host calling before activation gets kNotInitialized.
    if (!core_.active()) return kNotInitialized;
    if (data->symbolicSampleSize != kSample32 || data->numSamples < 0) return kInvalidArgument;
    // The lock keeps reset and a state rebuild from running mid-block.
    std::lock_guard guard(core_.lock());
    ScopedFlushToZero ftz;

    // A block longer than setupProcessing promised is played in pieces of the promised size
    // (the block splitter cuts them): refusing it would leave the host's output unwritten.
    const auto frames = static_cast<std::uint32_t>(data->numSamples);
    // No frames: the host only hands over parameter changes (a flush).
    if (frames == 0) {
        // A flush applies parameter changes with no cuts and no notes.
        apply_changes(*data, false);
        return kResultOk;
    }
    // Some hosts never call setProcessing: their first block says it instead.
    if (!processing_.load(std::memory_order_relaxed)) processing_.store(true, std::memory_order_relaxed);

    // At most max_channels pointers reach the plug-in; further host channels are brought in place
    // but not processed.
    float* channels[max_channels] = {};
    std::uint32_t channel_count = 0;
    // Without an output bus the splitter still begins a block with no channels, so parameter
    // changes and notes are still applied.
    if (data->numOutputs > 0 && data->outputs && data->outputs[0].channelBuffers32) {
        AudioBusBuffers& out = data->outputs[0];
        const bool has_input = data->numInputs > 0 && data->inputs && data->inputs[0].channelBuffers32;
        const auto out_count = static_cast<std::uint32_t>(std::max(out.numChannels, 0));
        bring_input_in_place(out.channelBuffers32, out_count, has_input ? data->inputs[0].channelBuffers32 : nullptr,
                             has_input ? static_cast<std::uint32_t>(std::max(data->inputs[0].numChannels, 0)) : 0,
                             frames);
        channel_count = std::min(out_count, max_channels);
        std::copy_n(out.channelBuffers32, channel_count, channels);
        // Every output is reported as not silent, as the plug-in may have written to any of them.
        out.silenceFlags = 0;
    }
    BlockSplitter& splitter = core_.splitter();
    // The sample rate is the one from activation, not the context's.
    splitter.begin(std::span<float* const>(channels, channel_count), frames,
                   transport_from_vst3(data->processContext, core_.buffer_config().sample_rate));
    apply_changes(*data, true);
    // Once set here, kept_alive_ stays set until set_processing(true) clears it.
    if (splitter.finish() == ProcessStatus::KeepAlive) kept_alive_ = true;
    return kResultOk;
}

tresult Vst3Instance::set_state(IBStream* stream) noexcept {
    if (!stream) return kInvalidArgument;
    const auto outcome = contained(LoadOutcome{}, [&] {
        // Each read is capped at int32's maximum, as IBStream counts in int32. A failing read
        // returns -1; otherwise the count actually read is returned.
        return core_.load_state([stream](void* data, std::uint64_t size) -> std::int64_t {
            const auto n = static_cast<int32>(std::min<std::uint64_t>(size, std::numeric_limits<int32>::max()));
            int32 read = 0;
            if (stream->vtbl->read(stream, data, n, &read) != kResultOk) return -1;
            return read;
        });
    });
    // Shown values are refreshed whatever the outcome, so the controller reads what the plug-in
    // now holds.
    show_params();
    // The host shows the values and compensates the latency it knows: it reads them again.
    int32 flags = 0;
    if (outcome.values_changed) flags |= kParamValuesChanged;
    if (outcome.latency_changed) flags |= kLatencyChanged;
    // Inactive but set up, the latency the host may already have read is the setup's: a state
    // that changes it changes what activation will report.
    if (outcome.loaded && !core_.active() && setup_accepted_) {
        // The plug-in is initialized again for the accepted setup to learn its latency. exchange
        // both stores it for the next activation and tells whether it moved: 128 before and 256
        // now sets kLatencyChanged.
        const auto latency = contained(std::optional<std::uint32_t>{}, [&] { return core_.can_activate(setup_); });
        if (latency && *latency != setup_latency_.exchange(*latency, std::memory_order_relaxed))
            flags |= kLatencyChanged;
    }
    // One restartComponent carries both flags, and none is sent when nothing changed.
    if (flags) restart(flags);
    return outcome.loaded ? kResultOk : kResultFalse;
}

tresult Vst3Instance::get_state(IBStream* stream) noexcept {
    if (!stream) return kInvalidArgument;
    const bool saved = contained(false, [&] {
        return core_.save_state([stream](const void* data, std::uint64_t size) -> std::int64_t {
            // A host's stream may take fewer bytes than offered; the plug-in hands over whole
            // pieces, so the rest is offered again here until all is taken or the stream stops.
            auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(data));
            std::uint64_t done = 0;
            // Writing stops on a failure or on a write of 0 bytes, which would otherwise loop for
            // ever.
            while (done < size) {
                const auto n =
                    static_cast<int32>(std::min<std::uint64_t>(size - done, std::numeric_limits<int32>::max()));
                int32 written = 0;
                if (stream->vtbl->write(stream, bytes + done, n, &written) != kResultOk || written <= 0) break;
                done += static_cast<std::uint64_t>(written);
            }
            // All or nothing: a size of 100 written as 60 then 40 returns 100, while a stop at 60
            // returns -1 and fails the save.
            return done == size ? static_cast<std::int64_t>(size) : -1;
        });
    });
    return saved ? kResultOk : kResultFalse;
}

// Without a handler the host is not told.
void Vst3Instance::restart(int32 flags) noexcept {
    if (handler_) handler_->vtbl->restartComponent(handler_, flags);
}

IPlugView* Vst3Instance::create_view(FIDString name) {
    Editor* editor = plugin().editor();
    // Only one view exists at a time. A second createView while one is open returns null, as does
    // any name but kEditor, or a plug-in without an editor or GUI host factory.
    if (!name || std::strcmp(name, kEditor) != 0 || !definition_.create_gui_host || !editor || view_) return nullptr;
    auto* view = new Vst3View(*this, definition_.create_gui_host, *editor, *this);
    IPlugView* face = view->view();
    // A view whose face could not be made is released, and view_ stays unset.
    if (!face) {
        view->release();
        return nullptr;
    }
    view_ = view;
    return face;
}

void Vst3Instance::view_closed(const Vst3View* view) noexcept {
    // Only the current view clears view_, so a stale view closing late does not forget the open
    // one.
    if (view_ == view) view_ = nullptr;
}

// Gestures are queued, not sent, since IComponentHandler is called only from send_editor_edits on
// the UI thread.
void Vst3Instance::begin_gesture(const Param& param) { edits_.push({ParamEdit::Kind::Begin, param.clap_id(), 0.0}); }

void Vst3Instance::set_normalized(Param& param, float normalized) {
    // The next block and the editor's next frame already see the value.
    param.set_host_value(param.host_from_normalized(normalized));
    // The queue carries the host value; it becomes normalized only when sent.
    edits_.push({ParamEdit::Kind::Value, param.clap_id(), param.host_value()});
    // shown_ is updated too, so the host reading the value before the edit is sent already sees
    // it.
    if (const std::ptrdiff_t index = index_of(param.clap_id()); index >= 0) show_param(static_cast<std::size_t>(index));
}

void Vst3Instance::end_gesture(const Param& param) { edits_.push({ParamEdit::Kind::End, param.clap_id(), 0.0}); }

void Vst3Instance::send_editor_edits() noexcept {
    // Edits are popped even without a handler, so none wait for a later one.
    while (const auto edit = edits_.pop()) {
        if (!handler_) continue;
        switch (edit->kind) {
            case ParamEdit::Kind::Begin: handler_->vtbl->beginEdit(handler_, edit->param_id); break;
            case ParamEdit::Kind::Value:
                // A Value edit whose id is no longer found is dropped.
                if (const Param* param = core_.find_param(edit->param_id))
                    handler_->vtbl->performEdit(handler_, edit->param_id,
                                                param->normalized_from_host(edit->host_value));
                break;
            case ParamEdit::Kind::End: handler_->vtbl->endEdit(handler_, edit->param_id); break;
        }
    }
}

tresult Vst3Instance::set_component_handler(IComponentHandler* handler) noexcept {
    // Setting the same handler again keeps its one reference.
    if (handler == handler_) return kResultOk;
    if (handler) handler->vtbl->unknown.addRef(handler);
    if (handler_) handler_->vtbl->unknown.release(handler_);
    handler_ = handler;
    return kResultOk;
}

int32 Vst3Instance::param_count() const noexcept { return static_cast<int32>(core_.plugin().params().size()); }

tresult Vst3Instance::param_info(int32 index, ParameterInfo* info) const noexcept {
    const auto params = core_.plugin().params();
    if (!info || index < 0 || static_cast<std::size_t>(index) >= params.size()) return kInvalidArgument;
    const Param& p = *params[static_cast<std::size_t>(index)].param;
    *info = ParameterInfo{};
    info->id = p.clap_id();
    utf8_to_utf16(p.name(), info->title, std::size(info->title));
    // The same name serves as title and short title.
    utf8_to_utf16(p.name(), info->shortTitle, std::size(info->shortTitle));
    // The unit follows a number with its own leading space; a host puts its own.
    std::string_view unit = p.unit();
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    utf8_to_utf16(unit, info->units, std::size(info->units));
    // A step count of 0 marks a continuous parameter.
    info->stepCount = static_cast<int32>(p.step_count());
    info->defaultNormalizedValue = p.normalized_from_host(p.default_host_value());
    const std::string_view group = params[static_cast<std::size_t>(index)].group;
    const auto group_unit = std::find(unit_names_.begin(), unit_names_.end(), group);
    // With units Filter and Amp, a parameter in Amp gets unit 2; ungrouped ones stay in the root.
    info->unitId =
        group_unit == unit_names_.end() ? kRootUnitId : static_cast<UnitID>(group_unit - unit_names_.begin()) + 1;
    info->flags = ParameterInfo::kCanAutomate;
    if (p.is_bypass()) info->flags |= ParameterInfo::kIsBypass;
    // Choice parameters are marked as lists, so hosts offer their texts.
    if (p.kind() == ParamKind::Choice) info->flags |= ParameterInfo::kIsList;
    return kResultOk;
}

tresult Vst3Instance::unit_info(int32 index, UnitInfo* info) const noexcept {
    if (!info || index < 0 || index >= unit_count()) return kInvalidArgument;
    *info = UnitInfo{};
    info->programListId = kNoProgramListId;
    // Index 0 is the root; index i names unit_names_[i - 1] with id i, matching the ids param_info
    // hands out.
    if (index == 0) {
        info->id = kRootUnitId;
        info->parentUnitId = kNoParentUnitId;
        utf8_to_utf16("Root", info->name, std::size(info->name));
    } else {
        info->id = index;
        info->parentUnitId = kRootUnitId;
        utf8_to_utf16(unit_names_[static_cast<std::size_t>(index - 1)], info->name, std::size(info->name));
    }
    return kResultOk;
}

tresult Vst3Instance::param_to_text(ParamID id, ParamValue normalized, TChar* text) const {
    const Param* p = core_.find_param(id);
    if (!p || !text) return kInvalidArgument;
    // 128 is String128's length, which bounds the text written.
    utf8_to_utf16(p->host_value_to_text(p->host_from_normalized(normalized)), text, 128);
    return kResultOk;
}

tresult Vst3Instance::text_to_param(ParamID id, const TChar* text, ParamValue* normalized) const {
    const Param* p = core_.find_param(id);
    if (!p || !text || !normalized) return kInvalidArgument;
    const auto host_value = p->text_to_host_value(utf16_to_utf8(text, 128));
    // Text the parameter cannot parse gives kResultFalse and leaves *normalized unchanged.
    if (!host_value) return kResultFalse;
    *normalized = p->normalized_from_host(*host_value);
    return kResultOk;
}

ParamValue Vst3Instance::normalized_to_plain(ParamID id, ParamValue normalized) const noexcept {
    const Param* p = core_.find_param(id);
    // An unknown id passes the value through unchanged.
    return p ? static_cast<double>(p->from_normalized(normalized)) : normalized;
}

ParamValue Vst3Instance::plain_to_normalized(ParamID id, ParamValue plain) const noexcept {
    const Param* p = core_.find_param(id);
    // plain is narrowed to float for the parameter's normalize.
    return p ? p->normalize(static_cast<float>(plain)) : plain;
}

// The search runs in declaration order and gives -1 for an id the plug-in does not have.
std::ptrdiff_t Vst3Instance::index_of(ParamID id) const noexcept {
    const auto params = core_.plugin().params();
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].param->clap_id() == id) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void Vst3Instance::show_param(std::size_t index) noexcept {
    const Param& p = *core_.plugin().params()[index].param;
    // Each slot is a single value with nothing else tied to it, so relaxed order is enough.
    shown_[index].store(p.normalized_from_host(p.host_value()), std::memory_order_relaxed);
}

void Vst3Instance::show_params() noexcept {
    for (std::size_t i = 0; i < shown_.size(); ++i) show_param(i);
}

ParamValue Vst3Instance::param_normalized(ParamID id) const noexcept {
    const std::ptrdiff_t index = index_of(id);
    // An unknown id reads 0.
    return index >= 0 ? shown_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed) : 0.0;
}

tresult Vst3Instance::set_param_normalized(ParamID id, ParamValue value) noexcept {
    const std::ptrdiff_t index = index_of(id);
    if (index < 0) return kInvalidArgument;
    const auto i = static_cast<std::size_t>(index);
    Param& param = *core_.plugin().params()[i].param;
    // shown_ takes the host's value at once, so a following getParamNormalized returns it.
    shown_[i].store(settled(param, value), std::memory_order_relaxed);
    // While blocks run they bring the host's values, and this one may be older than theirs.
    if (!processing_.load(std::memory_order_relaxed)) param.set_host_value(param.host_from_normalized(value));
    return kResultOk;
}

tresult Vst3Instance::set_component_state(IBStream* stream) noexcept {
    if (!stream) return kInvalidArgument;
    // The stream is not read: the component's setState on this same object loads the state, so
    // only the shown values are refreshed here.
    show_params();
    return kResultOk;
}

}  // namespace plugfw
