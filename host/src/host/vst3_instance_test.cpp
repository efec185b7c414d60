/*
 * Tests Vst3Instance against probe plug-in bundles loaded through Vst3Module. The helpers load a
 * bundle, take its first listed class, create an instance, and push one block of constant 1.0
 * input through it. Each test builds fresh probes and walks them through the call order the
 * instance enforces: create, then set_bus_arrangements only while inactive, then activate, then
 * start_processing, then process or flush_params. The probe reports what the host did to it
 * through read-only parameter ids. The host object records handler calls, held references and live
 * messages, and tests inspect those records afterwards.
 */
#include <host/vst3_instance.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <host/events.hpp>
#include <host/process_block.hpp>
#include <host/vst3_module.hpp>

namespace host {
namespace {

using testing::HasSubstr;
using namespace vst3_abi;

// The probe module's parameters and numbers (host/src/probe/vst3_probe_module.cpp).
constexpr ParamID gain_param = 10;
constexpr ParamID mode_param = 20;
// Writing either trigger makes the probe run a begin/perform/end edit on gain_param, from the
// calling thread for edit_here_param and from another thread for edit_elsewhere_param.
constexpr ParamID edit_here_param = 30;
constexpr ParamID edit_elsewhere_param = 31;
// Read-only windows into what the host did to the probe.
constexpr ParamID connected_probe = 40;
// Counts how often the probe was handed component state: 1 after creation with a separate
// controller, 2 after one further load_state.
constexpr ParamID component_state_loads_probe = 41;
constexpr ParamID greetings_heard_probe = 42;

// Flags a failed load without aborting and returns null instead, so each caller decides with
// ASSERT_NE whether to stop.
std::shared_ptr<const Vst3Module> probe_module() {
    auto module = Vst3Module::load(TARVO_VST3_PROBE_BUNDLE);
    EXPECT_TRUE(module.has_value()) << module.error();
    return module ? *module : nullptr;
}

// Takes the first class the module lists, which in both probe bundles is an audio effect. If
// listing fails or finds nothing, it records a failure and returns a default Uid, which then makes
// creation fail.
Uid probe_class(const Vst3Module& module) {
    const auto classes = module.classes();
    EXPECT_TRUE(classes.has_value() && !classes->empty());
    return classes && !classes->empty() ? classes->front().class_id : Uid{};
}

// Loads the bundle, creates an instance from its first class and returns null on any failure,
// after recording the error text, so tests guard with ASSERT_NE before use.
std::unique_ptr<Vst3Instance> make_probe(const char* bundle = TARVO_VST3_PROBE_BUNDLE) {
    auto loaded = Vst3Module::load(bundle);
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    auto module = loaded ? *loaded : nullptr;
    if (!module) return nullptr;
    auto instance = Vst3Instance::create(module, probe_class(*module));
    EXPECT_TRUE(instance.has_value()) << instance.error();
    return instance ? std::move(*instance) : nullptr;
}

// Runs one block of constant input through a started probe and returns the first output channel.
struct BlockRun {
    // A copy of channel 0 of whichever buffers the plug-in wrote into.
    std::vector<float> output;
    ProcessResult result;
};

// The channel count comes from active input bus 0, so the probe must already be activated and
// started, and .at(0) throws if there is no active input bus. With in_place set, each output span
// points at the matching input vector, so the plug-in reads and writes the same memory.
BlockRun run_block(Vst3Instance& probe, std::uint32_t frames, std::span<const Event> events, bool in_place,
                   std::optional<Transport> transport = std::nullopt) {
    const auto channels = static_cast<std::size_t>(probe.active_input_channels().at(0));
    std::vector<std::vector<float>> in(channels, std::vector<float>(frames, 1.0f));
    // The -99 fill makes any sample the plug-in leaves unwritten stand out in the result.
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames, -99.0f));
    auto& written = in_place ? in : out;
    ProcessBlock block;
    block.frames = frames;
    block.inputs.emplace_back();
    block.outputs.emplace_back();
    for (std::size_t c = 0; c < channels; ++c) {
        block.inputs[0].emplace_back(in[c]);
        block.outputs[0].emplace_back(written[c]);
    }
    block.events = events;
    block.transport = transport;
    auto result = probe.process(block);
    EXPECT_TRUE(result.has_value()) << result.error();
    // Only channel 0 is returned, so this check makes sure the other channels got the same
    // samples.
    for (std::size_t c = 1; c < channels; ++c) EXPECT_EQ(written[c], written[0]) << "channel " << c;
    // A failed process yields a default ProcessResult, so callers still get an output vector to
    // compare.
    return {written[0], result ? std::move(*result) : ProcessResult{}};
}

// Each pass stops at a different stage and lets the probe's destructor wind it down from there,
// covering teardown from created, active, processing and after one processed block.
TEST(Vst3Instance, CreatesTheSingleComponentProbeAndWindsItDownFromAnyState) {
    enum class Until { created, active, processing, processed };
    for (const Until until : {Until::created, Until::active, Until::processing, Until::processed}) {
        // The trace prints the stage as its enum number, 0 to 3.
        SCOPED_TRACE(static_cast<int>(until));
        auto probe = make_probe();
        ASSERT_NE(probe, nullptr);
        EXPECT_FALSE(probe->has_separate_controller());
        // A single-object plug-in has no controller to connect, so the connection probe stays at
        // 0.
        EXPECT_EQ(probe->param_normalized(connected_probe), 0.0) << "one object has nothing to connect";
        EXPECT_EQ(probe->param_normalized(component_state_loads_probe), 0.0);
        // The context from initialize and the component handler, held until terminate.
        EXPECT_EQ(probe->host().held_references(), 2);
        if (until == Until::created) continue;
        ASSERT_TRUE(probe->activate(48000.0, 64).has_value());
        // A second activate with the same settings must succeed rather than fail as already
        // active.
        ASSERT_TRUE(probe->activate(48000.0, 64).has_value()) << "activating twice is a no-op";
        // Without set_bus_arrangements the probe activates with one stereo input bus.
        EXPECT_EQ(probe->active_input_channels(), std::vector<std::int32_t>{2});
        if (until == Until::active) continue;
        ASSERT_TRUE(probe->start_processing().has_value());
        if (until == Until::processing) continue;
        run_block(*probe, 16, {}, false);
    }
}

// The separate-controller bundle lists an effect, its controller and a second effect. Creation
// must build the controller from the class the component names, connect the two halves and pass
// the component's state to the controller.
TEST(Vst3Instance, MakesTheControllerFromTheClassTheComponentNames) {
    auto module = Vst3Module::load(TARVO_VST3_PROBE_SEPARATE_CONTROLLER_BUNDLE);
    ASSERT_TRUE(module.has_value()) << module.error();
    const auto classes = (*module)->classes();
    ASSERT_TRUE(classes.has_value()) << classes.error();
    ASSERT_EQ(classes->size(), 3u);
    EXPECT_EQ((*classes)[0].category, kVstAudioEffectClass);
    EXPECT_EQ((*classes)[1].category, kVstComponentControllerClass);
    EXPECT_EQ((*classes)[2].category, kVstAudioEffectClass);
    EXPECT_EQ((*classes)[1].name, "Tarvo Probe Controller");

    auto probe = make_probe(TARVO_VST3_PROBE_SEPARATE_CONTROLLER_BUNDLE);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->has_separate_controller());
    // Each half holds the context; the controller holds the handler.
    EXPECT_EQ(probe->host().held_references(), 3);
    EXPECT_EQ(probe->param_normalized(connected_probe), 1.0);
    // The extra argument sets the chunk size used by load_state.
    EXPECT_EQ(probe->param_normalized(component_state_loads_probe), 1.0) << "handed the state once at creation";
    // The component's greeting, in a message the host made, reached the controller intact.
    EXPECT_EQ(probe->param_normalized(greetings_heard_probe), 1.0);
    EXPECT_EQ(probe->host().calls().create_instance_requests, 1);
    EXPECT_EQ(probe->host().live_messages(), 0) << "released after sending";
    const auto params = probe->params();
    ASSERT_TRUE(params.has_value()) << params.error();
    EXPECT_EQ(params->size(), 4u);

    // The component's state reaches the controller, which knows the values only from it.
    auto whole = make_probe();
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(whole->set_param_normalized(gain_param, 0.875).has_value());
    const auto saved = whole->save_state();
    ASSERT_TRUE(saved.has_value());
    // Chunk size 3 forces the state through in many small reads.
    ASSERT_TRUE(probe->load_state(*saved, 3).has_value());
    EXPECT_EQ(probe->param_normalized(gain_param), 0.875);
    // One hand-over at creation plus this load gives 2.
    EXPECT_EQ(probe->param_normalized(component_state_loads_probe), 2.0);
    ASSERT_TRUE(probe->activate(48000.0, 16).has_value());
    ASSERT_TRUE(probe->start_processing().has_value());
    // Normalized gain 0.875 is plain 1.75, as twice the normalized value, so a 1.0 input comes out
    // as 1.75 on every frame.
    EXPECT_EQ(run_block(*probe, 4, {}, false).output, std::vector<float>(4, 1.75f));

    ASSERT_TRUE(probe->set_param_normalized(edit_here_param, 0.5).has_value());
    // The edit trigger produces three recorded handler calls: begin, perform and end.
    EXPECT_EQ(probe->host().calls().edits.size(), 3u);
}

TEST(Vst3Instance, CreationAndCallOrderFailuresSayWhatWentWrong) {
    auto module = probe_module();
    ASSERT_NE(module, nullptr);
    // No class has this id, and the error prints the four 32-bit parts as one run of eight hex
    // digits each.
    const auto unknown = Vst3Instance::create(module, make_uid(1, 2, 3, 4));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_THAT(unknown.error(), HasSubstr("created no component"));
    EXPECT_THAT(unknown.error(), HasSubstr("00000001000000020000000300000004"));

    // A probe class that fails initialize on purpose, found by its name.
    const auto refusing = module->find_component_class("Tarvo Probe (refuses initialize)");
    ASSERT_TRUE(refusing.has_value()) << refusing.error();
    const auto refused = Vst3Instance::create(module, refusing->class_id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error(), HasSubstr("the component refused to initialise (kResultFalse)"));

    auto probe = make_probe();
    ASSERT_NE(probe, nullptr);
    // start_processing before activate is refused.
    EXPECT_THAT(probe->start_processing().error(), HasSubstr("needs an active plug-in"));
    ProcessBlock empty;
    // process before start_processing is refused even for an empty block.
    EXPECT_THAT(probe->process(empty).error(), HasSubstr("start_processing first"));
    ASSERT_TRUE(probe->activate(48000.0, 32).has_value());
    ASSERT_TRUE(probe->start_processing().has_value());
    std::vector<float> channel(64, 0.0f);
    ProcessBlock too_long;
    too_long.frames = 64;
    too_long.inputs = {{channel, channel}};
    too_long.outputs = {{channel, channel}};
    // 64 frames exceed the 32-frame maximum block size given to activate.
    EXPECT_THAT(probe->process(too_long).error(), HasSubstr("more than the 32"));
    ProcessBlock mono;
    mono.frames = 16;
    mono.inputs = {{channel}};
    mono.outputs = {{channel}};
    // One channel against the bus's two is refused before the plug-in is called.
    EXPECT_THAT(probe->process(mono).error(), HasSubstr("has 1 channels, the plug-in's 2"));
}

// Only matching mono/mono or stereo/stereo layouts are accepted. A refusal leaves the probe's
// stereo layout in place, and the error names the kept layout. Once active, further arrangement
// changes are refused.
TEST(Vst3Instance, BusArrangementsTheProbeTakesAndRefuses) {
    struct Case {
        const char* what;
        SpeakerArrangement in;
        SpeakerArrangement out;
        bool accepted;
        std::int32_t channels;
    };
    const Case cases[] = {
        {"mono", SpeakerArr::kMono, SpeakerArr::kMono, true, 1},
        {"stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, true, 2},
        {"mono in, stereo out", SpeakerArr::kMono, SpeakerArr::kStereo, false, 2},
        {"surround", SpeakerArr::kStereo | kSpeakerC | kSpeakerLfe, SpeakerArr::kStereo | kSpeakerC | kSpeakerLfe,
         false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = make_probe();
        ASSERT_NE(probe, nullptr);
        // One input bus and one output bus, each given a one-element span.
        const auto set = probe->set_bus_arrangements(std::span(&c.in, 1), std::span(&c.out, 1));
        EXPECT_EQ(set.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_THAT(set.error(), HasSubstr("keeps input 0: 2 channels"));
        }
        // Activation succeeds whether or not the arrangement was taken, and the channel counts
        // show the layout that is in force.
        ASSERT_TRUE(probe->activate(44100.0, 32).has_value());
        EXPECT_EQ(probe->active_input_channels(), std::vector<std::int32_t>{c.channels});
        EXPECT_EQ(probe->active_output_channels(), std::vector<std::int32_t>{c.channels});
        EXPECT_THAT(probe->set_bus_arrangements(std::span(&c.in, 1), std::span(&c.out, 1)).error(),
                    HasSubstr("while inactive"));
    }
}

// The probe's output is input × gain with each point stepping in at its own frame, so every
// output sample tells which value was in force there.
TEST(Vst3Instance, ParameterChangesLandOnTheirFrames) {
    struct Case {
        const char* what;
        SpeakerArrangement arrangement;
        bool in_place;
        std::vector<Event> events;
        std::vector<float> expected;
    };
    // Events carry plain gain values; plain 1.0 is the default normalized 0.5.
    const auto gain = [](std::uint32_t time, double plain) { return make_param_value_event(time, gain_param, plain); };
    // For "changes apart", frames 0 to 2 use 0.5, frames 3 to 5 use 2 and frames 6 to 7 use 0. The
    // reversed list gives the same samples, so the order given does not matter. In the mono case,
    // frames 0 and 1 keep the default gain of 1.
    const Case cases[] = {
        {"no change", SpeakerArr::kStereo, false, {}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"changes apart",
         SpeakerArr::kStereo,
         false,
         {gain(0, 0.5), gain(3, 2.0), gain(6, 0.0)},
         {0.5f, 0.5f, 0.5f, 2, 2, 2, 0, 0}},
        {"given out of order",
         SpeakerArr::kStereo,
         false,
         {gain(6, 0.0), gain(3, 2.0), gain(0, 0.5)},
         {0.5f, 0.5f, 0.5f, 2, 2, 2, 0, 0}},
        {"in place, mono",
         SpeakerArr::kMono,
         true,
         {gain(2, 1.5), gain(7, 0.25)},
         {1, 1, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 0.25f}},
        // Two changes at one frame: the later one given is the one that counts.
        {"same frame", SpeakerArr::kStereo, false, {gain(4, 2.0), gain(4, 0.5)}, {1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = make_probe();
        ASSERT_NE(probe, nullptr);
        // The same arrangement is used for input and output so that in-place runs line up.
        ASSERT_TRUE(probe->set_bus_arrangements(std::span(&c.arrangement, 1), std::span(&c.arrangement, 1)));
        ASSERT_TRUE(probe->activate(48000.0, 64).has_value());
        ASSERT_TRUE(probe->start_processing().has_value());
        const BlockRun run = run_block(*probe, 8, c.events, c.in_place);
        EXPECT_EQ(run.output, c.expected);
        EXPECT_EQ(run.result.status, clap_abi::process_continue);
        // The last value stays in force into the next block.
        const BlockRun next = run_block(*probe, 2, {}, c.in_place);
        EXPECT_EQ(next.output, std::vector<float>(2, c.expected.back()));
    }
}

// A note as the test compares it.
struct Seen {
    std::uint16_t type;
    std::uint32_t time;
    std::int16_t key;
    std::int16_t channel;
    double velocity;
    std::int32_t note_id;
    friend bool operator==(const Seen&, const Seen&) = default;
};

TEST(Vst3Instance, NotesReachTheEventBusAtTheirFramesAndComeBack) {
    auto probe = make_probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->event_bus_count(true), 1);
    ASSERT_TRUE(probe->activate(48000.0, 64).has_value());
    ASSERT_TRUE(probe->start_processing().has_value());
    // Listed unsorted: the note-off at frame 12 comes first, and two events share frame 12.
    const std::vector<Event> notes = {
        make_note_event(clap_abi::event_note_off, 12, 40, 0.0, 0, 0, 7),
        make_note_event(clap_abi::event_note_on, 3, 40, 0.75, 0, 0, 7),
        make_note_event(clap_abi::event_note_on, 12, 43, 0.5, 1, 0, -1),
    };
    const BlockRun run = run_block(*probe, 16, notes, false);
    std::vector<Seen> seen;
    // Every event the probe echoes must be a note; as<> gives null for any other type, and the
    // test stops there.
    for (const Event& e : run.result.output_events) {
        const auto* note = e.as<clap_abi::clap_event_note_t>();
        ASSERT_NE(note, nullptr);
        seen.push_back({e.type(), e.time(), note->key, note->channel, note->velocity, note->note_id});
    }
    // Time order, same-time events in the order given.
    const std::vector<Seen> expected = {
        {clap_abi::event_note_on, 3, 40, 0, 0.75, 7},
        {clap_abi::event_note_off, 12, 40, 0, 0.0, 7},
        {clap_abi::event_note_on, 12, 43, 1, 0.5, -1},
    };
    EXPECT_EQ(seen, expected);
}

// What the plug-in sends back comes out as the shared records, in plain values and time order.
TEST(Vst3Instance, OutputParameterChangesComeBackAsPlainValueEvents) {
    auto probe = make_probe();
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(probe->activate(48000.0, 64).has_value());
    ASSERT_TRUE(probe->start_processing().has_value());
    // The trigger is normalised-only (its plain value is its normalised one).
    const std::vector<Event> triggers = {make_param_value_event(9, edit_here_param, 0.25),
                                         make_param_value_event(2, edit_here_param, 1.0)};
    const BlockRun run = run_block(*probe, 16, triggers, false);
    std::vector<std::pair<std::uint32_t, double>> seen;
    for (const Event& e : run.result.output_events) {
        const auto* change = e.as<clap_abi::clap_event_param_value_t>();
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->param_id, gain_param);
        seen.emplace_back(e.time(), change->value);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, double>>{{2, 2.0}, {9, 0.5}}));
}

TEST(Vst3Instance, FlushesParameterChangesWithoutAudio) {
    auto probe = make_probe();
    ASSERT_NE(probe, nullptr);
    // A gain change at plain 1.5 and an edit trigger at 0.125, both at frame 0.
    const std::vector<Event> changes = {make_param_value_event(0, gain_param, 1.5),
                                        make_param_value_event(0, edit_here_param, 0.125)};
    EXPECT_THAT(probe->flush_params(changes).error(), HasSubstr("start_processing first"));
    ASSERT_TRUE(probe->activate(48000.0, 64).has_value());
    ASSERT_TRUE(probe->start_processing().has_value());
    const Event late = make_param_value_event(3, gain_param, 1.0);
    // flush_params carries no audio, so any event time other than 0 is refused.
    EXPECT_THAT(probe->flush_params(std::span(&late, 1)).error(), HasSubstr("time must be 0"));

    const auto sent_back = probe->flush_params(changes);
    ASSERT_TRUE(sent_back.has_value()) << sent_back.error();
    // Only the probe's answer to the trigger comes back: 0.125 normalized, as plain gain 0.25.
    ASSERT_EQ(sent_back->size(), 1u);
    EXPECT_EQ((*sent_back)[0].as<clap_abi::clap_event_param_value_t>()->value, 0.25);
    // The gain read afterwards is 0.75, the normalized form of the host's plain 1.5, not of the
    // probe's 0.25. The next block then multiplies by 1.5.
    EXPECT_EQ(probe->param_normalized(gain_param), 0.75);
    EXPECT_EQ(run_block(*probe, 2, {}, false).output, std::vector<float>(2, 1.5f));
}

TEST(Vst3Instance, TheProcessContextHoldsOnlyWhatThePluginAskedFor) {
    auto probe = make_probe();
    ASSERT_NE(probe, nullptr);
    // The flags the probe asks for; bar position is left out on purpose.
    const std::uint32_t asked =
        IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState |
        IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedTimeSignature;
    EXPECT_EQ(probe->process_context_requirements(), asked);
    ASSERT_TRUE(probe->activate(48000.0, 64).has_value());
    ASSERT_TRUE(probe->start_processing().has_value());

    // With no Transport passed, the context has no state bits set but still carries the sample
    // rate.
    run_block(*probe, 16, {}, false);
    EXPECT_EQ(probe->last_process_context().state, 0u) << "a free-running host plays nothing";
    EXPECT_EQ(probe->last_process_context().sampleRate, 48000.0);

    const Transport transport{.tempo = 97.0,
                              .song_pos_beats = 8.5,
                              .song_pos_seconds = 0.5,
                              .bar_start_beats = 8.0,
                              .bar_number = 2,
                              .tsig_num = 7,
                              .tsig_denom = 8,
                              .playing = true};
    run_block(*probe, 16, {}, false, transport);
    const ProcessContext& context = probe->last_process_context();
    EXPECT_EQ(context.state, ProcessContext::kPlaying | ProcessContext::kTempoValid |
                                 ProcessContext::kProjectTimeMusicValid | ProcessContext::kTimeSigValid);
    EXPECT_EQ(context.tempo, 97.0);
    EXPECT_EQ(context.projectTimeMusic, 8.5);
    // 0.5 seconds at 48000 Hz gives 24000 samples.
    EXPECT_EQ(context.projectTimeSamples, 24000);
    EXPECT_EQ(context.timeSigNumerator, 7);
    EXPECT_EQ(context.timeSigDenominator, 8);
    // barPositionMusic stays 0 because kNeedBarPositionMusic was not requested, even though
    // bar_start_beats was given.
    EXPECT_EQ(context.barPositionMusic, 0.0) << "not asked for";
    // The continuous sample counter counts the 16 frames of the first block, so the second block
    // starts at 16.
    EXPECT_EQ(context.continousTimeSamples, 16);
}

TEST(Vst3Instance, DescribesItsParametersAndConvertsTheirValues) {
    auto probe = make_probe();
    ASSERT_NE(probe, nullptr);
    const auto params = probe->params();
    ASSERT_TRUE(params.has_value()) << params.error();
    ASSERT_EQ(params->size(), 4u);
    const Vst3ParamInfo& gain = (*params)[0];
    EXPECT_EQ(gain.id, gain_param);
    EXPECT_EQ(gain.title, "Gain");
    EXPECT_EQ(gain.units, "x");
    EXPECT_EQ(gain.step_count, 0);
    EXPECT_EQ(gain.default_normalized, 0.5);
    EXPECT_EQ(gain.flags, ParameterInfo::kCanAutomate);
    const Vst3ParamInfo& mode = (*params)[1];
    EXPECT_EQ(mode.id, mode_param);
    EXPECT_EQ(mode.step_count, 3);
    EXPECT_EQ(mode.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);

    struct Case {
        ParamID id;
        double normalized;
        const char* text;
        double plain;
    };
    // Gain's plain value is twice its normalized value (0.75 gives 1.5). Mode is a list of 3
    // steps, so plain equals normalized times 3: 1/3 gives 1 ("Warm") and 1.0 gives 3 ("Broken").
    const Case cases[] = {
        {gain_param, 0.5, "1.00", 1.0},       {gain_param, 0.75, "1.50", 1.5},  {mode_param, 0.0, "Clean", 0.0},
        {mode_param, 1.0 / 3.0, "Warm", 1.0}, {mode_param, 1.0, "Broken", 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto text = probe->value_to_text(c.id, c.normalized);
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(*text, c.text);
        const auto value = probe->text_to_value(c.id, c.text);
        ASSERT_TRUE(value.has_value()) << value.error();
        // DOUBLE_EQ allows for the rounding in 1/3 going through text and back.
        EXPECT_DOUBLE_EQ(*value, c.normalized);
        EXPECT_DOUBLE_EQ(probe->normalized_to_plain(c.id, c.normalized), c.plain);
        EXPECT_DOUBLE_EQ(probe->plain_to_normalized(c.id, c.plain), c.normalized);
    }
    // Text that matches no list entry is refused, and the plug-in's result code appears in the
    // error.
    EXPECT_THAT(probe->text_to_value(mode_param, "Tepid").error(), HasSubstr("kResultFalse"));
    // For an unknown id, the error names the plug-in call and the id it was given.
    EXPECT_THAT(probe->value_to_text(99, 0.5).error(), HasSubstr("getParamStringByValue(99)"));

    ASSERT_TRUE(probe->set_param_normalized(gain_param, 0.25).has_value());
    EXPECT_EQ(probe->param_normalized(gain_param), 0.25);
    EXPECT_EQ(probe->latency(), 64u);
    EXPECT_EQ(probe->tail(), 4800u);
}

TEST(Vst3Instance, StateRoundTripsThroughShortReadsAndWrites) {
    // The chunk sizes 1 and 7 force many short reads and writes; 4096 is larger than the state.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(chunk);
        auto source = make_probe();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->activate(48000.0, 64).has_value());
        ASSERT_TRUE(source->start_processing().has_value());
        const Event change = make_param_value_event(0, gain_param, 1.5);
        // Gain is set through a process event at plain 1.5, which reads back as normalized 0.75.
        run_block(*source, 4, std::span(&change, 1), false);
        // Normalized 2/3 selects mode plain 2.
        ASSERT_TRUE(source->set_param_normalized(mode_param, 2.0 / 3.0).has_value());
        const auto saved = source->save_state(chunk);
        ASSERT_TRUE(saved.has_value()) << saved.error();

        auto target = make_probe();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->load_state(*saved, chunk).has_value());
        EXPECT_DOUBLE_EQ(target->param_normalized(gain_param), 0.75);
        EXPECT_DOUBLE_EQ(target->param_normalized(mode_param), 2.0 / 3.0);
        // The probe tells the host to read its values again after a load.
        EXPECT_EQ(target->host().calls().restart_flags, std::vector<std::int32_t>{kParamValuesChanged});
        const auto again = target->save_state(chunk);
        ASSERT_TRUE(again.has_value());
        // Saving the loaded probe again must give exactly the bytes that were loaded.
        EXPECT_EQ(*again, *saved);
    }
}

TEST(Vst3Instance, DamagedStateIsRefusedAndChangesNothing) {
    auto source = make_probe();
    ASSERT_NE(source, nullptr);
    const auto saved = source->save_state();
    ASSERT_TRUE(saved.has_value());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The same saved bytes with the first byte replaced.
    std::vector<std::uint8_t> bad_magic = *saved;
    bad_magic[0] = 'X';
    std::vector<std::uint8_t> cut(saved->begin(), saved->end() - 1);
    const Case cases[] = {{"empty", {}}, {"wrong magic", bad_magic}, {"one byte short", cut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = make_probe();
        ASSERT_NE(target, nullptr);
        // A value set before the load, which a refused load must leave untouched.
        ASSERT_TRUE(target->set_param_normalized(gain_param, 0.1).has_value());
        const auto loaded = target->load_state(c.bytes, 5);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_THAT(loaded.error(), HasSubstr("setState refused"));
        EXPECT_EQ(target->param_normalized(gain_param), 0.1);
        // A refused load must not ask the host to re-read values.
        EXPECT_TRUE(target->host().calls().restart_flags.empty());
    }
}

TEST(Vst3Instance, TheComponentHandlerRecordsGesturesAndTheirThreads) {
    struct Case {
        const char* what;
        ParamID trigger;
        bool on_main_thread;
    };
    const Case cases[] = {{"on the UI thread", edit_here_param, true},
                          {"from another thread", edit_elsewhere_param, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = make_probe();
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(probe->set_param_normalized(c.trigger, 0.625).has_value());
        // Copied so the later clear_calls cannot change what is checked here.
        const Vst3HostCalls calls = probe->host().calls();
        const std::vector<Vst3Edit> expected = {
            {Vst3Edit::Kind::begin, gain_param, 0.0, c.on_main_thread},
            {Vst3Edit::Kind::perform, gain_param, 0.625, c.on_main_thread},
            {Vst3Edit::Kind::end, gain_param, 0.0, c.on_main_thread},
        };
        EXPECT_EQ(calls.edits, expected);
        // Off the main thread, each of the three edit calls is logged as a rule break; entry 1 is
        // performEdit.
        EXPECT_EQ(calls.rule_breaks.size(), c.on_main_thread ? 0u : 3u);
        if (!c.on_main_thread) {
            EXPECT_THAT(calls.rule_breaks[1], HasSubstr("performEdit for parameter 10"));
        }
        // clear_calls empties the record, so later checks see only new calls.
        probe->host().clear_calls();
        EXPECT_TRUE(probe->host().calls().edits.empty());
    }
}

}  // namespace
}  // namespace host
