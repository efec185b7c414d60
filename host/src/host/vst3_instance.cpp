/*
 * Loads one class from a VST3 module and drives it through the plug-in lifecycle for a host that
 * speaks CLAP-style events. create builds the component and its edit controller (either the same
 * object or a second one from the factory), wires in the host services and the connection points,
 * and learns which process-context fields the plug-in wants. Audio then needs setup_processing,
 * activate and start_processing in that order. process checks each block against the recorded
 * frame limit and bus channel counts, then run translates events, buffers and transport into
 * ProcessData and translates the outputs back. Parameter, unit and state calls go straight to the
 * controller or component, and the destructor unwinds whatever stage was reached.
 */
#include <host/vst3_instance.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <host/vst3_memory_stream.hpp>
#include <host/vst3_process_data.hpp>
#include <host/vst3_text.hpp>

namespace host {

using namespace vst3_abi;

namespace {

// Names the common results for error messages; any other code prints as its number, e.g. "result
// 42".
std::string result_text(tresult result) {
    switch (result) {
        case kResultOk: return "kResultOk";
        case kResultFalse: return "kResultFalse";
        case kNoInterface: return "kNoInterface";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented: return "kNotImplemented";
        case kInternalError: return "kInternalError";
        case kNotInitialized: return "kNotInitialized";
        case kOutOfMemory: return "kOutOfMemory";
        default: return "result " + std::to_string(result);
    }
}

// An arrangement has one bit per speaker, so the channel count is the number of set bits: an
// arrangement with three bits set gives 3.
std::int32_t channels_of(SpeakerArrangement arrangement) { return std::popcount(arrangement); }

vst3_abi::Event to_vst3_note(const host::Event& event) {
    const auto* note = event.as<clap_abi::clap_event_note_t>();
    vst3_abi::Event out{};
    // Negative port and channel values, such as -1, are clamped to 0.
    out.busIndex = std::max<std::int16_t>(note->port_index, 0);
    out.sampleOffset = static_cast<int32>(event.time());
    // Any event that is not note-on is sent as note-off; run calls this only for note-on and
    // note-off events.
    if (event.type() == clap_abi::event_note_on) {
        out.type = vst3_abi::Event::kNoteOnEvent;
        // Tuning and length are left at 0, and the velocity is cast to float.
        out.noteOn = {std::max<std::int16_t>(note->channel, 0), note->key, 0.0f,
                      static_cast<float>(note->velocity),       0,         note->note_id};
    } else {
        out.type = vst3_abi::Event::kNoteOffEvent;
        out.noteOff = {std::max<std::int16_t>(note->channel, 0), note->key, static_cast<float>(note->velocity),
                       note->note_id, 0.0f};
    }
    return out;
}

}  // namespace

Expected<std::unique_ptr<Vst3Instance>> Vst3Instance::create(std::shared_ptr<const Vst3Module> module,
                                                             const Uid& class_id, std::string_view host_name) {
    IPluginFactory* factory = module->factory();
    auto services = std::make_unique<Vst3HostServices>(host_name);
    std::unique_ptr<Vst3Instance> instance(new Vst3Instance(module, std::move(services)));
    const std::string what = "'" + module->binary_path().filename().string() + "', class " + uid_text(class_id);

    void* object = nullptr;
    const tresult created = factory->vtbl->createInstance(factory, class_id.bytes, IComponent::iid.bytes, &object);
    // From here on, each failure return destroys `instance`, and its destructor terminates and
    // releases whatever has been set up so far.
    if (created != kResultOk || object == nullptr) {
        return fail(what + ": the factory created no component (" + result_text(created) + ")");
    }
    instance->component_ = static_cast<IComponent*>(object);
    IComponent* component = instance->component_;
    const tresult initialized =
        component->vtbl->plugin_base.initialize(component, instance->services_->host_application());
    if (initialized != kResultOk) {
        // A refused initialize still needs its terminate: the plug-in may have taken the context.
        component->vtbl->plugin_base.terminate(component);
        // Exchanged to null so that the destructor does not terminate this component a second
        // time.
        release(std::exchange(instance->component_, nullptr));
        return fail(what + ": the component refused to initialise (" + result_text(initialized) + ")");
    }
    instance->processor_ = query_interface<IAudioProcessor>(component);
    if (instance->processor_ == nullptr) {
        return fail(what + ": the component is no IAudioProcessor");
    }

    instance->controller_ = query_interface<IEditController>(component);
    // A component that is not itself a controller must name a controller class, which the same
    // factory then builds. separate_controller_ marks that two objects need connecting,
    // terminating and releasing.
    if (instance->controller_ == nullptr) {
        TUID controller_id{};
        if (component->vtbl->getControllerClassId(component, controller_id) != kResultOk) {
            return fail(what + ": the component is no IEditController and names no controller class");
        }
        void* controller = nullptr;
        const tresult made =
            factory->vtbl->createInstance(factory, controller_id, IEditController::iid.bytes, &controller);
        if (made != kResultOk || controller == nullptr) {
            return fail(what + ": the factory created no edit controller (" + result_text(made) + ")");
        }
        instance->controller_ = static_cast<IEditController*>(controller);
        instance->separate_controller_ = true;
        const tresult controller_initialized = instance->controller_->vtbl->plugin_base.initialize(
            instance->controller_, instance->services_->host_application());
        // Set before the result is checked, so the destructor terminates even a controller that
        // refused, just as the component is handled above.
        instance->controller_initialized_ = true;
        if (controller_initialized != kResultOk) {
            return fail(what + ": the edit controller refused to initialise (" + result_text(controller_initialized) +
                        ")");
        }
    }
    // The handler is set on either kind of controller; the destructor clears it again before
    // terminating.
    instance->controller_->vtbl->setComponentHandler(instance->controller_, instance->services_->component_handler());
    if (instance->separate_controller_) {
        // Two objects that may talk only through messages learn of each other here, and the
        // controller learns the values the processor starts with.
        auto* component_point = query_interface<IConnectionPoint>(component);
        auto* controller_point = query_interface<IConnectionPoint>(instance->controller_);
        // The points are connected only when both sides offer them; otherwise both are released
        // and the destructor skips the disconnect.
        if (component_point != nullptr && controller_point != nullptr) {
            component_point->vtbl->connect(component_point, controller_point);
            controller_point->vtbl->connect(controller_point, component_point);
            instance->component_connection_ = component_point;
            instance->controller_connection_ = controller_point;
        } else {
            release(component_point);
            release(controller_point);
        }
        Vst3MemoryStream saved;
        // The component's state is copied into a fresh stream so the controller reads it from the
        // start. If getState fails, the controller is given no state.
        if (component->vtbl->getState(component, saved.get()) == kResultOk) {
            Vst3MemoryStream handed(saved.bytes());
            instance->controller_->vtbl->setComponentState(instance->controller_, handed.get());
        }
    }

    if (auto* requirements = query_interface<IProcessContextRequirements>(component)) {
        // This is a bit mask, and run tests each optional ProcessContext field against it.
        instance->context_requirements_ = requirements->vtbl->getProcessContextRequirements(requirements);
        release(requirements);
    } else {
        // A plug-in that does not say predates the question: it gets everything, as hosts gave
        // before they asked.
        instance->context_requirements_ = std::numeric_limits<std::uint32_t>::max();
    }
    return instance;
}

Vst3Instance::Vst3Instance(std::shared_ptr<const Vst3Module> module, std::unique_ptr<Vst3HostServices> services)
    : module_(std::move(module)), services_(std::move(services)) {}

Vst3Instance::~Vst3Instance() {
    // Order matters here: processing stops before deactivation, connections close before
    // terminate, and terminate runs before the final releases. Each step guards itself, so a
    // half-built instance left by a failed create unwinds too.
    stop_processing();
    deactivate();
    if (component_connection_ != nullptr && controller_connection_ != nullptr) {
        component_connection_->vtbl->disconnect(component_connection_, controller_connection_);
        controller_connection_->vtbl->disconnect(controller_connection_, component_connection_);
    }
    release(std::exchange(component_connection_, nullptr));
    release(std::exchange(controller_connection_, nullptr));
    if (controller_ != nullptr) {
        controller_->vtbl->setComponentHandler(controller_, nullptr);
        // Only a separate controller is terminated here; a combined controller is the component
        // itself and is terminated below.
        if (separate_controller_ && controller_initialized_) controller_->vtbl->plugin_base.terminate(controller_);
    }
    if (component_ != nullptr) component_->vtbl->plugin_base.terminate(component_);
    release(controller_);
    release(processor_);
    release(component_);
}

std::vector<Vst3BusInfo> Vst3Instance::audio_buses(bool is_input) const {
    std::vector<Vst3BusInfo> buses;
    const BusDirection direction = is_input ? kInput : kOutput;
    // Buses whose getBusInfo fails are skipped, so positions in the result may differ from the
    // plug-in's bus indexes.
    const int32 count = component_->vtbl->getBusCount(component_, kAudio, direction);
    for (int32 i = 0; i < count; ++i) {
        BusInfo raw{};
        if (component_->vtbl->getBusInfo(component_, kAudio, direction, i, &raw) != kResultOk) continue;
        buses.push_back({utf8_from_utf16(raw.name), raw.channelCount, raw.busType, raw.flags});
    }
    return buses;
}

std::int32_t Vst3Instance::event_bus_count(bool is_input) const {
    return component_->vtbl->getBusCount(component_, kEvent, is_input ? kInput : kOutput);
}

Expected<void> Vst3Instance::set_bus_arrangements(std::span<const SpeakerArrangement> inputs,
                                                  std::span<const SpeakerArrangement> outputs) {
    // After a refusal, the report reads back the arrangement of each input index the plug-in now
    // holds, e.g. " input 0: 2 channels;". A failed getBusArrangement leaves the arrangement at 0,
    // which is reported as 0 channels.
    if (active_) return fail("bus arrangements can only change while inactive");
    // Local copies of the spans; their data() pointers are what the plug-in receives.
    std::vector<SpeakerArrangement> in(inputs.begin(), inputs.end());
    std::vector<SpeakerArrangement> out(outputs.begin(), outputs.end());
    const tresult result = processor_->vtbl->setBusArrangements(processor_, in.data(), static_cast<int32>(in.size()),
                                                                out.data(), static_cast<int32>(out.size()));
    if (result == kResultOk) return {};
    std::string kept;
    for (int32 i = 0; i < static_cast<int32>(in.size()); ++i) {
        SpeakerArrangement arrangement = 0;
        processor_->vtbl->getBusArrangement(processor_, kInput, i, &arrangement);
        kept += " input " + std::to_string(i) + ": " + std::to_string(channels_of(arrangement)) + " channels;";
    }
    return fail("the plug-in refused the bus arrangements (" + result_text(result) + "); it keeps" + kept);
}

Expected<void> Vst3Instance::activate(double sample_rate, std::uint32_t max_frames, std::int32_t process_mode) {
    // An instance that is already active returns success without setting anything up again, so a
    // new rate or block size needs deactivate first.
    if (active_) return {};
    // Only 32-bit processing is offered, because run always sets kSample32 and fills
    // channelBuffers32.
    if (processor_->vtbl->canProcessSampleSize(processor_, kSample32) != kResultTrue) {
        return fail("the plug-in cannot process 32-bit samples");
    }
    if (auto ok = setup_processing(sample_rate, static_cast<int32>(max_frames), process_mode); !ok) return ok;
    return activate();
}

Expected<void> Vst3Instance::setup_processing(double sample_rate, std::int32_t max_frames, std::int32_t process_mode,
                                              std::int32_t sample_size) {
    if (active_) return fail("setupProcessing only while inactive");
    ProcessSetup setup{process_mode, sample_size, max_frames, sample_rate};
    if (const tresult r = processor_->vtbl->setupProcessing(processor_, &setup); r != kResultOk) {
        return fail("setupProcessing failed (" + result_text(r) + ")");
    }
    set_up_ = true;
    sample_rate_ = sample_rate;
    // A negative max_frames is stored as 0, after which any block with frames fails check_block.
    max_frames_ = static_cast<std::uint32_t>(std::max(max_frames, 0));
    process_mode_ = process_mode;
    return {};
}

Expected<void> Vst3Instance::activate() {
    if (active_) return {};
    if (!set_up_) return fail("activate needs an accepted setup_processing first");
    // Main buses on, as hosts switch them on by default; aux buses stay as they are.
    input_channels_.clear();
    output_channels_.clear();
    for (const BusDirection direction : {kInput, kOutput}) {
        const int32 audio = component_->vtbl->getBusCount(component_, kAudio, direction);
        for (int32 i = 0; i < audio; ++i) {
            BusInfo bus{};
            component_->vtbl->getBusInfo(component_, kAudio, direction, i, &bus);
            if (bus.busType == kMain) component_->vtbl->activateBus(component_, kAudio, direction, i, 1);
            SpeakerArrangement arrangement = 0;
            // The arrangement's channel count wins, and BusInfo's channelCount is used only when
            // getBusArrangement fails.
            const bool known = processor_->vtbl->getBusArrangement(processor_, direction, i, &arrangement) == kResultOk;
            (direction == kInput ? input_channels_ : output_channels_)
                .push_back(known ? channels_of(arrangement) : bus.channelCount);
        }
        const int32 events = component_->vtbl->getBusCount(component_, kEvent, direction);
        // Every event bus is activated, main or aux.
        for (int32 i = 0; i < events; ++i) component_->vtbl->activateBus(component_, kEvent, direction, i, 1);
    }
    if (const tresult r = component_->vtbl->setActive(component_, 1); r != kResultOk) {
        return fail("the component refused to activate (" + result_text(r) + ")");
    }
    // active_ is set only after setActive succeeds; buses switched on above stay on after a
    // refusal.
    active_ = true;
    return {};
}

void Vst3Instance::deactivate() {
    if (!active_) return;
    // Processing is switched off before setActive(0), which is the call order VST3 expects.
    stop_processing();
    // The result is ignored, and active_ is cleared regardless.
    component_->vtbl->setActive(component_, 0);
    active_ = false;
}

Expected<void> Vst3Instance::start_processing() {
    if (processing_) return {};
    if (!active_) return fail("start_processing needs an active plug-in");
    const tresult r = processor_->vtbl->setProcessing(processor_, 1);
    // Hosts carry on when a plug-in has nothing to do here.
    if (r != kResultOk && r != kNotImplemented) return fail("setProcessing(true) failed (" + result_text(r) + ")");
    processing_ = true;
    return {};
}

void Vst3Instance::stop_processing() {
    if (!processing_) return;
    // The result is ignored; processing_ is cleared regardless.
    processor_->vtbl->setProcessing(processor_, 0);
    processing_ = false;
}

Expected<void> Vst3Instance::check_block(const ProcessBlock& block) const {
    if (!processing_) return fail("process needs start_processing first");
    // The limit is the max_frames given to the last accepted setup_processing.
    if (block.frames > max_frames_) {
        return fail("the block has " + std::to_string(block.frames) + " frames, more than the " +
                    std::to_string(max_frames_) + " the plug-in was set up for");
    }
    // Bus counts must match exactly, channel counts must match bus by bus, and a channel may be
    // longer than the block but not shorter. For example, recorded output channels [2] against a
    // block with one output bus of one channel fails with "output bus 0 has 1 channels, the
    // plug-in's 2".
    const auto check_buses = [&](const auto& buses, const std::vector<std::int32_t>& channels,
                                 const char* what) -> Expected<void> {
        if (buses.size() != channels.size()) {
            return fail(std::string("the block has ") + std::to_string(buses.size()) + " " + what +
                        " buses, the plug-in " + std::to_string(channels.size()));
        }
        for (std::size_t b = 0; b < buses.size(); ++b) {
            if (buses[b].size() != static_cast<std::size_t>(channels[b])) {
                return fail(std::string(what) + " bus " + std::to_string(b) + " has " +
                            std::to_string(buses[b].size()) + " channels, the plug-in's " +
                            std::to_string(channels[b]));
            }
            for (const auto& channel : buses[b]) {
                if (channel.size() < block.frames) return fail(std::string(what) + " channel shorter than the block");
            }
        }
        return {};
    };
    if (auto ok = check_buses(block.inputs, input_channels_, "input"); !ok) return ok;
    if (auto ok = check_buses(block.outputs, output_channels_, "output"); !ok) return ok;
    for (const host::Event& event : block.events) {
        // An event at or past the frame count fails, e.g. time 64 in a 64-frame block. A
        // zero-frame block skips this test, so its events may carry any time.
        if (event.time() >= block.frames && block.frames > 0) return fail("an event lies outside the block");
    }
    return {};
}

Expected<ProcessResult> Vst3Instance::process(const ProcessBlock& block) {
    if (auto ok = check_block(block); !ok) return std::unexpected(ok.error());
    return run(block);
}

Expected<std::vector<host::Event>> Vst3Instance::flush_params(std::span<const host::Event> events) {
    // A flush goes straight to run and skips check_block, so it needs no buses or frame check,
    // only processing started and every event at time 0.
    if (!processing_) return fail("flush_params needs start_processing first");
    for (const host::Event& event : events) {
        if (event.time() != 0) return fail("a flush has no frames: every event's time must be 0");
    }
    ProcessBlock flush;
    // The block carries only the events; its frame count and buses stay as a default ProcessBlock
    // leaves them.
    flush.events = events;
    ProcessResult result = run(flush);
    // Only a failed process counts as an error. The returned events include any parameter changes
    // the plug-in reported, already converted to plain values.
    if (result.status == clap_abi::process_error) return fail("the plug-in failed the flush");
    return std::move(result.output_events);
}

ProcessResult Vst3Instance::run(const ProcessBlock& block) {
    // The shared records, translated before the audio thread's turn: plain values become
    // normalised ones through the controller, on the thread it belongs to.
    std::vector<const host::Event*> ordered;
    for (const host::Event& event : block.events) ordered.push_back(&event);
    // The sort is stable, so events that share a time keep their given order as points are added
    // to each parameter's queue.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const host::Event* a, const host::Event* b) { return a->time() < b->time(); });
    Vst3ParamChanges input_changes;
    Vst3EventList input_events;
    for (const host::Event* event : ordered) {
        if (event->is_core(clap_abi::event_param_value)) {
            if (const auto* change = event->as<clap_abi::clap_event_param_value_t>()) {
                // Through the queue's own addPoint, so that the host keeps the order it promises.
                IParamValueQueue* queue = input_changes.queue_of(change->param_id).get();
                // Values arrive plain and are normalised by the controller before they enter the
                // queue at the event's frame offset.
                queue->vtbl->addPoint(queue, static_cast<int32>(event->time()),
                                      plain_to_normalized(change->param_id, change->value), nullptr);
            }
        } else if ((event->is_core(clap_abi::event_note_on) || event->is_core(clap_abi::event_note_off)) &&
                   event->as<clap_abi::clap_event_note_t>() != nullptr) {
            // Event types other than parameter values and notes are dropped.
            input_events.add(to_vst3_note(*event));
        }
    }

    std::vector<std::vector<Sample32*>> input_pointers;
    std::vector<std::vector<Sample32*>> output_pointers;
    std::vector<AudioBusBuffers> inputs;
    std::vector<AudioBusBuffers> outputs;
    // The plug-in may process in place when the block hands the same memory in and out; the
    // input pointers are not written through otherwise.
    for (const auto& bus : block.inputs) {
        auto& pointers = input_pointers.emplace_back();
        for (const auto& channel : bus) pointers.push_back(const_cast<Sample32*>(channel.data()));
    }
    for (const auto& bus : block.outputs) {
        auto& pointers = output_pointers.emplace_back();
        for (const auto& channel : bus) pointers.push_back(channel.data());
    }
    for (auto& pointers : input_pointers) {
        AudioBusBuffers& bus = inputs.emplace_back();
        bus.numChannels = static_cast<int32>(pointers.size());
        bus.silenceFlags = 0;
        // Each bus points into its own pointer vector, so those vectors must not grow after this
        // step. All of them are locals of run and live until process returns.
        bus.channelBuffers32 = pointers.data();
    }
    for (auto& pointers : output_pointers) {
        AudioBusBuffers& bus = outputs.emplace_back();
        bus.numChannels = static_cast<int32>(pointers.size());
        bus.silenceFlags = 0;
        bus.channelBuffers32 = pointers.data();
    }

    // context_ is a member that is cleared on every run, so data.processContext stays valid
    // throughout process.
    context_ = ProcessContext{};
    context_.sampleRate = sample_rate_;
    const std::uint32_t need = context_requirements_;
    const auto asked = [need](std::uint32_t bit) { return (need & bit) != 0; };
    // The running sample count is always filled in but is flagged valid only when the plug-in
    // asked for it.
    context_.continousTimeSamples = continuous_samples_;
    if (asked(IProcessContextRequirements::kNeedContinousTimeSamples)) context_.state |= ProcessContext::kContTimeValid;
    if (block.transport) {
        const Transport& t = *block.transport;
        // The project position in samples is always set from seconds, e.g. 2.5 s at 48000 Hz gives
        // 120000. The remaining transport fields are filled in only when the plug-in asked for
        // them.
        context_.projectTimeSamples = std::llround(t.song_pos_seconds * sample_rate_);
        if (asked(IProcessContextRequirements::kNeedTransportState) && t.playing) {
            context_.state |= ProcessContext::kPlaying;
        }
        if (asked(IProcessContextRequirements::kNeedTempo)) {
            context_.tempo = t.tempo;
            context_.state |= ProcessContext::kTempoValid;
        }
        if (asked(IProcessContextRequirements::kNeedProjectTimeMusic)) {
            context_.projectTimeMusic = t.song_pos_beats;
            context_.state |= ProcessContext::kProjectTimeMusicValid;
        }
        if (asked(IProcessContextRequirements::kNeedBarPositionMusic)) {
            context_.barPositionMusic = t.bar_start_beats;
            context_.state |= ProcessContext::kBarPositionValid;
        }
        if (asked(IProcessContextRequirements::kNeedTimeSignature)) {
            context_.timeSigNumerator = t.tsig_num;
            context_.timeSigDenominator = t.tsig_denom;
            context_.state |= ProcessContext::kTimeSigValid;
        }
    } else {
        // A free-running host: the project does not move, only time does.
        context_.projectTimeSamples = continuous_samples_;
    }

    Vst3ParamChanges output_changes;
    Vst3EventList output_events;
    ProcessData data{};
    data.processMode = process_mode_;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(block.frames);
    data.numInputs = static_cast<int32>(inputs.size());
    data.numOutputs = static_cast<int32>(outputs.size());
    // Null rather than a pointer to an empty vector when there are no buses.
    data.inputs = inputs.empty() ? nullptr : inputs.data();
    data.outputs = outputs.empty() ? nullptr : outputs.data();
    data.inputParameterChanges = input_changes.get();
    data.outputParameterChanges = output_changes.get();
    data.inputEvents = input_events.get();
    data.outputEvents = output_events.get();
    data.processContext = &context_;

    tresult result = kResultOk;
    {
        // While the role lives, handler calls from this thread are recorded as off the UI thread,
        // even when run itself is on the main thread.
        const Vst3HostServices::AudioThreadRole role(*services_);
        result = processor_->vtbl->process(processor_, &data);
    }
    // The count advances even when process fails, so continuous time keeps moving; two 256-frame
    // blocks start at 0 and then at 256.
    continuous_samples_ += block.frames;

    ProcessResult out;
    // Any result other than kResultOk, kResultFalse included, becomes process_error.
    out.status = result == kResultOk ? clap_abi::process_continue : clap_abi::process_error;
    for (const vst3_abi::Event& event : output_events.events()) {
        // Negative offsets clamp to 0. Only note-on and note-off come back, and other event types
        // are dropped.
        const auto time = static_cast<std::uint32_t>(std::max<int32>(event.sampleOffset, 0));
        const auto port = static_cast<std::int16_t>(event.busIndex);
        if (event.type == vst3_abi::Event::kNoteOnEvent) {
            out.output_events.push_back(make_note_event(clap_abi::event_note_on, time, event.noteOn.pitch,
                                                        event.noteOn.velocity, event.noteOn.channel, port,
                                                        event.noteOn.noteId));
        } else if (event.type == vst3_abi::Event::kNoteOffEvent) {
            out.output_events.push_back(make_note_event(clap_abi::event_note_off, time, event.noteOff.pitch,
                                                        event.noteOff.velocity, event.noteOff.channel, port,
                                                        event.noteOff.noteId));
        }
    }
    for (const auto& queue : output_changes.queues()) {
        for (const auto& [offset, value] : queue->points()) {
            // Each point in each output queue becomes its own event, with a value converted back
            // to plain by the controller.
            out.output_events.push_back(make_param_value_event(static_cast<std::uint32_t>(std::max<int32>(offset, 0)),
                                                               queue->id(), normalized_to_plain(queue->id(), value)));
        }
    }
    // Notes are appended before parameter values, so at equal times the stable sort keeps the
    // notes first.
    std::stable_sort(out.output_events.begin(), out.output_events.end(),
                     [](const host::Event& a, const host::Event& b) { return a.time() < b.time(); });
    return out;
}

Expected<std::vector<Vst3UnitInfo>> Vst3Instance::units() const {
    auto* unit_info = query_interface<IUnitInfo>(controller_);
    // Without IUnitInfo, the controller is reported as a single root unit.
    if (unit_info == nullptr) return std::vector<Vst3UnitInfo>{{kRootUnitId, kNoParentUnitId, "Root"}};
    std::vector<Vst3UnitInfo> result;
    const int32 count = unit_info->vtbl->getUnitCount(unit_info);
    for (int32 i = 0; i < count; ++i) {
        UnitInfo raw{};
        if (const tresult r = unit_info->vtbl->getUnitInfo(unit_info, i, &raw); r != kResultOk) {
            // Released on the failure path too, as on the success path below.
            unit_info->vtbl->unknown.release(unit_info);
            return fail("getUnitInfo(" + std::to_string(i) + ") failed (" + result_text(r) + ")");
        }
        result.push_back({raw.id, raw.parentUnitId, utf8_from_utf16(raw.name)});
    }
    unit_info->vtbl->unknown.release(unit_info);
    return result;
}

Expected<std::vector<Vst3ParamInfo>> Vst3Instance::params() const {
    std::vector<Vst3ParamInfo> result;
    const int32 count = controller_->vtbl->getParameterCount(controller_);
    // Stops at the first failing index and discards the entries gathered before it.
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo raw{};
        if (const tresult r = controller_->vtbl->getParameterInfo(controller_, i, &raw); r != kResultOk) {
            return fail("getParameterInfo(" + std::to_string(i) + ") failed (" + result_text(r) + ")");
        }
        result.push_back({raw.id, utf8_from_utf16(raw.title), utf8_from_utf16(raw.shortTitle),
                          utf8_from_utf16(raw.units), raw.stepCount, raw.defaultNormalizedValue, raw.unitId,
                          raw.flags});
    }
    return result;
}

double Vst3Instance::param_normalized(ParamID id) const {
    // Returns whatever the controller reports; there is no error path.
    return controller_->vtbl->getParamNormalized(controller_, id);
}

Expected<void> Vst3Instance::set_param_normalized(ParamID id, double value) {
    if (const tresult r = controller_->vtbl->setParamNormalized(controller_, id, value); r != kResultOk) {
        return fail("setParamNormalized(" + std::to_string(id) + ") failed (" + result_text(r) + ")");
    }
    return {};
}

Expected<std::string> Vst3Instance::value_to_text(ParamID id, double normalized) const {
    String128 text{};
    if (const tresult r = controller_->vtbl->getParamStringByValue(controller_, id, normalized, text); r != kResultOk) {
        return fail("getParamStringByValue(" + std::to_string(id) + ") failed (" + result_text(r) + ")");
    }
    return utf8_from_utf16(text);
}

Expected<double> Vst3Instance::text_to_value(ParamID id, std::string_view text) const {
    String128 wide{};
    // The text is converted into the fixed 128-unit buffer the controller reads.
    copy_utf16(text, wide, 128);
    ParamValue value = 0.0;
    if (const tresult r = controller_->vtbl->getParamValueByString(controller_, id, wide, &value); r != kResultOk) {
        return fail("getParamValueByString(" + std::to_string(id) + ", '" + std::string(text) + "') failed (" +
                    result_text(r) + ")");
    }
    return value;
}

double Vst3Instance::normalized_to_plain(ParamID id, double normalized) const {
    return controller_->vtbl->normalizedParamToPlain(controller_, id, normalized);
}

double Vst3Instance::plain_to_normalized(ParamID id, double plain) const {
    return controller_->vtbl->plainParamToNormalized(controller_, id, plain);
}

std::uint32_t Vst3Instance::latency() const { return processor_->vtbl->getLatencySamples(processor_); }

std::uint32_t Vst3Instance::tail() const { return processor_->vtbl->getTailSamples(processor_); }

Expected<std::vector<std::uint8_t>> Vst3Instance::save_state(std::size_t max_chunk_bytes) {
    Vst3MemoryStream stream(max_chunk_bytes);
    if (const tresult r = component_->vtbl->getState(component_, stream.get()); r != kResultOk) {
        return fail("the component's getState failed (" + result_text(r) + ")");
    }
    return stream.bytes();
}

Expected<void> Vst3Instance::load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) {
    Vst3MemoryStream stream(bytes, max_chunk_bytes);
    // The component takes the state first, then the controller reads a second stream over the same
    // bytes, so each starts at the beginning. If the controller refuses, the component has already
    // taken the state.
    if (const tresult r = component_->vtbl->setState(component_, stream.get()); r != kResultOk) {
        return fail("the component's setState refused the state (" + result_text(r) + ")");
    }
    Vst3MemoryStream controller_stream(bytes, max_chunk_bytes);
    if (const tresult r = controller_->vtbl->setComponentState(controller_, controller_stream.get()); r != kResultOk) {
        return fail("the controller's setComponentState refused the state (" + result_text(r) + ")");
    }
    return {};
}

Expected<void> Vst3Instance::set_component_state(std::span<const std::uint8_t> bytes) {
    Vst3MemoryStream stream(bytes);
    // Only the controller is told; the component's own state is left unchanged.
    if (const tresult r = controller_->vtbl->setComponentState(controller_, stream.get()); r != kResultOk) {
        return fail("the controller's setComponentState refused the state (" + result_text(r) + ")");
    }
    return {};
}

Expected<std::vector<std::uint8_t>> Vst3Instance::save_controller_state() {
    Vst3MemoryStream stream;
    // This is the controller's own state, which is kept apart from the component state handled by
    // save_state.
    if (const tresult r = controller_->vtbl->getState(controller_, stream.get()); r != kResultOk) {
        return fail("the controller's getState failed (" + result_text(r) + ")");
    }
    return stream.bytes();
}

Expected<void> Vst3Instance::load_controller_state(std::span<const std::uint8_t> bytes) {
    Vst3MemoryStream stream(bytes);
    if (const tresult r = controller_->vtbl->setState(controller_, stream.get()); r != kResultOk) {
        return fail("the controller's setState refused the state (" + result_text(r) + ")");
    }
    return {};
}

}  // namespace host
