// The audio half of the Ardour session test: writes the bass the session plays, and holds
// Ardour's export of it through Tarvo.vst3 against tarvo-render's render of the same file
// through Tarvo.clap.
//
//   ardour_session_check bass OUT.wav
//   ardour_session_check frames FILE.wav
//   ardour_session_check compare DRY.wav ARDOUR.wav RENDER.wav LATENCY
//
// The comparison prints what it measured, so that a failure says how far off the DAW was.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <tarvo/core/testing/beat_measure.hpp>
#include <test_support/test_signals.hpp>

namespace {

constexpr double sample_rate = 48000.0;
constexpr double bpm = 120.0;
constexpr double frames_per_beat = sample_rate * 60.0 / bpm;

// The bass: A1, a step up to D2, back to A1, played as one phase-continuous saw so that a
// note change has no click. Tarvo is set to the note A1 (its Note source), so the A1 notes
// beat on the grid; D2 is there so that the session carries more than one pitch.
struct Note {
    double from_beat;
    double to_beat;
    double midi;
};
constexpr Note bass_line[] = {{0.0, 8.0, 33.0}, {8.0, 10.0, 38.0}, {10.0, 14.0, 33.0}};
constexpr double bass_beats = 14.0;
// The right channel is quieter than the left, so a host that swaps or sums the channels
// is caught by the sample comparison.
constexpr float right_gain = 0.8f;

// The beat the test's settings ask Tarvo for: harmonic 2 of A1 beats once a
// quarter note (rate 1/4), so at 120 BPM nulls fall half way between whole beats and
// peaks on them.
constexpr double note_hz = 55.0;
constexpr double harmonic_hz = 2.0 * note_hz;

struct Audio {
    std::vector<std::vector<float>> channels;
    double rate = 0.0;
    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

std::optional<Audio> read_audio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return std::nullopt;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    Audio a;
    a.rate = info.samplerate;
    a.channels.assign(static_cast<std::size_t>(info.channels), std::vector<float>(static_cast<std::size_t>(got)));
    for (std::size_t n = 0; n < static_cast<std::size_t>(got); ++n)
        for (std::size_t c = 0; c < a.channels.size(); ++c) a.channels[c][n] = interleaved[n * a.channels.size() + c];
    return a;
}

bool write_audio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(a.rate);
    info.channels = static_cast<int>(a.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    std::vector<float> interleaved(a.frames() * a.channels.size());
    for (std::size_t n = 0; n < a.frames(); ++n)
        for (std::size_t c = 0; c < a.channels.size(); ++c) interleaved[n * a.channels.size() + c] = a.channels[c][n];
    const bool ok = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(a.frames())) ==
                    static_cast<sf_count_t>(a.frames());
    sf_close(f);
    return ok;
}

int write_bass(const std::string& path) {
    const auto frames = static_cast<std::size_t>(bass_beats * frames_per_beat);
    test_support::BassOscillator osc(test_support::Timbre::Saw, note_hz, sample_rate, 0.5);
    Audio a;
    a.rate = sample_rate;
    a.channels.assign(2, std::vector<float>(frames));
    for (std::size_t n = 0; n < frames; ++n) {
        const double beat = static_cast<double>(n) / frames_per_beat;
        for (const Note& note : bass_line)
            if (beat >= note.from_beat && beat < note.to_beat) osc.set_frequency(test_support::midi_to_hz(note.midi));
        const float v = osc.next();
        a.channels[0][n] = v;
        a.channels[1][n] = right_gain * v;
    }
    return write_audio(path, a) ? 0 : 1;
}

// The lag of `b` against `a` (b[n + lag] ~ a[n]) within +-max_lag frames: where their
// difference over the first seconds is least. A saw's cycles make its correlation peak
// once a period; the difference of two renders of the same beat is least only where they
// line up.
long best_lag(const std::vector<float>& a, const std::vector<float>& b, long max_lag) {
    const long span = static_cast<long>(std::min<std::size_t>({a.size(), b.size(), 2 * 48000}));
    long best = 0;
    double least = std::numeric_limits<double>::infinity();
    for (long lag = -max_lag; lag <= max_lag; ++lag) {
        double sum = 0.0;
        for (long n = max_lag; n + max_lag < span; ++n) {
            const double d = static_cast<double>(a[static_cast<std::size_t>(n)]) - b[static_cast<std::size_t>(n + lag)];
            sum += d * d;
        }
        if (sum < least) {
            least = sum;
            best = lag;
        }
    }
    return best;
}

// The beat of the A1 notes, timed as the engine's own tests time it, against a grid whose
// beats fall `grid_offset` frames after the song's. Returns the worst distance from that
// grid, in ms, of all the nulls and peaks, or infinity when the beat is not regular.
double beat_off_grid_ms(const char* what, const std::vector<float>& out, const std::vector<float>& dry,
                        double grid_offset) {
    struct Stretch {
        double from_beat, to_beat;  // each A1 note less its first beat and its last half beat
        std::size_t least_nulls;
    };
    double worst = 0.0;
    for (const Stretch s : {Stretch{1.0, 7.5, 5}, Stretch{11.0, 13.5, 2}}) {
        const tarvo::measure::BeatTiming r = tarvo::measure::time_beat({
            .out = out,
            .dry = dry,
            .sample_rate = sample_rate,
            .note_hz = note_hz,
            .harmonic_hz = harmonic_hz,
            .first = static_cast<std::size_t>(s.from_beat * frames_per_beat),
            .end = std::min(out.size(), static_cast<std::size_t>(s.to_beat * frames_per_beat)),
            .beat_frames = frames_per_beat,
            .cycles = [&](double frame) { return (frame - grid_offset) / frames_per_beat; },
        });
        std::printf(
            "  %s, beats %.1f..%.1f: %zu nulls, %zu peaks%s, period %.3f ms (grid %.3f ms), worst null %.3f ms and "
            "peak %.3f ms off, nulls %.1f dB under the peaks\n",
            what, s.from_beat, s.to_beat, r.nulls, r.peaks, r.alternating ? "" : " (not alternating)", r.period_ms,
            frames_per_beat / sample_rate * 1000.0, r.worst_null_ms, r.worst_peak_ms,
            -10.0 * std::log10(r.null_over_peak));
        const bool regular = r.nulls >= s.least_nulls && r.peaks + 1 >= s.least_nulls && r.alternating &&
                             std::fabs(r.period_error_ms) < 0.5;
        worst = regular ? std::max({worst, r.worst_null_ms, r.worst_peak_ms}) : std::numeric_limits<double>::infinity();
    }
    return worst;
}

// `latency`: the plug-in's latency as Ardour reports it. Ardour compensates it, and tells a
// plug-in with latency the song position of the audio it puts out rather than of the
// audio it is handed; RENDER is tarvo-render's render with the song started that many
// frames earlier, which is the position Ardour gives.
int compare(const std::string& dry_path, const std::string& ardour_path, const std::string& render_path, long latency) {
    const auto dry = read_audio(dry_path);
    const auto daw = read_audio(ardour_path);
    const auto ref = read_audio(render_path);
    if (!dry || !daw || !ref) return 1;
    bool ok = true;
    const auto fail = [&](const std::string& why) {
        std::printf("FAIL: %s\n", why.c_str());
        ok = false;
    };
    if (daw->rate != sample_rate || ref->rate != sample_rate) fail("an output is not at 48 kHz");
    if (daw->channels.size() != 2 || ref->channels.size() != 2) fail("an output is not stereo");
    const std::size_t frames = dry->frames();
    std::printf("frames: bass %zu, Ardour's export %zu, tarvo-render's %zu\n", frames, daw->frames(), ref->frames());
    if (daw->frames() < frames || ref->frames() < frames) fail("an output is shorter than the bass");
    if (!ok) return 1;

    // Both hosts compensate the plug-in's latency: the outputs line up with each other.
    const long lag = best_lag(ref->channels[0], daw->channels[0], 2048);
    std::printf("lag of Ardour's export against tarvo-render's: %ld frames\n", lag);
    if (lag != 0) fail("Ardour's export is not lined up with tarvo-render's");

    // Sample by sample over the bass, each channel. From its second block on, Ardour's
    // song position differs a little from the one tarvo-render counts in frames, and the
    // copy's phase with it: about -55 dB is left. A parameter that did not arrive (the
    // output level 2 dB off, say) leaves -19 dB or more.
    constexpr double residual_bound_db = -40.0;
    for (std::size_t c = 0; c < 2; ++c) {
        double diff = 0.0, level = 0.0, peak = 0.0;
        for (std::size_t n = 0; n < frames; ++n) {
            const double d = static_cast<double>(daw->channels[c][n]) - ref->channels[c][n];
            diff += d * d;
            level += static_cast<double>(ref->channels[c][n]) * ref->channels[c][n];
            peak = std::max(peak, std::fabs(d));
        }
        const double residual_db = 10.0 * std::log10(std::max(diff, 1e-30) / std::max(level, 1e-30));
        std::printf(
            "channel %zu: residual %.1f dB against tarvo-render's level (bound %.0f dB), largest difference "
            "%.4f\n",
            c, residual_db, residual_bound_db, peak);
        if (level <= 0.0) fail("tarvo-render's output is silent");
        if (residual_db > residual_bound_db) fail("Ardour's export differs from tarvo-render's");
    }

    // The beat follows the tempo and position Ardour gives: on that grid to within a
    // millisecond, as in the engine's own tests.
    std::printf("beat against the position Ardour gives Tarvo (the song's, %ld frames behind):\n", latency);
    const double off_given =
        beat_off_grid_ms("Ardour", daw->channels[0], dry->channels[0], static_cast<double>(latency));
    if (!(off_given < 1.5)) fail("Tarvo's beat in Ardour's export is not on the grid of the position Ardour gives");
    // Against the song's own grid the beat is late by the latency: measured and shown.
    std::printf("beat against the song's grid:\n");
    const double off_song = beat_off_grid_ms("Ardour", daw->channels[0], dry->channels[0], 0.0);
    std::printf("Tarvo's beat in Ardour's export is %.1f ms off the song's grid; its latency is %.1f ms\n", off_song,
                static_cast<double>(latency) / sample_rate * 1000.0);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "bass") return write_bass(args[1]);
    if (args.size() == 2 && args[0] == "frames") {
        const auto a = read_audio(args[1]);
        if (!a) return 1;
        std::printf("%zu\n", a->frames());
        return 0;
    }
    if (args.size() == 5 && args[0] == "compare") return compare(args[1], args[2], args[3], std::stol(args[4]));
    std::fprintf(stderr,
                 "usage: ardour_session_check bass OUT.wav\n"
                 "       ardour_session_check frames FILE.wav\n"
                 "       ardour_session_check compare DRY.wav ARDOUR.wav RENDER.wav LATENCY\n");
    return 2;
}
