// Construction, settings, notes and glide, status, reset, bad input and allocation.
#include <tarvo/core/beat_engine.hpp>
#include <tarvo/core/testing/beat_engine_test_access.hpp>

#include <test_support/allocation_counter.hpp>
#include <test_support/test_signals.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace tarvo {
namespace {

using Access = BeatEngineTestAccess;
using test_support::BassOscillator;
using test_support::Timbre;

// Unwraps with value(), which throws if create refuses the rate or channel count, so a bad
// argument fails the test at once. Defaults to 48 kHz stereo.
BeatEngine make(float rate = 48000.0f, unsigned channels = 2) { return BeatEngine::create(rate, channels).value(); }

TEST(BeatEngineCreate, RefusesRatesAndChannelCountsOutsideTheRange) {
    // NaN fails both range comparisons, so create's negated check refuses it like any out-of-range
    // rate.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float rate : {7999.0f, 768001.0f, nan, 0.0f, -48000.0f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(BeatEngine::create(rate, 2).error(), "unsupported sample rate") << rate;
    for (const unsigned channels : {0u, 3u, 8u})
        EXPECT_EQ(BeatEngine::create(48000.0f, channels).error(), "unsupported channel count") << channels;
    // Both arguments are bad; create checks the rate first, so the rate error is the one reported.
    EXPECT_EQ(BeatEngine::create(nan, 3).error(), "unsupported sample rate");
}

// The delay line holds the lookahead, one period of the tracker's 30 Hz floor rounded up, and 8
// spare frames. At 48 kHz that is 3224 + 1600 + 8 = 4832; at 8 kHz it is 537 + ceil(266.7) = 267,
// plus 8, giving 812.
TEST(BeatEngineCreate, LookaheadAndDelayLineFollowTheTracker) {
    struct Case {
        float rate;
        std::size_t lookahead, delay_length;
    };
    const Case cases[] = {
        {8000.0f, 537, 812},    {22050.0f, 1484, 2227}, {44100.0f, 2961, 4439},
        {48000.0f, 3224, 4832}, {96000.0f, 6448, 9656}, {768000.0f, 51584, 77192},
    };
    for (const auto& c : cases) {
        const auto engine = make(c.rate, 1);
        EXPECT_EQ(engine.lookahead(), c.lookahead) << c.rate;
        EXPECT_EQ(Access::delay_length(engine), c.delay_length) << c.rate;
    }
}

TEST(BeatEngineCreate, StartsWithTheEngineDefaults) {
    const auto engine = make();
    EXPECT_EQ(Access::settings(engine), Settings{});
    // The default low cut is at or above the 20 Hz switch point, so a new engine already splits
    // the bands.
    EXPECT_TRUE(Access::crossover_active(engine));
    // Smoothed depth is the depth percentage times 0.01, so 0.7 means a default depth of 70 %.
    EXPECT_FLOAT_EQ(Access::depth_smoothed(engine), 0.7f);
    EXPECT_EQ(Access::gain_smoothed(engine), 1.0f);
    EXPECT_EQ(Access::bypass_smoothed(engine), 0.0f);
    EXPECT_EQ(BeatEngineTestAccess::tempo_bpm(engine), 120.0);
    EXPECT_FALSE(BeatEngineTestAccess::host_synced(engine));
}

// apply runs validate before touching any state, so a refused record leaves the previous settings
// and the crossover state in place.
TEST(BeatEngineApply, RejectedRecordsChangeNothing) {
    auto engine = make();
    Settings good;
    good.depth = 30.0f;
    good.low_cut = 0.0f;
    ASSERT_TRUE(engine.apply(good).has_value());
    Settings bad = good;
    bad.depth = 55.0f;
    bad.low_cut = 200.0f;
    bad.harmonic = 9;
    EXPECT_EQ(engine.apply(bad).error(), "setting out of range");
    bad.harmonic = 4;
    bad.pitch.root = 80;
    EXPECT_EQ(engine.apply(bad).error(), "Note out of range");
    EXPECT_EQ(Access::settings(engine), good);
    // The good record set low_cut to 0, and the refused one asked for 200 Hz; the crossover must
    // still be off.
    EXPECT_FALSE(Access::crossover_active(engine));
}

// The constructor marks the engine fresh after applying the defaults, so the caller's first apply
// also snaps.
TEST(BeatEngineApply, FirstApplySnapsSmoothedValuesLaterOnesGlide) {
    auto engine = make();
    Settings s;
    s.depth = 20.0f;
    s.output = -6.0f;
    s.bypass = true;
    ASSERT_TRUE(engine.apply(s).has_value());
    EXPECT_FLOAT_EQ(Access::depth_smoothed(engine), 0.2f);
    // -6 dB becomes 10^(-6/20), about 0.501.
    EXPECT_FLOAT_EQ(Access::gain_smoothed(engine), std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_EQ(Access::bypass_smoothed(engine), 1.0f);

    s.depth = 90.0f;
    ASSERT_TRUE(engine.apply(s).has_value());
    EXPECT_FLOAT_EQ(Access::depth_smoothed(engine), 0.2f) << "only a fresh engine snaps";
    // One frame moves depth by the 10 ms one-pole coefficient, 1 - exp(-1/480) ≈ 0.00208 at 48
    // kHz. That gives 0.2 + 0.7 × 0.00208 ≈ 0.2015.
    engine.process_frame({});
    EXPECT_GT(Access::depth_smoothed(engine), 0.2f);
    EXPECT_LT(Access::depth_smoothed(engine), 0.21f);

    // After a reset the next apply snaps again.
    engine.reset();
    ASSERT_TRUE(engine.apply(s).has_value());
    EXPECT_FLOAT_EQ(Access::depth_smoothed(engine), 0.9f);
}

TEST(BeatEngineApply, CrossoverSwitchesAtTwentyHertz) {
    auto engine = make();
    // 19.99 Hz is just under the threshold and 0 turns the split off, while 20 and 400 Hz turn it
    // on. The crossover is redesigned only when low_cut changes.
    for (const auto& [cut, active] : {std::pair{20.0f, true}, {19.99f, false}, {0.0f, false}, {400.0f, true}}) {
        Settings s;
        s.low_cut = cut;
        ASSERT_TRUE(engine.apply(s).has_value());
        EXPECT_EQ(Access::crossover_active(engine), active) << cut;
    }
}

// apply passes the source to the tracker every time. The test expects a repeated source to keep a
// queued note and a new source to drop it.
TEST(BeatEngineApply, ChangingOnlyTheSourceClearsQueuedMidi) {
    auto engine = make();
    Settings midi;
    midi.source = Source::Midi;
    ASSERT_TRUE(engine.apply(midi).has_value());
    engine.note_on(40);
    ASSERT_TRUE(engine.apply(midi).has_value());
    EXPECT_EQ(BeatEngineTestAccess::tracker(engine).queued_events(), 1u) << "same source keeps the queue";
    Settings audio = midi;
    audio.source = Source::Audio;
    ASSERT_TRUE(engine.apply(audio).has_value());
    EXPECT_EQ(BeatEngineTestAccess::tracker(engine).queued_events(), 0u);
}

// A MIDI note at the first frame, played through so it has taken effect.
BeatEngine engine_with_midi_note(std::uint8_t note, Settings s = {}) {
    auto engine = make();
    s.source = Source::Midi;
    EXPECT_TRUE(engine.apply(s).has_value());
    engine.note_on(note);
    for (std::size_t i = 0; i <= engine.lookahead(); ++i) engine.process_frame({});
    return engine;
}

TEST(BeatEngineNotes, FirstNoteJumpsLaterNotesGlide) {
    // MIDI 33 is 55 Hz. With glide_hz_ still 0, process_frame sets the glide directly to the
    // target instead of sliding up from zero.
    auto engine = engine_with_midi_note(33);
    EXPECT_FLOAT_EQ(Access::glide_hz(engine), 55.0f);
    // No note_off comes between the two notes, so the tracker reports a glide and jump_ stays
    // false.
    engine.note_on(45);  // legato: glides
    for (std::size_t i = 0; i <= engine.lookahead(); ++i) engine.process_frame({});
    EXPECT_FLOAT_EQ(Access::target_hz(engine), 110.0f);
    EXPECT_LT(Access::glide_hz(engine), 110.0f);
    EXPECT_GT(Access::glide_hz(engine), 55.0f);
    // 2400 frames is ten 240-sample time constants. The remaining gap is about 55 × e^-10 ≈ 0.0025
    // Hz, well inside 0.01.
    for (int i = 0; i < 2400; ++i) engine.process_frame({});
    EXPECT_NEAR(Access::glide_hz(engine), 110.0f, 0.01f);  // ten 5 ms time constants
}

TEST(BeatEngineNotes, SnapRoundsNewNotes) {
    // The Audio source's fractional notes are what snap is for; MIDI shows the rounding rule just as well
    // through a Note-source root, so drive the handler with detected audio.
    Settings s;
    s.snap = true;
    s.source = Source::Audio;
    auto engine = make();
    ASSERT_TRUE(engine.apply(s).has_value());
    // MIDI 40.3 is a fractional note. With snap on, NewNote rounds it to 40, and later pitch
    // updates do not move the target at all.
    BassOscillator osc(Timbre::Saw, test_support::midi_to_hz(40.3), 48000.0, 0.5);
    for (int i = 0; i < 24000; ++i) {
        const float x = osc.next();
        engine.process_frame({x, x});
    }
    // Half a second of saw at 48 kHz gives the tracker time to settle on the note.
    EXPECT_FLOAT_EQ(Access::target_hz(engine), common::dsp::note_to_hz(40.0f));
}

struct StatusCase {
    double bpm;
    Rate rate;
    std::uint32_t harmonic;
    std::uint8_t note;
    float ratio;
};

// Before any note the frequency is 0, so status skips the ratio and note fields and leaves
// copy_ratio at 1.
TEST(BeatEngineStatus, ReportsRatioNoteAndClock) {
    const auto before = make().status();
    EXPECT_EQ(before.frequency_hz, 0.0f);
    EXPECT_EQ(before.copy_ratio, 1.0f);
    EXPECT_FALSE(before.has_note);
    EXPECT_EQ(before.lookahead, 3224u);
    EXPECT_EQ(before.sample_rate, 48000.0f);

    // ratio = 1 + (bpm / 60) / quarters per cycle / (Hz × harmonic). For example, 120 bpm is 2
    // beats per second, a quarter cycle is one beat, and 55 Hz × 4 = 220, giving 1 + 2/220. The
    // triplet row is 1.5 × 3 / (110 × 2).
    const StatusCase cases[] = {
        {120.0, Rate::Quarter, 4, 33, 1.0f + static_cast<float>(2.0 / 220.0)},
        {120.0, Rate::Quarter, 1, 33, 1.0f + static_cast<float>(2.0 / 55.0)},
        {90.0, Rate::EighthTriplet, 2, 45, 1.0f + static_cast<float>(1.5 * 3.0 / 220.0)},
    };
    for (const auto& c : cases) {
        Settings s;
        s.rate = c.rate;
        s.harmonic = c.harmonic;
        auto engine = engine_with_midi_note(c.note, s);
        // status reads tempo_bpm_ directly, so no frames are needed after setting the transport. A
        // finite position makes the engine host-synced and keeps the tempo unclamped.
        engine.set_transport(true, c.bpm, true, 0.0);
        const auto status = engine.status();
        EXPECT_TRUE(status.has_note);
        EXPECT_EQ(status.note, c.note);
        EXPECT_FLOAT_EQ(status.copy_ratio, c.ratio);
        EXPECT_TRUE(status.host_synced);
        EXPECT_EQ(status.tempo_bpm, c.bpm);
    }
}

TEST(BeatEngineStatus, NoteNameComesFromTheGlidedFrequency) {
    auto engine = engine_with_midi_note(33);
    // Glide part of the way to 34 and read the nearest note of the frequency actually followed.
    engine.note_on(34);
    std::size_t frames = 0;
    // Stops just past 56.6 Hz, near the point where rounding changes from 33 to 34. The frame cap
    // keeps the loop finite if the glide never gets there.
    while (Access::glide_hz(engine) < 56.6f && frames < 10000) {
        engine.process_frame({});
        ++frames;
    }
    const float hz = Access::glide_hz(engine);
    const auto status = engine.status();
    // status publishes the glided frequency, not target_hz_, so the note name follows what the
    // copy actually tracks.
    EXPECT_EQ(status.frequency_hz, hz);
    EXPECT_EQ(status.note, hz < 56.64f ? 33 : 34);
}

TEST(BeatEngineStatus, UnvoicedAudioNoteIsNotShown) {
    // A detected note that turns unclear keeps its frequency but loses its name.
    auto engine = make();
    Settings s;
    // The default source is tracked audio, so the shown note depends on the tracker staying
    // voiced.
    ASSERT_TRUE(engine.apply(s).has_value());
    BassOscillator osc(Timbre::Saw, 55.0, 48000.0, 0.5);
    for (int i = 0; i < 24000; ++i) {
        const float x = osc.next();
        engine.process_frame({x, x});
    }
    ASSERT_TRUE(engine.status().has_note);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Noise runs for up to a second and stops as soon as the tracker stops reporting voiced.
    for (int i = 0; i < 48000 && BeatEngineTestAccess::tracker(engine).voiced(); ++i) {
        const float x = noise(rng);
        engine.process_frame({x, x});
    }
    ASSERT_TRUE(BeatEngineTestAccess::tracker(engine).note_active());
    ASSERT_FALSE(BeatEngineTestAccess::tracker(engine).voiced());
    const auto status = engine.status();
    EXPECT_FALSE(status.has_note);
    // published_hz_ keeps the last glided value, so the frequency and ratio survive even though
    // the name is hidden.
    EXPECT_GT(status.frequency_hz, 0.0f);
    EXPECT_GT(status.copy_ratio, 1.0f);
}

TEST(BeatEngineReset, ForgetsTheNoteButKeepsClockAndSettings) {
    Settings s;
    s.harmonic = 2;
    auto engine = engine_with_midi_note(40, s);
    engine.set_transport(true, 100.0, true, 16.0);
    // These frames fill the history with nonzero samples, so the silence check after reset proves
    // the line was cleared.
    for (int i = 0; i < 100; ++i) engine.process_frame({0.3f, -0.3f});
    const double position = Access::position_beats(engine);
    engine.reset();
    EXPECT_EQ(engine.status().frequency_hz, 0.0f);
    EXPECT_FALSE(BeatEngineTestAccess::tracker(engine).note_active());
    // reset leaves position_beats_, tempo_bpm_ and settings_ untouched.
    EXPECT_EQ(Access::position_beats(engine), position);
    EXPECT_EQ(BeatEngineTestAccess::tempo_bpm(engine), 100.0);
    EXPECT_EQ(Access::settings(engine).harmonic, 2u);
    EXPECT_FALSE(Access::voice(engine, 0).started);
    // The history is silent: silence in gives silence out.
    for (std::size_t i = 0; i < Access::delay_length(engine); ++i) {
        const Frame out = engine.process_frame({});
        ASSERT_EQ(out, Frame{}) << i;
    }
    EXPECT_TRUE(Access::voice(engine, 0).started);
    // A voice that has not started takes the branch that sets cycle_index without starting a fade.
    EXPECT_EQ(Access::voice(engine, 0).fade, 0.0f) << "the first frame after reset starts without a fade";
}

TEST(BeatEngineBadInput, NonFiniteSamplesDoNotPoisonTheOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both paths of mix are covered: the plain sum and the three Linkwitz-Riley filters, whose
    // states would keep a NaN.
    for (const bool crossover : {true, false}) {
        auto engine = make();
        Settings s;
        s.low_cut = crossover ? 100.0f : 0.0f;
        // Full depth makes the copy taps contribute as much as possible, so a poisoned history
        // would reach the output.
        s.depth = 100.0f;
        ASSERT_TRUE(engine.apply(s).has_value());
        BassOscillator osc(Timbre::Reese, 55.0, 48000.0, 0.5);
        for (int i = 0; i < 24000; ++i) {
            const float x = osc.next();
            engine.process_frame({x, x});
        }
        for (const float bad : {nan, inf, -inf}) engine.process_frame({bad, bad});
        bool all_finite = true;
        for (int i = 0; i < 24000; ++i) {
            const float x = osc.next();
            const Frame out = engine.process_frame({x, x});
            all_finite = all_finite && std::isfinite(out.left) && std::isfinite(out.right);
        }
        EXPECT_TRUE(all_finite) << "crossover " << crossover;
        // The bad frames must not make the tracker lose the note it was following.
        EXPECT_TRUE(engine.status().has_note);
    }
}

TEST(BeatEngineBadInput, FuzzedSettingsAndExtremeInputKeepOutputFiniteAndNeverAllocate) {
    auto engine = make();
    std::mt19937 rng(1234);
    // Draws uniformly from size + 3 outcomes: each special value has one chance, and the other
    // three fall through to a uniform value in [lo, hi).
    auto pick = [&](std::initializer_list<float> special, float lo, float hi) {
        std::uniform_int_distribution<int> which(0, static_cast<int>(special.size()) + 2);
        const int k = which(rng);
        if (k < static_cast<int>(special.size())) return *(special.begin() + k);
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    BassOscillator osc(Timbre::Reese, 41.2, 48000.0, 0.9);

    // The scope is opened after make, so construction's allocations are excluded and only the
    // audio-path calls are counted.
    test_support::AllocationScope allocations;
    int accepted = 0;
    for (int block = 0; block < 300; ++block) {
        Settings s;
        // Harmonics from 0 to 10 include values validate refuses. The rate, source and scale casts
        // also cover one value beyond each drawn range.
        s.harmonic = std::uniform_int_distribution<std::uint32_t>(0, 10)(rng);
        s.depth = pick({0, 100, nan, -1, 101}, -10, 110);
        s.low_cut = pick({0, 19.99f, 20, 400, inf}, -10, 450);
        s.width = pick({0, 100, nan}, -10, 110);
        s.phase = pick({0, 360, -inf}, -10, 370);
        s.gate = pick({-60, -20, nan}, -70, -10);
        s.output = pick({-12, 12, inf}, -15, 15);
        s.rate = static_cast<Rate>(std::uniform_int_distribution<int>(0, 8)(rng));
        s.source = static_cast<Source>(std::uniform_int_distribution<int>(0, 2)(rng));
        s.pitch.root = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 127)(rng));
        s.pitch.scale = static_cast<Scale>(std::uniform_int_distribution<int>(0, 3)(rng));
        s.pitch.bends = rng() & 1;
        s.snap = rng() & 1;
        s.bypass = (rng() % 8) == 0;

        // A refused record must leave the settings exactly as before.
        const Settings before = Access::settings(engine);
        const auto result = engine.apply(s);
        if (result) {
            ++accepted;
            EXPECT_EQ(Access::settings(engine), s);
        } else {
            EXPECT_EQ(Access::settings(engine), before);
        }
        // Tempos include zero, negative, NaN, infinite and out-of-range values. Positions include
        // NaN, -inf and 1e12 beats.
        engine.set_transport(rng() & 1, pick({0, -5, nan, inf, 10, 1500}, 20, 300), rng() & 1,
                             pick({nan, -inf, 0, 1e12f}, -8, 64));
        if (rng() % 4 == 0) engine.note_on(static_cast<std::uint8_t>(rng()));
        if (rng() % 4 == 0) engine.note_off(static_cast<std::uint8_t>(rng()));
        if (rng() % 50 == 0) engine.reset();
        for (int i = 0; i < 256; ++i) {
            float x = osc.next();
            // Blocks where block % 5 is 0 or 4 keep the oscillator signal.
            switch (block % 5) {
                case 1: x = x > 0 ? 1.0f : -1.0f; break;  // full-scale square
                case 2: x = denormal; break;
                case 3: x = 0.0f; break;
                default: break;
            }
            const Frame out = engine.process_frame({x, -x});
            ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << "block " << block;
            ASSERT_LT(std::fabs(out.left), 16.0f);  // +12 dB on a full-scale square stays bounded
        }
        (void)engine.status();
    }
    EXPECT_EQ(allocations.count(), 0u);
    // Makes sure enough records pass validation that the accepted path is actually exercised, not
    // only the rejected one.
    EXPECT_GT(accepted, 10);
}

TEST(BeatEngineTransport, TempoAndPositionRules) {
    auto engine = make();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool has_tempo;
        double tempo, expected;
    };
    // An absent, zero, negative or non-finite tempo becomes 120. Without a position the tempo is
    // clamped to the free-running range, shown here as 20 to 999 bpm.
    const Case cases[] = {{true, 0.0, 120.0},   {true, -90.0, 120.0}, {true, nan, 120.0},    {true, inf, 120.0},
                          {false, 90.0, 120.0}, {true, 10.0, 20.0},   {true, 1500.0, 999.0}, {true, 87.5, 87.5}};
    for (const auto& c : cases) {
        engine.set_transport(c.has_tempo, c.tempo, false, 0.0);
        EXPECT_EQ(BeatEngineTestAccess::tempo_bpm(engine), c.expected) << c.tempo;
    }
    engine.set_transport(true, 120.0, true, 8.0);
    // The position is moved back by the lookahead: 3224 / 48000 s at 2 beats per second is about
    // 0.134 beats, so 8 becomes about 7.866.
    EXPECT_DOUBLE_EQ(Access::position_beats(engine), 8.0 - 2.0 * 3224.0 / 48000.0);
    EXPECT_TRUE(BeatEngineTestAccess::host_synced(engine));

    // A stopped host: free running at the last tempo.
    engine.set_transport(true, 120.0, false, 0.0);
    EXPECT_FALSE(BeatEngineTestAccess::host_synced(engine));
    const double start = Access::position_beats(engine);
    // One second of free running at 120 bpm adds exactly 2 beats.
    for (int i = 0; i < 48000; ++i) engine.process_frame({});
    EXPECT_NEAR(Access::position_beats(engine) - start, 2.0, 1e-9);
    // A position that is present but not finite falls to the free-running branch.
    engine.set_transport(true, 120.0, true, nan);
    EXPECT_FALSE(BeatEngineTestAccess::host_synced(engine));
}

TEST(BeatEngineAllocation, NoOperationOnTheAudioPathAllocates) {
    auto engine = make();
    Settings s;
    s.source = Source::Midi;
    test_support::AllocationScope allocations;
    for (int block = 0; block < 50; ++block) {
        s.depth = static_cast<float>(block);
        // low_cut steps in 5 Hz increments across the 20 Hz threshold, so crossover redesigns and
        // activations happen inside the counted scope.
        s.low_cut = static_cast<float>(block * 5);
        (void)engine.apply(s);
        engine.set_transport(true, 120.0 + block, true, block * 0.5);
        engine.note_on(static_cast<std::uint8_t>(30 + block % 20));
        for (int i = 0; i < 512; ++i) engine.process_frame({0.1f, -0.1f});
        engine.note_off(static_cast<std::uint8_t>(30 + block % 20));
        (void)engine.status();
        // Resets every tenth block so the fresh-engine snap is also covered without allocating.
        if (block % 10 == 9) engine.reset();
    }
    EXPECT_EQ(allocations.count(), 0u);
}

}  // namespace
}  // namespace tarvo
