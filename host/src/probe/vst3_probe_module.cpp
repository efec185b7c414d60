// A small VST3 module whose only purpose is to exercise the test host, written directly on the
// ABI tables: one effect class, a single object that is component, audio processor and edit
// controller at once. Its audio is output = input × gain, with each gain change stepping in at
// the frame it was queued for, so a test reads from the output which value was in force when.
// It echoes the notes it receives to the output events at their offsets, reads and writes its
// state in loops that cope with short reads and writes, and performs edit gestures through the
// host's component handler when the host sets one of its two hidden trigger parameters.
//
// Built several times with one variant macro each, to give the loader's failure paths real
// modules to fail on:
//   TARVO_VST3_PROBE_NO_FACTORY      no GetPluginFactory export
//   TARVO_VST3_PROBE_REFUSES_ENTRY   ModuleEntry (InitDll on Windows) returns false
//   TARVO_VST3_PROBE_FACTORY_LEVEL=n the factory offers IPluginFactory up to n (1 or 2), not 3
//   TARVO_VST3_PROBE_SEPARATE_CONTROLLER  the edit controller is a class of its own, which the
//                                    component names instead of answering IEditController

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>

#include <vst3_abi/vst3.hpp>

namespace {

using namespace vst3_abi;

constexpr Uid probe_class_id = make_uid(0x54617276, 0x6F50726F, 0x62655653, 0x54330001);
constexpr Uid controller_class_id = make_uid(0x54617276, 0x6F50726F, 0x62655653, 0x54330002);
// The same effect, but its component refuses to initialise, so hosts must give up on it.
constexpr Uid refusing_class_id = make_uid(0x54617276, 0x6F50726F, 0x62655653, 0x54330003);

#if defined(TARVO_VST3_PROBE_SEPARATE_CONTROLLER)
constexpr bool separate_controller = true;
#else
constexpr bool separate_controller = false;
#endif

// One exported class, as every class record tells it.
struct ClassEntry {
    const Uid* id;
    const char* category;
    const char* name;         // the narrow records' name
    const char16* wide_name;  // PClassInfoW's
    const char* subcategories;
};
// The wide name is non-ASCII on purpose: it must come through the UTF-16 record intact.
constexpr ClassEntry class_entries[] = {
    {&probe_class_id, kVstAudioEffectClass, "Tarvo Probe", u"Tarvo Probe \u00E4", "Fx|Bass"},
    {&controller_class_id, kVstComponentControllerClass, "Tarvo Probe Controller", u"Tarvo Probe Controller", ""},
    {&refusing_class_id, kVstAudioEffectClass, "Tarvo Probe (refuses initialize)", u"Tarvo Probe (refuses initialize)",
     "Fx"},
};
// The controller class is exported only when the controller is apart.
constexpr int32 class_count = separate_controller ? 3 : 2;

const ClassEntry* entry_at(int32 index) {
    if (index < 0 || index >= class_count) return nullptr;
    return &class_entries[!separate_controller && index == 1 ? 2 : index];
}

constexpr ParamID gain_param = 10;
constexpr ParamID mode_param = 20;
// Setting one of these makes the probe perform a gesture on the gain, to the value set: on the
// caller's thread, or on a thread of its own (as an editor drawing on its own thread might).
// Points of the first in a block come back as output changes of the gain at their frames.
constexpr ParamID edit_here_param = 30;
constexpr ParamID edit_elsewhere_param = 31;
// Not listed, only read through getParamNormalized, for tests to see what the host did: whether
// the controller is connected to its component, and how many times it was handed the
// component's state.
constexpr ParamID connected_probe = 40;
constexpr ParamID component_state_loads_probe = 41;
// ... and how many greetings the controller heard from its component intact.
constexpr ParamID greetings_heard_probe = 42;

// On being connected, the component greets its controller with one message carrying an
// attribute of every kind, made by the host; the controller counts those that arrive intact.
constexpr char greeting_id[] = "TarvoProbeGreeting";
constexpr int64 greeting_int = -42;
constexpr double greeting_float = 0.25;
constexpr char16 greeting_text[] = u"h\u00E4llo";
constexpr uint8 greeting_bytes[] = {1, 0, 255, 7};

constexpr double max_gain = 2.0;
constexpr const char* mode_names[] = {"Clean", "Warm", "Hot", "Broken"};
constexpr int32 mode_steps = 3;

constexpr uint32 latency_samples = 64;
constexpr uint32 tail_samples = 4800;

// What a host must hand over for the probe's transport needs.
constexpr uint32 context_requirements =
    IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState |
    IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedTimeSignature;

// State layout: magic, gain and mode as normalised doubles, then a filler long enough that any
// small chunk limit splits it across many stream calls.
constexpr char state_magic[4] = {'T', 'P', 'V', '3'};
constexpr std::size_t state_filler_bytes = 3000;

uint8 filler_byte(std::size_t i) { return static_cast<uint8>((i * 7 + 3) & 0xff); }

void copy_ascii(const char* text, char16* out, std::size_t capacity) {
    std::size_t i = 0;
    for (; text[i] != 0 && i + 1 < capacity; ++i) out[i] = static_cast<char16>(text[i]);
    out[i] = 0;
}

template <std::size_t N>
void copy_text(const char* text, char8 (&out)[N]) {
    std::snprintf(out, N, "%s", text);
}

bool same_iid(const TUID a, const Uid& b) { return b.matches(a); }

struct Probe;

// One interface of the probe: the interface's table pointer, then the way back to the object.
// An interface pointer is the address of the first member, so the owner sits right behind it.
template <class I>
struct Face {
    I iface;
    Probe* owner;
};

template <class I>
Probe& owner_of(void* self) {
    return *static_cast<Face<I>*>(self)->owner;
}

// Which halves one object serves: both, unless the module exports the controller apart.
enum class Role { whole, component, controller };

struct Probe {
    Role role = Role::whole;
    bool refuse_initialize = false;
    Face<IComponent> component;
    Face<IAudioProcessor> processor;
    Face<IEditController> controller;
    Face<IProcessContextRequirements> requirements;
    Face<IConnectionPoint> connection;
    std::atomic<uint32> references{1};
    // The other half, when the halves are objects of their own; not counted, as the host keeps
    // both alive until it disconnects them.
    IConnectionPoint* peer = nullptr;
    int component_state_loads = 0;
    int greetings_heard = 0;

    FUnknown* host_context = nullptr;
    IComponentHandler* handler = nullptr;
    bool initialized = false;
    bool active = false;
    bool processing = false;
    int32 channels = 2;

    ParamValue gain = 0.5;  // normalised: a gain of 1
    ParamValue mode = 0.0;
};

// Reads all of `size` bytes, however few each call gives.
bool read_all(IBStream* stream, void* buffer, std::size_t size) {
    auto* bytes = static_cast<uint8*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        int32 got = 0;
        const tresult r = stream->vtbl->read(stream, bytes + done, static_cast<int32>(size - done), &got);
        if (r != kResultOk || got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(IBStream* stream, const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const uint8*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        int32 put = 0;
        const tresult r =
            stream->vtbl->write(stream, const_cast<uint8*>(bytes + done), static_cast<int32>(size - done), &put);
        if (r != kResultOk || put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// --- FUnknown, shared by every face ----------------------------------------------------------

tresult VST3_ABI_CALL query(Probe& p, const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    void* found = nullptr;
    const bool processing = p.role != Role::controller;
    const bool editing = p.role != Role::component;
    if (same_iid(iid, FUnknown::iid) || same_iid(iid, IPluginBase::iid)) {
        found = processing ? static_cast<void*>(&p.component) : static_cast<void*>(&p.controller);
    } else if (processing && same_iid(iid, IComponent::iid)) {
        found = &p.component;
    } else if (processing && same_iid(iid, IAudioProcessor::iid)) {
        found = &p.processor;
    } else if (editing && same_iid(iid, IEditController::iid)) {
        found = &p.controller;
    } else if (processing && same_iid(iid, IProcessContextRequirements::iid)) {
        found = &p.requirements;
    } else if (p.role != Role::whole && same_iid(iid, IConnectionPoint::iid)) {
        found = &p.connection;
    }
    *object = found;
    if (found == nullptr) return kNoInterface;
    p.references.fetch_add(1);
    return kResultOk;
}

uint32 add_ref(Probe& p) { return p.references.fetch_add(1) + 1; }

uint32 release_ref(Probe& p) {
    const uint32 left = p.references.fetch_sub(1) - 1;
    if (left == 0) {
        // A host that forgets terminate still gets its context and handler back.
        if (p.handler != nullptr) p.handler->vtbl->unknown.release(p.handler);
        if (p.host_context != nullptr) p.host_context->vtbl->release(p.host_context);
        delete &p;
    }
    return left;
}

template <class I>
constexpr FUnknown::Vtbl unknown_of = {
    [](void* self, const TUID iid, void** object) VST3_ABI_CALL { return query(owner_of<I>(self), iid, object); },
    [](void* self) VST3_ABI_CALL { return add_ref(owner_of<I>(self)); },
    [](void* self) VST3_ABI_CALL { return release_ref(owner_of<I>(self)); },
};

// --- IPluginBase, shared by the component and controller faces -------------------------------

tresult initialize(Probe& p, FUnknown* context) {
    // The host initialises the one object through both faces; the second call finds it done.
    if (p.initialized) return kResultOk;
    if (p.refuse_initialize) return kResultFalse;
    if (context != nullptr) {
        context->vtbl->addRef(context);
        p.host_context = context;
        // A host context that is no IHostApplication is a host fault worth refusing loudly.
        void* application = nullptr;
        if (context->vtbl->queryInterface(context, IHostApplication::iid.bytes, &application) != kResultOk ||
            application == nullptr) {
            return kInvalidArgument;
        }
        static_cast<FUnknown*>(application)->vtbl->release(application);
    }
    p.initialized = true;
    return kResultOk;
}

tresult terminate(Probe& p) {
    if (p.handler != nullptr) {
        p.handler->vtbl->unknown.release(p.handler);
        p.handler = nullptr;
    }
    if (p.host_context != nullptr) {
        p.host_context->vtbl->release(p.host_context);
        p.host_context = nullptr;
    }
    p.initialized = false;
    return kResultOk;
}

template <class I>
constexpr IPluginBase::Vtbl plugin_base_of = {
    unknown_of<I>,
    [](void* self, FUnknown* context) VST3_ABI_CALL { return initialize(owner_of<I>(self), context); },
    [](void* self) VST3_ABI_CALL { return terminate(owner_of<I>(self)); },
};

// --- State ----------------------------------------------------------------------------------

tresult save_state(const Probe& p, IBStream* stream) {
    if (stream == nullptr) return kInvalidArgument;
    uint8 filler[state_filler_bytes];
    for (std::size_t i = 0; i < state_filler_bytes; ++i) filler[i] = filler_byte(i);
    const bool ok = write_all(stream, state_magic, sizeof state_magic) && write_all(stream, &p.gain, sizeof p.gain) &&
                    write_all(stream, &p.mode, sizeof p.mode) && write_all(stream, filler, sizeof filler);
    return ok ? kResultOk : kInternalError;
}

tresult load_state(Probe& p, IBStream* stream, bool tell_host) {
    if (stream == nullptr) return kInvalidArgument;
    char magic[4];
    ParamValue gain = 0.0;
    ParamValue mode = 0.0;
    uint8 filler[state_filler_bytes];
    if (!read_all(stream, magic, sizeof magic) || std::memcmp(magic, state_magic, sizeof magic) != 0 ||
        !read_all(stream, &gain, sizeof gain) || !read_all(stream, &mode, sizeof mode) ||
        !read_all(stream, filler, sizeof filler)) {
        return kResultFalse;
    }
    for (std::size_t i = 0; i < state_filler_bytes; ++i) {
        if (filler[i] != filler_byte(i)) return kResultFalse;
    }
    if (!(gain >= 0.0 && gain <= 1.0) || !(mode >= 0.0 && mode <= 1.0)) return kResultFalse;
    p.gain = gain;
    p.mode = mode;
    // The controller's values changed under the host's feet: it must read them again.
    if (tell_host && p.handler != nullptr) p.handler->vtbl->restartComponent(p.handler, kParamValuesChanged);
    return kResultOk;
}

// --- IComponent ----------------------------------------------------------------------------

BusInfo audio_bus(BusDirection direction, int32 channels) {
    BusInfo bus{};
    bus.mediaType = kAudio;
    bus.direction = direction;
    bus.channelCount = channels;
    copy_ascii(direction == kInput ? "Input" : "Output", bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return bus;
}

BusInfo event_bus() {
    BusInfo bus{};
    bus.mediaType = kEvent;
    bus.direction = kInput;
    bus.channelCount = 1;
    copy_ascii("Notes", bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return bus;
}

int32 bus_count(MediaType type, BusDirection direction) {
    if (type == kAudio) return 1;
    if (type == kEvent && direction == kInput) return 1;
    return 0;
}

constexpr IComponent::Vtbl component_vtbl = {
    plugin_base_of<IComponent>,
    // A whole probe serves both halves and names no controller class.
    [](void* self, TUID class_id) VST3_ABI_CALL -> tresult {
        if (owner_of<IComponent>(self).role != Role::component) return kResultFalse;
        if (class_id == nullptr) return kInvalidArgument;
        controller_class_id.copy_to(class_id);
        return kResultOk;
    },
    [](void*, IoMode) VST3_ABI_CALL -> tresult { return kResultOk; },
    [](void*, MediaType type, BusDirection direction) VST3_ABI_CALL { return bus_count(type, direction); },
    [](void* self, MediaType type, BusDirection direction, int32 index, BusInfo* bus) VST3_ABI_CALL -> tresult {
        if (bus == nullptr || index != 0 || index >= bus_count(type, direction)) return kInvalidArgument;
        *bus = type == kAudio ? audio_bus(direction, owner_of<IComponent>(self).channels) : event_bus();
        return kResultOk;
    },
    [](void*, RoutingInfo*, RoutingInfo*) VST3_ABI_CALL -> tresult { return kNotImplemented; },
    [](void*, MediaType type, BusDirection direction, int32 index, TBool) VST3_ABI_CALL -> tresult {
        return index >= 0 && index < bus_count(type, direction) ? kResultOk : kInvalidArgument;
    },
    [](void* self, TBool state) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IComponent>(self);
        if (!p.initialized) return kNotInitialized;
        p.active = state != 0;
        return kResultOk;
    },
    [](void* self, IBStream* stream) VST3_ABI_CALL { return load_state(owner_of<IComponent>(self), stream, true); },
    [](void* self, IBStream* stream) VST3_ABI_CALL { return save_state(owner_of<IComponent>(self), stream); },
};

// --- IAudioProcessor -----------------------------------------------------------------------

// The gain's queue of this block, and how far through it the block has come.
struct GainSteps {
    IParamValueQueue* queue = nullptr;
    int32 count = 0;
    int32 next = 0;
};

tresult process(Probe& p, ProcessData* data) {
    if (data == nullptr) return kInvalidArgument;
    if (!p.active || !p.processing) return kNotInitialized;
    if (data->symbolicSampleSize != kSample32) return kInvalidArgument;

    GainSteps gain_steps;
    if (IParameterChanges* changes = data->inputParameterChanges) {
        const int32 queues = changes->vtbl->getParameterCount(changes);
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->vtbl->getParameterData(changes, q);
            if (queue == nullptr) continue;
            const ParamID id = queue->vtbl->getParameterId(queue);
            const int32 points = queue->vtbl->getPointCount(queue);
            if (id == gain_param) {
                gain_steps = {queue, points, 0};
            } else if (id == mode_param && points > 0) {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue->vtbl->getPoint(queue, points - 1, &offset, &value) == kResultOk) p.mode = value;
            } else if (id == edit_here_param && data->outputParameterChanges != nullptr) {
                // The processor's side of a gesture: each point comes back as a gain change at
                // its frame, the way a plug-in reports values it sets itself.
                IParameterChanges* out = data->outputParameterChanges;
                int32 index = 0;
                IParamValueQueue* gain_out = out->vtbl->addParameterData(out, &gain_param, &index);
                for (int32 i = 0; gain_out != nullptr && i < points; ++i) {
                    int32 offset = 0;
                    ParamValue value = 0.0;
                    if (queue->vtbl->getPoint(queue, i, &offset, &value) != kResultOk) continue;
                    gain_out->vtbl->addPoint(gain_out, offset, value, &index);
                }
            }
        }
    }

    // Notes come back out at their offsets, so a test sees what arrived where.
    if (data->inputEvents != nullptr && data->outputEvents != nullptr) {
        IEventList* in = data->inputEvents;
        const int32 count = in->vtbl->getEventCount(in);
        for (int32 i = 0; i < count; ++i) {
            Event event{};
            if (in->vtbl->getEvent(in, i, &event) != kResultOk) continue;
            if (event.type == Event::kNoteOnEvent || event.type == Event::kNoteOffEvent) {
                data->outputEvents->vtbl->addEvent(data->outputEvents, &event);
            }
        }
    }

    // A point takes effect at its own frame and holds until the next: a step, not a ramp, so the
    // output shows exactly where each value landed.
    const auto apply_due = [&](int32 frame) {
        while (gain_steps.next < gain_steps.count) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (gain_steps.queue->vtbl->getPoint(gain_steps.queue, gain_steps.next, &offset, &value) == kResultOk) {
                if (offset > frame) break;
                p.gain = value;
            }
            ++gain_steps.next;
        }
    };
    const bool has_audio =
        data->numInputs > 0 && data->numOutputs > 0 && data->inputs != nullptr && data->outputs != nullptr;
    const int32 channels = has_audio ? std::min(data->inputs[0].numChannels, data->outputs[0].numChannels) : 0;
    for (int32 frame = 0; frame < data->numSamples; ++frame) {
        apply_due(frame);
        const auto factor = static_cast<float>(p.gain * max_gain);
        for (int32 c = 0; c < channels; ++c) {
            data->outputs[0].channelBuffers32[c][frame] = data->inputs[0].channelBuffers32[c][frame] * factor;
        }
    }
    // Points past the end, and every point of a flush (no samples), still count.
    apply_due(INT32_MAX);
    if (has_audio) data->outputs[0].silenceFlags = 0;
    return kResultOk;
}

constexpr IAudioProcessor::Vtbl processor_vtbl = {
    unknown_of<IAudioProcessor>,
    [](void* self, SpeakerArrangement* inputs, int32 num_inputs, SpeakerArrangement* outputs, int32 num_outputs)
        VST3_ABI_CALL -> tresult {
            Probe& p = owner_of<IAudioProcessor>(self);
            if (num_inputs != 1 || num_outputs != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
            // In and out alike, mono or stereo; anything else is refused and the host keeps what it reads back.
            if (inputs[0] != outputs[0]) return kResultFalse;
            if (inputs[0] == SpeakerArr::kStereo) {
                p.channels = 2;
            } else if (inputs[0] == SpeakerArr::kMono) {
                p.channels = 1;
            } else {
                return kResultFalse;
            }
            return kResultOk;
        },
    [](void* self, BusDirection, int32 index, SpeakerArrangement* arrangement) VST3_ABI_CALL -> tresult {
        if (arrangement == nullptr || index != 0) return kInvalidArgument;
        *arrangement = owner_of<IAudioProcessor>(self).channels == 2 ? SpeakerArr::kStereo : SpeakerArr::kMono;
        return kResultOk;
    },
    [](void*, int32 size) VST3_ABI_CALL -> tresult { return size == kSample32 ? kResultTrue : kResultFalse; },
    [](void*) VST3_ABI_CALL -> uint32 { return latency_samples; },
    [](void* self, ProcessSetup* setup) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IAudioProcessor>(self);
        if (setup == nullptr) return kInvalidArgument;
        // Set up while inactive only, as the ABI demands.
        if (p.active) return kResultFalse;
        return setup->symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
    },
    [](void* self, TBool state) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IAudioProcessor>(self);
        if (!p.active) return kNotInitialized;
        p.processing = state != 0;
        return kResultOk;
    },
    [](void* self, ProcessData* data) VST3_ABI_CALL { return process(owner_of<IAudioProcessor>(self), data); },
    [](void*) VST3_ABI_CALL -> uint32 { return tail_samples; },
};

// --- IEditController -----------------------------------------------------------------------

constexpr int32 parameter_count = 4;

bool parameter_info(int32 index, ParameterInfo* info) {
    *info = ParameterInfo{};
    switch (index) {
        case 0:
            info->id = gain_param;
            copy_ascii("Gain", info->title, 128);
            copy_ascii("Gain", info->shortTitle, 128);
            copy_ascii("x", info->units, 128);
            info->defaultNormalizedValue = 0.5;
            info->flags = ParameterInfo::kCanAutomate;
            return true;
        case 1:
            info->id = mode_param;
            copy_ascii("Mode", info->title, 128);
            copy_ascii("Mode", info->shortTitle, 128);
            info->stepCount = mode_steps;
            info->flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
            return true;
        case 2:
        case 3:
            info->id = index == 2 ? edit_here_param : edit_elsewhere_param;
            copy_ascii(index == 2 ? "Edit here" : "Edit elsewhere", info->title, 128);
            info->flags = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
            return true;
        default: return false;
    }
}

void perform_gesture(IComponentHandler* handler, ParamValue value) {
    handler->vtbl->beginEdit(handler, gain_param);
    handler->vtbl->performEdit(handler, gain_param, value);
    handler->vtbl->endEdit(handler, gain_param);
}

ParamValue normalized_to_plain(ParamID id, ParamValue value) {
    if (id == gain_param) return value * max_gain;
    if (id == mode_param) return std::round(value * mode_steps);
    return value;
}

ParamValue plain_to_normalized(ParamID id, ParamValue plain) {
    if (id == gain_param) return std::clamp(plain / max_gain, 0.0, 1.0);
    if (id == mode_param) return std::clamp(plain / mode_steps, 0.0, 1.0);
    return plain;
}

constexpr IEditController::Vtbl controller_vtbl = {
    plugin_base_of<IEditController>,
    [](void* self, IBStream* stream) VST3_ABI_CALL {
        Probe& p = owner_of<IEditController>(self);
        ++p.component_state_loads;
        return load_state(p, stream, false);
    },
    // The editor keeps nothing of its own.
    [](void*, IBStream*) VST3_ABI_CALL -> tresult { return kResultOk; },
    [](void*, IBStream*) VST3_ABI_CALL -> tresult { return kResultOk; },
    [](void*) VST3_ABI_CALL -> int32 { return parameter_count; },
    [](void*, int32 index, ParameterInfo* info) VST3_ABI_CALL -> tresult {
        if (info == nullptr) return kInvalidArgument;
        return parameter_info(index, info) ? kResultOk : kInvalidArgument;
    },
    [](void*, ParamID id, ParamValue value, String128 string) VST3_ABI_CALL -> tresult {
        if (string == nullptr) return kInvalidArgument;
        char text[64];
        if (id == gain_param) {
            std::snprintf(text, sizeof text, "%.2f", value * max_gain);
        } else if (id == mode_param) {
            const auto index = static_cast<int>(std::clamp(std::round(value * mode_steps), 0.0, 3.0));
            std::snprintf(text, sizeof text, "%s", mode_names[index]);
        } else {
            return kInvalidArgument;
        }
        copy_ascii(text, string, 128);
        return kResultOk;
    },
    [](void*, ParamID id, TChar* string, ParamValue* value) VST3_ABI_CALL -> tresult {
        if (string == nullptr || value == nullptr) return kInvalidArgument;
        char text[128];
        std::size_t n = 0;
        for (; n + 1 < sizeof text && string[n] != 0; ++n) {
            if (string[n] > 0x7F) return kResultFalse;
            text[n] = static_cast<char>(string[n]);
        }
        text[n] = 0;
        if (id == gain_param) {
            double plain = 0.0;
            char tail = 0;
            if (std::sscanf(text, "%lf%c", &plain, &tail) != 1) return kResultFalse;
            *value = plain_to_normalized(id, plain);
            return kResultOk;
        }
        if (id == mode_param) {
            for (int i = 0; i <= mode_steps; ++i) {
                if (std::strcmp(text, mode_names[i]) == 0) {
                    *value = static_cast<double>(i) / mode_steps;
                    return kResultOk;
                }
            }
            return kResultFalse;
        }
        return kInvalidArgument;
    },
    [](void*, ParamID id, ParamValue value) VST3_ABI_CALL { return normalized_to_plain(id, value); },
    [](void*, ParamID id, ParamValue plain) VST3_ABI_CALL { return plain_to_normalized(id, plain); },
    [](void* self, ParamID id) VST3_ABI_CALL -> ParamValue {
        const Probe& p = owner_of<IEditController>(self);
        switch (id) {
            case gain_param: return p.gain;
            case mode_param: return p.mode;
            case connected_probe: return p.peer != nullptr ? 1.0 : 0.0;
            case component_state_loads_probe: return p.component_state_loads;
            case greetings_heard_probe: return p.greetings_heard;
            default: return 0.0;
        }
    },
    [](void* self, ParamID id, ParamValue value) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IEditController>(self);
        if (!(value >= 0.0 && value <= 1.0)) return kInvalidArgument;
        if (id == gain_param) {
            p.gain = value;
        } else if (id == mode_param) {
            p.mode = value;
        } else if (id == edit_here_param || id == edit_elsewhere_param) {
            if (p.handler == nullptr) return kResultFalse;
            if (id == edit_here_param) {
                perform_gesture(p.handler, value);
            } else {
                std::thread([handler = p.handler, value] { perform_gesture(handler, value); }).join();
            }
        } else {
            return kInvalidArgument;
        }
        return kResultOk;
    },
    [](void* self, IComponentHandler* handler) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IEditController>(self);
        if (handler != nullptr) handler->vtbl->unknown.addRef(handler);
        if (p.handler != nullptr) p.handler->vtbl->unknown.release(p.handler);
        p.handler = handler;
        return kResultOk;
    },
    // No editor.
    [](void*, FIDString) VST3_ABI_CALL -> IPlugView* { return nullptr; },
};

void greet(Probe& p) {
    if (p.host_context == nullptr || p.peer == nullptr) return;
    void* application = nullptr;
    if (p.host_context->vtbl->queryInterface(p.host_context, IHostApplication::iid.bytes, &application) != kResultOk) {
        return;
    }
    auto* host = static_cast<IHostApplication*>(application);
    TUID message_iid;
    IMessage::iid.copy_to(message_iid);
    void* object = nullptr;
    if (host->vtbl->createInstance(host, message_iid, message_iid, &object) == kResultOk && object != nullptr) {
        auto* message = static_cast<IMessage*>(object);
        message->vtbl->setMessageID(message, greeting_id);
        IAttributeList* attributes = message->vtbl->getAttributes(message);
        if (attributes != nullptr) {
            attributes->vtbl->setInt(attributes, "int", greeting_int);
            attributes->vtbl->setFloat(attributes, "float", greeting_float);
            attributes->vtbl->setString(attributes, "text", greeting_text);
            attributes->vtbl->setBinary(attributes, "bytes", greeting_bytes, sizeof greeting_bytes);
        }
        p.peer->vtbl->notify(p.peer, message);
        message->vtbl->unknown.release(message);
    }
    host->vtbl->unknown.release(host);
}

bool is_intact_greeting(IMessage* message) {
    const char8* id = message->vtbl->getMessageID(message);
    IAttributeList* attributes = message->vtbl->getAttributes(message);
    if (id == nullptr || std::strcmp(id, greeting_id) != 0 || attributes == nullptr) return false;
    int64 integer = 0;
    double real = 0.0;
    char16 text[16] = {};
    const void* bytes = nullptr;
    uint32 size = 0;
    // A buffer too short for the text must get it cut, terminated.
    char16 short_text[3] = {u'#', u'#', u'#'};
    return attributes->vtbl->getInt(attributes, "int", &integer) == kResultOk && integer == greeting_int &&
           attributes->vtbl->getFloat(attributes, "float", &real) == kResultOk && real == greeting_float &&
           attributes->vtbl->getString(attributes, "text", text, sizeof text) == kResultOk &&
           std::memcmp(text, greeting_text, sizeof greeting_text) == 0 &&
           attributes->vtbl->getString(attributes, "text", short_text, sizeof short_text) == kResultOk &&
           short_text[0] == u'h' && short_text[1] == greeting_text[1] && short_text[2] == 0 &&
           attributes->vtbl->getBinary(attributes, "bytes", &bytes, &size) == kResultOk &&
           size == sizeof greeting_bytes && std::memcmp(bytes, greeting_bytes, size) == 0 &&
           attributes->vtbl->getInt(attributes, "float", &integer) != kResultOk &&
           attributes->vtbl->getInt(attributes, "absent", &integer) != kResultOk;
}

constexpr IConnectionPoint::Vtbl connection_vtbl = {
    unknown_of<IConnectionPoint>,
    [](void* self, IConnectionPoint* other) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IConnectionPoint>(self);
        if (other == nullptr) return kInvalidArgument;
        if (p.peer != nullptr) return kResultFalse;
        p.peer = other;
        if (p.role == Role::component) greet(p);
        return kResultOk;
    },
    [](void* self, IConnectionPoint* other) VST3_ABI_CALL -> tresult {
        Probe& p = owner_of<IConnectionPoint>(self);
        if (other == nullptr || other != p.peer) return kInvalidArgument;
        p.peer = nullptr;
        return kResultOk;
    },
    [](void* self, IMessage* message) VST3_ABI_CALL -> tresult {
        if (message == nullptr) return kInvalidArgument;
        Probe& p = owner_of<IConnectionPoint>(self);
        if (p.role == Role::controller && is_intact_greeting(message)) ++p.greetings_heard;
        return kResultOk;
    },
};

constexpr IProcessContextRequirements::Vtbl requirements_vtbl = {
    unknown_of<IProcessContextRequirements>,
    [](void*) VST3_ABI_CALL -> uint32 { return context_requirements; },
};

Probe* new_probe() {
    auto* p = new (std::nothrow) Probe;
    if (p == nullptr) return nullptr;
    p->component = {{&component_vtbl}, p};
    p->processor = {{&processor_vtbl}, p};
    p->controller = {{&controller_vtbl}, p};
    p->requirements = {{&requirements_vtbl}, p};
    p->connection = {{&connection_vtbl}, p};
    return p;
}

// --- The factory ---------------------------------------------------------------------------

bool fill_class_info(int32 index, PClassInfo* info) {
    if (info == nullptr || entry_at(index) == nullptr) return false;
    const ClassEntry& entry = *entry_at(index);
    *info = PClassInfo{};
    entry.id->copy_to(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copy_text(entry.category, info->category);
    copy_text(entry.name, info->name);
    return true;
}

struct Factory {
    IPluginFactory3 iface;
};

tresult VST3_ABI_CALL factory_query(void* self, const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
#if defined(TARVO_VST3_PROBE_FACTORY_LEVEL)
    constexpr int level = TARVO_VST3_PROBE_FACTORY_LEVEL;
#else
    constexpr int level = 3;
#endif
    const bool offered = same_iid(iid, FUnknown::iid) || same_iid(iid, IPluginFactory::iid) ||
                         (level >= 2 && same_iid(iid, IPluginFactory2::iid)) ||
                         (level >= 3 && same_iid(iid, IPluginFactory3::iid));
    *object = offered ? self : nullptr;
    return offered ? kResultOk : kNoInterface;
}

// The factory is static: counting it would only matter to a module that unloads on release.
constexpr IPluginFactory3::Vtbl factory_vtbl = {
    {{{factory_query, [](void*) VST3_ABI_CALL -> uint32 { return 1; }, [](void*) VST3_ABI_CALL -> uint32 { return 1; }},
      [](void*, PFactoryInfo* info) VST3_ABI_CALL -> tresult {
          if (info == nullptr) return kInvalidArgument;
          *info = PFactoryInfo{};
          copy_text("Tarvo", info->vendor);
          copy_text("https://tarvo.invalid", info->url);
          copy_text("probe@tarvo.invalid", info->email);
          info->flags = PFactoryInfo::kUnicode;
          return kResultOk;
      },
      [](void*) VST3_ABI_CALL -> int32 { return class_count; },
      [](void*, int32 index, PClassInfo* info)
          VST3_ABI_CALL -> tresult { return fill_class_info(index, info) ? kResultOk : kInvalidArgument; },
      [](void*, FIDString class_id, FIDString interface_id, void** object) VST3_ABI_CALL -> tresult {
          if (object == nullptr) return kInvalidArgument;
          *object = nullptr;
          Role role = Role::whole;
          const bool refusing = refusing_class_id.matches(class_id);
          if (probe_class_id.matches(class_id) || refusing) {
              role = separate_controller ? Role::component : Role::whole;
          } else if (separate_controller && controller_class_id.matches(class_id)) {
              role = Role::controller;
          } else {
              return kNoInterface;
          }
          Probe* p = new_probe();
          if (p == nullptr) return kOutOfMemory;
          p->role = role;
          p->refuse_initialize = refusing;
          const tresult r = query(*p, interface_id, object);
          release_ref(*p);  // the caller's reference, if any, is the one left
          return r;
      }},
     [](void*, int32 index, PClassInfo2* info) VST3_ABI_CALL -> tresult {
         PClassInfo base{};
         if (info == nullptr || !fill_class_info(index, &base)) return kInvalidArgument;
         *info = PClassInfo2{};
         std::memcpy(info->cid, base.cid, sizeof info->cid);
         info->cardinality = base.cardinality;
         copy_text(base.category, info->category);
         copy_text(base.name, info->name);
         copy_text(entry_at(index)->subcategories, info->subCategories);
         copy_text("Tarvo", info->vendor);
         copy_text("0.0.1", info->version);
         copy_text("VST 3.7.9", info->sdkVersion);
         return kResultOk;
     }},
    [](void*, int32 index, PClassInfoW* info) VST3_ABI_CALL -> tresult {
        if (info == nullptr || entry_at(index) == nullptr) return kInvalidArgument;
        const ClassEntry& entry = *entry_at(index);
        *info = PClassInfoW{};
        entry.id->copy_to(info->cid);
        info->cardinality = PClassInfo::kManyInstances;
        copy_text(entry.category, info->category);
        std::size_t n = 0;
        for (; entry.wide_name[n] != 0 && n + 1 < std::size(info->name); ++n) info->name[n] = entry.wide_name[n];
        info->name[n] = 0;
        copy_text(entry.subcategories, info->subCategories);
        copy_ascii("Tarvo", info->vendor, 64);
        copy_ascii("0.0.1", info->version, 64);
        copy_ascii("VST 3.7.9", info->sdkVersion, 64);
        return kResultOk;
    },
    [](void*, FUnknown*) VST3_ABI_CALL -> tresult { return kResultOk; },
};

// Unreferenced in the variant without GetPluginFactory.
[[maybe_unused]] Factory factory{{&factory_vtbl}};

}  // namespace

extern "C" {

#if !defined(TARVO_VST3_PROBE_NO_FACTORY)
VST3_ABI_EXPORT IPluginFactory* VST3_ABI_CALL GetPluginFactory() {
    return reinterpret_cast<IPluginFactory*>(&factory.iface);
}
#endif

#if defined(TARVO_VST3_PROBE_REFUSES_ENTRY)
constexpr bool entry_answer = false;
#else
constexpr bool entry_answer = true;
#endif

#if defined(_WIN32)
VST3_ABI_EXPORT bool InitDll() { return entry_answer; }
VST3_ABI_EXPORT bool ExitDll() { return true; }
#else
VST3_ABI_EXPORT bool ModuleEntry(void*) { return entry_answer; }
VST3_ABI_EXPORT bool ModuleExit() { return true; }
#endif

}  // extern "C"
