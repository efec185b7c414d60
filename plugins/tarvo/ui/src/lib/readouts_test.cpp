/*
 * Checks the text, grid and curve helpers that the editor's read-out card and graph draw from,
 * each as a pure function of Settings and an EngineStatus with no window open. The readout_texts
 * cases start from initial_status(), which stands for a status not yet published, or from note_at
 * for a detected note. Each case changes one setting from the defaults. The graph cases feed
 * harmonic_mix results into curve_points and harmonic_level, and compare them against closed-form
 * levels and measured swings.
 */
#include <tarvo/ui/readouts.hpp>

#include <tarvo/ui/editor_ui_state.hpp>

#include <tarvo/model/tarvo_param_table.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo {
namespace {

// Builds the status the audio thread would publish for a detected note: has_note is set, and
// copy_ratio 1.0 by default means a detune of zero cents.
EngineStatus note_at(float hz, std::uint8_t note, float ratio = 1.0f) {
    EngineStatus s = initial_status();
    s.frequency_hz = hz;
    s.note = note;
    s.has_note = true;
    s.copy_ratio = ratio;
    return s;
}

// At the defaults of 120 BPM, 1/8 and harmonic 4 the beat rate is 4 Hz: 120 BPM is 2 quarters a
// second, and each quarter holds 2 eighths.
TEST(ReadoutTexts, InitialStatusBeforeTheAudioThreadPublishes) {
    const Settings settings;
    const EngineStatus status = initial_status();
    const ReadoutTexts t = readout_texts(settings, status);
    EXPECT_EQ(t.note, "\u2014");
    EXPECT_FALSE(t.note_bright);
    EXPECT_EQ(t.frequency, "no note");
    EXPECT_EQ(t.harmonic_heading, "HARMONIC 4 BEATS");
    EXPECT_EQ(t.beat_rate, "4.00 Hz, every 1/8");
    EXPECT_FALSE(t.low_cut_warning);
    EXPECT_EQ(t.detune, "waiting for a note");
    EXPECT_EQ(t.status_line, "0 ms lookahead \u00b7 detecting pitch");
    EXPECT_EQ(tempo_text(status), "120.0 BPM \u00b7 free running");
}

// What Host timing does and why, with the correction in the lookahead's milliseconds at the
// stream's rate; before the first status the latency is not known yet.
TEST(ReadoutTexts, HostTimingSaysWhatAutoChoseAndWhy) {
    // All three statuses hold the same 67 ms at their own rates: 3224 / 48000 is 67.2 ms, 2961 /
    // 44100 is 67.1 ms and 6448 / 96000 is 67.2 ms, so the text rounds each to 67.
    EngineStatus at_48k = initial_status();
    at_48k.lookahead = 3224;
    at_48k.sample_rate = 48000.0f;
    EngineStatus at_44k = at_48k;
    at_44k.lookahead = 2961;
    at_44k.sample_rate = 44100.0f;
    EngineStatus at_96k = at_48k;
    at_96k.lookahead = 6448;
    at_96k.sample_rate = 96000.0f;
    struct Case {
        HostTiming timing;
        KnownHost host;
        const EngineStatus& status;
        std::string_view expected;
    };
    // With initial_status the correction is given in words, not as 0 ms.
    const EngineStatus before = initial_status();
    // Under Auto the three named hosts get the output position, and Other gets the input position.
    // An explicit choice is reported as set, and only Output mentions a correction.
    const Case cases[] = {
        {HostTiming::Auto, KnownHost::Ardour, at_48k, "Ardour: output position, corrected by 67 ms"},
        {HostTiming::Auto, KnownHost::Mixbus, at_44k, "Mixbus: output position, corrected by 67 ms"},
        {HostTiming::Auto, KnownHost::Qtractor, at_96k, "Qtractor: output position, corrected by 67 ms"},
        {HostTiming::Auto, KnownHost::Ardour, before, "Ardour: output position, corrected by the latency"},
        {HostTiming::Auto, KnownHost::Other, at_48k, "Auto: input position, as most hosts give it"},
        {HostTiming::Input, KnownHost::Ardour, at_48k, "Input position, as set"},
        {HostTiming::Output, KnownHost::Other, at_48k, "Output position, as set: corrected by 67 ms"},
    };
    for (const Case& c : cases) EXPECT_EQ(host_timing_text(c.timing, c.host, c.status), c.expected);
}

// Each row is one setting or status away from the defaults, with every read-out it should produce,
// so a change in one formatter shows which case it broke.
TEST(ReadoutTexts, StatusCases) {
    struct Case {
        const char* what;
        Settings settings;
        EngineStatus status;
        const char* note;
        const char* frequency;
        const char* beat_rate;
        bool warning;
        const char* detune;
        const char* status_line;
    };
    Settings quarter;
    quarter.rate = Rate::Quarter;
    Settings eighth_triplet;
    eighth_triplet.rate = Rate::EighthTriplet;
    Settings h1;
    h1.harmonic = 1;
    Settings h2;
    h2.harmonic = 2;
    // A cut of 19 Hz counts as off, so harmonic 1 of A1 gets no warning even though 55 Hz lies
    // above it.
    Settings h1_cut_off = h1;
    h1_cut_off.low_cut = 19;
    Settings minor;
    // The key line names only the pitch class: 57 mod 12 is 9, an A.
    minor.pitch = {57, Scale::Minor, false};
    Settings midi;
    midi.source = Source::Midi;
    Settings fixed;
    fixed.source = Source::Note;

    // The tracker has a frequency but has_note stays false, so the note reads as none while the
    // detune is still shown. A ratio of 2^(14.4/1200) is +14.4 cents, since cents are 1200 times
    // log2 of the ratio.
    EngineStatus unsure = initial_status();
    unsure.frequency_hz = 73.4f;
    unsure.copy_ratio = std::pow(2.0f, 14.4f / 1200.0f);
    // No sample rate is set here, so the rate from initial_status applies; the case expects 67 ms,
    // which is what 3224 samples at 48 kHz give.
    EngineStatus look48 = initial_status();
    look48.lookahead = 3224;
    EngineStatus look44 = initial_status();
    look44.lookahead = 2961;
    look44.sample_rate = 44100;

    // Note 33 at 55 Hz reads as A1. Under the default 100 Hz cut, harmonic 1 at 55 Hz is warned
    // about, while harmonic 2 at 110 Hz is not.
    const Case cases[] = {
        {"120 BPM every 1/4", quarter, initial_status(), "\u2014", "no note", "2.00 Hz, every 1/4", false,
         "waiting for a note", "0 ms lookahead \u00b7 detecting pitch"},
        {"120 BPM every 1/8T", eighth_triplet, initial_status(), "\u2014", "no note", "6.00 Hz, every 1/8T", false,
         "waiting for a note", "0 ms lookahead \u00b7 detecting pitch"},
        {"A1 under a 100 Hz cut on harmonic 1", h1, note_at(55, 33, std::pow(2.0f, 14.4f / 1200.0f)), "A1", "55.0 Hz",
         "4.00 Hz, every 1/8", true, "+14.4 cents", "0 ms lookahead \u00b7 detecting pitch"},
        {"harmonic 2 of A1 is above the cut", h2, note_at(55, 33), "A1", "55.0 Hz", "4.00 Hz, every 1/8", false,
         "+0.0 cents", "0 ms lookahead \u00b7 detecting pitch"},
        {"a cut under 20 Hz is off", h1_cut_off, note_at(55, 33), "A1", "55.0 Hz", "4.00 Hz, every 1/8", false,
         "+0.0 cents", "0 ms lookahead \u00b7 detecting pitch"},
        {"unsure tracker: no note but a detune", Settings{}, unsure, "\u2014", "no note", "4.00 Hz, every 1/8", false,
         "+14.4 cents", "0 ms lookahead \u00b7 detecting pitch"},
        {"67 ms at 48 kHz", minor, look48, "\u2014", "no note", "4.00 Hz, every 1/8", false, "waiting for a note",
         "67 ms lookahead \u00b7 detecting pitch, key A minor"},
        {"67 ms at 44.1 kHz", midi, look44, "\u2014", "no note", "4.00 Hz, every 1/8", false, "waiting for a note",
         "67 ms lookahead \u00b7 following MIDI"},
        {"fixed note", fixed, initial_status(), "\u2014", "no note", "4.00 Hz, every 1/8", false, "waiting for a note",
         "0 ms lookahead \u00b7 fixed on F1"},
    };
    for (const Case& c : cases) {
        const ReadoutTexts t = readout_texts(c.settings, c.status);
        EXPECT_EQ(t.note, c.note) << c.what;
        // The note is drawn bright exactly when the status has a note, whatever the frequency
        // says.
        EXPECT_EQ(t.note_bright, c.status.has_note) << c.what;
        EXPECT_EQ(t.frequency, c.frequency) << c.what;
        EXPECT_EQ(t.beat_rate, c.beat_rate) << c.what;
        EXPECT_EQ(t.low_cut_warning, c.warning) << c.what;
        EXPECT_EQ(t.detune, c.detune) << c.what;
        EXPECT_EQ(t.status_line, c.status_line) << c.what;
    }
    // The tempo has one decimal: 174.25 prints as 174.2. Host sync replaces "free running" with
    // the transport's name.
    EngineStatus synced = initial_status();
    synced.host_synced = true;
    synced.tempo_bpm = 174.25;
    EXPECT_EQ(tempo_text(synced), "174.2 BPM \u00b7 host transport");
}

// Harmonic n's period is the chosen rate times the chosen harmonic over n. Harmonic 4 at 1/8 puts
// H3 at 1/8 x 4/3 = 1/6 of a bar, named 1/4T, and H5 at 1/10. Harmonic 3 at 1/4 puts H1 at 3/4 of
// a bar, 1/2D, while H5 at 3/5 of a quarter has no name and reads "0.60 beats".
TEST(NoteValueText, EveryHarmonicAgainstTheChosenOne) {
    struct Case {
        std::uint32_t harmonic;
        Rate rate;
        std::array<const char*, 8> texts;
    };
    const Case cases[] = {
        {4, Rate::Eighth, {"1/2", "1/4", "1/4T", "1/8", "1/10", "1/8T", "1/14", "1/16"}},
        {3, Rate::Quarter, {"1/2D", "1/4D", "1/4", "1/8D", "0.60 beats", "1/8", "0.43 beats", "1/16D"}},
        {1, Rate::Whole, {"1/1", "1/2", "1/2T", "1/4", "1/5", "1/4T", "1/7", "1/8"}},
        {8, Rate::SixteenthTriplet, {"1/2T", "1/4T", "1/9", "1/8T", "1/15", "1/18", "1/21", "1/16T"}},
        {1, Rate::ThirtySecond, {"1/32", "1/64", "1/64T", "1/128", "1/160", "1/128T", "1/224", "1/256"}},
    };
    for (const Case& c : cases)
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(note_value_text(c.harmonic, c.rate, n), c.texts[static_cast<std::size_t>(n - 1)])
                << "harmonic " << c.harmonic << " rate " << RATE_CHOICES[static_cast<std::size_t>(c.rate)].name << " H"
                << n;
}

TEST(Graph, PlotAreaGridAndPlayhead) {
    // At scale 1 the plot is inset 86 px on the left, 26 on top, 12 on the right and 10 at the
    // bottom of the graph's rectangle.
    const PlotRect r{ImVec2(100, 50), ImVec2(700, 350)};
    const PlotRect p = plot_area(r, 1.0f);
    EXPECT_FLOAT_EQ(p.min.x, 186);
    EXPECT_FLOAT_EQ(p.min.y, 76);
    EXPECT_FLOAT_EQ(p.max.x, 688);
    EXPECT_FLOAT_EQ(p.max.y, 340);

    struct GridCase {
        Rate rate;
        std::size_t lines;
        std::size_t bright_every;
    };
    const GridCase grids[] = {
        {Rate::Whole, 1, 1},          {Rate::Half, 2, 1},           {Rate::Quarter, 4, 1},
        {Rate::Eighth, 8, 2},         {Rate::Sixteenth, 16, 4},     {Rate::ThirtySecond, 32, 8},
        {Rate::QuarterTriplet, 6, 3}, {Rate::EighthTriplet, 12, 3}, {Rate::SixteenthTriplet, 24, 6},
    };
    for (const GridCase& g : grids) {
        const GridLines grid = grid_lines(g.rate);
        ASSERT_EQ(grid.count, g.lines) << RATE_CHOICES[static_cast<std::size_t>(g.rate)].name;
        for (std::size_t i = 0; i < grid.count; ++i) {
            EXPECT_EQ(grid.lines[i].bright, i % g.bright_every == 0)
                << RATE_CHOICES[static_cast<std::size_t>(g.rate)].name << i;
            EXPECT_NEAR(grid.lines[i].quarters, i * rate_quarters(g.rate), 1e-9);
        }
    }

    // bar_start floors to a multiple of 4 quarters, and below zero too: -0.5 belongs to the bar
    // starting at -4.
    EXPECT_DOUBLE_EQ(bar_start(7.5), 4.0);
    EXPECT_DOUBLE_EQ(bar_start(3.999), 0.0);
    EXPECT_DOUBLE_EQ(bar_start(-0.5), -4.0);
    // 7.5 quarters is 3.5 into the bar starting at 4, which is 7/8 of the width. 8.0 starts the
    // next bar, so the playhead is back at the left edge.
    EXPECT_FLOAT_EQ(playhead_x(p, 7.5), p.min.x + p.width() * 7.0f / 8.0f);
    EXPECT_FLOAT_EQ(playhead_x(p, 8.0), p.min.x);
}

// Before a note is known the cut has nothing to act on: the curves are the uncut ones.
TEST(Graph, CurvesFollowDepthAndPhase) {
    // Eight rows share 240 px, so each is 30 px high.
    const PlotRect p{ImVec2(0, 0), ImVec2(480, 240)};  // rows 30 px high
    const float a = 30.0f;
    std::array<ImVec2, CURVE_POINTS> pts{};

    Settings flat;
    flat.depth = 0;
    for (int n = 1; n <= 8; ++n) {
        // A note of 0 Hz leaves the cut nothing to act on, so these are the uncut curves.
        curve_points(n, harmonic_mix(n, flat, 0.0f, 48000.0f), flat, 0.0, p, pts);
        // Every point sits at its row's top plus a x (0.92 - level / sqrt 2). At depth 0 the level
        // is 0.8 all the way across.
        for (const ImVec2& v : pts)
            ASSERT_NEAR(v.y, (n - 1) * a + a * (0.92 - 0.8 / std::numbers::sqrt2), 1e-3) << "depth 0 is flat at 0.8";
        EXPECT_FLOAT_EQ(pts.front().x, 0.0f);
        EXPECT_FLOAT_EQ(pts.back().x, 480.0f);
    }

    Settings full;
    full.depth = 100;  // harmonic 4 at 1/8: a null every 1/8 bar, the first at F = 1/16
    curve_points(4, harmonic_mix(4, full, 0.0f, 48000.0f), full, 0.0, p, pts);
    // The row's 0.92 line is where a level of 0, a null, is drawn.
    const float bottom = 3 * a + a * 0.92f;
    float lowest = -1e9f;
    for (const ImVec2& v : pts) lowest = std::max(lowest, v.y);
    EXPECT_NEAR(lowest, bottom, 1e-3) << "the chosen row touches its 0.92 line";
    // Index 15 is the point the expectation takes as the first null, 1/16 of the bar in.
    EXPECT_NEAR(pts[15].y, bottom, 1e-3);
    // At d = 1 the peak level is 0.8 x 2 / sqrt 2 = 1.131, which draws 0.8 below the 0.92 line.
    EXPECT_NEAR(pts[0].y, 3 * a + a * (0.92 - 0.8), 1e-3) << "peak on the beat: 0.8 (1 + d) / sqrt(1 + d^2)";

    Settings shifted = full;
    shifted.phase = 180;  // half a cycle later: the null moves onto the beat
    curve_points(4, harmonic_mix(4, shifted, 0.0f, 48000.0f), shifted, 0.0, p, pts);
    EXPECT_NEAR(pts[0].y, bottom, 1e-3);
    // The same shape one bar later, since the bar holds whole cycles.
    std::array<ImVec2, CURVE_POINTS> next_bar{};
    // Harmonic 3 drawn from the bar at quarter 4 must match the bar at quarter 0 point for point.
    curve_points(3, harmonic_mix(3, full, 0.0f, 48000.0f), full, 4.0, p, next_bar);
    curve_points(3, harmonic_mix(3, full, 0.0f, 48000.0f), full, 0.0, p, pts);
    for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(next_bar[i].y, pts[i].y, 1e-3);

    // harmonic_level gives the level itself, not the drawn height: the same 0.8 x 2 / sqrt 2 peak
    // on the beat.
    EXPECT_NEAR(harmonic_level(2, harmonic_mix(2, full, 0.0f, 48000.0f), full, 0.0, 0.0), 0.8 * 2 / std::sqrt(2.0),
                1e-9);
}

// The low cut's split is gentle, and the graph and the warning show what is heard. Measured on
// E1 (41.2 Hz) at the default depth with the default 100 Hz cut, peak to peak over the peak:
// harmonic 2 still swings 36 % (83 % without the cut), harmonic 1 5 %; harmonics well above
// the corner swing as if uncut. Only a harmonic whose swing is really small is warned about.
TEST(Graph, TheLowCutFadesEachHarmonicsSwingAsTheCrossoverDoes) {
    // Peak to peak over the peak of one harmonic, sampled at 4001 evenly spaced points across the
    // bar.
    const auto swing = [](int n, const Settings& s, float note_hz) {
        const HarmonicMix mix = harmonic_mix(n, s, note_hz, 48000.0f);
        double high = 0.0;
        double low = 1e9;
        for (int i = 0; i <= 4000; ++i) {
            const double level = harmonic_level(n, mix, s, 0.0, i / 4000.0);
            high = std::max(high, level);
            low = std::min(low, level);
        }
        return (high - low) / high;
    };
    Settings cut;  // the defaults: 100 Hz, depth 70 %, harmonic 4
    ASSERT_FLOAT_EQ(cut.low_cut, 100.0f);
    Settings uncut = cut;
    uncut.low_cut = 0.0f;
    const float e1 = 41.2f;
    // Uncut, the level swings between 1 + d and 1 - d times its mean, so the swing is 2d / (1 + d)
    // = 1.4 / 1.7 = 0.824 at depth 0.7.
    EXPECT_NEAR(swing(2, uncut, e1), 2 * 0.7 / 1.7, 1e-3);
    EXPECT_NEAR(swing(2, cut, e1), 0.36, 0.05);
    EXPECT_NEAR(swing(1, cut, e1), 0.05, 0.03);
    // Harmonic 8 of E1 is 8 x 41.2 = 329.6 Hz, about log2(3.3) = 1.7 octaves above 100 Hz.
    EXPECT_NEAR(swing(8, cut, e1), swing(8, uncut, e1), 0.01) << "330 Hz, 1.7 octaves above the corner";

    struct Case {
        const char* what;
        float low_cut;
        float note_hz;
        int n;
        bool warned;
    };
    // A note of 0 Hz is never warned about, and neither is a cut under 20 Hz, even on harmonic 1.
    for (const Case& c :
         {Case{"E1, harmonic 1, 100 Hz", 100.0f, e1, 1, true},
          Case{"E1, harmonic 2 still swings", 100.0f, e1, 2, false},
          Case{"A1, harmonic 1, 100 Hz", 100.0f, 55.0f, 1, true}, Case{"A1, harmonic 2", 100.0f, 55.0f, 2, false},
          Case{"a cut under 20 Hz is off", 19.0f, 55.0f, 1, false}, Case{"no note yet", 100.0f, 0.0f, 1, false}}) {
        Settings s = cut;
        s.low_cut = c.low_cut;
        EXPECT_EQ(under_low_cut(s, c.note_hz, 48000.0f, c.n), c.warned) << c.what;
    }
    // A corner the rate cannot hold is where the engine puts it, under 0.45 of the rate.
    Settings high_cut = cut;
    // 30 kHz is above half of 48 kHz, so the corner falls back under 0.45 x 48000 = 21600 Hz,
    // which still lies above a 1000 Hz harmonic 1.
    high_cut.low_cut = 30000.0f;
    EXPECT_TRUE(under_low_cut(high_cut, 1000.0f, 48000.0f, 1));
}

}  // namespace
}  // namespace tarvo
