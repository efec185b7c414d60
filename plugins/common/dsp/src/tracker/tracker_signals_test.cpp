// The tracker on synthetic bass: pitch accuracy, octave safety and onset timing.
#include <common/dsp/tracker/pitch_tracker.hpp>

#include <common/dsp/testing/tracker_recorder.hpp>
#include <test_support/test_signals.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace common::dsp {
namespace {

using test_support::BassOscillator;
using test_support::Timbre;

// The recorded events of one note and the clock at which that note began.
struct TrackResult {
    std::vector<TimedEvent> events;
    std::uint64_t note_start = 0;  // clock of the note's first sample
};

TrackResult track_note(PitchTracker& t, Timbre timbre, double note, double seconds, float rate) {
    TrackerRecorder rec;
    // 50 ms of silence before the note, so the gate starts closed.
    rec.silence(t, static_cast<std::size_t>(0.05 * rate));
    TrackResult r;
    r.note_start = t.clock();
    BassOscillator osc(timbre, test_support::midi_to_hz(note), rate, 0.5);
    rec.feed(t, osc.render(static_cast<std::size_t>(seconds * rate)));
    r.events = std::move(rec.events);
    return r;
}

class BassNotes : public ::testing::TestWithParam<Timbre> {};

// Odd notes from 23 to 55 at both rates. Each event must stay within half a semitone, and the
// final note within 0.1 semitone, which is ten cents.
TEST_P(BassNotes, SteadyNotesFromB0ToG3AreFollowedWithinTenCentsAndNoOctaveErrors) {
    for (const float rate : {44100.0f, 48000.0f}) {
        for (double note = 23.0; note <= 55.0; note += 2.0) {
            auto t = PitchTracker::create(rate, TrackerConfig{});
            // The gate is set at -48 dB, so the 0.5-amplitude tones open it at once.
            t.set_settings(-48.0f, Pitch{}, Source::Audio);
            const TrackResult r = track_note(t, GetParam(), note, 0.6, rate);
            const std::string where =
                std::string(timbre_name(GetParam())) + " note " + std::to_string(note) + " at " + std::to_string(rate);
            ASSERT_FALSE(r.events.empty()) << where;
            EXPECT_EQ(r.events.front().event.kind, TrackerEvent::Kind::NewNote) << where;
            // The first note starts from silence, so it carries no glide.
            EXPECT_FALSE(r.events.front().event.glide) << where;
            for (const auto& e : r.events)
                EXPECT_LT(std::fabs(e.event.note - note), 0.5) << where << " at clock " << e.clock;
            EXPECT_TRUE(t.note_active()) << where;
            EXPECT_TRUE(t.voiced()) << where;
            EXPECT_LT(std::fabs(t.current_note() - note), 0.1) << where;
        }
    }
}

TEST_P(BassNotes, OnsetNoteStartsExactlyOneLatencyAfterTheGateOpens) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-48.0f, Pitch{}, Source::Audio);
    TrackerRecorder rec;
    rec.silence(t, 2400);
    BassOscillator osc(GetParam(), test_support::midi_to_hz(33.0), 48000.0, 0.5);
    std::uint64_t opened_at = 0;
    for (int i = 0; i < 24000; ++i) {
        rec.step(t, osc.next());
        // 2400 samples of silence come first, so the clock is above zero by the time the gate
        // opens and zero can serve as "not yet".
        if (t.gate_open() && opened_at == 0) opened_at = rec.now;
    }
    ASSERT_GT(opened_at, 0u);
    ASSERT_FALSE(rec.events.empty());
    // The first event must be handed out exactly one latency after the step that opened the gate.
    EXPECT_EQ(rec.events.front().clock, opened_at + t.latency());
    EXPECT_NEAR(rec.events.front().event.note, 33.0f, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Timbres, BassNotes,
                         ::testing::Values(Timbre::Saw, Timbre::Square, Timbre::Reese, Timbre::WeakFundamental),
                         [](const auto& info) { return std::string(timbre_name(info.param)); });

TEST(BassLines, LegatoChangeGlidesToTheNewNoteAndKeyLockGivesWholeNotes) {
    for (const bool key_lock : {false, true}) {
        auto t = PitchTracker::create(48000.0f, TrackerConfig{});
        // With key lock on, the minor scale on root 33 must round every note to a whole MIDI
        // number.
        t.set_settings(-48.0f, Pitch{.root = 33, .scale = key_lock ? Scale::Minor : Scale::Off}, Source::Audio);
        TrackerRecorder rec;
        BassOscillator osc(Timbre::Reese, test_support::midi_to_hz(33.0), 48000.0, 0.5);
        rec.feed(t, osc.render(24000));
        osc.set_frequency(test_support::midi_to_hz(40.0));
        // The second half of the run moves from 33 to 40 without a break, half a second on each
        // note.
        rec.feed(t, osc.render(24000));
        ASSERT_GE(rec.events.size(), 2u);
        // The last NewNote must be the change to 40, and it glides because the sound never
        // stopped.
        const auto& last_new = *std::find_if(rec.events.rbegin(), rec.events.rend(), [](const TimedEvent& e) {
            return e.event.kind == TrackerEvent::Kind::NewNote;
        });
        EXPECT_TRUE(last_new.event.glide);
        EXPECT_NEAR(last_new.event.note, 40.0f, 0.1f);
        if (key_lock) {
            for (const auto& e : rec.events) EXPECT_EQ(e.event.note, std::round(e.event.note));
        }
    }
}

TEST(BassLines, NoiseAndSilenceNeverStartANote) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-48.0f, Pitch{}, Source::Audio);
    TrackerRecorder rec;
    std::uint32_t seed = 7;
    for (int i = 0; i < 96000; ++i) {
        // A linear congruential generator. The top 24 bits, divided by 2^24, give a value in [0,
        // 1), which becomes noise of about ±0.25.
        seed = seed * 1664525u + 1013904223u;
        rec.step(t, (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.5f);
    }
    // The noise is loud enough to open the gate, yet no event may come from it.
    for (const auto& e : rec.events) ADD_FAILURE() << "note " << e.event.note << " from noise at " << e.clock;
    rec.silence(t, 96000);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(t.voiced());
}

}  // namespace
}  // namespace common::dsp
