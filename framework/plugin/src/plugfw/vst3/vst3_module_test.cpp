// The framework's VST3 front through the built module: the test plug-in's bundle is loaded and
// driven by the project's host library as a host drives it. Where a check is about a call the
// host library only makes the way the ABI prescribes (a refusal, a block it would never build),
// the call goes to the plug-in's own interfaces. Channel 0 shows the gain in force at each frame
// and each note-on's velocity at its frame, channel 1 the tempo of the piece holding the frame
// (see test_plugin.cpp).
#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>
#include <host/vst3_instance.hpp>
#include <host/vst3_memory_stream.hpp>
#include <host/vst3_module.hpp>
#include <host/vst3_process_data.hpp>
#include <host/vst3_text.hpp>
#include <host/vst3_view.hpp>

#include <plugfw/param.hpp>
#include "vst3_class_id.hpp"

#include <vst3_abi/vst3.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3_abi;
const ParamID GAIN = plugfw::clap_param_id("gain");
const ParamID LATENCY = plugfw::clap_param_id("latency");
constexpr std::uint32_t FRAMES = 64;

std::shared_ptr<const host::Vst3Module> module() {
    static const auto loaded = host::Vst3Module::load(PLUGFW_TEST_PLUGIN_VST3_PATH);
    if (!loaded) {
        ADD_FAILURE() << loaded.error();
        return nullptr;
    }
    return *loaded;
}

// An instance of the test plug-in, or null after reporting why there is none.
std::unique_ptr<host::Vst3Instance> create() {
    const auto m = module();
    if (!m) return nullptr;
    auto instance = host::Vst3Instance::create(m, plugfw::vst3_class_id("plugfw.test-plugin"));
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return std::move(*instance);
}

// Set up for FRAMES-frame blocks at 48 kHz, and processing.
::testing::AssertionResult start(host::Vst3Instance& p) {
    if (auto ok = p.activate(48000.0, FRAMES); !ok) return ::testing::AssertionFailure() << ok.error();
    if (auto ok = p.start_processing(); !ok) return ::testing::AssertionFailure() << ok.error();
    return ::testing::AssertionSuccess();
}

// One stereo block of ones through the host library, in place; returns the two channels.
struct Stereo {
    std::vector<float> left = std::vector<float>(FRAMES, 1.0f);
    std::vector<float> right = std::vector<float>(FRAMES, 1.0f);
};
Stereo run(host::Vst3Instance& p, std::span<const host::Event> events = {},
           std::optional<host::Transport> transport = std::nullopt) {
    Stereo audio;
    host::ProcessBlock block;
    block.frames = FRAMES;
    block.inputs = {{audio.left, audio.right}};
    block.outputs = {{audio.left, audio.right}};
    block.events = events;
    block.transport = transport;
    const auto result = p.process(block);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    if (result) {
        EXPECT_EQ(result->status, clap_abi::process_continue);
    }
    return audio;
}

// A stereo block of ones handed straight to the processor, in place, with what the host library
// would never send: no context, a context of the test's own, points it did not sort. Returns the
// plug-in's answer.
tresult run_raw(host::Vst3Instance& p, Stereo& audio, ProcessContext* context = nullptr,
                host::Vst3ParamChanges* changes = nullptr, std::int32_t frames = FRAMES,
                std::int32_t sample_size = kSample32, host::Vst3EventList* events = nullptr) {
    audio.left.resize(static_cast<std::size_t>(frames), 1.0f);
    audio.right.resize(static_cast<std::size_t>(frames), 1.0f);
    float* channels[2] = {audio.left.data(), audio.right.data()};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = sample_size;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = frames > 0 ? 1 : 0;
    data.inputs = data.outputs = frames > 0 ? &bus : nullptr;
    data.inputParameterChanges = changes ? changes->get() : nullptr;
    data.inputEvents = events ? events->get() : nullptr;
    data.processContext = context;
    return p.audio_processor()->vtbl->process(p.audio_processor(), &data);
}

// The test plug-in's state: "gain latency", as text.
std::string state_of(host::Vst3Instance& p) {
    const auto bytes = p.save_state();
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Vst3Module, FactoryNamesOneAudioEffectClassWithThePinnedId) {
    const auto m = module();
    ASSERT_NE(m, nullptr);
    const auto factory = m->factory_info().value();
    EXPECT_EQ(factory.vendor, "plugfw");
    EXPECT_EQ(factory.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(m->factory_level(), 3);

    const auto classes = m->classes().value();
    ASSERT_EQ(classes.size(), 1u);
    const auto& w = classes[0];
    EXPECT_EQ(w.info_level, 3);
    EXPECT_EQ(w.class_id, plugfw::vst3_class_id("plugfw.test-plugin"));
    EXPECT_EQ(w.category, "Audio Module Class");
    EXPECT_EQ(w.name, "Framework test plug-in");
    EXPECT_EQ(w.subcategories, (std::vector<std::string>{"Fx", "Analyzer"}));
    EXPECT_EQ(w.version, "1.0.0");
    EXPECT_EQ(w.vendor, "plugfw");
    EXPECT_EQ(w.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(w.class_flags, 0u);  // one object in one process: not distributable

    // The older description a host may ask for instead says the same.
    IPluginFactory* f = m->factory();
    auto* f3 = host::query_interface<IPluginFactory3>(f);
    ASSERT_NE(f3, nullptr);
    PClassInfo2 two{};
    ASSERT_EQ(f3->vtbl->factory2.getClassInfo2(f3, 0, &two), kResultOk);
    EXPECT_TRUE(w.class_id.matches(two.cid));
    EXPECT_EQ(std::string(two.subCategories), "Fx|Analyzer");
    EXPECT_EQ(std::string(two.version), "1.0.0");
    EXPECT_EQ(f3->vtbl->factory2.getClassInfo2(f3, 1, &two), kInvalidArgument);
    host::release(f3);

    // Only our class is made, and only through an interface it has.
    void* object = reinterpret_cast<void*>(1);
    const auto other = plugfw::vst3_class_id("someone.else");
    EXPECT_NE(f->vtbl->createInstance(f, other.bytes, IComponent::iid.bytes, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
    const auto cid = plugfw::vst3_class_id("plugfw.test-plugin");
    EXPECT_EQ(f->vtbl->createInstance(f, cid.bytes, IPluginFactory::iid.bytes, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST(Vst3Module, OneObjectServesComponentProcessorAndController) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->has_separate_controller());
    EXPECT_EQ(p->process_context_requirements(), IProcessContextRequirements::kNeedTempo |
                                                     IProcessContextRequirements::kNeedProjectTimeMusic |
                                                     IProcessContextRequirements::kNeedTransportState);
    // From the controller face back to the component: the same object.
    auto* again = host::query_interface<IComponent>(p->edit_controller());
    EXPECT_EQ(again, p->component());
    host::release(again);
    EXPECT_EQ(host::query_interface<IPluginFactory>(p->component()), nullptr);

    TUID controller_class{};
    EXPECT_EQ(p->component()->vtbl->getControllerClassId(p->component(), controller_class), kResultFalse);
    // The editor's view, by the one name VST3 gives it, and no other.
    IEditController* controller = p->edit_controller();
    EXPECT_EQ(controller->vtbl->createView(controller, "settings"), nullptr);
    IPlugView* view = controller->vtbl->createView(controller, "editor");
    EXPECT_NE(view, nullptr);
    host::release(view);
}

TEST(Vst3Module, BusesFollowTheLayoutsAndRefuseOthers) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->audio_buses(true).size(), 1u);
    ASSERT_EQ(p->audio_buses(false).size(), 1u);
    EXPECT_EQ(p->event_bus_count(true), 1);
    EXPECT_EQ(p->event_bus_count(false), 0);
    BusInfo bus{};
    ASSERT_EQ(p->component()->vtbl->getBusInfo(p->component(), kEvent, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(host::utf8_from_utf16(bus.name), "Notes");
    EXPECT_EQ(p->audio_buses(false)[0].channel_count, 2);
    EXPECT_EQ(p->audio_buses(false)[0].bus_type, kMain);

    struct Proposal {
        SpeakerArrangement in, out;
        bool accepted;
        int32 channels;  // what the buses have afterwards
    };
    const Proposal proposals[] = {
        {SpeakerArr::kMono, SpeakerArr::kMono, true, 1},
        {SpeakerArr::kStereo, SpeakerArr::kStereo, true, 2},
        {SpeakerArr::kMono, SpeakerArr::kStereo, false, 2},
        {kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs, kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs, false, 2},
        {SpeakerArr::kMono, SpeakerArr::kMono, true, 1},
    };
    for (const Proposal& pr : proposals) {
        EXPECT_EQ(p->set_bus_arrangements(std::span(&pr.in, 1), std::span(&pr.out, 1)).has_value(), pr.accepted);
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(p->audio_processor()->vtbl->getBusArrangement(p->audio_processor(), kOutput, 0, &arrangement),
                  kResultOk);
        EXPECT_EQ(arrangement, pr.channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo);
        EXPECT_EQ(p->audio_buses(true)[0].channel_count, pr.channels);
    }
}

TEST(Vst3Module, RefusesWhatTheAbiForbids) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    IAudioProcessor* processor = p->audio_processor();
    Stereo audio;
    EXPECT_EQ(run_raw(*p, audio), kNotInitialized);  // not active yet
    EXPECT_EQ(processor->vtbl->canProcessSampleSize(processor, kSample32), kResultTrue);
    EXPECT_EQ(processor->vtbl->canProcessSampleSize(processor, kSample64), kResultFalse);
    ProcessSetup doubles{kRealtime, kSample64, FRAMES, 48000.0};
    EXPECT_EQ(processor->vtbl->setupProcessing(processor, &doubles), kResultFalse);
    ASSERT_TRUE(start(*p));
    SpeakerArrangement mono = SpeakerArr::kMono;
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, &mono, 1, &mono, 1), kResultFalse);  // active
    EXPECT_EQ(processor->vtbl->process(processor, nullptr), kInvalidArgument);
    EXPECT_EQ(run_raw(*p, audio, nullptr, nullptr, FRAMES, kSample64), kInvalidArgument);
}

// A host that hands over more frames than setupProcessing promised gets them all played, in
// pieces of at most the promised size (the plug-in sized its buffers for it), with the
// transport moving on and each parameter point at its own frame; refusing the block would
// leave the host's output as it was, garbage to a host that plays it.
TEST(Vst3Module, ABlockLongerThanPromisedPlaysInPiecesOfThePromisedSize) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    constexpr std::int32_t frames = 2 * FRAMES + 3;
    host::Vst3ParamChanges changes;
    changes.queue_of(GAIN).add(FRAMES + 7, p->plain_to_normalized(GAIN, 0.5));
    ProcessContext context{};
    context.state = ProcessContext::kTempoValid | ProcessContext::kPlaying;
    context.sampleRate = 48000.0;
    context.tempo = 132.0;
    Stereo audio;
    ASSERT_EQ(run_raw(*p, audio, &context, &changes, frames), kResultOk);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(frames); ++i) {
        ASSERT_FLOAT_EQ(audio.left[i], i < FRAMES + 7 ? 1.0f : 0.5f) << "frame " << i;
        ASSERT_FLOAT_EQ(audio.right[i], 132.0f) << "frame " << i << " (-1: a piece longer than promised)";
    }
}

// Notes in such a block play at their own frames, one at the edge of two pieces included.
TEST(Vst3Module, NotesOfABlockLongerThanPromisedPlayAtTheirFrames) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    constexpr std::int32_t frames = 3 * FRAMES;
    host::Vst3EventList events;
    for (const auto& [offset, velocity] : {std::pair{5, 0.5f}, std::pair{static_cast<int>(FRAMES), 0.25f},
                                           std::pair{static_cast<int>(2 * FRAMES + 9), 0.75f}}) {
        Event note{};
        note.type = Event::kNoteOnEvent;
        note.sampleOffset = offset;
        note.noteOn.pitch = 40;
        note.noteOn.velocity = velocity;
        note.noteOn.noteId = -1;
        events.add(note);
    }
    Stereo audio;
    ASSERT_EQ(run_raw(*p, audio, nullptr, nullptr, frames, kSample32, &events), kResultOk);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(frames); ++i) {
        const float note = i == 5 ? 0.5f : i == FRAMES ? 0.25f : i == 2 * FRAMES + 9 ? 0.75f : 0.0f;
        ASSERT_FLOAT_EQ(audio.left[i], 1.0f + note) << "frame " << i;
        ASSERT_NE(audio.right[i], -1.0f) << "frame " << i << ": a piece longer than promised";
    }
}

TEST(Vst3Module, ParameterPointsLandOnTheirFramesInTimeOrderAcrossQueues) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    // Gain is 0 .. 2 (plain values here). The latency's queue comes first and its points
    // interleave with the gain's: a front that took the queues one after the other would cut
    // the block out of order.
    const host::Event events[] = {
        host::make_param_value_event(0, LATENCY, 0.0),  host::make_param_value_event(8, LATENCY, 0.0),
        host::make_param_value_event(30, LATENCY, 0.0), host::make_param_value_event(0, GAIN, 0.5),
        host::make_param_value_event(16, GAIN, 1.0),    host::make_param_value_event(40, GAIN, 0.0)};
    const auto audio = run(*p, events);
    for (std::uint32_t i = 0; i < FRAMES; ++i) {
        const float expected = i < 16 ? 0.5f : i < 40 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(audio.left[i], expected) << "frame " << i;
    }
    // The last point stays in force, and the controller shows it.
    EXPECT_DOUBLE_EQ(p->param_normalized(GAIN), 0.0);
}

// A host may send queues for ids the plug-in never listed (a stale project, another plug-in's
// automation); as many of them as the plug-in has parameters, ahead of a real one, must not
// push the real one out.
TEST(Vst3Module, QueuesOfUnknownIdsCrowdOutNoRealOne) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    const auto params = p->params();
    ASSERT_TRUE(params.has_value()) << params.error();
    host::Vst3ParamChanges changes;
    for (std::size_t i = 0; i <= params->size(); ++i) changes.queue_of(0x7000 + static_cast<ParamID>(i)).add(0, 1.0);
    changes.queue_of(GAIN).add(0, p->plain_to_normalized(GAIN, 0.5));
    Stereo audio;
    ASSERT_EQ(run_raw(*p, audio, nullptr, &changes), kResultOk);
    for (std::uint32_t i = 0; i < FRAMES; ++i) EXPECT_FLOAT_EQ(audio.left[i], 0.5f) << "frame " << i;
}

TEST(Vst3Module, AFlushWithoutFramesTakesTheChangesAndTouchesNoAudio) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    // Two points at the one frame a flush has: the later one holds.
    host::Vst3ParamChanges changes;
    changes.queue_of(GAIN).add(0, 0.125);
    changes.queue_of(GAIN).add(0, 0.375);
    Stereo none;
    ASSERT_EQ(run_raw(*p, none, nullptr, &changes, 0), kResultOk);
    EXPECT_DOUBLE_EQ(p->param_normalized(GAIN), 0.375);
    EXPECT_FLOAT_EQ(run(*p).left.front(), 0.75f);

    // The host library's flush: plain values, no frames.
    const host::Event flushed[] = {host::make_param_value_event(0, GAIN, 0.5)};
    ASSERT_TRUE(p->flush_params(flushed).has_value());
    EXPECT_DOUBLE_EQ(p->param_normalized(GAIN), 0.25);
    EXPECT_FLOAT_EQ(run(*p).left.front(), 0.5f);
}

TEST(Vst3Module, AMonoArrangementProcessesOneChannelInPlaceOfSeparateBuffers) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const SpeakerArrangement mono = SpeakerArr::kMono;
    ASSERT_TRUE(p->set_bus_arrangements(std::span(&mono, 1), std::span(&mono, 1)).has_value());
    ASSERT_TRUE(start(*p));
    const host::Event events[] = {host::make_param_value_event(32, GAIN, 0.5)};
    std::vector<float> input(FRAMES, 1.0f), output(FRAMES, 9.0f);
    host::ProcessBlock block;
    block.frames = FRAMES;
    block.inputs = {{input}};
    block.outputs = {{output}};
    block.events = events;
    const auto result = p->process(block);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->status, clap_abi::process_continue);
    for (std::uint32_t i = 0; i < FRAMES; ++i) EXPECT_FLOAT_EQ(output[i], i < 32 ? 1.0f : 0.5f) << "frame " << i;
    EXPECT_EQ(input, std::vector<float>(FRAMES, 1.0f));  // the host's input stays its own
}

TEST(Vst3Module, ReactivationReportsTheLatencyTheStateAsksFor) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const std::vector<std::uint8_t> state{'1', ' ', '3', '2'};
    ASSERT_TRUE(p->load_state(state).has_value());  // inactive: no restart needed
    EXPECT_EQ(p->latency(), 0u) << "nothing set up yet";
    ASSERT_TRUE(start(*p));
    EXPECT_EQ(p->latency(), 32u);
    p->deactivate();
    ASSERT_TRUE(p->activate(96000.0, FRAMES, kOffline).has_value());
    EXPECT_EQ(p->latency(), 32u);
}

// Hosts read the latency at different moments, some between setupProcessing and setActive,
// and keep what they read then (Cubase is reported to, for an effect inserted mid-session): it
// is known from the accepted setup on, follows a state load made before activation, and is
// what activation reports.
TEST(Vst3Module, TheLatencyIsKnownOnceASetupIsAccepted) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const std::vector<std::uint8_t> state{'1', ' ', '3', '2'};
    ASSERT_TRUE(p->load_state(state).has_value());
    ASSERT_TRUE(p->setup_processing(48000.0, FRAMES, kRealtime).has_value());
    EXPECT_EQ(p->latency(), 32u) << "read before activation";
    p->host().clear_calls();
    const std::vector<std::uint8_t> longer{'1', ' ', '6', '4'};
    ASSERT_TRUE(p->load_state(longer).has_value());
    EXPECT_EQ(p->latency(), 64u);
    ASSERT_EQ(p->host().calls().restart_flags.size(), 1u) << "the host is told the latency it read changed";
    EXPECT_NE(p->host().calls().restart_flags.front() & kLatencyChanged, 0);
    ASSERT_TRUE(p->activate().has_value());
    EXPECT_EQ(p->latency(), 64u);
    p->host().clear_calls();
    ASSERT_TRUE(p->start_processing().has_value());
    p->deactivate();
    EXPECT_EQ(p->latency(), 64u) << "deactivated, as the next activation will report";
    EXPECT_TRUE(p->host().calls().restart_flags.empty()) << "no change, no restart";
}

TEST(Vst3Module, NotesPlayAtTheirOffsetsOnTheEventBusOnly) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    const host::Event events[] = {
        host::make_note_event(clap_abi::event_note_on, 10, 40, 0.5),
        host::make_note_event(clap_abi::event_note_on, 12, 40, 0.25, 0, 1),  // the second bus: none
        host::make_note_event(clap_abi::event_note_on, 20, 200, 0.25),       // no such key
        host::make_note_event(clap_abi::event_note_on, 33, 41, 0.75),
        host::make_param_value_event(16, GAIN, 1.0),  // a cut between the notes keeps each at its frame
    };
    const auto audio = run(*p, events);
    for (std::uint32_t i = 0; i < FRAMES; ++i) {
        const float expected = 1.0f + (i == 10 ? 0.5f : i == 33 ? 0.75f : 0.0f);
        EXPECT_FLOAT_EQ(audio.left[i], expected) << "frame " << i;
    }
}

TEST(Vst3Module, TempoReachesThePluginOnlyWhenTheHostSaysItIsValid) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    struct Row {
        uint32 state;
        float tempo;
    };
    const Row rows[] = {
        {ProcessContext::kTempoValid | ProcessContext::kPlaying, 132.0f},
        {ProcessContext::kPlaying, 0.0f},
    };
    for (const Row& row : rows) {
        ProcessContext context{};
        context.state = row.state;
        context.sampleRate = 48000.0;
        context.tempo = 132.0;
        Stereo audio;
        ASSERT_EQ(run_raw(*p, audio, &context), kResultOk);
        EXPECT_FLOAT_EQ(audio.right.front(), row.tempo);
        EXPECT_FLOAT_EQ(audio.right.back(), row.tempo);
    }
    // The host library's transport becomes a context with a valid tempo; none, no tempo.
    EXPECT_FLOAT_EQ(run(*p, {}, host::Transport{.tempo = 96.0}).right.back(), 96.0f);
    EXPECT_FLOAT_EQ(run(*p).right.back(), 0.0f);
}

TEST(Vst3Module, StateBytesAreTheClapStateBytes) {
    const auto library = host::PluginLibrary::load(PLUGFW_TEST_PLUGIN_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto clap = host::PluginInstance::create(*library, "plugfw.test-plugin");
    ASSERT_TRUE(clap.has_value()) << clap.error();
    const std::string text = "0.500000 12";
    const std::vector<std::uint8_t> saved(text.begin(), text.end());
    ASSERT_TRUE((*clap)->load_state(saved).has_value());
    const auto clap_bytes = (*clap)->save_state();
    ASSERT_TRUE(clap_bytes.has_value());

    const auto p = create();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->save_state(3).value(), *clap_bytes);  // the defaults differ from the loaded state
    ASSERT_TRUE(p->load_state(saved, 1).has_value());  // one byte a read
    EXPECT_EQ(p->save_state(3).value(), *clap_bytes);  // three bytes a write, as a host's may
    EXPECT_DOUBLE_EQ(p->param_normalized(GAIN), 0.25);
    // Single component: the controller's copy of the state changes nothing.
    const std::vector<std::uint8_t> defaults{'1', ' ', '0'};
    host::Vst3MemoryStream stream(defaults);
    EXPECT_EQ(p->edit_controller()->vtbl->setComponentState(p->edit_controller(), stream.get()), kResultOk);
    EXPECT_EQ(p->save_state().value(), *clap_bytes);
}

TEST(Vst3Module, ALoadTellsTheHostWhatChangedAndNothingElse) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    EXPECT_EQ(p->latency(), 0u);
    struct Load {
        std::string state;
        tresult result;
        std::vector<int32> restarts;
        uint32 latency;
    };
    const Load loads[] = {
        {"1.000000 0", kResultOk, {}, 0},                     // the values it has
        {"0.500000 0", kResultOk, {kParamValuesChanged}, 0},  // a value
        {"0.500000 12", kResultOk, {kParamValuesChanged | kLatencyChanged}, 12},
        {"0.500000 12", kResultOk, {}, 12},
        {"not a state", kResultFalse, {}, 12},
        {"throw", kResultFalse, {}, 12},  // the plug-in's exception stays inside
    };
    for (const Load& load : loads) {
        p->host().clear_calls();
        const std::vector<std::uint8_t> bytes(load.state.begin(), load.state.end());
        host::Vst3MemoryStream in(bytes);
        EXPECT_EQ(p->component()->vtbl->setState(p->component(), in.get()), load.result) << load.state;
        EXPECT_EQ(p->host().calls().restart_flags, load.restarts) << load.state;
        EXPECT_EQ(p->latency(), load.latency) << load.state;
    }
    EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});
    ASSERT_EQ(p->edit_controller()->vtbl->setComponentHandler(p->edit_controller(), nullptr), kResultOk);
}

TEST(Vst3Module, ParametersShowTheirInfoValuesAndTexts) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const auto params = p->params().value();
    ASSERT_EQ(params.size(), 2u);
    struct Expected {
        ParamID id;
        std::string title, units;
        int32 steps;
        double default_normalized;
    };
    const Expected expected[] = {{GAIN, "Gain", "x", 0, 0.5}, {LATENCY, "Latency", "", 4800, 0.0}};
    for (std::size_t i = 0; i < 2; ++i) {
        const Expected& e = expected[i];
        const auto& info = params[i];
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(info.title, e.title);
        EXPECT_EQ(info.units, e.units);
        EXPECT_EQ(info.step_count, e.steps);
        EXPECT_DOUBLE_EQ(info.default_normalized, e.default_normalized);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
        EXPECT_DOUBLE_EQ(p->param_normalized(e.id), e.default_normalized);
    }
    ParameterInfo info{};
    EXPECT_EQ(p->edit_controller()->vtbl->getParameterInfo(p->edit_controller(), 2, &info), kInvalidArgument);

    // Normalized and plain through the Param: a step is index / step count.
    struct Value {
        ParamID id;
        double normalized, plain;
    };
    const Value values[] = {{GAIN, 0.25, 0.5}, {GAIN, 1.0, 2.0}, {LATENCY, 0.5, 2400.0}, {LATENCY, 1.0, 4800.0}};
    for (const Value& v : values) {
        EXPECT_DOUBLE_EQ(p->normalized_to_plain(v.id, v.normalized), v.plain);
        EXPECT_DOUBLE_EQ(p->plain_to_normalized(v.id, v.plain), v.normalized);
    }

    // Texts are the Param's own, both ways.
    static constexpr plugfw::ParamSpec gain_spec = plugfw::ParamSpec::linear("gain", "Gain", 0.0f, 2.0f, 1.0f, " x");
    const plugfw::Param gain(gain_spec);
    const auto text = p->value_to_text(GAIN, 0.25).value();
    EXPECT_EQ(text, gain.host_value_to_text(0.25));
    EXPECT_NEAR(p->text_to_value(GAIN, text).value(), 0.25, 1e-6);
    EXPECT_EQ(p->value_to_text(LATENCY, 0.5).value(), "2400");
    EXPECT_DOUBLE_EQ(p->text_to_value(LATENCY, "12").value(), 12.0 / 4800.0);
    // Refusals, as the plug-in gave them.
    const auto loud = p->text_to_value(GAIN, "loud");
    ASSERT_FALSE(loud.has_value());
    EXPECT_NE(loud.error().find("(kResultFalse)"), std::string::npos) << loud.error();
    const auto unknown = p->value_to_text(1234, 0.5);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(unknown.error().find("(kInvalidArgument)"), std::string::npos) << unknown.error();
}

// A host tells the controller the values it sets (a generic editor, undo, automation read
// while stopped) and sends them to the processor in its next block. While nothing processes
// there is no block to wait for: the controller reports the value at once, its text is the
// value's, the saved state holds it and the first block plays it. Before the first activation
// (the latency is taken then), between activation and processing, and after processing stopped.
TEST(Vst3Module, AValueTheHostSetsWhileNothingProcessesIsReportedSavedAndPlayed) {
    enum class Phase { Inactive, Active, Stopped };
    struct Row {
        Phase phase;
        const char* name;
        std::uint32_t latency;  // reported once processing: the value set reaches an activation after it
    };
    const Row rows[] = {
        {Phase::Inactive, "inactive", 1440}, {Phase::Active, "active", 0}, {Phase::Stopped, "stopped", 0}};
    static constexpr plugfw::ParamSpec gain_spec = plugfw::ParamSpec::linear("gain", "Gain", 0.0f, 2.0f, 1.0f, " x");
    const plugfw::Param gain(gain_spec);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto p = create();
        ASSERT_NE(p, nullptr);
        if (row.phase != Phase::Inactive) {
            ASSERT_TRUE(p->activate(48000.0, FRAMES).has_value());
        }
        if (row.phase == Phase::Stopped) {
            ASSERT_TRUE(p->start_processing().has_value());
            run(*p);
            p->stop_processing();
        }
        ASSERT_TRUE(p->set_param_normalized(GAIN, 0.3).has_value());
        EXPECT_EQ(p->param_normalized(GAIN), 0.3) << "as the host gave it";
        EXPECT_EQ(p->value_to_text(GAIN, p->param_normalized(GAIN)).value(), gain.host_value_to_text(0.3));
        // Between two steps: the step the parameter holds.
        ASSERT_TRUE(p->set_param_normalized(LATENCY, 0.30001).has_value());
        EXPECT_EQ(p->param_normalized(LATENCY), 1440.0 / 4800.0);
        EXPECT_EQ(p->value_to_text(LATENCY, p->param_normalized(LATENCY)).value(), "1440");
        // Conversions are by value: the values set change none.
        EXPECT_DOUBLE_EQ(p->normalized_to_plain(GAIN, 0.25), 0.5);
        EXPECT_DOUBLE_EQ(p->plain_to_normalized(LATENCY, 2400.0), 0.5);
        // An id the plug-in never listed is refused and shows nothing.
        EXPECT_FALSE(p->set_param_normalized(0x7000, 1.0).has_value());
        EXPECT_EQ(p->param_normalized(0x7000), 0.0);

        const std::string saved = state_of(*p);
        EXPECT_EQ(saved, "0.600000 1440");
        // A project saved now opens with the values.
        const auto reopened = create();
        ASSERT_NE(reopened, nullptr);
        ASSERT_TRUE(reopened->load_state(std::vector<std::uint8_t>(saved.begin(), saved.end())).has_value());
        EXPECT_NEAR(reopened->param_normalized(GAIN), 0.3, 1e-7);
        EXPECT_EQ(reopened->param_normalized(LATENCY), 1440.0 / 4800.0);

        if (row.phase != Phase::Active) {
            ASSERT_TRUE(p->activate(48000.0, FRAMES).has_value());
        }
        ASSERT_TRUE(p->start_processing().has_value());
        EXPECT_EQ(p->latency(), row.latency);
        EXPECT_FLOAT_EQ(run(*p).left.front(), 0.6f) << "the first block plays the value";
        EXPECT_EQ(p->param_normalized(GAIN), 0.3);
    }
}

// While blocks run, a host's UI thread tells the controller values that may lag behind the
// automation its audio thread already sent: the controller reports the value told, the sound
// and the saved state stay with the blocks' changes until one brings the value, and every
// point a block brings is reported in turn.
TEST(Vst3Module, WhileBlocksRunAValueToldIsTheControllersUntilABlockBringsIt) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    const host::Event half[] = {host::make_param_value_event(0, GAIN, 0.5)};
    EXPECT_FLOAT_EQ(run(*p, half).left.back(), 0.5f);
    EXPECT_EQ(p->param_normalized(GAIN), 0.25);

    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.75).has_value());
    EXPECT_EQ(p->param_normalized(GAIN), 0.75);
    EXPECT_FLOAT_EQ(run(*p).left.back(), 0.5f) << "the told value pulls the sound nowhere";
    EXPECT_EQ(state_of(*p), "0.500000 0");
    EXPECT_EQ(p->param_normalized(GAIN), 0.75);

    const host::Event brought[] = {host::make_param_value_event(0, GAIN, 1.5)};
    EXPECT_FLOAT_EQ(run(*p, brought).left.back(), 1.5f);
    EXPECT_EQ(p->param_normalized(GAIN), 0.75);
    const host::Event automation[] = {host::make_param_value_event(0, GAIN, 1.0),
                                      host::make_param_value_event(32, GAIN, 0.25)};
    EXPECT_FLOAT_EQ(run(*p, automation).left.back(), 0.25f);
    EXPECT_EQ(p->param_normalized(GAIN), 0.125) << "the last point the block brought";

    // Deactivated, nothing processes: a told value plays from the first block again.
    p->deactivate();
    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.5).has_value());
    EXPECT_EQ(state_of(*p), "1.000000 0");
    ASSERT_TRUE(start(*p));
    EXPECT_FLOAT_EQ(run(*p).left.front(), 1.0f);
}

// Some hosts never call setProcessing: until their first block a told value plays, from then on
// the blocks bring the values.
TEST(Vst3Module, AHostThatNeverCallsSetProcessingStartsProcessingWithItsFirstBlock) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->activate(48000.0, FRAMES).has_value());
    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.25).has_value());
    Stereo audio;
    ASSERT_EQ(run_raw(*p, audio), kResultOk);
    EXPECT_FLOAT_EQ(audio.left.front(), 0.5f);
    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.75).has_value());
    EXPECT_EQ(p->param_normalized(GAIN), 0.75);
    Stereo next;
    ASSERT_EQ(run_raw(*p, next), kResultOk);
    EXPECT_FLOAT_EQ(next.left.front(), 0.5f);
    // A flush carries values without frames, which a host sends while stopped too: it does not
    // say the host started.
    p->deactivate();
    ASSERT_TRUE(p->activate(48000.0, FRAMES).has_value());
    Stereo none;
    ASSERT_EQ(run_raw(*p, none, nullptr, nullptr, 0), kResultOk);
    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.125).has_value());
    EXPECT_EQ(state_of(*p), "0.250000 0");
}

// The editor's edits take effect at once, while blocks run too, and the controller reports them
// as the host hears them, over a value the host told before.
TEST(Vst3Module, AnEditorEditIsWhatTheControllerReportsWhileBlocksRun) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.75).has_value());
    auto view = host::Vst3View::create(*p);
    ASSERT_TRUE(view.has_value()) << view.error();
    // The test plug-in's window-less editor draws one frame when shown, on a thread of its
    // own, and turns the gain to 0.125 in one gesture; the host hears it from the view's timer.
    ASSERT_TRUE((*view)->attach(reinterpret_cast<void*>(std::uintptr_t{1})).has_value());
    using Edit = host::Vst3Edit;
    const std::vector<Edit> gesture{{Edit::Kind::begin, GAIN, 0.0, true},
                                    {Edit::Kind::perform, GAIN, 0.125, true},
                                    {Edit::Kind::end, GAIN, 0.0, true}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p->host().calls().edits.size() < gesture.size() && std::chrono::steady_clock::now() < deadline)
        (*view)->idle_for(std::chrono::milliseconds(10));
    EXPECT_EQ(p->host().calls().edits, gesture);
    EXPECT_EQ(p->param_normalized(GAIN), 0.125);
    EXPECT_FLOAT_EQ(run(*p).left.front(), 0.25f);
    ASSERT_TRUE((*view)->remove().has_value());
}

// A host restoring a project hands the component its state and then the controller the same
// bytes, and the controller its own state: the controller reports the values the component
// holds, over any value told while blocks ran, and its own state carries none of its own.
TEST(Vst3Module, TheControllersStateCallsReportTheComponentsValues) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(start(*p));
    const host::Event half[] = {host::make_param_value_event(0, GAIN, 0.5)};
    run(*p, half);
    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.75).has_value());
    const auto saved = p->save_state().value();
    ASSERT_TRUE(p->set_component_state(saved).has_value());
    EXPECT_EQ(p->param_normalized(GAIN), 0.25);

    ASSERT_TRUE(p->set_param_normalized(GAIN, 0.75).has_value());
    const std::string other = "0.250000 0";
    ASSERT_TRUE(p->load_state(std::vector<std::uint8_t>(other.begin(), other.end())).has_value());
    EXPECT_EQ(p->param_normalized(GAIN), 0.125);
    EXPECT_FLOAT_EQ(run(*p).left.front(), 0.25f);

    const auto controller_state = p->save_controller_state();
    ASSERT_TRUE(controller_state.has_value()) << controller_state.error();
    EXPECT_TRUE(controller_state->empty());
    ASSERT_TRUE(p->load_controller_state(*controller_state).has_value());
    EXPECT_EQ(p->param_normalized(GAIN), 0.125);
    EXPECT_EQ(state_of(*p), other);
}

}  // namespace
