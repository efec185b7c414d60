// The tracker's signal side: sizes, level gate, event delay, MIDI queue, reset, bad input.
#include <common/dsp/tracker/pitch_tracker.hpp>

#include <common/dsp/testing/tracker_recorder.hpp>
#include <common/dsp/testing/tracker_test_access.hpp>
#include <test_support/allocation_counter.hpp>
#include <test_support/test_signals.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace common::dsp {
namespace {

using test_support::BassOscillator;
using test_support::Timbre;

// One expected row per sample rate, in the order the fields of tracker_sizes are checked below.
struct SizeCase {
    float rate;
    std::uint32_t decimation, max_lag, window_len, latency, hop;
    std::uint32_t up, down, change, silence;
};

TEST(TrackerSizes, FollowFromTheSampleRate) {
    // At 8 kHz nothing is decimated: 8000 divided by the minimum frequency rounds up to a max_lag
    // of 267, the window is 537 samples, and so is the latency.
    const SizeCase cases[] = {
        {8000.0f, 1, 267, 537, 537, 40, 40, 16, 8, 4},    {22050.0f, 4, 184, 371, 1484, 27, 41, 16, 8, 4},
        {44100.0f, 7, 210, 423, 2961, 31, 41, 16, 8, 4},  {48000.0f, 8, 200, 403, 3224, 30, 40, 16, 8, 4},
        {96000.0f, 16, 200, 403, 6448, 30, 40, 16, 8, 4}, {768000.0f, 128, 200, 403, 51584, 30, 40, 16, 8, 4},
    };
    for (const auto& c : cases) {
        const TrackerSizes s = tracker_sizes(c.rate, TrackerConfig{});
        EXPECT_EQ(s.decimation, c.decimation) << c.rate;
        EXPECT_EQ(s.max_lag, c.max_lag) << c.rate;
        EXPECT_EQ(s.window_len, c.window_len) << c.rate;
        EXPECT_EQ(s.latency, c.latency) << c.rate;
        EXPECT_EQ(s.hop, c.hop) << c.rate;
        EXPECT_EQ(s.octave_up_hops, c.up) << c.rate;
        EXPECT_EQ(s.octave_down_hops, c.down) << c.rate;
        EXPECT_EQ(s.switch_hops, c.change) << c.rate;
        EXPECT_EQ(s.silence_hops, c.silence) << c.rate;
        // About 67 ms at every rate.
        EXPECT_NEAR(s.latency / c.rate, 0.067, 0.0015) << c.rate;
    }
    const TrackerSizes s44 = tracker_sizes(44100.0f, TrackerConfig{});
    EXPECT_FLOAT_EQ(s44.decimated_rate, 6300.0f);
    // A hop of 31 samples at 6300 Hz is 4.9206 ms.
    EXPECT_NEAR(s44.hop_ms, 4.9206f, 1e-4f);
    // The release is exp(-1/(30 * 44.1)), the per-sample decay for a 30 ms time constant.
    EXPECT_NEAR(s44.release, 0.999244f, 1e-6f);
    EXPECT_NEAR(tracker_sizes(48000.0f, TrackerConfig{}).release, 0.999306f, 1e-6f);
    // The gate hold is 20 ms of input samples, 48000 times 0.02.
    EXPECT_EQ(tracker_sizes(48000.0f, TrackerConfig{}).gate_hold, 960u);
}

// The 768 kHz case has the largest ring; a count of zero under the allocation scope shows that all
// buffers were sized when the tracker was created.
TEST(TrackerSizes, BuffersAreSizedOnceEvenAt768kHz) {
    auto tracker = PitchTracker::create(768000.0f, TrackerConfig{});
    EXPECT_EQ(tracker.latency(), 51584u);
    TrackerRecorder rec;
    // Reserved up front so the recorder's own push_back does not count as an allocation.
    rec.events.reserve(64);
    BassOscillator osc(Timbre::Saw, 55.0, 768000.0);
    test_support::AllocationScope allocations;
    // 200000 samples is about 0.26 s, enough to pass the 51584-sample latency, so an event must
    // appear.
    for (int i = 0; i < 200000; ++i) rec.step(tracker, osc.next());
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_FALSE(rec.events.empty());
}

// The Note source turns every onset into NewNote(root), which shows exactly
// when the gate's events take effect.
PitchTracker note_source_tracker(float rate = 48000.0f) {
    auto t = PitchTracker::create(rate, TrackerConfig{});
    // The gate is set at -42 dB, so it closes at -48 dB, and every new note is 33.
    t.set_settings(-42.0f, Pitch{.root = 33}, Source::Note);
    return t;
}

TEST(LevelGate, OnsetFromASingleLoudSampleActsExactlyOneLatencyLater) {
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f}) {
        auto t = note_source_tracker(rate);
        TrackerRecorder rec;
        rec.silence(t, 1000);
        rec.step(t, 1.0f);
        std::uint64_t opened_at = 0;
        while (!t.gate_open() && t.clock() < 2000) rec.step(t, 0.0f);
        ASSERT_TRUE(t.gate_open()) << rate;
        // process increments the clock at the end of the call, so the call that opened the gate
        // ran at clock minus one.
        opened_at = t.clock() - 1;
        rec.silence(t, t.latency() + 10);
        ASSERT_GE(rec.events.size(), 1u) << rate;
        // The onset was stamped with the opening call's clock and is handed out in the call whose
        // clock equals that stamp plus the latency.
        EXPECT_EQ(rec.events[0].clock, opened_at + t.latency()) << rate;
        EXPECT_EQ(rec.events[0].event, (TrackerEvent{TrackerEvent::Kind::NewNote, 33.0f, false})) << rate;
    }
}

TEST(LevelGate, ReleaseNeedsSixDecibelsOfDecayAndTwentyMillisecondsMore) {
    auto t = note_source_tracker();
    TrackerRecorder rec;
    // 9600 samples of 110 Hz at 0.25 amplitude make 0.2 s of tone, well above the gate.
    BassOscillator osc(Timbre::Sine, 110.0, 48000.0, 0.25);
    const auto tone = osc.render(9600);
    rec.feed(t, tone);
    ASSERT_TRUE(t.gate_open());

    // Work out when the envelope of the filtered tone falls 6 dB under the gate.
    float peak = 0.0f;
    for (std::size_t i = 4800; i < tone.size(); ++i) peak = std::max(peak, std::fabs(tone[i]));
    const double lower = std::pow(10.0, -48.0 / 20.0);
    // The number of per-sample release factors needed to take the tone's peak down to -48 dB.
    const double decay_samples = std::log(lower / peak) / std::log(t.sizes().release);

    std::uint64_t closed_at = 0;
    const std::uint64_t tone_end = t.clock();
    while (t.gate_open() && t.clock() < tone_end + 48000) rec.step(t, 0.0f);
    ASSERT_FALSE(t.gate_open());
    closed_at = t.clock() - 1;
    const double elapsed = static_cast<double>(closed_at - tone_end);
    // The envelope decays from the tone's last peak, up to a period before its end.
    EXPECT_GE(elapsed, decay_samples + 960.0 - 480.0);
    EXPECT_LE(elapsed, decay_samples + 960.0 + 60.0);

    // Silent analyses have ended the note meanwhile (pending a retrigger);
    // the release turns that into no note at all, exactly one latency later.
    rec.silence(t, closed_at + t.latency() - t.clock());
    EXPECT_TRUE(PitchTrackerTestAccess::pending(t)) << "release acted early";
    rec.step(t, 0.0f);
    EXPECT_FALSE(PitchTrackerTestAccess::pending(t)) << "release must act exactly one latency after the gate closed";
}

TEST(LevelGate, LevelsInsideTheHysteresisBandChangeNothing) {
    // -45 dB peak lies between the lower threshold (-48) and the gate (-42).
    const double band_amplitude = std::pow(10.0, -45.0 / 20.0);
    auto closed = note_source_tracker();
    TrackerRecorder rec;
    BassOscillator quiet(Timbre::Sine, 100.0, 48000.0, band_amplitude);
    rec.feed(closed, quiet.render(48000));
    // A tone kept under the gate never opens it, so no onset is queued.
    EXPECT_FALSE(closed.gate_open());
    EXPECT_TRUE(rec.events.empty());

    auto open = note_source_tracker();
    BassOscillator loud(Timbre::Sine, 100.0, 48000.0, 0.5);
    rec.feed(open, loud.render(4800));
    ASSERT_TRUE(open.gate_open());
    BassOscillator hover(Timbre::Sine, 100.0, 48000.0, band_amplitude);
    rec.feed(open, hover.render(96000));
    // Two seconds inside the band do not drain the hold, so the gate stays open.
    EXPECT_TRUE(open.gate_open());
}

TEST(LevelGate, MidiSourceNeverOpensTheGateOrAnalyses) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-42.0f, Pitch{}, Source::Midi);
    TrackerRecorder rec;
    BassOscillator osc(Timbre::Saw, 55.0, 48000.0, 0.8);
    // A loud saw for a whole second still yields nothing, because process skips the gate and the
    // analysis for the MIDI source.
    rec.feed(t, osc.render(48000));
    EXPECT_FALSE(t.gate_open());
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(t.note_active());
}

TEST(MidiQueue, NotesActOneLatencyLaterAndClampTo127) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-42.0f, Pitch{}, Source::Midi);
    TrackerRecorder rec;
    rec.silence(t, 100);
    // 200 is clamped to 127.
    t.note_on(200);
    const std::uint64_t queued = t.clock();
    rec.silence(t, t.latency() + 1);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].clock, queued + t.latency());
    EXPECT_EQ(rec.events[0].event.note, 127.0f);
    // 255 clamps to the same 127, so it matches the held key.
    t.note_off(255);  // releases the clamped key
    rec.silence(t, t.latency() + 1);
    EXPECT_FALSE(t.note_active());
}

TEST(MidiQueue, SixtyFiveEventsInOneLatencyLoseOnlyTheFirst) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-42.0f, Pitch{}, Source::Midi);
    TrackerRecorder rec;
    // All 65 note-ons are queued within one latency, one per step, so none is handed out before
    // the queue is full.
    for (int i = 0; i < 65; ++i) {
        t.note_on(static_cast<std::uint8_t>(i));
        rec.step(t, 0.0f);
    }
    // The queue holds 64 events; the first note-on, note 0, was dropped.
    EXPECT_EQ(t.queued_events(), 64u);
    // The last note-on was queued at clock 64, so latency plus 70 steps passes every delivery
    // time.
    rec.silence(t, t.latency() + 70);
    ASSERT_EQ(rec.events.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(rec.events[i].event.note, static_cast<float>(i + 1));
    EXPECT_EQ(t.queued_events(), 0u);
}

TEST(TrackerReset, EndsAHeldNoteSilentlyAndEmptiesTheQueue) {
    auto t = note_source_tracker();
    TrackerRecorder rec;
    BassOscillator osc(Timbre::Saw, 55.0, 48000.0, 0.5);
    rec.feed(t, osc.render(t.latency() + 4800));
    ASSERT_TRUE(t.note_active());
    // This note-on is still queued when reset runs, so the reset must discard it.
    t.note_on(40);
    const auto before = rec.events.size();
    const auto clock = t.clock();
    t.reset();
    EXPECT_FALSE(t.note_active());
    EXPECT_FALSE(t.gate_open());
    EXPECT_EQ(t.queued_events(), 0u);
    // The clock keeps counting through a reset.
    EXPECT_EQ(t.clock(), clock);
    EXPECT_EQ(rec.events.size(), before);
    // A fresh onset after the reset starts a note again.
    rec.feed(t, osc.render(t.latency() + 4800));
    EXPECT_TRUE(t.note_active());
}

TEST(TrackerBadInput, NonFiniteAndExtremeSamplesNeitherCrashNorAllocateNorInventNotes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-42.0f, Pitch{}, Source::Audio);
    TrackerRecorder rec;
    rec.events.reserve(1024);

    test_support::AllocationScope allocations;
    // Five bursts of 24000 samples each; the denormals are finite and pass the filter, but they
    // stay far below the gate.
    for (const float bad : {nan, inf, -inf, denormal, -denormal}) {
        for (int i = 0; i < 24000; ++i) rec.step(t, bad);
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_TRUE(rec.events.empty()) << "no note from NaN, infinity or denormals";
    EXPECT_FALSE(t.gate_open());

    // Full-scale square at 55 Hz is followed like any other note.
    for (int i = 0; i < 48000; ++i) rec.step(t, (i / 436) % 2 ? 1.0f : -1.0f);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_NEAR(rec.events.back().event.note, 33.0f, 0.2f);

    // A NaN burst in the middle of the note does not leave the tracker deaf.
    for (int i = 0; i < 100; ++i) rec.step(t, nan);
    rec.events.clear();
    BassOscillator osc(Timbre::Saw, test_support::midi_to_hz(40.0), 48000.0, 0.5);
    for (int i = 0; i < 48000; ++i) rec.step(t, osc.next());
    EXPECT_EQ(allocations.count(), 0u);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_NEAR(rec.events.back().event.note, 40.0f, 0.2f);
    EXPECT_TRUE(std::isfinite(t.current_note()));
}

}  // namespace
}  // namespace common::dsp
