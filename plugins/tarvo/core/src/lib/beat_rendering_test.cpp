// The engine judged by what it renders: exact dry delay, beats on the tempo
// grid, the low-cut crossover, bypass and trim, inaudible tap jumps and the
// transport's edge cases.
#include <tarvo/core/beat_engine.hpp>
#include <tarvo/core/testing/beat_engine_test_access.hpp>
#include <tarvo/core/testing/beat_measure.hpp>

#include <test_support/test_signals.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

using Access = BeatEngineTestAccess;
using measure::HarmonicProbe;
using test_support::BassOscillator;
using test_support::Timbre;

struct Stereo {
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
    const std::vector<float>& channel(unsigned i) const { return i == 0 ? left : right; }
};

std::size_t frames(double seconds, float sample_rate) { return static_cast<std::size_t>(seconds * sample_rate); }

BeatEngine make_engine(float sample_rate, unsigned channels, const Settings& settings) {
    auto made = BeatEngine::create(sample_rate, channels);
    if (!made) throw std::runtime_error(std::string(made.error()));
    BeatEngine engine = std::move(*made);
    const auto applied = engine.apply(settings);
    EXPECT_TRUE(applied.has_value()) << applied.error();
    return engine;
}

std::vector<float> tone(Timbre timbre, double hz, float sample_rate, std::size_t n) {
    BassOscillator osc(timbre, hz, sample_rate, 0.5);
    return osc.render(n);
}

std::vector<float> sine(double hz, float sample_rate, std::size_t n, double amplitude) {
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<float>(amplitude *
                                  std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / sample_rate));
    return x;
}

// Deterministic, so a failure reproduces.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
    std::vector<float> x(n);
    for (auto& s : x) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return x;
}

// The input as it should leave the engine when nothing is added to it.
std::vector<float> delayed(const std::vector<float>& x, std::size_t by) {
    std::vector<float> y(x.size(), 0.0f);
    for (std::size_t k = by; k < x.size(); ++k) y[k] = x[k - by];
    return y;
}

// `before(k)` runs ahead of frame k: where a test changes settings, transport or keys.
template <class Before>
Stereo render(BeatEngine& engine, const Stereo& in, Before&& before) {
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (std::size_t k = 0; k < in.size(); ++k) {
        before(k);
        const Frame f = engine.process_frame(Frame{in.left[k], in.right[k]});
        out.left[k] = f.left;
        out.right[k] = f.right;
    }
    return out;
}

Stereo render(BeatEngine& engine, const Stereo& in) {
    return render(engine, in, [](std::size_t) {});
}

// Exact equality, reporting the first differing frame instead of thousands of failures.
::testing::AssertionResult same_samples(const std::vector<float>& actual, const std::vector<float>& expected,
                                        std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
        if (!(actual[k] == expected[k]))
            return ::testing::AssertionFailure() << "frame " << k << ": " << actual[k] << " != " << expected[k];
    }
    return ::testing::AssertionSuccess();
}

bool all_finite(const std::vector<float>& x) {
    for (const float s : x) {
        if (!std::isfinite(s)) return false;
    }
    return true;
}

// Frames after which a voice's fade had just been restarted.
std::vector<std::size_t> fade_starts(const std::vector<float>& fade_after_frame) {
    std::vector<std::size_t> starts;
    for (std::size_t k = 1; k < fade_after_frame.size(); ++k) {
        if (fade_after_frame[k] > fade_after_frame[k - 1]) starts.push_back(k);
    }
    return starts;
}

// ---------------------------------------------------------------------------

TEST(BeatRenderingDelay, WithoutTheCopyTheOutputIsTheInputDelayedByTheLookahead) {
    for (const float fs : {44100.0f, 48000.0f, 96000.0f}) {
        for (const unsigned channels : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(fs) + " Hz, " + std::to_string(channels) + " channel(s)");
            Settings s;
            s.depth = 0.0f;
            s.low_cut = 0.0f;
            s.output = 0.0f;
            s.bypass = false;
            BeatEngine engine = make_engine(fs, channels, s);
            const std::size_t la = engine.lookahead();
            // About 67 ms of look-ahead at every rate; anything far off would
            // mean the tracker and the audio disagree on where notes start.
            EXPECT_NEAR(static_cast<double>(la) / fs, 0.067, 0.002);

            const std::size_t n = la + frames(0.25, fs);
            // A mono engine must ignore whatever arrives on the right.
            const Stereo in{tone(Timbre::Saw, 55.0, fs, n), noise(n, 7)};
            const Stereo out = render(engine, in);

            EXPECT_TRUE(same_samples(out.left, delayed(in.left, la), 0, n));
            const std::vector<float> right = channels == 2 ? delayed(in.right, la) : std::vector<float>(n, 0.0f);
            EXPECT_TRUE(same_samples(out.right, right, 0, n));
        }
    }
}

// ---------------------------------------------------------------------------

// How far the beat of `harmonic` in `out` lies from the grid of a host playing at `bpm` whose
// song position reaches `song_at_zero` at input frame 0, from output frame `first` on: a note
// `note` at depth 100, harmonic `chosen` on `rate`, phase 0, in frames of `fs`.
struct GridCheck {
    std::span<const float> out;
    std::span<const float> dry;
    float fs = 48000.0f;
    double note_hz = 55.0;
    double bpm = 120.0;
    Rate rate = Rate::Eighth;
    std::uint32_t chosen = 4;
    std::uint32_t harmonic = 4;
    std::size_t lookahead = 0;
    double song_at_zero = 0.0;
    std::size_t first = 0;
};

measure::BeatTiming time_against_grid(const GridCheck& c) {
    const double length = rate_quarters(c.rate);
    const double cycle = 60.0 * c.fs * length / c.bpm;
    return measure::time_beat(measure::BeatStretch{
        .out = c.out,
        .dry = c.dry,
        .sample_rate = c.fs,
        .note_hz = c.note_hz,
        .harmonic_hz = c.harmonic * c.note_hz,
        .first = c.first,
        .end = c.out.size(),
        .beat_frames = cycle * c.chosen / c.harmonic,
        .cycles =
            [&](double frame) {
                // The output frame carries the input one lookahead older.
                const double song = c.song_at_zero + (frame - static_cast<double>(c.lookahead)) * c.bpm / 60.0 / c.fs;
                return song / length * c.harmonic / c.chosen;
            },
    });
}

struct TimingCase {
    const char* label;
    Timbre timbre;
    std::uint8_t note;
    double bpm;
    Rate rate;
    std::uint32_t harmonic;
    std::vector<std::uint32_t> measured;
    Source source;
    unsigned channels = 1;
    float width = 0.0f;
    float phase = 0.0f;
    float sample_rate = 48000.0f;
};

const std::vector<TimingCase>& timing_cases() {
    static const std::vector<TimingCase> cases = {
        {"saw A1, 120 BPM, 1/8, harmonic 1", Timbre::Saw, 33, 120.0, Rate::Eighth, 1, {1, 2, 4}, Source::Note},
        {"saw D2, 140 BPM, 1/8T, harmonic 2, stereo",
         Timbre::Saw,
         38,
         140.0,
         Rate::EighthTriplet,
         2,
         {2, 4, 1},
         Source::Midi,
         2,
         50.0f,
         90.0f},
        {"reese E1, 140 BPM, 1/16, harmonic 1, stereo",
         Timbre::Reese,
         28,
         140.0,
         Rate::Sixteenth,
         1,
         {1},
         Source::Note,
         2,
         100.0f,
         0.0f},
        {"saw A2, 120 BPM, 1/16, harmonic 4", Timbre::Saw, 45, 120.0, Rate::Sixteenth, 4, {4, 2, 1}, Source::Midi},
        {"saw E1, 90 BPM, 1/4, harmonic 1, phase 270",
         Timbre::Saw,
         28,
         90.0,
         Rate::Quarter,
         1,
         {1, 2},
         Source::Note,
         1,
         0.0f,
         270.0f},
        {"reese A1, 120 BPM, 1/8T, harmonic 1", Timbre::Reese, 33, 120.0, Rate::EighthTriplet, 1, {1}, Source::Note},
        {"saw C2 at 44.1 kHz, 90 BPM, 1/16, harmonic 1, phase 45",
         Timbre::Saw,
         36,
         90.0,
         Rate::Sixteenth,
         1,
         {1, 2, 4},
         Source::Midi,
         1,
         0.0f,
         45.0f,
         44100.0f},
        {"saw A1 at 96 kHz, 120 BPM, 1/8, harmonic 2, stereo",
         Timbre::Saw,
         33,
         120.0,
         Rate::Eighth,
         2,
         {2},
         Source::Midi,
         2,
         30.0f,
         0.0f,
         96000.0f},
    };
    return cases;
}

TEST(BeatRenderingTiming, EachHarmonicBeatsOnTheTempoGridAtItsShareOfTheNoteValue) {
    for (const TimingCase& c : timing_cases()) {
        SCOPED_TRACE(c.label);
        const float fs = c.sample_rate;
        Settings s;
        s.harmonic = c.harmonic;
        s.depth = 100.0f;
        s.low_cut = 0.0f;  // the copy on the whole band keeps every harmonic's beat plain
        s.width = c.width;
        s.phase = c.phase;
        s.rate = c.rate;
        s.source = c.source;
        s.pitch.root = c.note;
        BeatEngine engine = make_engine(fs, c.channels, s);
        const std::size_t la = engine.lookahead();

        const double f0 = common::dsp::note_to_hz(static_cast<float>(c.note));
        const double length = rate_quarters(c.rate);
        // Frames per beat cycle of the chosen harmonic; harmonic n beats n/h times as often.
        const double cycle = 60.0 * fs * length / c.bpm;
        const std::uint32_t slowest = *std::min_element(c.measured.begin(), c.measured.end());
        // The tracker's onset and the copy's entry are over after 0.2 s; then
        // at least two beats of the slowest harmonic, at most 1.4 s.
        const double settle = 0.2;
        const double analysed = std::clamp(2.6 * cycle * c.harmonic / slowest / fs, 0.5, 1.4);
        const std::size_t n = la + frames(settle + analysed, fs) + static_cast<std::size_t>(4.0 * fs / f0);

        const std::vector<float> x = tone(c.timbre, f0, fs, n);
        const Stereo in{x, c.channels == 2 ? x : std::vector<float>(n, 0.0f)};
        const Stereo out = render(engine, in, [&](std::size_t k) {
            if (k != 0) return;
            engine.set_transport(true, c.bpm, true, 0.0);
            if (c.source == Source::Midi) engine.note_on(c.note);
        });

        const EngineStatus status = engine.status();
        EXPECT_FLOAT_EQ(status.frequency_hz, static_cast<float>(f0));
        EXPECT_NEAR(status.copy_ratio, 1.0 + (c.bpm / 60.0) / length / (f0 * c.harmonic), 1e-5);

        const std::vector<float> dry = delayed(x, la);
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            for (const std::uint32_t harmonic : c.measured) {
                SCOPED_TRACE("harmonic " + std::to_string(harmonic) + ", channel " + std::to_string(ch));
                // The song position of an output frame is that of the input it
                // carries, one lookahead earlier; phase moves the peaks earlier
                // and width moves the right channel's earlier still.
                const double beat = cycle * c.harmonic / harmonic;
                const measure::BeatStretch stretch{
                    .out = out.channel(ch),
                    .dry = dry,
                    .sample_rate = fs,
                    .note_hz = f0,
                    .harmonic_hz = harmonic * f0,
                    .first = la + frames(settle, fs),
                    .end = out.size(),
                    .beat_frames = beat,
                    .cycles =
                        [&](double frame) {
                            const double song = (frame - static_cast<double>(la)) * c.bpm / 60.0 / fs;
                            const double grid = song / length + c.phase / 360.0 + ch * c.width / 200.0;
                            return grid * harmonic / c.harmonic;
                        },
                };
                const measure::BeatTiming r = measure::time_beat(stretch);

                EXPECT_GE(r.nulls, 2u);
                EXPECT_GE(r.peaks, 1u);
                EXPECT_TRUE(r.alternating);
                EXPECT_LT(std::fabs(r.period_error_ms), 0.5) << "of " << beat / fs * 1000.0 << " ms";
                EXPECT_LT(r.worst_null_ms, 1.0);
                EXPECT_LT(r.worst_peak_ms, 1.5);
                EXPECT_LT(r.null_over_peak, 0.25);
                EXPECT_NEAR(r.turns_per_beat, 1.0, 0.003);
            }
        }
    }
}

// ---------------------------------------------------------------------------

// Level of one partial in the output against the same partial in the dry
// signal, in dB, over a stretch: the loudest and quietest moments.
struct LevelSwing {
    double highest_db = -1e9;
    double lowest_db = 1e9;
};

LevelSwing level_swing(const std::vector<float>& out, const std::vector<float>& dry, double hz, float fs,
                       std::size_t window, std::size_t first, std::size_t last) {
    const HarmonicProbe probe_out(out, hz, fs, window);
    const HarmonicProbe probe_dry(dry, hz, fs, window);
    const auto track = measure::track_ratio(probe_out, probe_dry, first + probe_out.half_window(),
                                            last - probe_out.half_window(), frames(0.001, fs), 0.5);
    LevelSwing swing;
    for (std::size_t i = 0; i < track.ratio.size(); ++i) {
        const double db = 10.0 * std::log10(std::max(track.ratio[i], 1e-12));
        swing.highest_db = std::max(swing.highest_db, db);
        swing.lowest_db = std::min(swing.lowest_db, db);
    }
    return swing;
}

TEST(BeatRenderingCrossover, BassBelowTheCutKeepsTheDryLevelWhileTheUpperPartialBeats) {
    constexpr float fs = 48000.0f;
    constexpr std::uint8_t note = 23;  // B0, 30.9 Hz: a fundamental far under a 100 Hz cut
    const double f0 = common::dsp::note_to_hz(note);
    const double upper = 13.0 * f0;  // 401 Hz, a partial of the same note so the copy beats it cleanly

    struct Case {
        float low_cut;
        bool bass_beats;  // without a crossover the bass beats too, which shows the probe would see it
    };
    for (const Case c : {Case{100.0f, false}, Case{0.0f, true}}) {
        SCOPED_TRACE("low cut " + std::to_string(c.low_cut));
        Settings s;
        s.depth = 100.0f;
        s.low_cut = c.low_cut;
        s.harmonic = 1;
        s.rate = Rate::Half;  // 1 Hz at 120 BPM, so the 13th partial beats 13 times a second
        s.source = Source::Midi;

        auto run = [&](const std::vector<float>& x) {
            BeatEngine engine = make_engine(fs, 1, s);
            const Stereo out = render(engine, Stereo{x, std::vector<float>(x.size(), 0.0f)}, [&](std::size_t k) {
                if (k != 0) return;
                engine.set_transport(true, 120.0, true, 0.0);
                engine.note_on(note);
            });
            return std::pair{out.left, delayed(x, engine.lookahead())};
        };
        const std::size_t la = make_engine(fs, 1, s).lookahead();
        // A little over one beat of the bass, so that without the crossover it passes a full null.
        const std::size_t n = la + frames(1.35, fs);
        const std::size_t first = la + frames(0.2, fs);

        const std::vector<float> bass = sine(f0, fs, n, 0.5);
        const auto [bass_out, bass_dry] = run(bass);
        const double rms_db = measure::to_db(measure::rms(bass_out, first, n) / measure::rms(bass_dry, first, n));
        const auto bass_alone =
            level_swing(bass_out, bass_dry, f0, fs, static_cast<std::size_t>(3.0 * fs / f0), first, n);

        std::vector<float> both = sine(upper, fs, n, 0.25);
        for (std::size_t k = 0; k < n; ++k) both[k] += bass[k];
        const auto [both_out, both_dry] = run(both);
        const auto bass_in_mix =
            level_swing(both_out, both_dry, f0, fs, static_cast<std::size_t>(3.0 * fs / f0), first, n);
        const auto partial =
            level_swing(both_out, both_dry, upper, fs, static_cast<std::size_t>(4.0 * fs / upper), first, n);

        if (c.bass_beats) {
            EXPECT_GT(bass_alone.highest_db - bass_alone.lowest_db, 20.0);
        } else {
            EXPECT_LT(std::fabs(rms_db), 0.5);
            for (const auto& swing : {bass_alone, bass_in_mix}) {
                EXPECT_LT(swing.highest_db, 0.5);
                EXPECT_GT(swing.lowest_db, -0.5);
            }
        }
        // Dry and copy in phase add 3 dB over the dry partial; out of phase they cancel.
        EXPECT_NEAR(partial.highest_db, 3.0, 0.5);
        EXPECT_LT(partial.lowest_db, -20.0);
    }
}

// The low cut switched at given frames of a mono render; a switch acts before its frame.
struct LowCutSwitch {
    std::size_t frame;
    float low_cut;
};

std::vector<float> render_low_cut_switches(const std::vector<float>& x, float fs, float first_cut,
                                           std::span<const LowCutSwitch> switches) {
    Settings s;
    s.source = Source::Note;
    s.pitch.root = 28;  // E1, 41.2 Hz: a low note whose fundamental lies under a 100 Hz cut
    s.low_cut = first_cut;
    BeatEngine engine = make_engine(fs, 1, s);
    std::size_t next = 0;
    const Stereo out = render(engine, Stereo{x, std::vector<float>(x.size(), 0.0f)}, [&](std::size_t k) {
        if (k == 0) engine.set_transport(true, 120.0, true, 0.0);
        while (next < switches.size() && switches[next].frame == k) {
            s.low_cut = switches[next++].low_cut;
            EXPECT_TRUE(engine.apply(s).has_value());
        }
    });
    return out.left;
}

double peak(const std::vector<float>& x, std::size_t first, std::size_t last) {
    double m = 0.0;
    for (std::size_t k = first; k < last; ++k) m = std::max(m, std::fabs(static_cast<double>(x[k])));
    return m;
}

TEST(BeatRenderingCrossover, SwitchedBackOnAfterSilenceItReplaysNothing) {
    constexpr float fs = 48000.0f;
    // A low note with the cut on, the cut switched off, the note ends; long after, the cut
    // comes back on. Whatever the crossover held when it went off belongs to the past.
    for (const double level : {1.0, 1000.0}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::size_t off = frames(0.5, fs);
        const std::size_t note_end = off + frames(0.1, fs);
        const std::size_t on = note_end + frames(2.0, fs);
        const std::size_t n = on + frames(0.5, fs);
        std::vector<float> x = sine(41.0, fs, note_end, level);
        x.resize(n, 0.0f);
        const LowCutSwitch switches[] = {{off, 0.0f}, {on, 100.0f}};
        const std::vector<float> y = render_low_cut_switches(x, fs, 100.0f, switches);

        EXPECT_GT(peak(y, frames(0.2, fs), off), 0.5 * level);
        EXPECT_EQ(peak(y, on, n), 0.0);
    }
}

TEST(BeatRenderingCrossover, SwitchedOnDuringANoteItStepsNoFurtherThanTheNote) {
    constexpr float fs = 48000.0f;
    for (const Timbre timbre : {Timbre::Saw, Timbre::Reese}) {
        SCOPED_TRACE(test_support::timbre_name(timbre));
        // An earlier note under the cut leaves the crossover with something to forget.
        const std::size_t off = frames(0.5, fs);
        const std::size_t on = off + frames(0.7, fs);
        const std::size_t n = on + frames(0.7, fs);
        std::vector<float> x = tone(timbre, 65.4, fs, off);
        const std::vector<float> note = tone(timbre, 41.2, fs, n - off);
        x.insert(x.end(), note.begin(), note.end());
        const LowCutSwitch switches[] = {{off, 0.0f}, {on, 100.0f}};
        const std::vector<float> y = render_low_cut_switches(x, fs, 100.0f, switches);

        const std::size_t ms = frames(0.001, fs);
        // The note's own steps, with the cut off before and settled on after.
        const double steady =
            std::max(measure::max_step(y, on - frames(0.3, fs), on), measure::max_step(y, on + frames(0.3, fs), n));
        const double around = measure::max_step(y, on - ms, on + 60 * ms);
        EXPECT_LT(around / steady, 1.1);
    }
}

TEST(BeatRenderingCrossover, SwitchedOffAndOnWithinANoteItComesBackCleanly) {
    constexpr float fs = 48000.0f;
    for (const Timbre timbre : {Timbre::Saw, Timbre::Reese}) {
        SCOPED_TRACE(test_support::timbre_name(timbre));
        const std::size_t off = frames(0.8, fs);
        const std::size_t on = off + frames(0.037, fs);  // not a whole number of the note's periods
        const std::size_t n = on + frames(0.7, fs);
        const std::vector<float> x = tone(timbre, 41.2, fs, n);
        const LowCutSwitch switches[] = {{off, 0.0f}, {on, 100.0f}};
        const std::vector<float> y = render_low_cut_switches(x, fs, 100.0f, switches);
        const std::vector<float> uninterrupted = render_low_cut_switches(x, fs, 100.0f, {});

        const std::size_t ms = frames(0.001, fs);
        const double steady =
            std::max(measure::max_step(y, off - frames(0.3, fs), off), measure::max_step(y, on + frames(0.3, fs), n));
        // Only the way back on is judged: switching off trades the crossover's all-pass sum
        // for the plain mix at once, which is a step of its own by design.
        const double at_on = measure::max_step(y, on - ms, on + 60 * ms);
        EXPECT_LT(at_on / steady, 1.1);
        // Started from silence, the crossover settles on the same output as one never switched.
        double settled = 0.0;
        for (std::size_t k = on + frames(0.2, fs); k < n; ++k)
            settled = std::max(settled, std::fabs(double(y[k]) - uninterrupted[k]));
        EXPECT_LT(settled, 1e-4);
    }
}

// ---------------------------------------------------------------------------

TEST(BeatRenderingBypass, BypassReachesTheDelayedDryExactlyAndLeavesItSmoothly) {
    constexpr float fs = 48000.0f;
    Settings s;
    s.depth = 100.0f;
    s.low_cut = 100.0f;
    s.harmonic = 1;
    s.output = 6.0f;  // the processed path is trimmed; the bypassed one must not be
    s.source = Source::Midi;
    BeatEngine engine = make_engine(fs, 2, s);
    const std::size_t la = engine.lookahead();

    const std::size_t on = la + frames(0.3, fs);
    const std::size_t off = la + frames(0.8, fs);
    const std::size_t n = la + frames(1.2, fs);
    const Stereo in{tone(Timbre::Saw, common::dsp::note_to_hz(33), fs, n),
                    tone(Timbre::Reese, common::dsp::note_to_hz(33), fs, n)};
    const Stereo out = render(engine, in, [&](std::size_t k) {
        if (k == 0) {
            engine.set_transport(true, 120.0, true, 0.0);
            engine.note_on(33);
        }
        if (k == on || k == off) {
            s.bypass = k == on;
            EXPECT_TRUE(engine.apply(s).has_value());
        }
    });
    const std::size_t ms = frames(0.001, fs);

    for (unsigned ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const std::vector<float>& y = out.channel(ch);
        const std::vector<float> dry = delayed(in.channel(ch), la);

        // From the last differing frame on, the bypassed output is the dry signal itself.
        std::size_t exact_from = off;
        while (exact_from > on && y[exact_from - 1] == dry[exact_from - 1]) --exact_from;
        const double settle_ms = static_cast<double>(exact_from - on) / fs * 1000.0;
        EXPECT_LE(settle_ms, 200.0);
        EXPECT_GE(settle_ms, 50.0);  // a 10 ms glide, not a jump
        EXPECT_TRUE(same_samples(y, dry, exact_from, off));

        // The processed path really differs, before and again after bypass.
        double before = 0.0, after = 0.0;
        for (std::size_t k = on - frames(0.1, fs); k < on; ++k)
            before = std::max(before, std::fabs(double(y[k]) - dry[k]));
        for (std::size_t k = off + frames(0.2, fs); k < n; ++k)
            after = std::max(after, std::fabs(double(y[k]) - dry[k]));
        EXPECT_GT(before, 0.05);
        EXPECT_GT(after, 0.05);

        // Neither switch steps further than the two signals it moves between.
        const double processed_steps =
            std::max(measure::max_step(y, on - frames(0.25, fs), on), measure::max_step(y, off + frames(0.2, fs), n));
        for (const std::size_t at : {on, off}) {
            const double reference = std::max(processed_steps, measure::max_step(dry, at - ms, at + 60 * ms));
            const double ratio = measure::max_step(y, at - ms, at + 60 * ms) / reference;
            EXPECT_LT(ratio, 1.1);
        }
    }
}

struct TrimCase {
    float output_db;
    bool bypass;
    bool from_start;  // applied before the first frame, or while running
};

TEST(BeatRenderingBypass, OutputTrimScalesOnlyTheProcessedPath) {
    constexpr float fs = 48000.0f;
    const TrimCase cases[] = {{6.0f, false, false}, {-6.0f, false, false}, {12.0f, false, true},
                              {6.0f, true, false},  {-6.0f, true, true},   {12.0f, true, true}};
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.output_db) + " dB" + (c.bypass ? ", bypassed" : "") +
                     (c.from_start ? ", from the start" : ", while running"));
        Settings s;
        // Bypassed, the processing is left on so it is clear what bypass removes.
        s.depth = c.bypass ? 100.0f : 0.0f;
        s.low_cut = c.bypass ? 100.0f : 0.0f;
        s.source = Source::Note;
        s.pitch.root = 33;
        Settings target = s;
        target.output = c.output_db;
        target.bypass = c.bypass;
        BeatEngine engine = make_engine(fs, 1, c.from_start ? target : s);
        const std::size_t la = engine.lookahead();
        const std::size_t change = la + frames(0.1, fs);
        const std::size_t settled = c.from_start ? 0 : change + frames(0.2, fs);
        const std::size_t n = la + frames(0.5, fs);

        const std::vector<float> x = tone(Timbre::Saw, common::dsp::note_to_hz(33), fs, n);
        const Stereo out = render(engine, Stereo{x, std::vector<float>(n, 0.0f)}, [&](std::size_t k) {
            if (k == change && !c.from_start) {
                EXPECT_TRUE(engine.apply(target).has_value());
            }
        });
        const std::vector<float> dry = delayed(x, la);

        if (c.bypass) {
            EXPECT_TRUE(same_samples(out.left, dry, settled, n));
            continue;
        }
        // The settled gain is one exact value: every sample is the dry one times the same float.
        const float gain = std::pow(10.0f, c.output_db / 20.0f);
        std::vector<float> expected(n);
        for (std::size_t k = 0; k < n; ++k) expected[k] = dry[k] * gain;
        EXPECT_TRUE(same_samples(out.left, expected, settled, n));
        double worst = 0.0;
        const double exact_gain = std::pow(10.0, c.output_db / 20.0);
        for (std::size_t k = std::max(settled, la); k < n; ++k) {
            if (dry[k] != 0.0f) worst = std::max(worst, std::fabs(out.left[k] / (dry[k] * exact_gain) - 1.0));
        }
        EXPECT_LT(worst, 1e-6);
    }
}

// ---------------------------------------------------------------------------

struct JumpCase {
    const char* label;
    Timbre timbre;
    double semitones_off;  // the tone against the fixed note the engine follows
    std::uint32_t harmonic;
    Rate rate;
    float low_cut;
    bool fade_matters;  // an unfaded jump of this tone would step far beyond its own edges
};

TEST(BeatRenderingTapJumps, PeriodJumpsOfTheCopyTapMakeNoClick) {
    constexpr float fs = 48000.0f;
    constexpr std::uint8_t note = 33;
    // A tap moved by exactly one period of a periodic tone lands on the same
    // sample, so only tones that do not repeat at the engine's period show
    // whether the fade works: a bass line leaving the fixed note (a fifth up
    // puts the two taps half a cycle apart), or a reese.
    const JumpCase cases[] = {
        {"saw on the note", Timbre::Saw, 0.0, 1, Rate::Eighth, 0.0f, false},
        {"saw a fifth above the note", Timbre::Saw, 7.0, 1, Rate::Eighth, 0.0f, true},
        {"saw a fourth above, harmonic 2, 1/16, low cut", Timbre::Saw, 5.0, 2, Rate::Sixteenth, 100.0f, true},
        {"reese on the note, 1/8T", Timbre::Reese, 0.0, 1, Rate::EighthTriplet, 0.0f, false},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.label);
        Settings s;
        s.depth = 100.0f;
        s.low_cut = c.low_cut;
        s.harmonic = c.harmonic;
        s.rate = c.rate;
        s.source = Source::Note;
        s.pitch.root = note;
        BeatEngine engine = make_engine(fs, 1, s);
        const std::size_t la = engine.lookahead();
        const std::size_t n = la + frames(1.3, fs);
        const double hz = common::dsp::note_to_hz(note) * std::exp2(c.semitones_off / 12.0);
        const std::vector<float> x = tone(c.timbre, hz, fs, n);

        std::vector<float> fade(n);
        std::vector<float> y(n);
        engine.set_transport(true, 120.0, true, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            y[k] = engine.process_frame(Frame{x[k], 0.0f}).left;
            fade[k] = Access::voice(engine, 0).fade;
        }

        // Each jump is judged over its fade and a whole note period either
        // side, so the window holds the saw's steep edge in both dry and copy.
        const double period = fs / common::dsp::note_to_hz(note);
        const auto p = static_cast<std::size_t>(std::lround(period));
        const std::size_t fade_frames = frames(0.006, fs);
        const std::size_t first = la + frames(0.2, fs);  // past the note's own entry
        // The tap slides through one note period in `harmonic` beat cycles and
        // then jumps back, half way between two peaks of the fundamental's
        // beat (at 120 BPM a quarter note lasts 0.5 s).
        const double jump_every = rate_quarters(c.rate) * c.harmonic * 0.5 * fs;
        std::vector<std::size_t> jumps;
        for (double at = la + 0.5 * jump_every; at < static_cast<double>(n); at += jump_every) {
            const auto k = static_cast<std::size_t>(std::ceil(at));
            if (k >= first + p && k + fade_frames + p < n) jumps.push_back(k);
        }
        std::vector<std::size_t> faded;
        for (const std::size_t k : fade_starts(fade)) {
            if (k >= first + p && k + fade_frames + p < n) faded.push_back(k);
        }
        EXPECT_EQ(faded.size(), jumps.size());
        for (std::size_t i = 0; i < std::min(faded.size(), jumps.size()); ++i) {
            EXPECT_LE(std::max(jumps[i], faded[i]) - std::min(jumps[i], faded[i]), 1u);
            // The fade takes its 6 ms, no less.
            std::size_t length = 0;
            while (faded[i] + length < n && fade[faded[i] + length] > 0.0f) ++length;
            EXPECT_NEAR(static_cast<double>(length), static_cast<double>(fade_frames), 2.0) << "jump at " << faded[i];
        }
        std::vector<bool> near_jump(n, false);
        for (const std::size_t k : jumps) {
            for (std::size_t j = k - p; j < k + fade_frames + p; ++j) near_jump[j] = true;
        }
        // The steady output is the fair reference: where dry and copy edges
        // coincide it steps up to about sqrt 2 times the dry signal.
        double steady = 0.0, around_jumps = 0.0;
        for (std::size_t k = first; k < n; ++k) {
            double& worst = near_jump[k] ? around_jumps : steady;
            worst = std::max(worst, std::fabs(double(y[k]) - y[k - 1]));
        }
        const std::vector<float> dry = delayed(x, la);
        const double dry_steps = measure::max_step(dry, first, n);
        // At a jump the copy's read point moves from half a note period ahead
        // of the dry signal to half a period behind it; unfaded, the output
        // would step by the difference of those two input samples at once.
        double unfaded = 0.0;
        const auto half = static_cast<std::size_t>(std::lround(0.5 * period));
        for (const std::size_t k : jumps) {
            const std::size_t input = k - la;
            unfaded = std::max(unfaded, std::fabs(double(x[input + half]) - x[input - half]) / std::sqrt(2.0));
        }

        EXPECT_GE(jumps.size(), 3u);
        if (c.fade_matters) {
            EXPECT_GT(unfaded, 2.0 * steady);
        }
        EXPECT_LT(steady, 1.5 * dry_steps);
        EXPECT_LT(around_jumps, 1.1 * steady);
    }
}

// ---------------------------------------------------------------------------

// Song position in beats of an input frame, for a host that started at frame 0.
double host_position(std::size_t frame, double bpm, float fs) { return static_cast<double>(frame) * bpm / 60.0 / fs; }

TEST(BeatRenderingTransport, LoopsFadeEveryVoiceAndSteadyPositionsChangeNothing) {
    constexpr float fs = 48000.0f;
    constexpr std::size_t block = 256;
    constexpr double bpm = 120.0;
    Settings s;
    s.depth = 100.0f;
    s.low_cut = 0.0f;
    s.harmonic = 1;
    s.rate = Rate::Eighth;
    s.width = 50.0f;  // the right voice runs a quarter cycle ahead of the left
    s.source = Source::Note;
    s.pitch.root = 33;

    const std::size_t la = make_engine(fs, 2, s).lookahead();
    const std::size_t n = la + frames(1.2, fs);
    const Stereo in{tone(Timbre::Saw, common::dsp::note_to_hz(33), fs, n),
                    tone(Timbre::Reese, common::dsp::note_to_hz(33), fs, n)};

    struct Take {
        Stereo out;
        std::vector<float> fade[2];
    };
    // Hosts send the transport with every block; from `loop` on, the song
    // position is `back` beats earlier than it would have been.
    auto take = [&](bool every_block, std::size_t loop, double back) {
        BeatEngine engine = make_engine(fs, 2, s);
        Take t{{std::vector<float>(n), std::vector<float>(n)}, {std::vector<float>(n), std::vector<float>(n)}};
        for (std::size_t k = 0; k < n; ++k) {
            if (k == 0 || (every_block && k % block == 0))
                engine.set_transport(true, bpm, true, host_position(k, bpm, fs) - (k >= loop ? back : 0.0));
            const Frame f = engine.process_frame(Frame{in.left[k], in.right[k]});
            t.out.left[k] = f.left;
            t.out.right[k] = f.right;
            for (unsigned ch = 0; ch < 2; ++ch) t.fade[ch][k] = Access::voice(engine, ch).fade;
        }
        return t;
    };
    const Take free = take(false, n, 0.0);

    // Loop half way through a cycle of the left voice, so that a short jump
    // back stays inside the same cycle of both voices: only the broken
    // continuity of the song position then calls for the fade.
    const auto natural = fade_starts(free.fade[0]);
    ASSERT_GE(natural.size(), 4u);
    const std::size_t loop = (natural[2] + natural[3]) / 2 / block * block;
    struct Loop {
        const char* label;
        double back;
    };
    const Loop loops[] = {{"back to bar one", host_position(loop, bpm, fs)}, {"back by a 1/32 note", 0.125}};
    const float fade_step = 1.0f / (0.006f * fs);

    for (const Loop& l : loops) {
        const Take looped = take(true, loop, l.back);
        for (unsigned ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(std::string(l.label) + ", channel " + std::to_string(ch));
            const std::vector<float>& y = looped.out.channel(ch);
            EXPECT_TRUE(all_finite(y));

            // Positions that agree with the running clock are no jump: the same
            // fades, the same audio. A cycle boundary falling exactly on a frame
            // may be met one frame apart by the summed clock and the host's position.
            auto before_loop = [&](const std::vector<std::size_t>& starts) {
                std::vector<std::size_t> kept;
                for (const auto k : starts) {
                    if (k < loop) kept.push_back(k);
                }
                return kept;
            };
            const auto expected = before_loop(fade_starts(free.fade[ch]));
            const auto resent = before_loop(fade_starts(looped.fade[ch]));
            ASSERT_EQ(resent.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_LE(std::max(resent[i], expected[i]) - std::min(resent[i], expected[i]), 1u) << expected[i];
            }
            double drift = 0.0;
            for (std::size_t k = 0; k < loop; ++k)
                drift = std::max(drift, std::fabs(double(y[k]) - free.out.channel(ch)[k]));
            EXPECT_LT(drift, 1e-5);

            // The loop's first frame restarts the fade from the top.
            EXPECT_GT(looped.fade[ch][loop], looped.fade[ch][loop - 1]);
            EXPECT_GE(looped.fade[ch][loop], 1.0f - 1.01f * fade_step);

            // Over the fade and a note period either side, against the half second before.
            const std::size_t p = static_cast<std::size_t>(fs / common::dsp::note_to_hz(33)) + 1;
            const double ratio = measure::max_step(y, loop - p, loop + frames(0.006, fs) + p) /
                                 measure::max_step(y, loop - frames(0.5, fs), loop - p);
            EXPECT_LT(ratio, 1.1);
        }
    }
}

TEST(BeatRenderingTransport, StoppedHostLeavesTheClockRunning) {
    constexpr float fs = 48000.0f;
    Settings s;
    s.depth = 100.0f;
    s.source = Source::Note;
    s.pitch.root = 33;
    const std::size_t chunk = frames(0.1, fs);
    for (const double stopped_tempo : {120.0, 90.0}) {
        SCOPED_TRACE("stopped at " + std::to_string(stopped_tempo) + " BPM");
        BeatEngine engine = make_engine(fs, 1, s);
        const std::vector<float> x = tone(Timbre::Saw, common::dsp::note_to_hz(33), fs, engine.lookahead() + 3 * chunk);
        std::size_t k = 0;
        auto play = [&](std::size_t count) {
            for (const std::size_t end = k + count; k < end; ++k) (void)engine.process_frame(Frame{x[k], 0.0f});
        };
        engine.set_transport(true, 120.0, true, 8.0);
        play(engine.lookahead() + 2 * chunk);
        const double position = Access::position_beats(engine);
        const float fade = Access::voice(engine, 0).fade;

        engine.set_transport(true, stopped_tempo, false, 0.0);
        EXPECT_FALSE(BeatEngineTestAccess::host_synced(engine));
        EXPECT_FALSE(engine.status().host_synced);
        EXPECT_EQ(Access::position_beats(engine), position);
        play(1);
        // The copy carries on where it was: stopping is no jump.
        EXPECT_FALSE(Access::voice(engine, 0).fade > fade);
        play(chunk - 1);
        EXPECT_NEAR(Access::position_beats(engine), position + stopped_tempo / 60.0 * 0.1, 1e-9);
    }
}

// A playing host's tempo is the song's at any speed; only the free-running clock of a
// stopped host keeps to 20..999 BPM.
TEST(BeatRenderingTransport, UnusableTemposFallBackTo120AndOnlyTheFreeClockIsClamped) {
    constexpr float fs = 48000.0f;
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool has_tempo;
        double tempo;
        double playing;
        double stopped;
    };
    const Case cases[] = {
        {true, 0.0, 120.0, 120.0},     {true, -90.0, 120.0, 120.0}, {true, std::nan(""), 120.0, 120.0},
        {true, inf, 120.0, 120.0},     {true, -inf, 120.0, 120.0},  {false, 140.0, 120.0, 120.0},
        {true, 10.0, 10.0, 20.0},      {true, 5.0, 5.0, 20.0},      {true, 20.0, 20.0, 20.0},
        {true, 1500.0, 1500.0, 999.0}, {true, 999.0, 999.0, 999.0}, {true, 137.5, 137.5, 137.5}};
    for (const Case& c : cases) {
        for (const bool playing : {true, false}) {
            SCOPED_TRACE(std::to_string(c.tempo) + (c.has_tempo ? "" : " (not sent)") +
                         (playing ? ", playing" : ", stopped"));
            const double expected = playing ? c.playing : c.stopped;
            BeatEngine engine = make_engine(fs, 1, Settings{});
            engine.set_transport(c.has_tempo, c.tempo, playing, 0.0);
            EXPECT_EQ(BeatEngineTestAccess::tempo_bpm(engine), expected);
            EXPECT_EQ(engine.status().tempo_bpm, expected);
            // The clock runs at the tempo it settled on.
            const double start = Access::position_beats(engine);
            for (std::size_t k = 0; k < frames(0.1, fs); ++k) (void)engine.process_frame(Frame{});
            EXPECT_NEAR(Access::position_beats(engine) - start, expected / 60.0 * 0.1, 1e-9);
        }
    }
}

TEST(BeatRenderingTransport, HostPositionNamesTheInputSoTheClockStartsOneLookaheadEarlier) {
    struct Case {
        float fs;
        double bpm;
        double position;
    };
    for (const Case c : {Case{48000.0f, 120.0, 8.0}, Case{44100.0f, 90.0, 8.0}, Case{96000.0f, 174.0, 33.25}}) {
        SCOPED_TRACE(std::to_string(c.fs) + " Hz, " + std::to_string(c.bpm) + " BPM");
        BeatEngine engine = make_engine(c.fs, 2, Settings{});
        if (c.fs == 48000.0f) {
            EXPECT_EQ(engine.lookahead(), 3224u);
        }
        engine.set_transport(true, c.bpm, true, c.position);
        const double expected = c.position - c.bpm / 60.0 * static_cast<double>(engine.lookahead()) / c.fs;
        EXPECT_DOUBLE_EQ(Access::position_beats(engine), expected);
        EXPECT_DOUBLE_EQ(engine.status().position_beats, expected);
        EXPECT_TRUE(BeatEngineTestAccess::host_synced(engine));

        // A position the host cannot give leaves the clock where it was, unsynced.
        for (const double unusable : {std::nan(""), std::numeric_limits<double>::infinity()}) {
            engine.set_transport(true, c.bpm, true, unusable);
            EXPECT_FALSE(BeatEngineTestAccess::host_synced(engine));
            EXPECT_DOUBLE_EQ(Access::position_beats(engine), expected);
        }
    }
}

// A host that gives the position of the block's output (the input's less the latency, as
// Ardour does) is the same song to an engine told so: the clock lands where the input's
// position less the lookahead puts it, bit for bit, and so does every sample.
TEST(BeatRenderingTransport, APositionOfTheOutputSoundsAsThePositionOfTheInput) {
    struct Case {
        float fs;
        double bpm;
        double start;
    };
    for (const Case c : {Case{48000.0f, 120.0, 0.0}, Case{44100.0f, 93.0, -2.5}, Case{48000.0f, 7.0, 16.0}}) {
        SCOPED_TRACE(std::to_string(c.fs) + " Hz, " + std::to_string(c.bpm) + " BPM from beat " +
                     std::to_string(c.start));
        Settings s;
        s.depth = 100.0f;
        s.width = 40.0f;
        s.source = Source::Note;
        s.pitch.root = 33;
        BeatEngine by_input = make_engine(c.fs, 2, s);
        BeatEngine by_output = make_engine(c.fs, 2, s);
        const double lookahead_beats = c.bpm * (static_cast<double>(by_input.lookahead()) / c.fs) / 60.0;

        by_output.set_transport(true, c.bpm, true, 8.0, PositionOf::Output);
        EXPECT_EQ(Access::position_beats(by_output), 8.0);

        const std::size_t n = by_input.lookahead() + frames(0.8, c.fs);
        const std::vector<float> x = tone(Timbre::Reese, common::dsp::note_to_hz(33), c.fs, n);
        const Stereo in{x, x};
        constexpr std::size_t block = 512;
        const auto input_position = [&](std::size_t k) { return c.start + host_position(k, c.bpm, c.fs); };
        const Stereo a = render(by_input, in, [&](std::size_t k) {
            if (k % block == 0) by_input.set_transport(true, c.bpm, true, input_position(k));
        });
        const Stereo b = render(by_output, in, [&](std::size_t k) {
            if (k % block == 0)
                by_output.set_transport(true, c.bpm, true, input_position(k) - lookahead_beats, PositionOf::Output);
        });
        EXPECT_TRUE(same_samples(b.left, a.left, 0, n));
        EXPECT_TRUE(same_samples(b.right, a.right, 0, n));
        EXPECT_EQ(Access::position_beats(by_output), Access::position_beats(by_input));
    }
}

// Below the free clock's 20 BPM a playing host's tempo still runs the clock between its
// blocks and turns the lookahead into beats: the beat stays on the grid.
TEST(BeatRenderingTransport, SlowTemposWhilePlayingStayOnTheGrid) {
    constexpr float fs = 48000.0f;
    constexpr std::size_t block = 512;
    for (const double bpm : {5.0, 10.0, 19.0}) {
        SCOPED_TRACE(std::to_string(bpm) + " BPM");
        Settings s;
        s.depth = 100.0f;
        s.low_cut = 0.0f;
        s.harmonic = 4;
        s.rate = Rate::ThirtySecond;
        s.source = Source::Note;
        s.pitch.root = 33;
        BeatEngine engine = make_engine(fs, 1, s);
        const std::size_t la = engine.lookahead();
        const double beat = 60.0 * fs * rate_quarters(s.rate) / bpm;  // harmonic 4's cycle
        const std::size_t first = la + frames(0.2, fs);
        const std::size_t n = first + static_cast<std::size_t>(2.6 * beat);
        const double f0 = common::dsp::note_to_hz(33);
        const std::vector<float> x = tone(Timbre::Saw, f0, fs, n);
        const Stereo out = render(engine, Stereo{x, std::vector<float>(n, 0.0f)}, [&](std::size_t k) {
            if (k % block == 0) engine.set_transport(true, bpm, true, host_position(k, bpm, fs));
        });
        EXPECT_EQ(Access::tempo_bpm(engine), bpm);
        const std::vector<float> dry = delayed(x, la);
        const measure::BeatTiming r = time_against_grid({.out = out.left,
                                                         .dry = dry,
                                                         .fs = fs,
                                                         .note_hz = f0,
                                                         .bpm = bpm,
                                                         .rate = s.rate,
                                                         .lookahead = la,
                                                         .first = first});
        EXPECT_GE(r.nulls, 2u);
        EXPECT_LT(r.worst_null_ms, 1.0);
        EXPECT_LT(r.worst_peak_ms, 1.5);
        EXPECT_NEAR(r.turns_per_beat, 1.0, 0.003);
    }
}

// Hosts start and relocate with jumps: positions before zero during a pre-roll, a second
// block one latency on from the first (Ardour 6 at the start of playback), a locate. The beat
// fades across each jump and is on the grid again one period of the followed beat after it.
TEST(BeatRenderingTransport, AfterAJumpTheBeatIsOnTheGridWithinOnePeriod) {
    constexpr float fs = 48000.0f;
    constexpr std::size_t block = 256;
    constexpr double bpm = 120.0;
    Settings s;
    s.depth = 100.0f;
    s.low_cut = 0.0f;
    s.harmonic = 1;
    s.rate = Rate::Eighth;
    s.source = Source::Note;
    s.pitch.root = 33;
    const std::size_t la = make_engine(fs, 1, s).lookahead();
    const double latency_beats = bpm / 60.0 * static_cast<double>(la) / fs;
    const double beat = 60.0 * fs * rate_quarters(s.rate) / bpm;

    struct Jump {
        const char* label;
        double before;   // song position at input frame 0, up to the jump
        std::size_t at;  // the first block after the jump
        double after;    // song position at input frame 0 from the jump on
    };
    const Jump jumps[] = {
        {"a pre-roll from two beats before zero, no jump", -2.0, 0, -2.0},
        {"the second block one latency on (Ardour 6)", -latency_beats, block, 0.0},
        {"the second block one latency back", latency_beats, block, 0.0},
        {"a locate to bar 9 from before zero", -1.3, 32 * block, 32.0},
    };
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.label);
        BeatEngine engine = make_engine(fs, 1, s);
        const std::size_t first = std::max(j.at, la) + static_cast<std::size_t>(beat) + frames(0.006, fs);
        const std::size_t n = first + static_cast<std::size_t>(3.0 * beat) + frames(0.1, fs);
        const double f0 = common::dsp::note_to_hz(33);
        const std::vector<float> x = tone(Timbre::Saw, f0, fs, n);
        const Stereo out = render(engine, Stereo{x, std::vector<float>(n, 0.0f)}, [&](std::size_t k) {
            if (k % block == 0)
                engine.set_transport(true, bpm, true, (k < j.at ? j.before : j.after) + host_position(k, bpm, fs));
        });
        const std::vector<float> dry = delayed(x, la);
        const measure::BeatTiming r = time_against_grid({.out = out.left,
                                                         .dry = dry,
                                                         .fs = fs,
                                                         .note_hz = f0,
                                                         .bpm = bpm,
                                                         .rate = s.rate,
                                                         .chosen = 1,
                                                         .harmonic = 1,
                                                         .lookahead = la,
                                                         .song_at_zero = j.after,
                                                         .first = first});
        EXPECT_TRUE(all_finite(out.left));
        EXPECT_GE(r.nulls, 2u);
        EXPECT_LT(r.worst_null_ms, 1.0);
        EXPECT_LT(r.worst_peak_ms, 1.5);
        EXPECT_NEAR(r.turns_per_beat, 1.0, 0.003);
    }
}

}  // namespace
}  // namespace tarvo
