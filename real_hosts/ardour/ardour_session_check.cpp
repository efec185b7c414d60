// The audio half of the Ardour session test: writes the bass the sessions play, holds
// Ardour's exports of it through Tarvo.vst3 against tarvo-render's renders of the same file
// through Tarvo.clap and against the song's grid, and sets Tarvo's host timing in a session.
//
//   ardour_session_check bass OUT.wav RATE
//   ardour_session_check frames FILE.wav
//   ardour_session_check compare DRY.wav ARDOUR.wav RENDER.wav LATENCY TEMPO
//   ardour_session_check timing DRY.wav ARDOUR.wav LATENCY TEMPO auto|input
//   ardour_session_check set-host-timing SESSION.ardour input|output
//
// Each prints what it measured, so that a failure says how far off the DAW was.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tarvo/core/testing/beat_measure.hpp>
#include <test_support/test_signals.hpp>

namespace {

// The bass is laid out in seconds (as 120 BPM beats), so that one file serves every tempo a
// session plays it at; a session at another rate gets a file at that rate.
constexpr double bass_bpm = 120.0;
constexpr double seconds_per_bass_beat = 60.0 / bass_bpm;

// A1, a step up to D2, back to A1, played as one phase-continuous saw so that a note change
// has no click. Tarvo is set to the note A1 (its Note source), so the A1 notes beat on the
// grid; D2 is there so that the session carries more than one pitch.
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

// The beat the test's settings ask Tarvo for: harmonic 2 of A1 beats once a quarter note
// (rate 1/4), so nulls fall half way between whole beats and peaks on them.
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

int write_bass(const std::string& path, double rate) {
    const double frames_per_beat = rate * seconds_per_bass_beat;
    const auto frames = static_cast<std::size_t>(bass_beats * frames_per_beat);
    test_support::BassOscillator osc(test_support::Timbre::Saw, note_hz, rate, 0.5);
    Audio a;
    a.rate = rate;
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

// The beat of the A1 notes, timed as the engine's own tests time it, against a grid of
// `tempo` whose beats fall `grid_offset` frames after the song's. Returns the worst distance
// from that grid, in ms, of all the nulls and peaks, or infinity when the beat is not regular.
double beat_off_grid_ms(const char* what, const Audio& out, const Audio& dry, double tempo, double grid_offset) {
    struct Stretch {
        double from_beat, to_beat;  // each A1 note of the bass less its first beat and its last half beat
        std::size_t least_nulls;
    };
    const double rate = out.rate;
    const double frames_per_bass_beat = rate * seconds_per_bass_beat;
    const double frames_per_beat = rate * 60.0 / tempo;
    double worst = 0.0;
    for (const Stretch s : {Stretch{1.0, 7.5, 5}, Stretch{11.0, 13.5, 2}}) {
        // Two beats of the grid at the least, or nulls and peaks cannot alternate.
        if ((s.to_beat - s.from_beat) * frames_per_bass_beat < 2.0 * frames_per_beat) continue;
        const tarvo::measure::BeatTiming r = tarvo::measure::time_beat({
            .out = out.channels[0],
            .dry = dry.channels[0],
            .sample_rate = rate,
            .note_hz = note_hz,
            .harmonic_hz = harmonic_hz,
            .first = static_cast<std::size_t>(s.from_beat * frames_per_bass_beat),
            .end = std::min(out.frames(), static_cast<std::size_t>(s.to_beat * frames_per_bass_beat)),
            .beat_frames = frames_per_beat,
            .cycles = [&](double frame) { return (frame - grid_offset) / frames_per_beat; },
        });
        const std::size_t least_nulls = static_cast<std::size_t>(static_cast<double>(s.least_nulls) * tempo / bass_bpm);
        std::printf(
            "  %s, %.2f..%.2f s: %zu nulls, %zu peaks%s, period %.3f ms (grid %.3f ms), worst null %.3f ms and "
            "peak %.3f ms off, nulls %.1f dB under the peaks\n",
            what, s.from_beat * seconds_per_bass_beat, s.to_beat * seconds_per_bass_beat, r.nulls, r.peaks,
            r.alternating ? "" : " (not alternating)", r.period_ms, frames_per_beat / rate * 1000.0, r.worst_null_ms,
            r.worst_peak_ms, -10.0 * std::log10(r.null_over_peak));
        const bool regular =
            r.nulls >= least_nulls && r.peaks + 1 >= least_nulls && r.alternating && std::fabs(r.period_error_ms) < 0.5;
        worst = regular ? std::max({worst, r.worst_null_ms, r.worst_peak_ms}) : std::numeric_limits<double>::infinity();
    }
    return worst;
}

struct Renders {
    Audio dry;
    Audio daw;
};

std::optional<Renders> read_renders(const std::string& dry_path, const std::string& ardour_path) {
    auto dry = read_audio(dry_path);
    auto daw = read_audio(ardour_path);
    if (!dry || !daw) return std::nullopt;
    std::printf("frames: bass %zu at %.0f Hz, Ardour's export %zu at %.0f Hz\n", dry->frames(), dry->rate,
                daw->frames(), daw->rate);
    if (daw->rate != dry->rate || daw->channels.size() != 2 || daw->frames() < dry->frames()) {
        std::printf("FAIL: Ardour's export is not a stereo file at the bass's rate, as long as the bass\n");
        return std::nullopt;
    }
    return Renders{std::move(*dry), std::move(*daw)};
}

// Where Tarvo's beat lies in Ardour's export. Ardour gives a plug-in with latency the song
// position of the audio it puts out, the position of the audio it is handed less the
// latency. With Host timing Auto, Tarvo knows Ardour by its name and corrects that, so the
// beat is on the song's grid; with Input it takes the position as the input's and the beat
// is one latency late, on the grid of the position Ardour gives.
int timing(const std::string& dry_path, const std::string& ardour_path, long latency, double tempo,
           std::string_view mode) {
    const auto r = read_renders(dry_path, ardour_path);
    if (!r) return 1;
    const double latency_ms = static_cast<double>(latency) / r->dry.rate * 1000.0;
    const bool corrected = mode == "auto";
    std::printf("beat against the song's grid at %g BPM, Host timing %s:\n", tempo, corrected ? "Auto" : "Input");
    const double off_song = beat_off_grid_ms("Ardour", r->daw, r->dry, tempo, 0.0);
    std::printf("beat against the grid of the position Ardour gives (the song's, %ld frames behind):\n", latency);
    const double off_given = beat_off_grid_ms("Ardour", r->daw, r->dry, tempo, static_cast<double>(latency));
    std::printf(
        "Tarvo's beat is %.3f ms off the song's grid and %.3f ms off the given position's; the latency is %.1f "
        "ms\n",
        off_song, off_given, latency_ms);
    if (corrected && !(off_song < 1.5)) {
        std::printf("FAIL: with Host timing Auto, Tarvo's beat in Ardour's export is not on the song's grid\n");
        return 1;
    }
    if (!corrected && !(off_given < 1.5)) {
        std::printf("FAIL: with Host timing Input, Tarvo's beat is not one latency after the song's grid\n");
        return 1;
    }
    return 0;
}

// RENDER is tarvo-render's render playing Ardour: the song position of the output, and the
// host's name; `latency` is the plug-in's latency as Ardour reports it.
int compare(const std::string& dry_path, const std::string& ardour_path, const std::string& render_path, long latency,
            double tempo) {
    const auto r = read_renders(dry_path, ardour_path);
    const auto ref = read_audio(render_path);
    if (!r || !ref) return 1;
    bool ok = true;
    const auto fail = [&](const std::string& why) {
        std::printf("FAIL: %s\n", why.c_str());
        ok = false;
    };
    const std::size_t frames = r->dry.frames();
    std::printf("tarvo-render's render: %zu frames at %.0f Hz\n", ref->frames(), ref->rate);
    if (ref->rate != r->dry.rate || ref->channels.size() != 2 || ref->frames() < frames)
        fail("tarvo-render's render is not a stereo file at the bass's rate, as long as the bass");
    if (!ok) return 1;

    // Both hosts compensate the plug-in's latency: the outputs line up with each other.
    const long lag = best_lag(ref->channels[0], r->daw.channels[0], 2048);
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
            const double d = static_cast<double>(r->daw.channels[c][n]) - ref->channels[c][n];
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
    if (!ok) return 1;
    return timing(dry_path, ardour_path, latency, tempo, "auto");
}

// --- Tarvo's state in a session file ---------------------------------------------------------

constexpr std::string_view BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::optional<std::string> from_base64(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const auto at = BASE64.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

std::string to_base64(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 | static_cast<std::uint8_t>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out.push_back(BASE64[(v >> k) & 63]);
    }
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        out.push_back(BASE64[(v >> 18) & 63]);
        out.push_back(BASE64[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? BASE64[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::uint64_t read_le(std::string_view b, std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int k = size - 1; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

void write_le(std::string& b, std::size_t at, int size, std::uint64_t v) {
    for (int k = 0; k < size; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k) & 0xff);
}

// Ardour keeps a VST3 plug-in's state in the session as a VST3 preset in base64: "VST3", a
// version, the class id, the offset of a chunk list, the component's state (Tarvo's blob: an
// 8-byte length and its JSON), the controller's (empty), and the list, which gives each its
// offset and size. Host timing goes into the JSON's fields; the lengths after it follow.
int set_host_timing(const std::string& session_path, std::string_view timing) {
    std::FILE* f = std::fopen(session_path.c_str(), "rb");
    if (!f) return std::printf("FAIL: cannot read %s\n", session_path.c_str()), 1;
    std::string xml;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) xml.append(buffer, got);
    std::fclose(f);

    const auto open = xml.find("<chunk>");
    const auto close = xml.find("</chunk>", open);
    if (open == std::string::npos || close == std::string::npos || xml.find("<chunk>", close) != std::string::npos)
        return std::printf("FAIL: the session holds no single plug-in state\n"), 1;
    const std::size_t text = open + 7;
    auto preset = from_base64(std::string_view(xml).substr(text, close - text));
    constexpr std::size_t blob = 48;  // after "VST3", the version, the class id and the list's offset
    if (!preset || preset->size() < blob + 8 || preset->compare(0, 4, "VST3") != 0)
        return std::printf("FAIL: the plug-in state is not a VST3 preset\n"), 1;
    const std::size_t list = read_le(*preset, 40, 8);
    const std::size_t json_size = read_le(*preset, blob, 8);
    const std::string_view fields = "\"fields\":{";
    const auto at = preset->find(fields, blob + 8);
    if (list > preset->size() || blob + 8 + json_size > list || at == std::string::npos || at > blob + 8 + json_size ||
        preset->compare(list, 4, "List") != 0)
        return std::printf("FAIL: the VST3 preset does not hold Tarvo's state as expected\n"), 1;
    const std::string added = "\"host_timing\":\"" + std::string(timing) + "\",";
    preset->insert(at + fields.size(), added);
    write_le(*preset, blob, 8, json_size + added.size());
    const std::size_t moved_list = list + added.size();
    write_le(*preset, 40, 8, moved_list);
    // Each entry: a 4-character id, an 8-byte offset, an 8-byte size.
    const std::size_t entries = read_le(*preset, moved_list + 4, 4);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::size_t entry = moved_list + 8 + e * 20;
        const std::size_t offset = read_le(*preset, entry + 4, 8);
        const std::size_t size = read_le(*preset, entry + 12, 8);
        if (offset <= blob && offset + size >= blob + 8 + json_size)
            write_le(*preset, entry + 12, 8, size + added.size());
        else if (offset >= blob + 8 + json_size) write_le(*preset, entry + 4, 8, offset + added.size());
    }
    xml.replace(text, close - text, to_base64(*preset));
    f = std::fopen(session_path.c_str(), "wb");
    if (!f || std::fwrite(xml.data(), 1, xml.size(), f) != xml.size()) return std::printf("FAIL: cannot write\n"), 1;
    std::fclose(f);
    std::printf("Tarvo's host timing in %s: %s\n", session_path.c_str(), std::string(timing).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "bass") return write_bass(args[1], std::stod(args[2]));
    if (args.size() == 2 && args[0] == "frames") {
        const auto a = read_audio(args[1]);
        if (!a) return 1;
        std::printf("%zu\n", a->frames());
        return 0;
    }
    if (args.size() == 6 && args[0] == "compare")
        return compare(args[1], args[2], args[3], std::stol(args[4]), std::stod(args[5]));
    if (args.size() == 6 && args[0] == "timing" && (args[5] == "auto" || args[5] == "input"))
        return timing(args[1], args[2], std::stol(args[3]), std::stod(args[4]), args[5]);
    if (args.size() == 3 && args[0] == "set-host-timing" && (args[2] == "input" || args[2] == "output"))
        return set_host_timing(args[1], args[2]);
    std::fprintf(stderr,
                 "usage: ardour_session_check bass OUT.wav RATE\n"
                 "       ardour_session_check frames FILE.wav\n"
                 "       ardour_session_check compare DRY.wav ARDOUR.wav RENDER.wav LATENCY TEMPO\n"
                 "       ardour_session_check timing DRY.wav ARDOUR.wav LATENCY TEMPO auto|input\n"
                 "       ardour_session_check set-host-timing SESSION.ardour input|output\n");
    return 2;
}
