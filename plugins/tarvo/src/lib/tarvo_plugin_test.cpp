// The process bridge on its own: settings snapshot, transport, note dispatch, status cadence.
#include <tarvo/core/testing/beat_engine_test_access.hpp>
#include <tarvo/shell/tarvo_plugin.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace tarvo {
namespace {

using plugfw::NoteEvent;
using plugfw::Transport;

// Checks that each parameter reaches the engine's Settings through its own field, so two swapped
// or missing mappings would fail here.
TEST(SettingsSnapshot, ReadsEveryParameterAsTheUserSeesIt) {
    TarvoParams p;
    EXPECT_EQ(settings_snapshot(p), Settings{}) << "parameter defaults match the engine defaults";
    // Choice indices map to enum values: source 2 is Note, rate 7 is EighthTriplet and scale 3 is
    // RootOnly, as the checks below expect.
    p.source.set_plain(2);
    p.rate.set_plain(7);
    p.harmonic.set_plain(2);
    p.depth.set_plain(35.5f);
    p.low_cut.set_plain(250.0f);
    p.width.set_plain(60.0f);
    p.phase.set_plain(90.0f);
    p.gate.set_plain(-30.0f);
    p.output.set_plain(-6.0f);
    p.pitch.note.set_plain(40);
    p.pitch.scale.set_plain(3);
    p.pitch.bends.set_plain(1);
    p.snap.set_plain(1);
    p.bypass.set_plain(1);
    const Settings s = settings_snapshot(p);
    EXPECT_EQ(s.source, Source::Note);
    EXPECT_EQ(s.rate, Rate::EighthTriplet);
    EXPECT_EQ(s.harmonic, 2u);
    EXPECT_EQ(s.depth, 35.5f);
    EXPECT_EQ(s.low_cut, 250.0f);
    EXPECT_EQ(s.width, 60.0f);
    EXPECT_EQ(s.phase, 90.0f);
    EXPECT_EQ(s.gate, -30.0f);
    EXPECT_EQ(s.output, -6.0f);
    EXPECT_EQ(s.pitch, (Pitch{.root = 40, .scale = Scale::RootOnly, .bends = true}));
    EXPECT_TRUE(s.snap);
    EXPECT_TRUE(s.bypass);
    // Host modulation is part of what the engine gets.
    p.depth.set_host_modulation(0.1);
    // Modulation is normalized: 0.1 of Depth's 0 to 100 range adds 10, so 35.5 reads as 45.5.
    EXPECT_FLOAT_EQ(settings_snapshot(p).depth, 45.5f);
}

// Seconds convert as seconds / 60 * tempo, so 3 s at 120 BPM is 6 beats. Samples divide by the
// rate first, so 96000 at 48000 Hz at 90 BPM is 3 beats. Without a tempo, only beats give a
// position.
TEST(TransportPosition, PreferBeatsThenSecondsThenSamplesAndOnlyWhilePlaying) {
    struct Case {
        Transport t;
        std::optional<double> position;
    };
    const Case cases[] = {
        {{.tempo = 140.0, .playing = false, .position_beats = 8.0}, std::nullopt},
        {{.tempo = std::nullopt, .playing = true, .position_beats = 8.0}, 8.0},
        {{.tempo = 120.0, .playing = true, .position_beats = 8.0, .position_seconds = 100.0}, 8.0},
        {{.tempo = 120.0, .playing = true, .position_seconds = 3.0}, 6.0},
        {{.tempo = std::nullopt, .playing = true, .position_seconds = 3.0}, std::nullopt},
        {{.tempo = 90.0, .playing = true, .position_samples = 96000, .sample_rate = 48000.0f}, 3.0},
        {{.tempo = {}, .playing = true}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(transport_position(c.t), c.position);
}

// Drives the bridge the way the framework does, block by block.
struct Bridge : ::testing::Test {
    TarvoPlugin plugin;
    std::vector<float> left, right;

    // Resetting after initialize zeroes the status frame counter, so each test's status cadence
    // starts from frame 0.
    void activate(float rate = 48000.0f, std::uint32_t channels = 2) {
        plugfw::InitContext context;
        ASSERT_TRUE(plugin.initialize({.channels = channels}, {.sample_rate = rate, .max_frames = 4096}, context));
        plugin.reset();
    }
    // Both channels are zero-filled to the block's length, and the buffer's pointers stay valid
    // only until the next run.
    plugfw::ProcessStatus run(std::uint32_t frames, std::vector<NoteEvent> events = {}, Transport transport = {}) {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        float* channels[2] = {left.data(), right.data()};
        plugfw::AudioBuffer buffer{std::span<float* const>(channels, 2), frames};
        plugfw::ProcessContext context(transport, events);
        return plugin.process(buffer, context);
    }
};

// With no engine, process returns Normal before it touches the buffer, so the 0.25 samples must
// come back unchanged.
TEST_F(Bridge, WithoutAnEngineTheBufferIsLeftAlone) {
    left.assign(16, 0.25f);
    float* channels[1] = {left.data()};
    plugfw::AudioBuffer buffer{std::span<float* const>(channels, 1), 16};
    Transport t;
    plugfw::ProcessContext context(t, {});
    EXPECT_EQ(plugin.process(buffer, context), plugfw::ProcessStatus::Normal);
    EXPECT_EQ(left, std::vector<float>(16, 0.25f));
}

// initialize returns before engine_.emplace when BeatEngine::create or apply fails. The rejected
// 1e7 rate therefore leaves the 44100 Hz engine in place, and the 2961-frame latency reported for
// it is the value this test pins.
TEST_F(Bridge, ActivationFailsOutsideTheSampleRates) {
    plugfw::InitContext context;
    EXPECT_FALSE(plugin.initialize({.channels = 2}, {.sample_rate = 7999.0f}, context));
    EXPECT_EQ(plugin.engine(), nullptr);
    EXPECT_TRUE(plugin.initialize({.channels = 2}, {.sample_rate = 44100.0f}, context));
    EXPECT_EQ(context.latency(), 2961u);
    // A failed later activation keeps the engine that exists.
    EXPECT_FALSE(plugin.initialize({.channels = 2}, {.sample_rate = 1e7f}, context));
    ASSERT_NE(plugin.engine(), nullptr);
    EXPECT_EQ(BeatEngineTestAccess::sample_rate(*plugin.engine()), 44100.0f);
}

// At 48000 Hz the interval is 48000 / 30 = 1600 frames. 1599 frames push nothing, and one more
// pushes. After reset, 1000 plus 600 frames reach the count again. Ten full intervals push ten
// statuses, of which the test expects the queue to hold two.
TEST_F(Bridge, StatusEvery1600FramesAcrossBlocksAndResetRestartsTheCount) {
    activate();
    auto& queue = *plugin.status_queue();
    EXPECT_EQ(run(1599), plugfw::ProcessStatus::KeepAlive);
    EXPECT_FALSE(queue.pop());
    run(1);
    EXPECT_TRUE(queue.pop());
    run(1000);
    plugin.reset();
    run(1000);
    EXPECT_FALSE(queue.pop()) << "reset restarted the count";
    run(600);
    EXPECT_TRUE(queue.pop());
    for (int i = 0; i < 10; ++i) run(1600);
    int available = 0;
    while (queue.pop()) ++available;
    EXPECT_EQ(available, 2) << "an idle editor sees the two newest";
}

TEST_F(Bridge, NoteEventsReachTheEngineBeforeTheirFrame) {
    plugin.shared_params()->source.set_plain(1);  // MIDI
    activate();
    using K = NoteEvent::Kind;
    // process handles only NoteOn, NoteOff and Choke, and treats velocity 0 as a release. That
    // leaves four engine events: 40 on, 43 off, 45 off by choke, and 47 off. Timing 64 never
    // satisfies timing <= i for i below 64, so that event is never read.
    run(64, {{.kind = K::NoteOn, .note = 40, .timing = 0, .velocity = 1.0f},
             {.kind = K::NoteOn, .note = 43, .timing = 10, .velocity = 0.0f},  // a release
             {.kind = K::PolyPressure, .note = 40, .timing = 11},
             {.kind = K::Choke, .note = 45, .timing = 12},
             {.kind = K::NoteOff, .note = 47, .timing = 63},
             {.kind = K::NoteOn, .note = 50, .timing = 64, .velocity = 1.0f}});  // beyond the block: dropped
    EXPECT_EQ(BeatEngineTestAccess::tracker(*plugin.engine()).queued_events(), 4u);
}

TEST_F(Bridge, TransportReachesTheClock) {
    activate();
    // A tempo with no play state sets the clock's tempo but no position, so the clock is not
    // synced.
    run(16, {}, {.tempo = 140.0, .playing = false});
    EXPECT_EQ(BeatEngineTestAccess::tempo_bpm(*plugin.engine()), 140.0);
    EXPECT_FALSE(BeatEngineTestAccess::host_synced(*plugin.engine()));
    run(16, {}, {.tempo = 120.0, .playing = true, .position_beats = 4.0});
    EXPECT_TRUE(BeatEngineTestAccess::host_synced(*plugin.engine()));
    // A default Transport has no tempo; the test expects the engine to fall back to 120 BPM and
    // run unsynced.
    run(16);
    EXPECT_EQ(BeatEngineTestAccess::tempo_bpm(*plugin.engine()), 120.0) << "no transport at all: 120 BPM, free running";
    EXPECT_FALSE(BeatEngineTestAccess::host_synced(*plugin.engine()));
}

TEST_F(Bridge, MonoLayoutFeedsSilenceRightAndDiscardsTheRightOutput) {
    // With Depth and Low cut at 0, the test expects the output to be the input delayed by 3224
    // frames. The mono layout leaves right as nullptr, so the engine's right input is 0 and its
    // right output is dropped.
    plugin.shared_params()->depth.set_plain(0.0f);
    plugin.shared_params()->low_cut.set_plain(0.0f);
    activate(48000.0f, 1);
    std::vector<float> mono(8000);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(i % 100) * 0.01f;
    std::vector<float> out = mono;
    float* channels[1] = {out.data()};
    plugfw::AudioBuffer buffer{std::span<float* const>(channels, 1), static_cast<std::uint32_t>(out.size())};
    Transport t;
    plugfw::ProcessContext context(t, {});
    plugin.process(buffer, context);
    for (std::size_t i = 3224; i < out.size(); ++i) ASSERT_EQ(out[i], mono[i - 3224]) << i;
}

}  // namespace
}  // namespace tarvo
