// The framework's ClapInstance through the ABI: the framework's own test plug-in, loaded by the
// project's host library, shows where blocks are split, what the in-place copy leaves in the
// buffers, how editor edits reach the host, and when latency is reported.
#include <host/memory_streams.hpp>
#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>

#include <plugfw/param.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::Event;

constexpr const char* PLUGIN_ID = "plugfw.test-plugin";
constexpr std::uint32_t FRAMES = 64;
constexpr std::uint16_t FOREIGN_SPACE = 7;
const clap_abi::clap_id GAIN = plugfw::clap_param_id("gain");
const clap_abi::clap_id LATENCY = plugfw::clap_param_id("latency");

std::unique_ptr<host::PluginInstance> create() {
    static const auto library = host::PluginLibrary::load(PLUGFW_TEST_PLUGIN_PATH);
    if (!library) {
        ADD_FAILURE() << library.error();
        return nullptr;
    }
    auto instance = host::PluginInstance::create(*library, PLUGIN_ID);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return std::move(*instance);
}

void start(host::PluginInstance& p) {
    ASSERT_TRUE(p.activate(48000.0, 1, FRAMES).has_value());
    ASSERT_TRUE(p.start_processing().has_value());
}

// "begin 1234, value 1234 0.125, end 1234": the parameter events a plug-in sent, on one line.
std::string describe(const std::vector<Event>& events) {
    std::string text;
    for (const Event& e : events) {
        if (!text.empty()) text += ", ";
        if (const auto* v =
                e.is_core(clap_abi::event_param_value) ? e.as<clap_abi::clap_event_param_value_t>() : nullptr)
            text += "value " + std::to_string(v->param_id) + " " + std::to_string(v->value);
        else if (const auto* g = e.as<clap_abi::clap_event_param_gesture_t>())
            text += (e.is_core(clap_abi::event_param_gesture_begin) ? "begin " : "end ") + std::to_string(g->param_id);
    }
    return text;
}

// A copy of `event` whose header `change` has edited.
template <class Change>
Event edited(const Event& event, Change change) {
    std::vector<std::uint64_t> words((event.header().size + 7) / 8);
    std::memcpy(words.data(), &event.header(), event.header().size);
    change(*reinterpret_cast<clap_abi::clap_event_header_t*>(words.data()));
    return Event::copy_of(*reinterpret_cast<const clap_abi::clap_event_header_t*>(words.data()));
}

// Same bytes, another event space: a plug-in must not read it as a core event.
Event foreign(const Event& event) {
    return edited(event, [](clap_abi::clap_event_header_t& h) { h.space_id = FOREIGN_SPACE; });
}

TEST(FrameworkInstance, SplitsTheBlockAtATransportEventAndTimesNotesWithinTheirPiece) {
    auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(start(*p));

    std::vector<float> in_l(FRAMES, 0.0f), in_r(FRAMES, 0.0f), out_l(FRAMES, 9.0f), out_r(FRAMES, 9.0f);
    const Event events[] = {
        host::make_transport_event({.tempo = 90.0}, 20),
        host::make_note_event(clap_abi::event_note_on, 30, 40, 0.5),
        // Other event spaces carry nothing the framework understands: no split, no change.
        foreign(host::make_transport_event({.tempo = 60.0}, 40)),
        foreign(host::make_param_value_event(45, GAIN, 0.0)),
        foreign(host::make_note_event(clap_abi::event_note_on, 50, 41, 0.25)),
    };
    host::ProcessBlock block{FRAMES,
                             {{std::span<const float>(in_l), std::span<const float>(in_r)}},
                             {{std::span<float>(out_l), std::span<float>(out_r)}},
                             host::Transport{.tempo = 120.0},
                             events};
    const auto result = p->process(block);
    ASSERT_TRUE(result.has_value()) << result.error();

    for (std::uint32_t i = 0; i < FRAMES; ++i) {
        EXPECT_EQ(out_r[i], i < 20 ? 120.0f : 90.0f) << "the tempo in force at frame " << i;
        EXPECT_EQ(out_l[i], i == 30 ? 0.5f : 0.0f) << "the note-on lands on its own frame, " << i;
    }
    EXPECT_DOUBLE_EQ(p->param_value(GAIN).value(), 0.5) << "a foreign parameter event changes nothing";
}

// Gain is plain 2 x host value; the input is 1 throughout, so channel 0 shows the gain in
// force at each frame, and a note-on adds its velocity at its own frame.
TEST(FrameworkInstance, AParameterChangeAppliesFromItsOwnFrameAtAnyBlockSize) {
    struct Change {
        std::uint32_t frame;
        float gain;  // in force from `frame` on
    };
    // Two values at frame 10 apply together (the later wins); at 33 a note-on queued before
    // the change still plays, on its frame, in the new piece; at 50 modulation adds 0.25.
    const Change changes[] = {{0, 1.0f}, {10, 1.5f}, {33, 0.25f}, {50, 0.75f}};
    const auto gain_at = [&](std::uint32_t frame) {
        float gain = 0.0f;
        for (const Change& c : changes)
            if (c.frame <= frame) gain = c.gain;
        return gain;
    };
    for (const std::uint32_t block : {1u, 7u, 10u, 33u, 64u}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        auto p = create();
        ASSERT_NE(p, nullptr);
        ASSERT_NO_FATAL_FAILURE(start(*p));
        const std::vector<Event> timeline = {
            host::make_param_value_event(10, GAIN, 0.25),
            host::make_param_value_event(10, GAIN, 0.75),
            host::make_note_event(clap_abi::event_note_on, 33, 40, 0.5),
            host::make_param_value_event(33, GAIN, 0.125),
            host::make_param_mod_event(50, GAIN, 0.25),
        };
        std::vector<float> played;
        for (std::uint32_t start = 0; start < FRAMES; start += block) {
            const std::uint32_t frames = std::min(block, FRAMES - start);
            std::vector<Event> events;
            for (const Event& e : timeline) {
                if (e.time() >= start && e.time() < start + frames)
                    events.push_back(edited(e, [&](clap_abi::clap_event_header_t& h) { h.time -= start; }));
            }
            std::vector<float> in(frames, 1.0f), out_l(frames), out_r(frames);
            const auto result = p->process({frames,
                                            {{std::span<const float>(in), std::span<const float>(in)}},
                                            {{std::span<float>(out_l), std::span<float>(out_r)}},
                                            std::nullopt,
                                            events});
            ASSERT_TRUE(result.has_value()) << result.error();
            played.insert(played.end(), out_l.begin(), out_l.end());
        }
        for (std::uint32_t i = 0; i < FRAMES; ++i)
            EXPECT_FLOAT_EQ(played[i], gain_at(i) + (i == 33 ? 0.5f : 0.0f)) << "frame " << i;
    }
}

TEST(FrameworkInstance, ProcessesInPlaceWhateverBuffersTheHostGives) {
    struct Case {
        const char* what;
        std::uint32_t layout;
        bool in_place;
    };
    const Case cases[] = {{"stereo, separate buffers", 0, false},
                          {"stereo, in place", 0, true},
                          {"mono, separate buffers", 1, false},
                          {"mono, in place", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = create();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->select_audio_ports_config(c.layout).has_value());
        ASSERT_TRUE(p->flush_params(std::vector{host::make_param_value_event(0, GAIN, 0.25)}).has_value());
        ASSERT_NO_FATAL_FAILURE(start(*p));
        const std::size_t channels = c.layout == 0 ? 2 : 1;

        std::vector<std::vector<float>> in(channels, std::vector<float>(FRAMES));
        std::vector<std::vector<float>> out(channels, std::vector<float>(FRAMES, 9.0f));
        for (std::uint32_t i = 0; i < FRAMES; ++i) in[0][i] = static_cast<float>(i) / FRAMES;
        if (c.in_place) out = in;
        const std::vector<std::vector<float>> given = in;

        host::ProcessBlock block{FRAMES, {{}}, {{}}, std::nullopt, {}};
        for (std::size_t ch = 0; ch < channels; ++ch) {
            block.inputs[0].push_back(c.in_place ? std::span<const float>(out[ch]) : std::span<const float>(in[ch]));
            block.outputs[0].push_back(std::span<float>(out[ch]));
        }
        ASSERT_TRUE(p->process(block).has_value());
        for (std::uint32_t i = 0; i < FRAMES; ++i) EXPECT_FLOAT_EQ(out[0][i], given[0][i] * 0.5f) << i;
        if (!c.in_place) {
            EXPECT_EQ(in, given) << "separate inputs are left alone";
        }
    }
}

TEST(FrameworkInstance, MissingBuffersGiveSilenceOrNothingAndTooManyChannelsAreRefused) {
    auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(start(*p));
    const clap_abi::clap_plugin_t& plugin = p->clap_plugin();

    std::vector<float> left(FRAMES, 9.0f), right(FRAMES, 9.0f);
    float* out_channels[] = {left.data(), right.data()};
    clap_abi::clap_audio_buffer_t output{out_channels, nullptr, 2, 0, 0};
    clap_abi::clap_process_t process{};
    process.frames_count = FRAMES;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    {
        const host::HostServices::AudioThreadRole role(p->host());
        EXPECT_NE(plugin.process(&plugin, &process), clap_abi::process_error) << "no input port";
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return s == 0.0f; }))
            << "an output without an input starts silent";

        process.audio_outputs = nullptr;
        process.audio_outputs_count = 0;
        EXPECT_NE(plugin.process(&plugin, &process), clap_abi::process_error) << "no ports at all";
    }
    p->stop_processing();
    p->deactivate();

    ASSERT_TRUE(p->select_audio_ports_config(2).has_value());
    EXPECT_FALSE(p->activate(48000.0, 1, FRAMES).has_value()) << "four channels are more than a plug-in processes";
}

// The test plug-in's editor turns the gain to a quarter in one gesture on a thread of its own.
TEST(FrameworkInstance, EditorEditsReachTheHostThroughProcessOrFlushAndMarkTheProjectDirty) {
    for (const bool processing : {false, true}) {
        SCOPED_TRACE(processing ? "processing" : "not processing");
        auto p = create();
        ASSERT_NE(p, nullptr);
        if (processing) {
            ASSERT_NO_FATAL_FAILURE(start(*p));
        }
        ASSERT_TRUE(p->gui_create(clap_abi::window_api_x11, false).has_value());
        ASSERT_TRUE(p->gui_show().has_value());
        p->gui_destroy();  // waits for the editor's frame
        EXPECT_DOUBLE_EQ(p->param_value(GAIN).value(), 0.125) << "the value takes effect at once";

        std::vector<Event> sent;
        if (processing) {
            EXPECT_EQ(p->host().calls().param_flush_requests, 0) << "the next block collects the edit";
            std::vector<float> in(FRAMES), out_l(FRAMES), out_r(FRAMES);
            const auto result = p->process({FRAMES,
                                            {{std::span<const float>(in), std::span<const float>(in)}},
                                            {{std::span<float>(out_l), std::span<float>(out_r)}},
                                            std::nullopt,
                                            {}});
            ASSERT_TRUE(result.has_value());
            sent = result->output_events;
        } else {
            EXPECT_GE(p->host().calls().param_flush_requests, 1) << "nobody processes: the plug-in asks for a flush";
            sent = p->flush_params({}).value();
        }
        const std::string gain = std::to_string(GAIN);
        EXPECT_EQ(describe(sent), "begin " + gain + ", value " + gain + " " + std::to_string(0.125) + ", end " + gain);

        EXPECT_EQ(p->host().calls().state_dirty_marks, 0) << "not from the editor's thread";
        p->idle();
        EXPECT_EQ(p->host().calls().state_dirty_marks, 1) << "one mark for the one gesture";
        EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});
        p->idle();
        EXPECT_EQ(p->host().calls().state_dirty_marks, 1);
    }
}

// The main-thread work a plug-in defers (a mark per finished gesture, a values rescan after a
// load that changed values) reaches a host that never answers request_callback through a
// timer held while the editor is open or a load's work is pending, and a host that answers
// callbacks and runs timers hears it once, not once per path. The timer is never unregistered
// inside its own callback (Qtractor frees its record there while its timer loop still writes
// to it): one that ran out of work there goes at the next main-thread call outside it.
TEST(FrameworkInstance, DeferredMainThreadWorkRunsOnceByCallbackOrTimer) {
    using namespace std::chrono_literals;
    for (const host::HostProfile& profile :
         {host::profiles::attentive, host::profiles::never_answers_callbacks, host::profiles::conformance_checker}) {
        SCOPED_TRACE(profile.name);
        auto p = create();
        ASSERT_NE(p, nullptr);
        p->set_profile(profile);
        const auto saved = p->save_state();
        ASSERT_TRUE(saved.has_value()) << saved.error();

        ASSERT_TRUE(p->gui_create(clap_abi::window_api_x11, false).has_value());
        EXPECT_EQ(p->host().registered_timer_count(), 1u) << "held while the editor is open";
        ASSERT_TRUE(p->gui_show().has_value());
        p->idle_for(250ms);  // five timer periods; the editor's frame ends one gesture meanwhile
        EXPECT_EQ(p->host().calls().state_dirty_marks, 1);
        p->gui_destroy();
        EXPECT_EQ(p->host().registered_timer_count(), 0u) << "nothing left to do once the editor closed";

        p->host().clear_calls();
        ASSERT_TRUE(p->load_state(*saved).has_value());  // gain back from 0.125 to 1
        p->idle_for(250ms);
        EXPECT_EQ(p->host().calls().param_rescans, std::vector<clap_abi::clap_param_rescan_flags>{
                                                       clap_abi::param_rescan_values | clap_abi::param_rescan_text});
        EXPECT_EQ(p->host().registered_timer_count(), profile.answers_callbacks ? 0u : 1u)
            << "released by the callback that ran the rescan, or kept past the timer's own callback";

        ASSERT_TRUE(p->load_state(*saved).has_value());
        p->idle_for(150ms);
        EXPECT_EQ(p->host().calls().param_rescans.size(), 1u) << "the same values again ask for nothing";
        EXPECT_EQ(p->host().registered_timer_count(), 0u) << "released by the load, outside the timer";
        EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});

        // A timer left over from a load goes when the host deactivates the plug-in.
        const std::string changed = "0.250000 0";
        ASSERT_TRUE(p->load_state(std::vector<std::uint8_t>(changed.begin(), changed.end())).has_value());
        ASSERT_TRUE(p->activate(48000.0, 1, FRAMES).has_value());
        p->idle_for(150ms);
        EXPECT_EQ(p->host().calls().param_rescans.size(), 2u);
        p->deactivate();
        EXPECT_EQ(p->host().registered_timer_count(), 0u);
        EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});
    }
}

// What CLAP forbids is refused with the ABI's failure value, and an exception thrown inside
// the plug-in never reaches the host.
TEST(FrameworkInstance, RefusesWhatTheAbiForbidsAndContainsExceptions) {
    auto p = create();
    ASSERT_NE(p, nullptr);
    const clap_abi::clap_plugin_t& plugin = p->clap_plugin();
    const auto* state =
        static_cast<const clap_abi::clap_plugin_state_t*>(plugin.get_extension(&plugin, clap_abi::ext_state));
    ASSERT_NE(state, nullptr);

    clap_abi::clap_process_t process{};
    EXPECT_EQ(plugin.process(&plugin, &process), clap_abi::process_error) << "processing while inactive";
    EXPECT_FALSE(plugin.start_processing(&plugin)) << "starting while inactive";

    // The host's thread-check places another thread off the main thread.
    bool activated_elsewhere = true;
    bool saved_elsewhere = true;
    std::thread([&] {
        activated_elsewhere = plugin.activate(&plugin, 48000.0, 1, FRAMES);
        host::MemoryOutputStream out;
        saved_elsewhere = state->save(&plugin, out.get());
    }).join();
    EXPECT_FALSE(activated_elsewhere) << "activate belongs on the main thread";
    EXPECT_FALSE(saved_elsewhere) << "state save belongs on the main thread";

    EXPECT_TRUE(plugin.activate(&plugin, 48000.0, 1, FRAMES));
    EXPECT_FALSE(plugin.activate(&plugin, 44100.0, 1, FRAMES)) << "a second activation without deactivating";
    plugin.deactivate(&plugin);

    const std::string throwing = "throw 1.0 0";
    EXPECT_FALSE(p->load_state(std::vector<std::uint8_t>(throwing.begin(), throwing.end())).has_value());
    EXPECT_DOUBLE_EQ(p->param_value(GAIN).value(), 0.5) << "the failed load changed nothing";
}

TEST(FrameworkInstance, LatencyIsReportedInsideActivateAndAChangeByStateLoadAsksForARestart) {
    auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->flush_params(std::vector{host::make_param_value_event(0, LATENCY, 100.0)}).has_value());
    ASSERT_TRUE(p->activate(48000.0, 1, FRAMES).has_value());
    EXPECT_EQ(p->latency().value(), 100u);
    EXPECT_EQ(p->host().calls().latency_changes, 1) << "told inside activate";
    EXPECT_FALSE(p->host().calls().restart_requested);

    const std::string same = "1.000000 100";
    const std::string longer = "1.000000 200";
    ASSERT_TRUE(p->load_state(std::vector<std::uint8_t>(same.begin(), same.end())).has_value());
    EXPECT_FALSE(p->host().calls().restart_requested) << "the latency did not change";
    ASSERT_TRUE(p->load_state(std::vector<std::uint8_t>(longer.begin(), longer.end())).has_value());
    EXPECT_TRUE(p->host().calls().restart_requested) << "an active plug-in's latency changes only through a restart";
    EXPECT_EQ(p->host().calls().latency_changes, 1) << "not told outside activate";
    EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});

    p->deactivate();
    ASSERT_TRUE(p->activate(48000.0, 1, FRAMES).has_value());
    EXPECT_EQ(p->latency().value(), 200u);
}

}  // namespace
