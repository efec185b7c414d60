/*
 * Drives a VST3 plug-in through the soak's shared plug-in interface, turning each host-side
 * request into the matching VST3 call and judging what comes back. A component is made and
 * initialised by create(), which also requires it to be its own edit controller. The catalogue's
 * host maxima convert between the host's plain values and VST3's normalised ones in both
 * directions. The UI-thread methods cover activation, state, parameters, text and layouts. The
 * audio-thread methods build ProcessData from a BlockCall, with parameter queues, an event list
 * and a process context. Every plug-in call runs under a watchdog Call, and the first problem
 * found is kept until take_problem() clears it.
 */
#include "vst3_soak_plugin.hpp"

#include <host/vst3_memory_stream.hpp>
#include <host/vst3_process_data.hpp>
#include <host/vst3_text.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace soak {

using namespace vst3_abi;
using namespace vst3_abi::SpeakerArr;
using Call = Watchdog::Call;

namespace {

using Changes = host::Vst3ParamChanges;
using Events = host::Vst3EventList;

// A host's point: through the queue's own addPoint, which keeps time order and lets a second
// point at one offset replace the first, as a host's queue does.
void add_point(host::Vst3ParamQueue& queue, int32 offset, ParamValue value) {
    // The index that addPoint reports back is not needed here, so it goes into a local that is
    // then dropped.
    IParamValueQueue* q = queue.get();
    int32 index = 0;
    q->vtbl->addPoint(q, offset, value, &index);
}

// Gives each result code the soak knows its name, and any other code its number, for problem
// texts.
std::string result_text(tresult r) {
    switch (r) {
        case kResultOk: return "kResultOk";
        case kResultFalse: return "kResultFalse";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented: return "kNotImplemented";
        case kNotInitialized: return "kNotInitialized";
        case kInternalError: return "kInternalError";
        default: return format("result %d", static_cast<int>(r));
    }
}

// One channel is mono; any other count, zero included, is taken as stereo.
SpeakerArrangement arrangement_of(std::uint32_t channels) { return channels == 1 ? kMono : kStereo; }

// What a host that keeps its timeline in CLAP's fixed point would hand over in VST3's terms,
// hostile values and all: the fields whose bits are set in the flags, and none when there is
// no transport.
ProcessContext context_of(const BlockCall& b) {
    using namespace clap_abi;
    // Zero-initialised, so every field whose validity bit stays clear holds zero.
    ProcessContext c{};
    c.sampleRate = b.sample_rate;
    // A negative steady time means the host has none, so the continuous-time field and its flag
    // stay unset.
    if (b.steady_time >= 0) {
        c.continousTimeSamples = b.steady_time;
        c.state |= ProcessContext::kContTimeValid;
    }
    // The transport must not be null here; process() calls this only when the block carries one.
    const clap_event_transport_t& t = *b.transport;
    const auto beats = [](clap_beattime v) { return static_cast<double>(v) / static_cast<double>(beattime_factor); };
    // Example: a position of two seconds in fixed point at 48000 Hz gives 96000 samples. The clamp
    // keeps the product inside TSamples' signed 64-bit range, and a NaN or infinite product
    // becomes 0.
    const double seconds = static_cast<double>(t.song_pos_seconds) / static_cast<double>(sectime_factor);
    const double samples = seconds * b.sample_rate;
    c.projectTimeSamples = static_cast<TSamples>(std::isfinite(samples) ? std::clamp(samples, -9.0e18, 9.0e18) : 0.0);
    if ((t.flags & transport_has_tempo) != 0) {
        c.tempo = t.tempo;
        c.state |= ProcessContext::kTempoValid;
    }
    if ((t.flags & transport_has_beats_timeline) != 0) {
        c.projectTimeMusic = beats(t.song_pos_beats);
        c.barPositionMusic = beats(t.bar_start);
        c.state |= ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
    }
    if ((t.flags & transport_has_time_signature) != 0) {
        c.timeSigNumerator = t.tsig_num;
        c.timeSigDenominator = t.tsig_denom;
        c.state |= ProcessContext::kTimeSigValid;
    }
    if ((t.flags & transport_is_playing) != 0) c.state |= ProcessContext::kPlaying;
    if ((t.flags & transport_is_recording) != 0) c.state |= ProcessContext::kRecording;
    if ((t.flags & transport_is_loop_active) != 0) {
        c.cycleStartMusic = beats(t.loop_start_beats);
        c.cycleEndMusic = beats(t.loop_end_beats);
        c.state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
    }
    // The bits of the beat position, taken as an integer, seed every garbage field, so a given
    // record always yields the same garbage. The OR at the end can set state bits that no flag
    // above chose.
    if (b.garbage_transport) {
        // A host that fills the record with whatever was in memory: any double at all.
        const auto bits = static_cast<std::uint64_t>(t.song_pos_beats);
        c.projectTimeMusic = std::bit_cast<double>(bits);
        c.barPositionMusic = std::bit_cast<double>(std::rotl(bits, 17));
        c.cycleEndMusic = std::bit_cast<double>(~bits);
        c.projectTimeSamples = static_cast<TSamples>(bits);
        c.timeSigDenominator = static_cast<int32>(bits >> 40) - 0x800000;
        c.state |= static_cast<uint32>(bits >> 32);
    }
    return c;
}

// The shared event records as a VST3 host delivers them: notes and their expressions on the
// event bus of their port, MIDI as poly pressure or controller records, SysEx as data, and
// anything else as an event type no plug-in knows with whatever bytes it carried. Modulation
// and transport changes inside a block have no VST3 form and stay behind.
bool add_event(const host::Event& e, Events& out) {
    using namespace clap_abi;
    vst3_abi::Event v{};
    // The event's frame becomes its sample offset; the flags carry only the live bit.
    v.sampleOffset = static_cast<int32>(e.time());
    v.flags = (e.header().flags & event_is_live) != 0 ? vst3_abi::Event::kIsLive : 0;
    // Only records in the core event space are read by their type; records from any other space
    // take the final branch.
    const bool core = e.header().space_id == core_event_space_id;
    if (core && (e.type() == event_note_on || e.type() == event_note_off || e.type() == event_note_choke ||
                 e.type() == event_note_end)) {
        // A null from as<> means the record does not fit the expected struct, so the event is
        // dropped and false is returned.
        const auto* n = e.as<clap_event_note_t>();
        if (n == nullptr) return false;
        v.busIndex = n->port_index;
        // Only note-on becomes a note-on. Off, choke and end all become a note-off carrying the
        // same channel, key, velocity and note id, with tuning and length left at zero.
        if (e.type() == event_note_on) {
            v.type = vst3_abi::Event::kNoteOnEvent;
            v.noteOn = {n->channel, n->key, 0.0f, static_cast<float>(n->velocity), 0, n->note_id};
        } else {
            v.type = vst3_abi::Event::kNoteOffEvent;
            v.noteOff = {n->channel, n->key, static_cast<float>(n->velocity), n->note_id, 0.0f};
        }
    } else if (core && e.type() == event_note_expression) {
        const auto* x = e.as<clap_event_note_expression_t>();
        if (x == nullptr) return false;
        v.busIndex = x->port_index;
        v.type = vst3_abi::Event::kNoteExpressionValueEvent;
        v.noteExpressionValue = {static_cast<NoteExpressionTypeID>(x->expression_id), x->note_id, x->value};
    } else if (core && e.type() == event_midi) {
        const auto* m = e.as<clap_event_midi_t>();
        if (m == nullptr) return false;
        v.busIndex = m->port_index;
        // The low nibble of the status byte is the MIDI channel and the high nibble picks the
        // record. Example: 0xa3 with a pressure of 127 becomes poly pressure on channel 3 at 1.0,
        // with note id -1.
        const auto channel = static_cast<int16>(m->data[0] & 0x0f);
        if ((m->data[0] & 0xf0) == 0xa0) {
            v.type = vst3_abi::Event::kPolyPressureEvent;
            v.polyPressure = {channel, static_cast<int16>(m->data[1]), static_cast<float>(m->data[2]) / 127.0f, -1};
        } else {
            // Every status other than poly pressure is handed over as a legacy controller record,
            // with the two data bytes and the whole status byte in its fields.
            v.type = vst3_abi::Event::kLegacyMIDICCOutEvent;
            v.midiCCOut = {m->data[1], static_cast<int8>(channel), static_cast<int8>(m->data[2]),
                           static_cast<int8>(m->data[0])};
        }
    } else if (core && e.type() == event_midi_sysex) {
        const auto* s = e.as<clap_event_midi_sysex_t>();
        if (s == nullptr) return false;
        v.busIndex = s->port_index;
        v.type = vst3_abi::Event::kDataEvent;
        // The SysEx buffer pointer is passed through as it is, so it has to stay valid until
        // process() returns.
        v.data = {s->size, DataEvent::kMidiSysEx, s->buffer};
    } else if (core && (e.type() == event_param_value || e.type() == event_param_mod || e.type() == event_transport)) {
        // Values go into the parameter queues in process(). Modulation and transport have no VST3
        // form, so false tells the caller nothing was added.
        return false;
    } else {
        // Past every type VST3 defines (whose records may hold pointers), below its MIDI
        // controller output.
        v.busIndex = static_cast<int32>(e.header().flags % 3);
        // Example: type 65535 becomes 9 + 5535 = 5544.
        v.type = static_cast<uint16>(9 + e.type() % 60000);
        // Copies the bytes after the header into the union, capped at the space from noteOn to the
        // end of the VST3 record.
        const std::size_t payload = std::min<std::size_t>(e.header().size - sizeof(clap_event_header_t),
                                                          sizeof(vst3_abi::Event) - offsetof(vst3_abi::Event, noteOn));
        std::memcpy(&v.noteOn, reinterpret_cast<const std::uint8_t*>(&e.header()) + sizeof(clap_event_header_t),
                    payload);
    }
    out.add(v);
    return true;
}

}  // namespace

std::expected<std::unique_ptr<SoakPlugin>, std::string> Vst3SoakPlugin::create(
    std::shared_ptr<const host::Vst3Module> module, const Uid& class_id, SoakHost& host, Watchdog& watchdog,
    const std::vector<KnownParam>& catalogue) {
    // The object is built before the factory is asked, so that on any failure below, the
    // unique_ptr's destructor releases whatever was already obtained.
    std::unique_ptr<Vst3SoakPlugin> made(new Vst3SoakPlugin(std::move(module), host, watchdog, catalogue));
    IPluginFactory* factory = made->module_->factory();
    void* object = nullptr;
    tresult r = kResultFalse;
    {
        const Call call(watchdog, "IPluginFactory::createInstance");
        // The instance is requested as an IComponent, and its reference is owned from here on.
        r = factory->vtbl->createInstance(factory, class_id.bytes, IComponent::iid.bytes, &object);
    }
    if (r != kResultOk || object == nullptr)
        return std::unexpected("the factory created no component (" + result_text(r) + ")");
    made->component_ = static_cast<IComponent*>(object);
    {
        const Call call(watchdog, "IComponent::initialize");
        // The component gets the host-services object made in the constructor as its host context.
        r = made->component_->vtbl->plugin_base.initialize(made->component_, made->application_->host_application());
    }
    if (r != kResultOk) return std::unexpected("the component refused to initialise (" + result_text(r) + ")");
    // Both query_interface results hold their own references, which the destructor releases
    // separately from the component's.
    made->processor_ = host::query_interface<IAudioProcessor>(made->component_);
    made->controller_ = host::query_interface<IEditController>(made->component_);
    if (made->processor_ == nullptr) return std::unexpected("the component is no IAudioProcessor");
    // A plug-in in two objects would need the host to carry their messages, which this soak
    // leaves to the host library's tests.
    if (made->controller_ == nullptr)
        return std::unexpected("the component is not its own edit controller, which the soak needs");
    {
        const Call call(watchdog, "IEditController::setComponentHandler");
        // The controller reports edits and restarts through the soak host's handler; the
        // destructor detaches it again.
        r = made->controller_->vtbl->setComponentHandler(made->controller_, host.vst3_handler());
    }
    if (r != kResultOk) return std::unexpected("setComponentHandler returned " + result_text(r));
    return made;
}

Vst3SoakPlugin::Vst3SoakPlugin(std::shared_ptr<const host::Vst3Module> module, SoakHost& host, Watchdog& watchdog,
                               const std::vector<KnownParam>& catalogue)
    : module_(std::move(module)),
      host_(host),
      watchdog_(watchdog),
      application_(std::make_unique<host::Vst3HostServices>()) {
    // Maps each catalogued CLAP id to its host maximum. When two entries share an id, the later
    // one wins.
    for (const KnownParam& p : catalogue) host_max_[p.clap_id] = p.host_max;
}

// The Call spans detaching the handler, terminate and all three releases. The handler is detached
// before terminate, so the plug-in holds no pointer into the host afterwards.
Vst3SoakPlugin::~Vst3SoakPlugin() {
    const Call call(watchdog_, "IComponent::terminate and release");
    if (controller_ != nullptr) controller_->vtbl->setComponentHandler(controller_, nullptr);
    if (component_ != nullptr) component_->vtbl->plugin_base.terminate(component_);
    host::release(controller_);
    host::release(processor_);
    host::release(component_);
}

void Vst3SoakPlugin::note(std::string problem) {
    // Only the first problem is kept. Later ones are dropped until take_problem() empties the
    // slot.
    if (problem_.empty()) problem_ = std::move(problem);
}

// Returns the pending problem and leaves an empty string behind.
std::string Vst3SoakPlugin::take_problem() { return std::exchange(problem_, {}); }

// Host value to normalised value. Example: host max 4 and value 3 give 0.75. Ids missing from the
// catalogue pass through unchanged.
double Vst3SoakPlugin::normalized(std::uint32_t id, double value) const {
    const auto found = host_max_.find(id);
    return found == host_max_.end() ? value : value / found->second;
}

// Normalised value back to host value; for uncatalogued ids n is returned as it is.
double Vst3SoakPlugin::host_value(std::uint32_t id, double n) const {
    const auto found = host_max_.find(id);
    if (found == host_max_.end()) return n;
    const double v = n * found->second;
    // A step's normalised value times the step count can miss the whole number by a rounding;
    // anything further off is the plug-in's, and stays for the checks to see.
    if (found->second != 1.0 && std::fabs(v - std::round(v)) < 1e-9) return std::round(v);
    return v;
}

// --- the UI thread -----------------------------------------------------------------------

bool Vst3SoakPlugin::activate(double sample_rate, std::uint32_t, std::uint32_t max_frames) {
    const Call call(watchdog_, "IAudioProcessor::setupProcessing and IComponent::setActive");
    // 32-bit processing is the one thing activation needs; without it nothing is set up.
    if (processor_->vtbl->canProcessSampleSize(processor_, kSample32) != kResultTrue) {
        note("canProcessSampleSize(kSample32) is not kResultTrue");
        return false;
    }
    ProcessSetup wide{process_mode_, kSample64, static_cast<int32>(max_frames), sample_rate};
    // Because && short-circuits, the 64-bit setup is tried only when 64-bit is refused, and
    // accepting it is only noted. The 32-bit setup below replaces it.
    if (processor_->vtbl->canProcessSampleSize(processor_, kSample64) != kResultTrue &&
        processor_->vtbl->setupProcessing(processor_, &wide) == kResultOk)
        note("setupProcessing took 64-bit samples, which canProcessSampleSize refuses");
    ProcessSetup setup{process_mode_, kSample32, static_cast<int32>(max_frames), sample_rate};
    // Setup lasts until the next one: a host that reactivates with the same settings may
    // skip it, and every other such activation here does.
    const bool same = setup_ && setup_->processMode == setup.processMode &&
                      setup_->maxSamplesPerBlock == setup.maxSamplesPerBlock && setup_->sampleRate == sample_rate;
    // The cache is cleared before the call, so a refused setup leaves none cached and the next
    // activation sets up again. With the same settings, activations made while the count is odd
    // (the 2nd, 4th, …) reuse the last setup.
    if (!(same && activations_ % 2 == 1)) {
        setup_.reset();
        if (processor_->vtbl->setupProcessing(processor_, &setup) != kResultOk) return false;
        setup_ = setup;
    }
    ++activations_;
    // process() and flush() use the mode that was set up here, not a later render_mode() choice.
    active_mode_ = process_mode_;
    // The activateBus results are not checked; the first audio buses and the event input are
    // switched on every time.
    component_->vtbl->activateBus(component_, kAudio, kInput, 0, 1);
    component_->vtbl->activateBus(component_, kAudio, kOutput, 0, 1);
    component_->vtbl->activateBus(component_, kEvent, kInput, 0, 1);
    const tresult r = component_->vtbl->setActive(component_, 1);
    // The host's active flag follows whether setActive succeeded.
    host_.set_active(r == kResultOk);
    return r == kResultOk;
}

void Vst3SoakPlugin::deactivate() {
    const Call call(watchdog_, "IComponent::setActive(false)");
    // The host is marked inactive whatever the plug-in answers; a refusal is only recorded as a
    // problem.
    const tresult r = component_->vtbl->setActive(component_, 0);
    host_.set_active(false);
    if (r != kResultOk) note("setActive(false) returned " + result_text(r));
}

bool Vst3SoakPlugin::save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes) {
    // The stream refuses to grow past max_chunk_bytes. Whatever was written is copied out even
    // when getState fails.
    host::Vst3MemoryStream stream(max_chunk_bytes);
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IComponent::getState");
        r = component_->vtbl->getState(component_, stream.get());
    }
    out = stream.bytes();
    return r == kResultOk;
}

bool Vst3SoakPlugin::load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) {
    // A fresh stream for each reader, because the component's read moves the position the
    // controller would otherwise start from.
    host::Vst3MemoryStream stream(bytes, max_chunk_bytes);
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IComponent::setState");
        r = component_->vtbl->setState(component_, stream.get());
    }
    // Hosts hand the controller what the component took, so that it shows the same values;
    // the controller may refuse what the component refused, but not what it took.
    host::Vst3MemoryStream shown(bytes, max_chunk_bytes);
    tresult shown_result = kResultFalse;
    {
        const Call call(watchdog_, "IEditController::setComponentState");
        shown_result = controller_->vtbl->setComponentState(controller_, shown.get());
    }
    // A refusal by the controller counts as a problem only when the component took the same bytes.
    if (r == kResultOk && shown_result != kResultOk)
        note("setComponentState refused the state setState took (" + result_text(shown_result) + ")");
    return r == kResultOk;
}

std::uint32_t Vst3SoakPlugin::param_count() {
    const Call call(watchdog_, "IEditController::getParameterCount");
    const int32 n = controller_->vtbl->getParameterCount(controller_);
    // A negative count is returned as the largest unsigned value, so it is not read as zero
    // parameters.
    return n < 0 ? 0xffffffffu : static_cast<std::uint32_t>(n);
}

bool Vst3SoakPlugin::param_info(std::uint32_t index, ParamSummary& info) {
    ParameterInfo raw{};
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IEditController::getParameterInfo");
        r = controller_->vtbl->getParameterInfo(controller_, static_cast<int32>(index), &raw);
    }
    if (r != kResultOk) return false;
    // The host range is 0..stepCount for stepped parameters and 0..1 otherwise. Example: 4 steps
    // with a normalised default of 0.5 give a default of 2.
    const double max = raw.stepCount > 0 ? raw.stepCount : 1.0;
    info = {raw.id, 0.0, max, raw.defaultNormalizedValue * max};
    // Both fixed arrays must hold a NUL somewhere within their length; this is checked before
    // anything reads them as strings.
    if (std::find(std::begin(raw.title), std::end(raw.title), u'\0') == std::end(raw.title) ||
        std::find(std::begin(raw.units), std::end(raw.units), u'\0') == std::end(raw.units))
        note(format("parameter %u's title or units fill their array without a terminating NUL", index));
    // A negative step count is noted but still summarised as a continuous 0..1 parameter.
    if (raw.stepCount < 0) note(format("parameter %u has a step count of %d", index, raw.stepCount));
    return true;
}

bool Vst3SoakPlugin::param_value(std::uint32_t id, double& value) {
    const Call call(watchdog_, "IEditController::getParamNormalized");
    // The value is read and converted even for uncatalogued ids; the return value says whether the
    // conversion had a maximum to use.
    value = host_value(id, controller_->vtbl->getParamNormalized(controller_, id));
    return host_max_.contains(id);
}

bool Vst3SoakPlugin::value_to_text(std::uint32_t id, double value, char* buffer, std::uint32_t capacity) {
    // A String128 with guards after it: the plug-in may fill the 128 units and no more.
    constexpr std::size_t GUARDS = 16;
    char16_t text[128 + GUARDS];
    std::fill(std::begin(text), std::end(text), u'\xa5a5');
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IEditController::getParamStringByValue");
        r = controller_->vtbl->getParamStringByValue(controller_, id, normalized(id, value), text);
    }
    // The guards are checked before the result, so an overrun is caught even from a call that
    // reports failure.
    if (std::any_of(text + 128, std::end(text), [](char16_t c) { return c != u'\xa5a5'; })) {
        note(format("getParamStringByValue(%u, %g) wrote past its String128", id, normalized(id, value)));
        return false;
    }
    if (r != kResultOk) return false;
    if (std::find(text, text + 128, u'\0') == text + 128) {
        note(format("getParamStringByValue(%u, %g) left no terminating NUL in its String128", id,
                    normalized(id, value)));
        return false;
    }
    // The 128-unit limit is passed along, and a NUL is already known to lie within it.
    const std::string utf8 = host::utf8_from_utf16(text, 128);
    // With no room at all, a valid text still counts as success, though nothing is written.
    if (capacity == 0) return true;
    // Truncates by bytes and always terminates. Example: capacity 4 and "12.5 dB" give "12.".
    const std::size_t n = std::min<std::size_t>(utf8.size(), capacity - 1);
    std::memcpy(buffer, utf8.data(), n);
    buffer[n] = '\0';
    return true;
}

bool Vst3SoakPlugin::text_to_value(std::uint32_t id, const char* text, double& value) {
    // A host's string is as long as the user typed it: no String128 here.
    std::u16string wide = host::utf16_from_utf8(text);
    ParamValue n = 0.0;
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IEditController::getParamValueByString");
        r = controller_->vtbl->getParamValueByString(controller_, id, wide.data(), &n);
    }
    if (r != kResultOk) return false;
    value = host_value(id, n);
    return true;
}

std::uint32_t Vst3SoakPlugin::latency() {
    const Call call(watchdog_, "IAudioProcessor::getLatencySamples");
    // The plug-in's unsigned count is returned directly.
    return processor_->vtbl->getLatencySamples(processor_);
}

std::uint32_t Vst3SoakPlugin::tail() {
    const Call call(watchdog_, "IAudioProcessor::getTailSamples");
    return processor_->vtbl->getTailSamples(processor_);
}

std::string Vst3SoakPlugin::check_layout(std::uint32_t channels) {
    const Call call(watchdog_, "IComponent bus queries");
    // For both directions there must be exactly one main audio bus with the expected channel
    // count, no answer for indices 1 and -1, and the mono or stereo arrangement matching that
    // count.
    for (const BusDirection direction : {kInput, kOutput}) {
        const char* name = direction == kInput ? "input" : "output";
        BusInfo info{};
        if (component_->vtbl->getBusCount(component_, kAudio, direction) != 1 ||
            component_->vtbl->getBusInfo(component_, kAudio, direction, 0, &info) != kResultOk ||
            info.channelCount != static_cast<int32>(channels) || info.busType != kMain)
            return format("the %s buses are not one main bus of %u channels", name, channels);
        if (component_->vtbl->getBusInfo(component_, kAudio, direction, 1, &info) == kResultOk ||
            component_->vtbl->getBusInfo(component_, kAudio, direction, -1, &info) == kResultOk)
            return format("getBusInfo answers for an %s bus that does not exist", name);
        SpeakerArrangement arrangement = 0;
        if (processor_->vtbl->getBusArrangement(processor_, direction, 0, &arrangement) != kResultOk ||
            arrangement != arrangement_of(channels))
            return format("the %s bus's arrangement is 0x%llx with %u channels", name,
                          static_cast<unsigned long long>(arrangement), channels);
    }
    BusInfo note_bus{};
    // Exactly one event input and no event output are expected. An empty string means the layout
    // passed.
    if (component_->vtbl->getBusCount(component_, kEvent, kInput) != 1 ||
        component_->vtbl->getBusCount(component_, kEvent, kOutput) != 0 ||
        component_->vtbl->getBusInfo(component_, kEvent, kInput, 0, &note_bus) != kResultOk)
        return "the event buses are not one input";
    return {};
}

std::string Vst3SoakPlugin::select_layout(std::uint32_t id, bool& selected) {
    // Six channels: left, right, centre, LFE and the two surrounds.
    constexpr SpeakerArrangement SURROUND = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs;
    SpeakerArrangement in[2] = {kStereo, kStereo};
    SpeakerArrangement out[2] = {kStereo, kStereo};
    int32 ins = 1;
    int32 outs = 1;
    // Only ids 0 (stereo) and 1 (mono) must be accepted. Surround, no buses, two inputs and
    // mono-in/stereo-out must all be refused. Any mismatch in either direction is a problem.
    switch (id) {
        case 0: break;
        case 1: in[0] = out[0] = kMono; break;
        case 2: in[0] = out[0] = SURROUND; break;
        case 3: ins = outs = 0; break;
        case 4: ins = 2; break;
        default: in[0] = kMono;  // mono in, stereo out
    }
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IAudioProcessor::setBusArrangements");
        r = processor_->vtbl->setBusArrangements(processor_, in, ins, out, outs);
    }
    selected = r == kResultOk;
    if (selected != (id <= 1))
        return format("setBusArrangements for layout %u returned %s", id, result_text(r).c_str());
    // Buses the plug-in does not have are not switched on or off.
    const Call buses(watchdog_, "IComponent::activateBus");
    struct Bus {
        MediaType type;
        BusDirection direction;
        int32 index;
    };
    // Each entry names a bus the checked layout lacks: a second audio input, a negative output
    // index, an event output, a second event input, an out-of-range media type and an out-of-range
    // direction. id % 2 alternates between switching on and switching off.
    for (const Bus bus : {Bus{kAudio, kInput, 1}, Bus{kAudio, kOutput, -1}, Bus{kEvent, kOutput, 0},
                          Bus{kEvent, kInput, 1}, Bus{kNumMediaTypes, kInput, 0}, Bus{kAudio, 2, 0}})
        if (component_->vtbl->activateBus(component_, bus.type, bus.direction, bus.index, id % 2) == kResultOk)
            return format("activateBus switched on the %s %s bus %d, which the plug-in does not have",
                          bus.type == kAudio ? "audio" : "event", bus.direction == kInput ? "input" : "output",
                          bus.index);
    return {};
}

std::string Vst3SoakPlugin::main_flush(std::span<const host::Event> events) {
    // No flush on the UI thread in VST3: what a host does there with values is tell the
    // controller, which must take them for its parameters and keep them in range.
    for (const host::Event& e : events) {
        // Only core parameter-value records are used; every other event is skipped.
        const auto* v = e.is_core(clap_abi::event_param_value) ? e.as<clap_abi::clap_event_param_value_t>() : nullptr;
        if (v == nullptr) continue;
        tresult r = kResultFalse;
        ParamValue now = 0.0;
        {
            const Call call(watchdog_, "IEditController::setParamNormalized");
            r = controller_->vtbl->setParamNormalized(controller_, v->param_id, normalized(v->param_id, v->value));
            // Both calls share one Call; the read-back shows what the controller actually kept.
            now = controller_->vtbl->getParamNormalized(controller_, v->param_id);
        }
        if (r != kResultOk)
            return format("setParamNormalized(%u, %g) returned %s", v->param_id, normalized(v->param_id, v->value),
                          result_text(r).c_str());
        // Written as a negated range test, so a NaN read-back also fails.
        if (!(now >= 0.0 && now <= 1.0))
            return format("after setParamNormalized(%u, %g) the controller holds %g", v->param_id,
                          normalized(v->param_id, v->value), now);
    }
    return {};
}

std::string Vst3SoakPlugin::render_mode(std::uint64_t draw, std::string& what) {
    // Besides the three defined modes, 7 and -1 lie outside them. Example: draw 8 picks index 3,
    // mode 7.
    constexpr int32 MODES[] = {kRealtime, kPrefetch, kOffline, 7, -1};
    // Stored only. activate() passes it to setupProcessing and copies it into active_mode_.
    process_mode_ = MODES[draw % std::size(MODES)];
    what = format("process mode %d for the next setupProcessing", process_mode_);
    return {};
}

std::string Vst3SoakPlugin::format_checks(const KnownParam& p, std::uint64_t draw, std::string& what) {
    // Spreads the draw over 0..1 in 1000001 steps. Example: draw 2500000 leaves 499998, which
    // gives 0.499998.
    const double n = static_cast<double>(draw % 1000001) / 1000000.0;
    what = format("VST3 parameter calls on \"%s\" at %g", p.id.c_str(), n);
    const Call call(watchdog_, "IEditController parameter calls");
    IEditController* c = controller_;
    // Its description, found by id as a host finds it.
    bool found = false;
    // A linear search by id stops at the first match. Entries whose info call fails are skipped.
    for (int32 i = 0, count = c->vtbl->getParameterCount(c); i < count && !found; ++i) {
        ParameterInfo info{};
        if (c->vtbl->getParameterInfo(c, i, &info) != kResultOk || info.id != p.clap_id) continue;
        found = true;
        // Stepped parameters must report host_max steps; continuous ones must report 0.
        const int32 steps = p.stepped() ? static_cast<int32>(p.host_max) : 0;
        if (info.stepCount != steps) return format("\"%s\" has %d steps, not %d", p.id.c_str(), info.stepCount, steps);
        if (!(info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0))
            return format("\"%s\" defaults to %g", p.id.c_str(), info.defaultNormalizedValue);
        if ((info.flags & ParameterInfo::kCanAutomate) == 0) return format("\"%s\" cannot be automated", p.id.c_str());
    }
    if (!found) return format("no parameter has the id of \"%s\"", p.id.c_str());

    // Plain values lie in the parameter's own range and come back to the same step, or
    // (continuous) to the same value within what a float holds.
    const ParamValue plain = c->vtbl->normalizedParamToPlain(c, p.clap_id, n);
    // Example: a plain range of 0..100 allows 0.01 on either side; ranges narrower than 1 allow
    // 1e-4.
    const double slack = 1e-4 * std::max(1.0, static_cast<double>(p.max) - static_cast<double>(p.min));
    if (!(plain >= static_cast<double>(p.min) - slack && plain <= static_cast<double>(p.max) + slack))
        return format("\"%s\": normalised %g is the plain value %g, outside %g..%g", p.id.c_str(), n, plain,
                      static_cast<double>(p.min), static_cast<double>(p.max));
    const ParamValue back = c->vtbl->plainParamToNormalized(c, p.clap_id, plain);
    if (!(back >= 0.0 && back <= 1.0)) return format("\"%s\": plain %g normalises to %g", p.id.c_str(), plain, back);
    // A changed step is reported only when n * host_max is not close to a half step. Example: host
    // max 4 and n 0.625 give 2.5, where rounding either way is accepted.
    if (p.stepped() && std::round(back * p.host_max) != std::round(n * p.host_max) &&
        std::fabs(n * p.host_max - std::round(n * p.host_max)) < 0.49)
        return format("\"%s\": normalised %g is plain %g, which normalises to %g, another step", p.id.c_str(), n, plain,
                      back);
    if (!p.stepped() && std::fabs(back - n) > 1e-4)
        return format("\"%s\": normalised %g is plain %g, which normalises to %g", p.id.c_str(), n, plain, back);

    // Values no host should send get a terminated text or a refusal; missing strings and ids
    // the plug-in does not have get a refusal.
    for (const ParamValue odd :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0, 2.0, -0.0}) {
        String128 text;
        std::fill(std::begin(text), std::end(text), u'\xa5a5');
        if (c->vtbl->getParamStringByValue(c, p.clap_id, odd, text) == kResultOk &&
            std::find(std::begin(text), std::end(text), u'\0') == std::end(text))
            return format("\"%s\": getParamStringByValue(%g) left no terminating NUL", p.id.c_str(), odd);
    }
    ParamValue ignored = 0.0;
    char16_t one[] = u"1";
    // Any of the three calls, each missing its string or its result pointer, must be refused.
    if (c->vtbl->getParamValueByString(c, p.clap_id, nullptr, &ignored) == kResultOk ||
        c->vtbl->getParamValueByString(c, p.clap_id, one, nullptr) == kResultOk ||
        c->vtbl->getParamStringByValue(c, p.clap_id, n, nullptr) == kResultOk)
        return format("\"%s\": a text call without its string or value returned kResultOk", p.id.c_str());
    // The top bit is always set and the rest comes from the draw. The check is skipped when the id
    // happens to be catalogued.
    const ParamID unknown = static_cast<ParamID>(draw >> 20) | 0x80000000u;
    if (!host_max_.contains(unknown)) {
        String128 text{};
        if (c->vtbl->setParamNormalized(c, unknown, n) == kResultOk ||
            c->vtbl->getParamStringByValue(c, unknown, n, text) == kResultOk ||
            c->vtbl->getParamValueByString(c, unknown, one, &ignored) == kResultOk)
            return format("a controller call for the unknown parameter id %u returned kResultOk", unknown);
    }
    // What a host tells the controller while the processor plays on, as it does with automation.
    if (c->vtbl->setParamNormalized(c, p.clap_id, n) != kResultOk)
        return format("\"%s\": setParamNormalized(%g) was refused", p.id.c_str(), n);
    const ParamValue shown = c->vtbl->getParamNormalized(c, p.clap_id);
    if (!(shown >= 0.0 && shown <= 1.0)) return format("\"%s\" shows the normalised value %g", p.id.c_str(), shown);
    return {};
}

// --- the audio thread --------------------------------------------------------------------

bool Vst3SoakPlugin::start_processing() {
    const Call call(watchdog_, "IAudioProcessor::setProcessing(true)");
    const tresult r = processor_->vtbl->setProcessing(processor_, 1);
    // A plug-in that does not implement setProcessing is still taken as started.
    return r == kResultOk || r == kNotImplemented;
}

void Vst3SoakPlugin::stop_processing() {
    const Call call(watchdog_, "IAudioProcessor::setProcessing(false)");
    // The result is ignored; stopping cannot fail from the soak's side.
    processor_->vtbl->setProcessing(processor_, 0);
}

void Vst3SoakPlugin::reset() {
    // VST3's reset: processing off and on again without leaving the active state.
    const Call call(watchdog_, "IAudioProcessor::setProcessing(false, true)");
    // Both calls run under one Call. Results are ignored, and the component stays active
    // throughout.
    processor_->vtbl->setProcessing(processor_, 0);
    processor_->vtbl->setProcessing(processor_, 1);
}

namespace {

// What the plug-in sent back, as the shared records at their frames; normalised values out
// of 0..1 are the plug-in's fault and end the block's judgement.
std::string collect(const Changes& changes, const Events& events, std::int64_t frames, std::vector<host::Event>& out) {
    // A point must be in 0..1 (a NaN fails too) and lie inside the block. In a block of no
    // samples, only offset 0 is allowed.
    for (const auto& queue : changes.queues()) {
        for (const auto& [offset, value] : queue->points()) {
            if (!(value >= 0.0 && value <= 1.0))
                return format("the plug-in sent parameter %u the normalised value %g", queue->id(), value);
            if (offset < 0 || (frames > 0 && offset >= frames) || (frames == 0 && offset != 0))
                return format("the plug-in sent parameter %u a point at offset %d of a %lld-sample block", queue->id(),
                              offset, static_cast<long long>(frames));
            // Each point becomes a parameter-value record at its offset, with the value still
            // normalised.
            out.push_back(host::make_param_value_event(static_cast<std::uint32_t>(offset), queue->id(), value));
        }
    }
    for (const vst3_abi::Event& e : events.events()) {
        // Outgoing events are only range-checked, and not at all in a block of no samples.
        if (e.sampleOffset < 0 || (frames > 0 && e.sampleOffset >= frames))
            return format("the plug-in sent an event of type %u at offset %d of a %lld-sample block", e.type,
                          e.sampleOffset, static_cast<long long>(frames));
        // Each event the plug-in sent is recorded as a note-on at its offset with zeroed fields,
        // so only its timing survives.
        out.push_back(host::make_note_event(clap_abi::event_note_on, static_cast<std::uint32_t>(e.sampleOffset), 0));
    }
    return {};
}

}  // namespace

BlockResult Vst3SoakPlugin::process(const BlockCall& b) {
    std::vector<const host::Event*> ordered;
    ordered.reserve(b.events.size());
    for (const host::Event& e : b.events) ordered.push_back(&e);
    // Offsets must not go down within a list. The stable sort keeps the original order of events
    // that share a frame.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const host::Event* x, const host::Event* y) { return x->time() < y->time(); });
    Changes changes;
    Events events;
    for (const host::Event* e : ordered) {
        if (const auto* v =
                e->is_core(clap_abi::event_param_value) ? e->as<clap_abi::clap_event_param_value_t>() : nullptr)
            add_point(changes.queue_of(v->param_id), static_cast<int32>(e->time()), normalized(v->param_id, v->value));
        else add_event(*e, events);
    }

    AudioBusBuffers input{};
    input.numChannels = static_cast<int32>(b.channels);
    // The block's hint bits are passed as the input's silence flags. The output's flags start
    // clear for the plug-in to set.
    input.silenceFlags = b.hint_bits;
    // VST3 takes non-const channel pointers even for input; the buffers belong to the BlockCall.
    input.channelBuffers32 = const_cast<Sample32**>(b.in);
    AudioBusBuffers output{};
    output.numChannels = static_cast<int32>(b.channels);
    output.silenceFlags = 0;
    output.channelBuffers32 = const_cast<Sample32**>(b.out);
    ProcessContext context{};
    // With no transport, process gets a null context rather than a zeroed one.
    if (b.transport != nullptr) context = context_of(b);
    Changes out_changes;
    Events out_events;
    ProcessData data{};
    // The mode passed to setupProcessing at activation, which render_mode() may since have changed
    // for the next setup.
    data.processMode = active_mode_;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(b.frames);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    // The lists are owned by locals here, so the plug-in must not keep them after process()
    // returns.
    data.inputParameterChanges = changes.get();
    data.outputParameterChanges = out_changes.get();
    data.inputEvents = events.get();
    data.outputEvents = out_events.get();
    data.processContext = b.transport != nullptr ? &context : nullptr;
    tresult r = kResultFalse;
    {
        const Call call(watchdog_, "IAudioProcessor::process");
        r = processor_->vtbl->process(processor_, &data);
    }
    BlockResult result;
    result.status = r == kResultOk ? "kResultOk" : "failed";
    // Outgoing data is judged only when process succeeds; a failure reports its result code
    // instead.
    if (r != kResultOk) result.problem = "process returned " + result_text(r);
    else result.problem = collect(out_changes, out_events, b.frames, result.out_events);
    return result;
}

std::vector<host::Event> Vst3SoakPlugin::flush(std::span<const host::Event> events) {
    // VST3's flush is a process call of no samples. Hosts differ in what else they hand over
    // with it: no buses and no event list, or the buses of a block that happens to be empty.
    Changes changes;
    for (const host::Event& e : events)
        if (const auto* v =
                e.is_core(clap_abi::event_param_value) ? e.as<clap_abi::clap_event_param_value_t>() : nullptr)
            add_point(changes.queue_of(v->param_id), 0, normalized(v->param_id, v->value));
    float scratch[2] = {0.0f, 0.0f};
    // The bus below claims one channel, but two pointers to zeroed storage are offered.
    float* channels[2] = {&scratch[0], &scratch[1]};
    AudioBusBuffers bus{};
    bus.numChannels = 1;
    bus.channelBuffers32 = channels;
    Events no_events;
    Changes out_changes;
    Events out_events;
    ProcessData data{};
    data.processMode = active_mode_;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.inputParameterChanges = changes.get();
    data.outputParameterChanges = out_changes.get();
    data.outputEvents = out_events.get();
    // On every third flush (the 3rd, 6th, …) the one-channel bus and an empty event list are
    // handed over. The other flushes leave buses and input events null.
    if (flushes_++ % 3 == 2) {
        data.numInputs = data.numOutputs = 1;
        data.inputs = data.outputs = &bus;
        data.inputEvents = no_events.get();
    }
    {
        const Call call(watchdog_, "IAudioProcessor::process (no samples)");
        // The result of process is not checked here.
        processor_->vtbl->process(processor_, &data);
    }
    std::vector<host::Event> out;
    (void)collect(out_changes, out_events, 0, out);
    return out;
}

}  // namespace soak
