// The note state machine: confirmation counts, bends, confidence, MIDI keys and source changes.
#include <common/dsp/tracker/pitch_tracker.hpp>

#include <common/dsp/testing/tracker_recorder.hpp>
#include <common/dsp/testing/tracker_test_access.hpp>
#include <test_support/test_signals.hpp>

#include <gtest/gtest.h>

namespace common::dsp {
namespace {

using Access = PitchTrackerTestAccess;
using Kind = TrackerEvent::Kind;

// A tracker at 48 kHz sounding note 40 (Audio source), as after a clean onset.
struct SoundingNote : ::testing::Test {
    PitchTracker tracker = PitchTracker::create(48000.0f, TrackerConfig{});
    std::vector<TrackerEvent> events;

    void SetUp() override { sound(false); }
    void sound(bool bends) {
        tracker.set_settings(-42.0f, Pitch{.root = 29, .scale = Scale::Off, .bends = bends}, Source::Audio);
        Access::start(tracker, 40.0f);
    }
    void feed(const Access::Analysis& a, int times = 1) {
        for (int i = 0; i < times; ++i) Access::analysis(tracker, a, events);
    }
    // Analyses fed until the first NewNote, or 0 when none came.
    int analyses_until_switch(float note, int limit) {
        for (int i = 1; i <= limit; ++i) {
            feed(Access::pitched(note));
            if (!events.empty() && events.back().kind == Kind::NewNote) return i;
        }
        return 0;
    }
};

TEST_F(SoundingNote, ChangesOfNoteNeedTheirConfirmationCountsWithoutBends) {
    struct Case {
        float to;
        int needed;
    };
    const Case cases[] = {
        {47.0f, 8},   // a fifth: 40 ms
        {52.0f, 40},  // an octave up: 200 ms
        {28.0f, 16},  // an octave down: 80 ms
        {64.0f, 40},  // two octaves up counts as an octave up
        {52.6f, 40},  // still within 0.7 of an octave
        {53.0f, 8},   // an octave and a semitone is an ordinary change
    };
    for (const auto& c : cases) {
        tracker = PitchTracker::create(48000.0f, TrackerConfig{});
        events.clear();
        sound(false);
        EXPECT_EQ(analyses_until_switch(c.to, 60), c.needed) << c.to;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (TrackerEvent{Kind::NewNote, c.to, true})) << "glide after settings are applied";
        EXPECT_EQ(tracker.current_note(), c.to);
    }
}

TEST_F(SoundingNote, SwitchLandsOnTheMeanOfTheAgreeingRun) {
    const float run[] = {47.0f, 47.2f, 46.9f, 47.1f, 47.3f, 47.0f, 46.95f, 47.05f};
    for (const float n : run) feed(Access::pitched(n));
    ASSERT_EQ(events.size(), 1u);
    float mean = run[0];
    for (int i = 1; i < 8; ++i) mean += (run[i] - mean) / static_cast<float>(i + 1);
    EXPECT_FLOAT_EQ(events[0].note, mean);
}

TEST_F(SoundingNote, AlternatingReadingsNeverSwitchAndAReadingBackCancels) {
    for (int i = 0; i < 31; ++i) feed(Access::pitched(i % 2 ? 47.0f : 45.0f));
    EXPECT_TRUE(events.empty());
    feed(Access::pitched(47.0f), 7);
    EXPECT_TRUE(Access::candidate_active(tracker));
    feed(Access::pitched(40.3f));
    EXPECT_FALSE(Access::candidate_active(tracker));
    feed(Access::pitched(47.0f), 7);
    EXPECT_TRUE(events.empty()) << "the run must start again from one";
    feed(Access::pitched(47.0f));
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SoundingNote, WobbleIsIgnoredUntilTheSmoothedReadingDriftsAQuarterTone) {
    // An odd count ends on a low reading, leaving the smoothed value just under 40.
    for (int i = 0; i < 51; ++i) feed(Access::pitched(40.0f + (i % 2 ? 0.2f : -0.2f)));
    EXPECT_TRUE(events.empty());
    int analyses = 0;
    while (events.empty() && analyses < 20) {
        feed(Access::pitched(40.5f));
        ++analyses;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Bend);
    EXPECT_GE(std::fabs(events[0].note - 40.0f), 0.25f);
    EXPECT_EQ(analyses, 4);  // 40.5 - 0.52 * 0.8^n reaches 40.25 first at n = 4
}

TEST_F(SoundingNote, BendsFollowedSendABendEveryAnalysisAndSwitchOnTheSecondAgreeingReading) {
    sound(true);
    feed(Access::pitched(40.0f));
    feed(Access::pitched(41.0f - 0.5f));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (TrackerEvent{Kind::Bend, 40.0f, false}));
    EXPECT_FLOAT_EQ(events[1].note, 40.0f + 0.3f * 0.5f);
    events.clear();
    feed(Access::pitched(45.0f));
    EXPECT_TRUE(events.empty());
    feed(Access::pitched(45.4f));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (TrackerEvent{Kind::NewNote, 45.4f, true}));
    // Octave jumps need no more than any other change when bends are followed.
    events.clear();
    feed(Access::pitched(57.4f), 2);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SoundingNote, KeyLockedReadingsPullAFractionalNoteInByThirtyPercentEach) {
    sound(true);
    Access::start(tracker, 40.4f);
    float expected = 40.4f;
    for (int i = 0; i < 3; ++i) {
        feed(Access::pitched(40.0f));
        expected += 0.3f * (40.0f - expected);
        EXPECT_FLOAT_EQ(tracker.current_note(), expected);
    }
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(SoundingNote, ConfidenceFallsAndRisesWithTheVoicedHysteresis) {
    // 80 unsure analyses take 1.0 below 0.3 (0.985^80 = 0.298), not 79.
    feed(Access::unsure(), 79);
    EXPECT_TRUE(tracker.voiced());
    feed(Access::unsure());
    EXPECT_FALSE(tracker.voiced());
    EXPECT_NEAR(tracker.confidence(), std::pow(0.985f, 80.0f), 1e-4f);
    EXPECT_TRUE(tracker.note_active()) << "unsure keeps the note";

    // From above 0.2 one agreeing reading is enough, from 0 it takes two.
    feed(Access::pitched(40.0f));
    EXPECT_TRUE(tracker.voiced());
    Access::set_confidence(tracker, 0.0f);
    EXPECT_FALSE(tracker.voiced());
    feed(Access::pitched(40.0f));
    EXPECT_FALSE(tracker.voiced());
    feed(Access::pitched(40.0f));
    EXPECT_TRUE(tracker.voiced());

    // Unconfirmed different notes take 0.85 per analysis: below 0.3 after 8.
    Access::set_confidence(tracker, 1.0f);
    feed(Access::pitched(47.0f), 7);
    EXPECT_TRUE(tracker.voiced());
    EXPECT_TRUE(events.empty());
    Access::set_confidence(tracker, 1.0f);
    for (int i = 0; i < 8; ++i) feed(i % 2 ? Access::pitched(47.0f) : Access::pitched(45.0f));
    EXPECT_FALSE(tracker.voiced());
}

TEST_F(SoundingNote, SilenceEndsTheNoteAfterFourAnalysesAndTheNextReadingRestartsIt) {
    feed(Access::silent(), 3);
    EXPECT_TRUE(tracker.note_active());
    EXPECT_NEAR(tracker.confidence(), 0.85f * 0.85f * 0.85f, 1e-6f);
    feed(Access::unsure());  // resets the count
    feed(Access::silent(), 3);
    EXPECT_TRUE(tracker.note_active());
    feed(Access::silent());
    EXPECT_FALSE(tracker.note_active());
    EXPECT_TRUE(Access::pending(tracker));
    EXPECT_TRUE(events.empty());

    feed(Access::silent(), 10);  // pending waits through silence
    EXPECT_TRUE(Access::pending(tracker));
    feed(Access::unsure());
    EXPECT_TRUE(Access::awaiting(tracker));
    EXPECT_TRUE(tracker.note_active());
    feed(Access::silent(), 10);  // so does an awaiting note
    EXPECT_TRUE(Access::awaiting(tracker));
    feed(Access::pitched(43.0f));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (TrackerEvent{Kind::NewNote, 43.0f, false}));
}

// MIDI keys, end to end through the queue.
struct MidiKeys : ::testing::Test {
    PitchTracker tracker = PitchTracker::create(48000.0f, TrackerConfig{});
    TrackerRecorder rec;

    void SetUp() override { tracker.set_settings(-42.0f, Pitch{}, Source::Midi); }
    std::vector<TrackerEvent> settle() {
        rec.events.clear();
        rec.silence(tracker, tracker.latency() + 1);
        std::vector<TrackerEvent> out;
        for (const auto& e : rec.events) out.push_back(e.event);
        return out;
    }
};

TEST_F(MidiKeys, LastNotePriorityWithGlides) {
    using V = std::vector<TrackerEvent>;
    tracker.note_on(48);
    EXPECT_EQ(settle(), (V{{Kind::NewNote, 48.0f, false}}));
    tracker.note_on(52);
    EXPECT_EQ(settle(), (V{{Kind::NewNote, 52.0f, true}}));
    tracker.note_off(52);
    EXPECT_EQ(settle(), (V{{Kind::NewNote, 48.0f, true}}));
    tracker.note_off(48);
    EXPECT_EQ(settle(), V{});
    EXPECT_FALSE(tracker.note_active());
    tracker.note_on(48);
    EXPECT_EQ(settle(), (V{{Kind::NewNote, 48.0f, false}}));

    // Releasing an older key changes nothing; a note-off for a key not held is ignored.
    tracker.note_on(50);
    tracker.note_off(48);
    tracker.note_off(60);
    EXPECT_EQ(settle(), (V{{Kind::NewNote, 50.0f, true}}));
    EXPECT_TRUE(tracker.note_active());
    // Pressing a held key again moves it to the top.
    tracker.note_on(55);
    tracker.note_on(50);
    tracker.note_off(50);
    EXPECT_EQ(settle(), (V{{Kind::NewNote, 55.0f, true}, {Kind::NewNote, 50.0f, true}, {Kind::NewNote, 55.0f, true}}));
}

TEST_F(MidiKeys, SeventeenthKeyPushesOutTheOldest) {
    for (int k = 0; k < 17; ++k) tracker.note_on(static_cast<std::uint8_t>(40 + k));
    settle();
    // Key 40 was pushed out: releasing 41..56 from the top walks down to 41 and then ends.
    tracker.note_off(40);
    EXPECT_TRUE(settle().empty());
    for (int k = 16; k >= 2; --k) {
        tracker.note_off(static_cast<std::uint8_t>(40 + k));
        const auto events = settle();
        ASSERT_EQ(events.size(), 1u) << k;
        EXPECT_EQ(events[0].note, static_cast<float>(40 + k - 1));
    }
    tracker.note_off(41);
    EXPECT_TRUE(settle().empty());
    EXPECT_FALSE(tracker.note_active());
}

TEST_F(MidiKeys, ChangingTheSourceEndsTheNoteAndDropsQueuedEvents) {
    tracker.note_on(48);
    settle();
    ASSERT_TRUE(tracker.note_active());
    tracker.note_on(50);                                  // still queued
    tracker.set_settings(-42.0f, Pitch{}, Source::Midi);  // same source: nothing cleared
    EXPECT_EQ(tracker.queued_events(), 1u);
    tracker.set_settings(-42.0f, Pitch{}, Source::Audio);
    EXPECT_FALSE(tracker.note_active());
    EXPECT_EQ(tracker.queued_events(), 0u);
    EXPECT_TRUE(settle().empty());
    // MIDI is ignored by the other sources.
    tracker.note_on(50);
    EXPECT_TRUE(settle().empty());
    // Back on MIDI the held list starts empty: the first key is a fresh start.
    tracker.set_settings(-42.0f, Pitch{}, Source::Midi);
    tracker.note_on(45);
    EXPECT_EQ(settle(), (std::vector<TrackerEvent>{{Kind::NewNote, 45.0f, false}}));
}

TEST(NoteSource, EveryOnsetStartsTheRootAndANewRootWaitsForTheNextNote) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-42.0f, Pitch{.root = 33}, Source::Note);
    TrackerRecorder rec;
    test_support::BassOscillator osc(test_support::Timbre::Saw, 200.0, 48000.0, 0.5);
    auto note = [&] {
        rec.feed(t, osc.render(24000));
        rec.silence(t, 24000);
    };
    note();
    t.set_settings(-42.0f, Pitch{.root = 40}, Source::Note);
    note();
    rec.silence(t, t.latency());
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0].event, (TrackerEvent{Kind::NewNote, 33.0f, false}));
    EXPECT_EQ(rec.events[1].event, (TrackerEvent{Kind::NewNote, 40.0f, false}));
}

TEST(SourceChange, AnOpenGateMustCloseBeforeTheNewSourceStartsANote) {
    auto t = PitchTracker::create(48000.0f, TrackerConfig{});
    t.set_settings(-42.0f, Pitch{.root = 33}, Source::Note);
    TrackerRecorder rec;
    test_support::BassOscillator osc(test_support::Timbre::Saw, 55.0, 48000.0, 0.5);
    rec.feed(t, osc.render(t.latency() + 1000));
    ASSERT_TRUE(t.note_active());
    t.set_settings(-42.0f, Pitch{.root = 33}, Source::Midi);
    rec.feed(t, osc.render(4800));  // the gate is frozen while on MIDI
    t.set_settings(-42.0f, Pitch{.root = 33}, Source::Note);
    rec.events.clear();
    rec.feed(t, osc.render(48000));
    EXPECT_TRUE(rec.events.empty()) << "the gate is still open from before";
    EXPECT_FALSE(t.note_active());
    rec.silence(t, 24000);
    rec.feed(t, osc.render(t.latency() + 1000));
    EXPECT_EQ(rec.events.size(), 1u);
}

}  // namespace
}  // namespace common::dsp
