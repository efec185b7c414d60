// The built-in demo rendered through the built Tarvo.clap: on every held note the chosen
// harmonic swells and fades at the rate of the grid, and the dry demo does not, so what a
// listener hears moving in the processed file is the plug-in's beat and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <tarvo/core/testing/beat_measure.hpp>
#include "app.hpp"
#include "demo_synth.hpp"
#include "render_test_support.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

constexpr double sample_rate = 48000.0;
// Long enough to split a harmonic from its neighbours on the lowest note (E1, 41 Hz
// apart), short enough to follow a beat of several hertz.
constexpr double probe_seconds = 0.08;
constexpr double envelope_step_seconds = 0.005;
// The glide into a legato note and the tracker's confirmation of it come first; the
// release at the end. Neither is the note's steady beat.
constexpr double skip_after_start = 0.15;
constexpr double skip_before_end = 0.05;
// Four grid cycles at the default 1/8: enough to tell one modulation rate from another.
constexpr double held_note_beats = 2.0;

// Amplitudes of the envelope's components, over its mean level.
struct Modulation {
    double at_grid = 0.0;
    double strongest = 0.0;  // the largest component, at whatever rate
    double strongest_hz = 0.0;
    double resolution_hz = 0.0;  // one over the length analysed
};

// How the level of harmonic `harmonic_hz` moves over frames [first, last) of `x`: the
// envelope, sampled every few milliseconds, is taken apart into its rates of change from
// 0.5 to 20 Hz (the rates at which a listener hears a level move as a beat).
Modulation envelope_modulation(const std::vector<float>& x, std::size_t first, std::size_t last, double harmonic_hz,
                               double grid_hz) {
    const auto window = static_cast<std::size_t>(probe_seconds * sample_rate);
    const std::span<const float> part(x.data() + first, last - first);
    const tarvo::measure::HarmonicProbe probe(part, harmonic_hz, sample_rate, window);
    const auto step = static_cast<std::size_t>(envelope_step_seconds * sample_rate);

    std::vector<float> envelope;
    for (std::size_t c = probe.half_window(); c + probe.half_window() <= part.size(); c += step)
        envelope.push_back(static_cast<float>(std::abs(probe.at(c))));
    if (envelope.size() % 2 == 1) envelope.pop_back();  // the probe's window is even
    double mean = 0.0;
    for (const float e : envelope) mean += e;
    mean /= static_cast<double>(envelope.size());
    for (float& e : envelope) e = static_cast<float>(e - mean);

    // One Hann window over the whole envelope: a sinusoid of amplitude A gives A / 4 of the
    // window's length.
    const double envelope_rate = 1.0 / envelope_step_seconds;
    const auto amplitude = [&](double hz) {
        const tarvo::measure::HarmonicProbe at_rate(envelope, hz, envelope_rate, envelope.size());
        return 4.0 * std::abs(at_rate.at(at_rate.half_window())) / static_cast<double>(envelope.size()) / mean;
    };
    Modulation m;
    m.at_grid = amplitude(grid_hz);
    m.resolution_hz = envelope_rate / static_cast<double>(envelope.size());
    m.strongest = -1.0;
    for (double hz = 0.5; hz <= 20.0; hz += 0.125) {
        const double a = amplitude(hz);
        if (a > m.strongest) {
            m.strongest = a;
            m.strongest_hz = hz;
        }
    }
    return m;
}

class DemoBeat : public ScratchFolderTest {};

TEST_F(DemoBeat, EveryHeldNoteBeatsOnTheGridAndTheDryDemoDoesNot) {
    struct Case {
        std::string name;
        double tempo;
        std::vector<std::string> settings;
        double rate_quarters;
        int harmonic;
    };
    const std::vector<Case> cases = {
        {"defaults: pitch from the audio, 1/8 on harmonic 4", 120.0, {}, 0.5, 4},
        {"MIDI notes, 1/4T on harmonic 3, 100 BPM",
         100.0,
         {"--set", "source=MIDI", "--set", "rate=1/4T", "--set", "harmonic=3"},
         2.0 / 3.0,
         3},
        // The demo's own notes spare the pitch detection, the slow part of a render under the sanitizers.
        {"MIDI notes, 1/16 on harmonic 6",
         120.0,
         {"--set", "source=MIDI", "--set", "rate=1/16", "--set", "harmonic=6"},
         0.25,
         6},
    };
    const DemoSong song = demo_song();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir_ / "demo.wav", dry = dir_ / "demo-dry.wav";
        std::vector<std::string> args = {"--plugin", plugin_path, "--rate", "48000", "--tempo", std::to_string(c.tempo),
                                         "--demo",   out.string()};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        std::ostringstream said, complained;
        ASSERT_EQ(run(args, said, complained), exit_ok) << complained.str();
        const auto processed = read_audio_file(out);
        const auto original = read_audio_file(dry);
        ASSERT_TRUE(processed && original);

        const double seconds_per_beat = 60.0 / c.tempo;
        const double grid_hz = 1.0 / (c.rate_quarters * seconds_per_beat);
        int held = 0;
        for (const NoteSpan& note : song.notes) {
            if (note.length_beats < held_note_beats) continue;
            ++held;
            const auto first =
                static_cast<std::size_t>((note.start_beats * seconds_per_beat + skip_after_start) * sample_rate);
            const auto last = static_cast<std::size_t>(
                ((note.start_beats + note.length_beats) * seconds_per_beat - skip_before_end) * sample_rate);
            const double harmonic_hz = c.harmonic * 440.0 * std::exp2((note.key - 69) / 12.0);
            const Modulation wet = envelope_modulation(processed->channels[0], first, last, harmonic_hz, grid_hz);
            const Modulation plain = envelope_modulation(original->channels[0], first, last, harmonic_hz, grid_hz);

            std::ostringstream where;
            where << "note " << note.key << " at beat " << note.start_beats << ": grid " << grid_hz << " Hz, processed "
                  << wet.at_grid << " (strongest at " << wet.strongest_hz << " Hz), dry " << plain.at_grid
                  << " (strongest " << plain.strongest << " at " << plain.strongest_hz << " Hz)";
            SCOPED_TRACE(where.str());
            EXPECT_NEAR(wet.strongest_hz, grid_hz, wet.resolution_hz)
                << "the beat is the envelope's strongest movement";
            EXPECT_GT(wet.at_grid, 0.3) << "a beat a listener hears";
            EXPECT_GT(wet.at_grid, 10.0 * plain.strongest) << "the beat is the plug-in's: the dry demo holds still";
        }
        EXPECT_GE(held, 8) << "the demo holds most of its notes long enough to hear them beat";
        fs::remove(out);
        fs::remove(dry);
    }
}

}  // namespace
}  // namespace tarvo_render
