// Drives the probe plug-in (src/probe/probe_plugin.cpp), which reports through the host log
// on which thread each call arrived and calls every host extension the host records.

#include <host/plugin_instance.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

using testing::HasSubstr;

// Parameter ids the probe declares, in the order params() is expected to list them. gain is a
// plain value with maximum 2.0 and mode is an enum, as the first test checks.
constexpr clap_abi::clap_id gain = 10;
constexpr clap_abi::clap_id mode = 20;
// Largest block the fixture activates with. Tests that pass max_frames + 1 frames rely on it being
// the upper bound of the activation range.
constexpr std::uint32_t max_frames = 256;
// Exact length of one saved probe state. The round-trip test expects this size for every chunk
// limit, so a stream that dropped or repeated bytes would change it.
constexpr std::size_t probe_state_size = 4 + 8 + 8 + 3000;

// Keeps every log entry's text in arrival order, so a test can compare the whole call sequence at
// once.
std::vector<std::string> texts(const std::vector<LogMessage>& log) {
    std::vector<std::string> result;
    for (const LogMessage& m : log) result.push_back(m.text);
    return result;
}

// Keeps only entries at warning severity or above, so errors count too. TearDown uses it to catch
// a call the probe received on the wrong thread.
std::vector<std::string> problems(const std::vector<LogMessage>& log) {
    std::vector<std::string> result;
    for (const LogMessage& m : log) {
        if (m.severity >= clap_abi::log_warning) result.push_back(m.text);
    }
    return result;
}

// Gives each test a fresh probe instance built from a freshly loaded library. The library handle
// is a local of SetUp, so after SetUp only the instance's own reference keeps it loaded.
class ProbeInstance : public testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT ends SetUp early, gtest then skips the test body, and probe_ stays null.
        auto library = PluginLibrary::load(TARVO_PROBE_PLUGIN_PATH);
        ASSERT_TRUE(library.has_value()) << library.error();
        auto instance = PluginInstance::create(*library, "tarvo.test.probe");
        ASSERT_TRUE(instance.has_value()) << instance.error();
        probe_ = std::move(*instance);
    }

    // Every call checked the thread it arrived on; a wrong one shows up as an error entry.
    void TearDown() override {
        // SetUp may have stopped before assigning probe_, and in that case the check is skipped.
        if (probe_ != nullptr) {
            // Comparing with an empty vector makes a failure print every offending message. Tests
            // that provoke warnings on purpose clear the record before they end.
            EXPECT_EQ(problems(probe_->host().calls().log), std::vector<std::string>{});
        }
    }

    // Activates at 48 kHz with the given minimum and max_frames as the maximum, then starts
    // processing, because process() refuses blocks until both have happened. The minimum matters:
    // start(16) makes an 8-frame block too short.
    void start(std::uint32_t min_frames = 1) {
        ASSERT_TRUE(probe_->activate(48000.0, min_frames, max_frames).has_value());
        ASSERT_TRUE(probe_->start_processing().has_value());
    }

    // Runs one block of constant input 1.0 and returns the first output channel.
    std::vector<float> run(std::uint32_t frames, std::span<const Event> events = {},
                           std::optional<Transport> transport = std::nullopt,
                           std::vector<Event>* output_events = nullptr) {
        // Sizing both buffers from the active port layout keeps the block consistent with whatever
        // port configuration was selected before activation.
        PortBuffers in(probe_->active_inputs(), frames);
        PortBuffers out(probe_->active_outputs(), frames);
        in.fill(1.0f);
        // The block record holds, in order, the frame count, input spans, output spans, the
        // optional transport and the input events.
        auto result = probe_->process({frames, in.const_spans(), out.spans(), transport, events});
        EXPECT_TRUE(result.has_value()) << result.error();
        // An error yields an empty vector, which a caller's size check then also reports.
        if (!result) return {};
        EXPECT_EQ(result->status, clap_abi::process_continue);
        if (output_events != nullptr) *output_events = std::move(result->output_events);
        // Only port 0, channel 0 is returned. With constant input 1.0, each sample equals the gain
        // in effect at that frame.
        return out.channel(0, 0);
    }

    // Null until SetUp succeeds.
    std::unique_ptr<PluginInstance> probe_;
};

TEST_F(ProbeInstance, ReportsPortsParametersAndPagesAsDeclared) {
    const auto inputs = probe_->audio_ports(true);
    const auto outputs = probe_->audio_ports(false);
    ASSERT_TRUE(inputs.has_value() && outputs.has_value());
    ASSERT_EQ(inputs->size(), 1u);
    ASSERT_EQ(outputs->size(), 1u);
    EXPECT_EQ((*inputs)[0].name, "Main In");
    EXPECT_EQ((*inputs)[0].channel_count, 2u);
    EXPECT_EQ((*inputs)[0].port_type, clap_abi::port_stereo);
    EXPECT_TRUE((*inputs)[0].is_main());
    // The main input names the main output as its in-place partner, so the two may share buffers.
    EXPECT_EQ((*inputs)[0].in_place_pair, (*outputs)[0].id);

    const auto note_inputs = probe_->note_ports(true);
    ASSERT_TRUE(note_inputs.has_value());
    ASSERT_EQ(note_inputs->size(), 1u);
    EXPECT_EQ((*note_inputs)[0].name, "Notes");
    EXPECT_EQ((*note_inputs)[0].preferred_dialect, clap_abi::note_dialect_clap);
    EXPECT_TRUE(probe_->note_ports(false)->empty());

    const auto params = probe_->params();
    ASSERT_TRUE(params.has_value());
    ASSERT_EQ(params->size(), 2u);
    EXPECT_EQ((*params)[0].id, gain);
    EXPECT_EQ((*params)[0].name, "Gain");
    EXPECT_EQ((*params)[0].module, "Main");
    EXPECT_EQ((*params)[0].max_value, 2.0);
    EXPECT_EQ((*params)[1].id, mode);
    EXPECT_NE((*params)[1].flags & clap_abi::param_is_enum, 0u);

    const auto configs = probe_->audio_ports_configs();
    ASSERT_TRUE(configs.has_value());
    ASSERT_EQ(configs->size(), 2u);
    EXPECT_EQ((*configs)[0].name, "Mono");
    EXPECT_EQ((*configs)[0].main_output_channel_count, 1u);
    EXPECT_EQ((*configs)[1].main_input_port_type, clap_abi::port_stereo);

    const auto pages = probe_->remote_control_pages();
    ASSERT_TRUE(pages.has_value());
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ((*pages)[0].section_name, "Main");
    EXPECT_EQ((*pages)[0].page_name, "Probe");
    // The page array has a fixed length. The probe fills the first two slots, and every remaining
    // slot must hold invalid_id.
    EXPECT_EQ((*pages)[0].param_ids[0], gain);
    EXPECT_EQ((*pages)[0].param_ids[1], mode);
    EXPECT_TRUE(std::all_of((*pages)[0].param_ids.begin() + 2, (*pages)[0].param_ids.end(),
                            [](clap_abi::clap_id id) { return id == clap_abi::invalid_id; }));

    EXPECT_EQ(probe_->has_hard_realtime_requirement(), false);
    EXPECT_TRUE(probe_->set_render_mode(clap_abi::render_offline).has_value());
    // A mode value the probe does not accept must come back as an error rather than be ignored.
    EXPECT_FALSE(probe_->set_render_mode(7).has_value());
    // The tail is answered while inactive, unlike the latency queried in the next test.
    EXPECT_EQ(probe_->tail(), 4800u);
    EXPECT_FALSE(probe_->voice_info().has_value());  // the probe has no voice-info extension
}

TEST_F(ProbeInstance, ConvertsParameterValuesToTextAndBack) {
    struct Case {
        clap_abi::clap_id param;
        double value;
        const char* text;
    };
    // Each row is checked both ways: the value must print as the text, and the text must parse
    // back to exactly the value.
    const Case cases[] = {{gain, 1.5, "1.50 x"}, {gain, 0.0, "0.00 x"}, {mode, 2.0, "Hot"}, {mode, 0.0, "Clean"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(probe_->value_to_text(c.param, c.value), c.text);
        EXPECT_EQ(probe_->text_to_value(c.param, c.text), c.value);
    }
    // An unknown enum label and an undeclared id (99) both give errors, not defaults.
    EXPECT_FALSE(probe_->text_to_value(mode, "Lukewarm").has_value());
    EXPECT_FALSE(probe_->value_to_text(99, 0.0).has_value());
    EXPECT_FALSE(probe_->param_value(99).has_value());
    // Gain starts at 1.0 before any event or flush changes it.
    EXPECT_EQ(probe_->param_value(gain), 1.0);
}

TEST_F(ProbeInstance, LatencyIsOnlyAnsweredWhileActiveAndItsChangeIsRecorded) {
    // Before activation the query is refused with a message. After activate, the probe reports 64
    // frames and has announced exactly one latency change to the host.
    EXPECT_THAT(probe_->latency().error(), HasSubstr("while active"));
    ASSERT_TRUE(probe_->activate(48000.0, 1, max_frames).has_value());
    EXPECT_EQ(probe_->latency(), 64u);
    EXPECT_EQ(probe_->host().calls().latency_changes, 1);
}

TEST_F(ProbeInstance, DrivesTheLifecycleOnTheRightThreads) {
    // A minimum of 32 makes the activation entry read "activate 48000 32 256", as the expected log
    // below spells out.
    start(32);
    run(64);
    ASSERT_TRUE(probe_->reset().has_value());
    // Deactivating while processing must emit stop_processing before deactivate, as the logged
    // order shows.
    probe_->deactivate();  // also stops processing first
    EXPECT_FALSE(probe_->is_active());
    EXPECT_FALSE(probe_->is_processing());

    EXPECT_EQ(texts(probe_->host().calls().log),
              (std::vector<std::string>{"init by tarvo-host", "activate 48000 32 256", "start_processing", "process 64",
                                        "reset", "stop_processing", "deactivate"}));
}

TEST_F(ProbeInstance, ThreadRolesFollowTheCallingThread) {
    HostServices& services = probe_->host();
    // The test body runs on the thread that counts as main.
    EXPECT_TRUE(services.is_main_thread());
    EXPECT_FALSE(services.is_audio_thread());
    {
        // The role lasts for its scope: inside it the same thread counts as audio and not main,
        // and afterwards it is main again.
        const HostServices::AudioThreadRole role(services);
        EXPECT_TRUE(services.is_audio_thread());
        EXPECT_FALSE(services.is_main_thread());
    }
    EXPECT_TRUE(services.is_main_thread());

    // Both flags start true, so a write the other thread never made would show up as a failure.
    bool other_is_main = true;
    bool other_is_audio = true;
    // A thread that holds no role is neither main nor audio.
    std::thread([&] {
        other_is_main = services.is_main_thread();
        other_is_audio = services.is_audio_thread();
    }).join();
    EXPECT_FALSE(other_is_main);
    EXPECT_FALSE(other_is_audio);
}

TEST_F(ProbeInstance, AppliesEventsInTimeOrderWhateverOrderTheyWereGivenIn) {
    start();
    // The events are passed later-first: frame 100 sets 0.25 and frame 50 sets 0.5. Applied in
    // time order, frames 0 to 49 keep the default 1.0, frames 50 to 99 give 0.5, and frames 100 to
    // 255 give 0.25.
    const std::vector<Event> events = {make_param_value_event(100, gain, 0.25), make_param_value_event(50, gain, 0.5)};
    const std::vector<float> out = run(max_frames, events);
    ASSERT_EQ(out.size(), max_frames);
    for (std::uint32_t i = 0; i < max_frames; ++i) {
        const float expected = i < 50 ? 1.0f : i < 100 ? 0.5f : 0.25f;
        ASSERT_EQ(out[i], expected) << "frame " << i;
    }
    // The value left after the block is the last one in time, not the last one in the list.
    EXPECT_EQ(probe_->param_value(gain), 0.25);
}

TEST_F(ProbeInstance, CollectsOutputEventsIncludingSysexPayloads) {
    start();
    const std::vector<std::uint8_t> sysex = {0xF0, 0x43, 0x10, 0xF7};
    // The probe answers the note-on with a note-end for the same key and echoes the sysex, so two
    // output events arrive in that order.
    const std::vector<Event> events = {make_note_event(clap_abi::event_note_on, 10, 60, 0.8),
                                       make_midi_sysex_event(20, sysex)};
    std::vector<Event> produced;
    run(64, events, std::nullopt, &produced);

    ASSERT_EQ(produced.size(), 2u);
    ASSERT_TRUE(produced[0].is_core(clap_abi::event_note_end));
    EXPECT_EQ(produced[0].as<clap_abi::clap_event_note_t>()->key, 60);
    ASSERT_TRUE(produced[1].is_core(clap_abi::event_midi_sysex));
    const auto* echoed = produced[1].as<clap_abi::clap_event_midi_sysex_t>();
    EXPECT_EQ(std::vector<std::uint8_t>(echoed->buffer, echoed->buffer + echoed->size), sysex);
    // The echoed payload must live in storage other than the caller's vector.
    EXPECT_NE(echoed->buffer, sysex.data());
}

TEST_F(ProbeInstance, HandsTheTransportRecordToTheBlock) {
    start();
    // The probe logs the tempo only when a transport is handed over. The second block has none and
    // logs the bare "process 32".
    run(32, {}, Transport{.tempo = 90.0});
    run(32);
    const auto log = texts(probe_->host().calls().log);
    EXPECT_NE(std::find(log.begin(), log.end(), "process 32 tempo 90"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "process 32"), log.end());
}

TEST_F(ProbeInstance, RejectsBlocksThatDoNotFitTheActivation) {
    // Builds the block by hand instead of through PortBuffers, so the frame count, port count,
    // channel count, channel length and event time can each be wrong on their own. Every input
    // port gets two channels sharing one sample vector, and the single output port gets
    // out_channels channels sharing another.
    const auto attempt = [&](std::uint32_t frames, std::size_t in_ports, std::size_t out_channels,
                             std::size_t channel_length, std::uint32_t event_time) {
        std::vector<float> samples(channel_length, 0.0f);
        std::vector<std::vector<std::span<const float>>> inputs(in_ports, {samples, samples});
        std::vector<float> out_samples(channel_length, 0.0f);
        std::vector<std::vector<std::span<float>>> outputs(1, std::vector<std::span<float>>(out_channels, out_samples));
        // With 64 frames the valid event times are 0 to 63, so an event at frame 64 lies outside
        // the block.
        const std::vector<Event> events = {make_param_value_event(event_time, gain, 1.0)};
        return probe_->process({frames, inputs, outputs, std::nullopt, events});
    };

    // Before start_processing() every block is refused, whatever its shape.
    EXPECT_THAT(attempt(64, 1, 2, 64, 0).error(), HasSubstr("start_processing() first"));
    // A minimum of 16 frames makes the 8-frame case too short, while max_frames bounds the other
    // end.
    start(16);

    struct Case {
        const char* what;
        std::uint32_t frames;
        std::size_t in_ports;
        std::size_t out_channels;
        std::size_t channel_length;
        std::uint32_t event_time;
        const char* reason;
    };
    // Each row breaks one rule and keeps the others valid: 257 or 8 frames against [16, 256], 0 of
    // 1 input ports, 1 of 2 output channels, a 63-sample channel for a 64-frame block, and an
    // event at frame 64 of 64.
    const Case cases[] = {
        {"too long", max_frames + 1, 1, 2, max_frames + 1, 0, "outside [16, 256]"},
        {"too short", 8, 1, 2, 8, 0, "outside [16, 256]"},
        {"missing port", 64, 0, 2, 64, 0, "1 input ports, the block 0"},
        {"missing channel", 64, 1, 1, 64, 0, "output port 0 has 2 channels, the block 1"},
        {"short channel", 64, 1, 2, 63, 0, "shorter than the block"},
        {"late event", 64, 1, 2, 64, 64, "event at frame 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = attempt(c.frames, c.in_ports, c.out_channels, c.channel_length, c.event_time);
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error(), HasSubstr(c.reason));
    }
    const auto log = texts(probe_->host().calls().log);
    // None of the refused blocks may reach the plug-in, so no "process" entry may appear in the
    // log.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& t) { return t.starts_with("process"); }), 0);
}

TEST_F(ProbeInstance, RecordsEveryHostRequestAndAnswersTheCallbackOnce) {
    // During its block the probe asks for a main-thread callback and announces one tail change.
    // Restart is requested only once that callback has run.
    start();
    run(16);
    HostCalls calls = probe_->host().calls();
    EXPECT_TRUE(calls.callback_requested);
    EXPECT_EQ(calls.tail_changes, 1);
    EXPECT_FALSE(calls.restart_requested);

    // The first call answers the pending request and returns true. The second finds none and
    // returns false, and the request flag is cleared.
    EXPECT_TRUE(probe_->run_main_thread_callback());
    EXPECT_FALSE(probe_->run_main_thread_callback());

    calls = probe_->host().calls();
    EXPECT_FALSE(calls.callback_requested);
    EXPECT_TRUE(calls.restart_requested);
    EXPECT_TRUE(calls.process_requested);
    ASSERT_EQ(calls.gui_resize_requests.size(), 1u);
    EXPECT_EQ(calls.gui_resize_requests[0].width, 640u);
    EXPECT_EQ(calls.gui_resize_requests[0].height, 360u);
    EXPECT_EQ(calls.gui_resize_hints_changes, 1);
    EXPECT_EQ(calls.gui_show_requests, 1);
    EXPECT_EQ(calls.gui_hide_requests, 1);
    EXPECT_EQ(calls.gui_closed, std::vector<bool>{true});
    EXPECT_EQ(calls.state_dirty_marks, 1);
    EXPECT_EQ(calls.param_rescans, std::vector<clap_abi::clap_param_rescan_flags>{clap_abi::param_rescan_text});
    ASSERT_EQ(calls.param_clears.size(), 1u);
    EXPECT_EQ(calls.param_clears[0].param_id, mode);
    EXPECT_EQ(calls.param_clears[0].flags, clap_abi::param_clear_automations);
    EXPECT_EQ(calls.param_flush_requests, 1);

    // clear_calls() empties the record, so later assertions and TearDown see only what follows.
    probe_->host().clear_calls();
    EXPECT_FALSE(probe_->host().calls().restart_requested);
}

TEST_F(ProbeInstance, FlushAppliesParameterChangesAndReturnsThePluginsCorrections) {
    // The flush runs once before activation and once while active. The loop does not reset values
    // between the runs, so the second pass starts from the values left by the first.
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        if (active) start();
        // Gain 5.0 is above its maximum of 2.0, so the probe clamps it and returns one correction
        // event carrying 2.0. Mode 1.0 is accepted and yields no correction.
        const std::vector<Event> changes = {make_param_value_event(0, mode, 1.0), make_param_value_event(0, gain, 5.0)};
        const auto corrections = probe_->flush_params(changes);
        ASSERT_TRUE(corrections.has_value()) << corrections.error();
        ASSERT_EQ(corrections->size(), 1u);
        EXPECT_EQ((*corrections)[0].as<clap_abi::clap_event_param_value_t>()->param_id, gain);
        EXPECT_EQ((*corrections)[0].as<clap_abi::clap_event_param_value_t>()->value, 2.0);
        EXPECT_EQ(probe_->param_value(gain), 2.0);
        EXPECT_EQ(probe_->param_value(mode), 1.0);
    }
}

// The profiles are only worth stating if they bite: each one is shown here noticing what it
// exists to notice, on the probe (which rescans inside its own load call).
TEST_F(ProbeInstance, HostProfilesJudgeRescansAsTheirHostsDo) {
    // The state is saved at default values, with gain 1.0, so each later load moves gain from 1.25
    // back to 1.0 and changes a value.
    const auto saved = probe_->save_state();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // Changes gain, saves so the project counts as clean again, then clears the record, so only
    // the following load can mark the project modified or record a rule break.
    const auto change_gain = [&] {
        ASSERT_TRUE(probe_->flush_params(std::vector{make_param_value_event(0, gain, 1.25)}).has_value());
        ASSERT_TRUE(probe_->save_state().has_value());  // the project is saved: clean again
        probe_->host().clear_calls();
    };

    change_gain();
    ASSERT_FALSE(probe_->host().project_modified());
    ASSERT_TRUE(probe_->load_state(*saved).has_value());
    // The default profile does not treat a rescan as a modification.
    EXPECT_FALSE(probe_->host().project_modified()) << "the attentive host reads nothing into a rescan";

    // This profile marks the project modified when a rescan happens inside a state load, which the
    // probe does.
    probe_->set_profile(profiles::rescan_in_load_marks_modified);
    change_gain();
    ASSERT_TRUE(probe_->load_state(*saved).has_value());
    EXPECT_TRUE(probe_->host().project_modified()) << "the probe rescans inside load";

    probe_->set_profile(profiles::conformance_checker);
    change_gain();
    ASSERT_TRUE(probe_->load_state(*saved).has_value());
    // The probe rescans values inside load, so the checker records no rule break.
    EXPECT_EQ(probe_->host().calls().rule_breaks, std::vector<std::string>{});
}

// Uses a variant probe library that loads state without asking for a values rescan. Loading an
// unchanged state changes no value and breaks no rule. After the first parameter is moved to 0.75,
// the same load restores it silently and exactly one rule break is recorded.
TEST(ProbeSilentLoad, TheConformanceCheckerCatchesALoadThatChangesValuesWithoutARescan) {
    auto library = PluginLibrary::load(TARVO_PROBE_SILENT_LOAD_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto probe = PluginInstance::create(*library, "tarvo.test.probe");
    ASSERT_TRUE(probe.has_value()) << probe.error();
    PluginInstance& p = **probe;
    p.set_profile(profiles::conformance_checker);
    const auto saved = p.save_state();
    ASSERT_TRUE(saved.has_value());

    ASSERT_TRUE(p.load_state(*saved).has_value());
    EXPECT_EQ(p.host().calls().rule_breaks, std::vector<std::string>{}) << "nothing changed, nothing to rescan";

    const auto params = p.params();
    ASSERT_TRUE(params.has_value());
    ASSERT_FALSE(params->empty());
    ASSERT_TRUE(p.flush_params(std::vector{make_param_value_event(0, params->front().id, 0.75)}).has_value());
    ASSERT_TRUE(p.load_state(*saved).has_value());
    EXPECT_THAT(p.host().calls().rule_breaks,
                testing::ElementsAre(HasSubstr("changed parameter values without a values rescan")));
}

// The probe reads and writes its state in loops that accept short transfers; a host that
// hands out partial reads must still get the state back intact.
TEST_F(ProbeInstance, StateSurvivesARoundTripWhateverTheStreamChunking) {
    // Chunk limits of 1 and 7 split the state into many short transfers, while 4096 exceeds
    // probe_state_size.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(chunk);
        // Each pass saves at gain 0.75 and moves gain to 1.75 before loading, so a correct load
        // must bring back 0.75.
        ASSERT_TRUE(probe_->flush_params(std::vector{make_param_value_event(0, gain, 0.75)}).has_value());
        const auto saved = probe_->save_state(chunk);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(saved->size(), probe_state_size);

        ASSERT_TRUE(probe_->flush_params(std::vector{make_param_value_event(0, gain, 1.75)}).has_value());
        probe_->host().clear_calls();
        ASSERT_TRUE(probe_->load_state(*saved, chunk).has_value());
        EXPECT_EQ(probe_->param_value(gain), 0.75);
        // One load yields exactly one values rescan, whatever the chunking.
        EXPECT_EQ(probe_->host().calls().param_rescans,
                  std::vector<clap_abi::clap_param_rescan_flags>{clap_abi::param_rescan_values});
    }
}

TEST_F(ProbeInstance, RefusedStateLoadsAreReportedAndLeaveValuesAlone) {
    const auto saved = probe_->save_state();
    ASSERT_TRUE(saved.has_value());
    // Builds one state that is a byte short and one whose first byte is replaced, and the probe
    // must refuse both.
    const std::vector<std::uint8_t> truncated(saved->begin(), saved->end() - 1);
    std::vector<std::uint8_t> foreign = *saved;
    foreign[0] = 'X';

    // Gain is set to 1.25 first, so a refused load that still touched the value would be visible.
    ASSERT_TRUE(probe_->flush_params(std::vector{make_param_value_event(0, gain, 1.25)}).has_value());
    const std::vector<std::uint8_t>* damaged[] = {&truncated, &foreign};
    for (const auto* bytes : damaged) {
        // A chunk limit of 5 also makes the probe read the damaged bytes in short pieces.
        const auto loaded = probe_->load_state(*bytes, 5);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_THAT(loaded.error(), HasSubstr("load() returned false"));
        EXPECT_EQ(probe_->param_value(gain), 1.25);
    }
    // The probe logs one warning per refused load, two in all.
    EXPECT_EQ(problems(probe_->host().calls().log),
              std::vector<std::string>(2, "state.load: truncated or foreign state"));
    // Clearing the record keeps these expected warnings from failing TearDown's check.
    probe_->host().clear_calls();
}

TEST_F(ProbeInstance, PortConfigurationsCanOnlyBeSelectedWhileInactive) {
    // Config id 1 switches the ports to one mono channel. Id 3 is refused, and the earlier
    // selection stays in effect.
    ASSERT_TRUE(probe_->select_audio_ports_config(1).has_value());
    EXPECT_EQ((*probe_->audio_ports(true))[0].channel_count, 1u);
    EXPECT_EQ((*probe_->audio_ports(false))[0].port_type, clap_abi::port_mono);
    EXPECT_FALSE(probe_->select_audio_ports_config(3).has_value());

    start();
    // The activation uses the selected layout, and run() sizes its buffers from that layout.
    EXPECT_EQ(probe_->active_inputs()[0].channel_count, 1u);
    EXPECT_EQ(run(16).size(), 16u);
    // Selection is refused once the instance is active, and the reason appears in the error.
    EXPECT_THAT(probe_->select_audio_ports_config(2).error(), HasSubstr("while deactivated"));
}

// The probe has no editor: the gui helpers must neither call through a missing table nor
// pretend that something was created.
TEST_F(ProbeInstance, WithoutAnEditorEveryGuiCallFailsAndNamesTheMissingExtension) {
    // The boolean queries answer false when there is no editor.
    EXPECT_FALSE(probe_->has_gui());
    EXPECT_FALSE(probe_->gui_is_api_supported(clap_abi::window_api_x11, false));
    EXPECT_FALSE(probe_->gui_can_resize());
    const std::vector<std::string> errors = {
        probe_->gui_preferred_api().error(),
        probe_->gui_create(clap_abi::window_api_x11, false).error(),
        probe_->gui_set_scale(1.0).error(),
        probe_->gui_get_size().error(),
        probe_->gui_resize_hints().error(),
        probe_->gui_adjust_size({100, 100}).error(),
        probe_->gui_set_size({100, 100}).error(),
        probe_->gui_set_parent_x11(1).error(),
        probe_->gui_show().error(),
        probe_->gui_hide().error(),
    };
    // Each of the ten calls above must name the missing extension in its error.
    for (const std::string& error : errors) EXPECT_THAT(error, HasSubstr("no 'clap.gui' extension"));
    // Destroying with nothing created must be harmless and must leave no editor marked as created.
    probe_->gui_destroy();
    EXPECT_FALSE(probe_->gui_created());
}

}  // namespace
}  // namespace host
