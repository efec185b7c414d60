// The renderer as a studio uses it, through the built Tarvo.clap and judged by the audio it
// writes: automation moving a parameter from its frame, a tempo change the beat follows,
// a loop jump, MIDI files, batches, output formats and the JSON summary.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>

#include <tarvo/core/testing/beat_measure.hpp>
#include "app.hpp"
#include "file_bytes.hpp"
#include "midi_file.hpp"
#include "options.hpp"
#include "render_test_support.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;
namespace measure = tarvo::measure;

constexpr double fs_hz = 48000.0;
constexpr double a1_hz = 55.0;

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A band-limited saw: every harmonic below 5 kHz, so the beat of each can be measured.
std::vector<float> saw(double hz, std::size_t frames, double amplitude = 0.5) {
    std::vector<float> x(frames);
    const int harmonics = static_cast<int>(5000.0 / hz);
    for (std::size_t n = 0; n < frames; ++n) {
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            v += std::sin(2.0 * std::numbers::pi * k * hz * static_cast<double>(n) / fs_hz) / k;
        x[n] = static_cast<float>(amplitude * 2.0 / std::numbers::pi * v);
    }
    return x;
}

std::vector<float> sine(double hz, std::size_t frames, double amplitude) {
    std::vector<float> x(frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / fs_hz));
    return x;
}

std::vector<float> noise(std::size_t frames, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(frames);
    for (auto& s : x) s = dist(rng);
    return x;
}

class StudioRender : public ScratchFolderTest {
protected:
    void write_text(const std::string& name, const std::string& text) {
        EXPECT_TRUE(write_file_bytes(path(name), std::vector<std::uint8_t>(text.begin(), text.end())).has_value());
    }

    std::string write_input(const std::string& name, const Channels& audio) {
        const std::string file = path(name);
        EXPECT_TRUE(write_wav_file(file, audio, fs_hz).has_value());
        return file;
    }

    // One channel of a render of `input` with `args`, into `output` (replaced).
    std::vector<float> render(const std::string& input, const std::vector<std::string>& args,
                              const std::string& output = "out.wav") {
        const Ran ran = run_tool(concat({"--plugin", plugin_path, "-y", input, path(output)}, args));
        EXPECT_EQ(ran.code, exit_ok) << ran.err;
        auto audio = read_audio_file(path(output));
        EXPECT_TRUE(audio.has_value());
        return audio ? audio->channels.at(0) : std::vector<float>{};
    }
};

// Tarvo with a fixed note, the copy over the whole band and the output in the frames the
// plug-in processed them (so a frame of the file is a frame the events were sent at).
const std::vector<std::string> fixed_a1 = {
    "--set", "source=Note", "--set", "note=A1", "--set", "low_cut=0 Hz", "--no-latency-compensation", "--tail", "0"};

TEST_F(StudioRender, AnAutomationStepMovesTheCopyLevelOverTheSmoothingFromItsFrame) {
    const std::string in = write_input("a1.wav", {saw(a1_hz, 120000)});
    // At 120 BPM beat 2 is frame 48000. Blocks of 64 start one there; blocks of 77, 512 and
    // 4096 hold it 29, 384 and 2944 frames in, and the level moves from it all the same.
    constexpr std::uint64_t event_frame = 48000;
    struct Case {
        std::uint32_t block;
    };
    for (const Case c : {Case{64}, Case{77}, Case{512}, Case{4096}}) {
        SCOPED_TRACE("blocks of " + std::to_string(c.block));
        const auto args = concat(fixed_a1, {"--block", std::to_string(c.block)});
        const std::vector<float> none = render(in, concat(args, {"--set", "depth=0"}));
        const std::vector<float> full = render(in, concat(args, {"--set", "depth=100 %"}));
        const std::vector<float> stepped =
            render(in, concat(args, {"--set", "depth=0", "--automation", "2 depth=100 %"}));
        ASSERT_EQ(stepped.size(), none.size());
        ASSERT_EQ(full.size(), none.size());

        // Depth 0 is the dry signal exactly; the copy is what 100 % adds: (dry + copy) / sqrt 2.
        std::size_t first_moved = none.size();
        for (std::size_t n = 0; n < none.size(); ++n) {
            if (stepped[n] != none[n]) {
                first_moved = n;
                break;
            }
        }
        EXPECT_EQ(first_moved, event_frame) << "the level moves from the event's own frame";
        ASSERT_LT(first_moved + 4800, none.size());

        // The level follows a one-pole smoothing from the frame it starts at:
        // depth(n) = 1 - exp(-(n - start + 1) / tau), the output (dry + depth copy) / sqrt(1 + depth^2).
        const auto misfit = [&](double tau) {
            double worst = 0.0;
            for (std::size_t n = first_moved; n < first_moved + 4800; ++n) {
                const double d = 1.0 - std::exp(-static_cast<double>(n - first_moved + 1) / tau);
                const double copy = std::sqrt(2.0) * full[n] - none[n];
                const double expected = (none[n] + d * copy) / std::sqrt(1.0 + d * d);
                worst = std::max(worst, std::fabs(expected - stepped[n]));
            }
            return worst;
        };
        // The misfit has one minimum in tau: a golden-section search finds it.
        double low = 100.0, high = 2000.0;
        for (int i = 0; i < 80; ++i) {
            const double a = low + (high - low) * 0.382, b = low + (high - low) * 0.618;
            if (misfit(a) < misfit(b)) {
                high = b;
            } else {
                low = a;
            }
        }
        const double tau_ms = (low + high) / 2.0 / fs_hz * 1000.0;
        std::printf(
            "automation step, blocks of %u: moves from frame %zu (event at %llu), time constant %.4f ms, "
            "worst misfit %.2g\n",
            c.block, first_moved, static_cast<unsigned long long>(event_frame), tau_ms, misfit((low + high) / 2.0));
        EXPECT_NEAR(tau_ms, 10.0, 0.02) << "the engine's 10 ms smoothing";
        EXPECT_LT(misfit((low + high) / 2.0), 1e-4);
    }
}

TEST_F(StudioRender, AnAutomationValueThatChangesNothingChangesNoSample) {
    // A parameter event splits the plug-in's block at its frame; the part after the split
    // must play on from where the song is there, so an event that sets the value already
    // in place leaves every sample as it was, wherever in a block it falls.
    const std::string in = write_input("a1.wav", {saw(a1_hz, 120000)});
    for (const std::uint32_t block : {64u, 77u, 512u, 4096u}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const auto args = concat(fixed_a1, {"--set", "depth=50 %", "--block", std::to_string(block)});
        const std::vector<float> plain = render(in, args);
        const std::vector<float> touched = render(in, concat(args, {"--automation", "2 depth=50 %; 2.01 width=0 %"}));
        ASSERT_EQ(touched.size(), plain.size());
        std::size_t first_moved = plain.size();
        for (std::size_t n = 0; n < plain.size() && first_moved == plain.size(); ++n)
            if (touched[n] != plain[n]) first_moved = n;
        EXPECT_EQ(first_moved, plain.size()) << "the output moved from frame " << first_moved;
    }
}

TEST_F(StudioRender, ATempoStepKeepsTheHarmonicsBeatOnTheNewGrid) {
    // 120 BPM for four beats (two seconds), then 90: beats 4 .. 13 take six more seconds.
    constexpr std::size_t frames = 8 * 48000;
    const std::vector<float> dry = saw(a1_hz, frames);
    const std::string in = write_input("a1.wav", {dry});
    // Harmonic 2 of A1 beats once a quarter note; the output lines up with the input, so an
    // output frame plays the song where the input frame does.
    const std::vector<float> out =
        render(in, {"--set", "source=Note", "--set", "note=A1", "--set", "low_cut=0 Hz", "--set", "depth=100 %",
                    "--set", "rate=1/4", "--set", "harmonic=2", "--tempo-map", "0 120; 4 90", "--tail", "0"});
    ASSERT_EQ(out.size(), frames);
    const auto song_beat = [](double frame) {
        return frame < 96000.0 ? frame / fs_hz * 2.0 : 4.0 + (frame - 96000.0) / fs_hz * 1.5;
    };
    struct Stretch {
        std::string name;
        double from_beat, to_beat;  // skipping the first half second and the beat after the change
        double bpm;
    };
    for (const Stretch& s :
         {Stretch{"at 120 BPM", 1.0, 4.0, 120.0}, Stretch{"at 90 BPM, after the change", 5.0, 13.0, 90.0}}) {
        SCOPED_TRACE(s.name);
        const double beat_frames = 60.0 / s.bpm * fs_hz;  // one quarter note
        const auto frame_of = [&](double beat) {
            return static_cast<std::size_t>(beat <= 4.0 ? beat / 2.0 * fs_hz : 96000.0 + (beat - 4.0) / 1.5 * fs_hz);
        };
        const measure::BeatTiming r = measure::time_beat({
            .out = out,
            .dry = dry,
            .sample_rate = fs_hz,
            .note_hz = a1_hz,
            .harmonic_hz = 2.0 * a1_hz,
            .first = frame_of(s.from_beat),
            .end = std::min(frame_of(s.to_beat), frames),
            .beat_frames = beat_frames,
            .cycles = song_beat,
        });
        std::printf(
            "tempo step, %s: %zu nulls, %zu peaks, period %.3f ms (grid %.3f ms), worst null %.3f ms and peak "
            "%.3f ms off the grid\n",
            s.name.c_str(), r.nulls, r.peaks, r.period_ms, beat_frames / fs_hz * 1000.0, r.worst_null_ms,
            r.worst_peak_ms);
        EXPECT_GE(r.nulls, 2u);
        EXPECT_GE(r.peaks, 1u);
        EXPECT_TRUE(r.alternating);
        EXPECT_LT(std::fabs(r.period_error_ms), 0.5);
        EXPECT_LT(r.worst_null_ms, 1.0);
        EXPECT_LT(r.worst_peak_ms, 1.5);
    }
}

TEST_F(StudioRender, ALoopJumpStartsTheSixMillisecondFadeAtItsFrame) {
    // A sine for the copy to carry: then what the jump changes is one sinusoid, whose level
    // over the crossfade shows the fade's shape. (Not a harmonic of A1: the jump moves the
    // copy's tap by a quarter period of A1, a whole period of its fourth harmonic.)
    constexpr double tone_hz = 150.0;
    const std::string in = write_input("sine.wav", {sine(tone_hz, 96000, 0.5)});
    const auto args = concat(fixed_a1, {"--set", "depth=100 %", "--set", "rate=1/1", "--set", "harmonic=1"});
    const std::vector<float> plain = render(in, args);
    // At 120 BPM the song reaches beat 3 at frame 72000, inside a block of 512 (71680 ..).
    constexpr std::size_t jump = 72000;
    const std::vector<float> looped = render(in, concat(args, {"--loop", "2..3x2"}));
    ASSERT_EQ(plain.size(), looped.size());
    for (std::size_t n = 0; n < jump; ++n)
        ASSERT_EQ(looped[n], plain[n]) << "nothing changes before the jump, frame " << n;

    // Both copies slide at the same speed, so after the fade what the jump changed is a
    // sinusoid at the copy's pitch: the tone raised by one period of A1 per four beats.
    const double copy_hz = tone_hz * (1.0 + (120.0 / 60.0) / 4.0 / a1_hz);
    const double w = 2.0 * std::numbers::pi * copy_hz / fs_hz;
    std::vector<double> difference(looped.size());
    for (std::size_t n = 0; n < looped.size(); ++n) difference[n] = static_cast<double>(looped[n]) - plain[n];
    // Least squares for a sin + b cos well after the fade (and before the next cycle's end).
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t n = jump + 400; n < jump + 1600; ++n) {
        const double s = std::sin(w * static_cast<double>(n)), c = std::cos(w * static_cast<double>(n));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += difference[n] * s;
        yc += difference[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    const double level = std::hypot(a, b);
    ASSERT_GT(level, 0.05) << "the jump moved the copy";

    // The fade: the old tap's weight falls from 1 to 0 along a smoothstep over `length`
    // frames from `start`; the difference grows as 1 - weight.
    const auto misfit = [&](std::size_t start, double length) {
        double sum = 0.0;
        for (std::size_t n = jump - 20; n < jump + 700; ++n) {
            double weight = 0.0;
            if (n >= start) {
                const double fade = 1.0 - static_cast<double>(n - start) / length;
                weight = fade > 0.0 ? (3.0 - 2.0 * fade) * fade * fade : 0.0;
            } else {
                weight = 1.0;
            }
            const double expected =
                (1.0 - weight) * (a * std::sin(w * static_cast<double>(n)) + b * std::cos(w * static_cast<double>(n)));
            sum += (expected - difference[n]) * (expected - difference[n]);
        }
        return std::sqrt(sum / 720.0) / level;
    };
    std::size_t best_start = 0;
    double best_length = 0.0, best = std::numeric_limits<double>::infinity();
    for (std::size_t start = jump - 10; start <= jump + 10; ++start) {
        for (double length = 150.0; length <= 450.0; length += 1.0) {
            if (const double m = misfit(start, length); m < best) {
                best = m;
                best_start = start;
                best_length = length;
            }
        }
    }
    std::printf(
        "loop jump at frame %zu: the fade starts at frame %zu and lasts %.0f frames (%.3f ms), misfit %.2g "
        "of the change's level %.3f\n",
        jump, best_start, best_length, best_length / fs_hz * 1000.0, best, level);
    EXPECT_EQ(best_start, jump);
    EXPECT_NEAR(best_length / fs_hz * 1000.0, 6.0, 0.05);
    EXPECT_LT(best, 0.01);
}

TEST_F(StudioRender, AMidiFileAndItsNoteListRenderTheSameBytes) {
    const std::string in = write_input("a1.wav", {saw(a1_hz, 4 * 48000, 0.4)});
    const auto midi_note = [](std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t velocity = 127,
                              std::uint8_t channel = 0) {
        return MidiNote{start, end, channel, key, velocity};
    };
    struct Case {
        std::string name;
        MidiSong song;
        MidiLayout layout;
        std::vector<std::string> midi_args;
        std::string list;
        std::vector<std::string> list_args;
    };
    MidiSong two_tempos;
    two_tempos.ticks_per_quarter = 480;
    two_tempos.notes = {midi_note(0, 480, 33), midi_note(480, 720, 36, 64), midi_note(960, 2400, 38)};
    two_tempos.tempos = {{0, 666667}, {960, 428571}};
    MidiSong two_channels = two_tempos;
    two_channels.notes.push_back(midi_note(240, 1200, 40, 127, 1));
    two_channels.tempos = {};
    const std::string velocity_64 = plain_number(64.0 / 127.0);

    const std::vector<Case> cases = {
        {"format 0, running status, note-ons of velocity 0 as note-offs, its tempo as the tempo map",
         two_tempos,
         {true, true, true},
         {},
         "0 1 A1; 1 0.5 C2 " + velocity_64 + "; 2 3 D2",
         {"--tempo-map", "0 " + plain_number(60.0e6 / 666667) + "; 2 " + plain_number(60.0e6 / 428571)}},
        {"format 1, a track per channel, --tempo over the file's tempo",
         two_tempos,
         {false, false, false},
         {"--tempo", "100"},
         "0 1 A1; 1 0.5 C2 " + velocity_64 + "; 2 3 D2",
         {"--tempo", "100"}},
        {"one channel of two", two_channels, {false, true, true}, {"--midi-channel", "2"}, "0.5 2 E2", {}},
        {"both channels",
         two_channels,
         {true, true, false},
         {},
         "0 1 A1; 0.5 2 E2; 1 0.5 C2 " + velocity_64 + "; 2 3 D2",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mid = path("song.mid");
        const auto bytes = write_midi_file(c.song, c.layout);
        ASSERT_TRUE(write_file_bytes(mid, bytes).has_value());
        const std::vector<std::string> common = {"--set", "source=MIDI", "--set", "rate=1/16"};
        const Ran from_midi = run_tool(
            concat({"--plugin", plugin_path, "-y", "--notes", mid, in, path("midi.wav")}, concat(common, c.midi_args)));
        ASSERT_EQ(from_midi.code, exit_ok) << from_midi.err;
        const Ran from_list = run_tool(concat({"--plugin", plugin_path, "-y", "--notes", c.list, in, path("list.wav")},
                                              concat(common, c.list_args)));
        ASSERT_EQ(from_list.code, exit_ok) << from_list.err;
        const auto midi_bytes = read_file_bytes(path("midi.wav"));
        const auto list_bytes = read_file_bytes(path("list.wav"));
        ASSERT_TRUE(midi_bytes && list_bytes);
        EXPECT_TRUE(*midi_bytes == *list_bytes) << "the two renders differ";
        EXPECT_NE(from_midi.out.find("(from a MIDI file"), std::string::npos) << from_midi.out;
    }

    // The notes matter: another note list gives other bytes.
    const Ran other = run_tool({"--plugin", plugin_path, "-y", "--set", "source=MIDI", "--set", "rate=1/16", "--notes",
                                "0 1 A1; 1 0.5 C2; 2 3 D#2", in, path("other.wav")});
    ASSERT_EQ(other.code, exit_ok) << other.err;
    EXPECT_FALSE(read_file_bytes(path("other.wav")).value() == read_file_bytes(path("list.wav")).value());

    // A damaged file is refused before anything is written.
    ASSERT_TRUE(
        write_file_bytes(path("bad.mid"), std::vector<std::uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2}).has_value());
    const Ran bad = run_tool({"--plugin", plugin_path, "--notes", path("bad.mid"), in, path("never.wav")});
    EXPECT_EQ(bad.code, exit_usage);
    EXPECT_NE(bad.err.find("bad.mid': the MIDI file's header is cut short"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(path("never.wav")));
}

TEST_F(StudioRender, ABatchRendersEveryFileAsAloneAndGoesOnPastOneThatFails) {
    const std::string a = write_input("a.wav", {noise(48000, 1), noise(48000, 2)});
    const std::string b = write_input("b.wav", {saw(a1_hz, 72000)});
    const std::string c = write_input("c.wav", {saw(41.2, 60000), saw(41.2, 60000)});
    ASSERT_TRUE(write_file_bytes(path("broken.wav"), std::vector<std::uint8_t>(100, 0x42)).has_value());
    const std::vector<std::string> settings = {"--plugin",     plugin_path,       "--set",       "rate=1/16",
                                               "--automation", "0.5 depth=100 %", "--tempo-map", "0 120; 1 140"};
    std::map<std::string, std::vector<std::uint8_t>> first;
    for (const std::string jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs + " at a time");
        const std::string out = path("out" + jobs);
        const Ran ran = run_tool(concat(settings, {"-j", jobs, "--json", "-o", out, a, path("broken.wav"), b, c}));
        EXPECT_EQ(ran.code, exit_failure) << "one file failed";
        EXPECT_NE(ran.err.find("broken.wav: cannot read"), std::string::npos) << ran.err;
        const auto summary = nlohmann::json::parse(ran.out);
        EXPECT_EQ(summary["ok"], false);
        EXPECT_EQ(summary["rendered"], 3);
        EXPECT_EQ(summary["failed"], 1);
        EXPECT_EQ(summary["jobs"], std::stoi(jobs));
        ASSERT_EQ(summary["files"].size(), 4u);
        EXPECT_EQ(summary["files"][1]["ok"], false);
        EXPECT_EQ(summary["files"][2]["output"], (fs::path(out) / "b.wav").string());
        EXPECT_EQ(summary["files"][2]["channels"]["out"], 1);
        EXPECT_GT(summary["files"][0]["automation"]["values_sent"], 0);

        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
        std::ranges::sort(written);
        EXPECT_EQ(written, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"})) << "and nothing else";
        for (const std::string name : {"a.wav", "b.wav", "c.wav"}) {
            const auto bytes = read_file_bytes(fs::path(out) / name).value();
            if (jobs == "1") {
                first[name] = bytes;
            } else {
                EXPECT_TRUE(bytes == first[name]) << name << " differs between 1 and 2 at a time";
            }
        }
    }
    // Each file as if rendered alone: one plug-in instance per file, sharing nothing.
    const Ran alone = run_tool(concat(settings, {b, path("b-alone.wav")}));
    ASSERT_EQ(alone.code, exit_ok) << alone.err;
    EXPECT_TRUE(read_file_bytes(path("b-alone.wav")).value() == first["b.wav"]);

    // Settings the plug-in refuses stop the batch before any file is written.
    const Ran refused = run_tool({"--plugin", plugin_path, "--automation", "1 depth=lots", "-o", path("out3"), a, b});
    EXPECT_EQ(refused.code, exit_usage);
    EXPECT_NE(refused.err.find("--automation item 1: 'Depth' refuses 'lots'"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(path("out3")));
}

TEST_F(StudioRender, OutputFormatsFollowTheNameAndReducedBitsAreDithered) {
    // Depth 0 and no low cut make Tarvo a pure delay, compensated: what reaches the writer
    // is the input itself.
    const std::vector<std::string> pure = {"--set", "depth=0", "--set", "low_cut=0 Hz", "--tail", "0"};
    const std::vector<float> x = noise(96000, 5, 0.4f);
    const std::string in = write_input("noise.wav", {x, noise(96000, 6, 0.4f)});
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int format;  // libsndfile's major format and subtype
        int bits;    // 0: floating point
    };
    const std::vector<Case> cases = {
        {"out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {"out16.wav", {"--bits", "16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16},
        {"out24.wav", {"--bits", "24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24},
        {"out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24},
        {"out16.FLAC", {"--bits", "16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16},
        {"out.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0},
        {"out16.aif", {"--bits", "16"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run_tool(concat(concat({"--plugin", plugin_path, in, path(c.name)}, pure), c.args));
        ASSERT_EQ(ran.code, exit_ok) << ran.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(path(c.name).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format);
        const auto audio = read_audio_file(path(c.name));
        ASSERT_TRUE(audio.has_value());
        ASSERT_EQ(audio->channels.size(), 2u);
        const auto& y = audio->channels[0];
        ASSERT_EQ(y.size(), x.size());
        if (c.bits == 0) {
            EXPECT_TRUE(y == x) << "floating point keeps every bit";
            continue;
        }
        // TPDF dither of one step either side, then rounding: the error is never more than
        // a step and a half, averages zero and has a variance of a quarter of a step squared.
        const double step = std::ldexp(1.0, 1 - c.bits);
        double sum = 0.0, squares = 0.0, worst = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double e = (static_cast<double>(y[n]) - x[n]) / step;
            sum += e;
            squares += e * e;
            worst = std::max(worst, std::fabs(e));
        }
        const double mean = sum / static_cast<double>(x.size());
        const double variance = squares / static_cast<double>(x.size()) - mean * mean;
        std::printf("%s: error in steps: mean %.4f, variance %.4f, largest %.3f\n", c.name.c_str(), mean, variance,
                    worst);
        EXPECT_LE(worst, 1.5);
        EXPECT_LT(std::fabs(mean), 0.01);
        EXPECT_NEAR(variance, 0.25, 0.01);
    }

    // A tone a tenth of a 16-bit step high vanishes when rounded, but survives dithering:
    // on average the dithered samples are the tone.
    const double tenth = 0.1 * std::ldexp(1.0, -15);
    const std::vector<float> faint = sine(1000.0, 96000, tenth);
    const std::string faint_in = write_input("faint.wav", {faint});
    const Ran ran = run_tool(concat({"--plugin", plugin_path, faint_in, path("faint16.wav"), "--bits", "16"}, pure));
    ASSERT_EQ(ran.code, exit_ok) << ran.err;
    const auto faint_out = read_audio_file(path("faint16.wav")).value().channels[0];
    double projection = 0.0, energy = 0.0;
    for (std::size_t n = 0; n < faint.size(); ++n) {
        projection += static_cast<double>(faint_out[n]) * faint[n];
        energy += static_cast<double>(faint[n]) * faint[n];
    }
    std::printf("a tone of 0.1 step in 16 bits comes out at %.4f of its level\n", projection / energy);
    EXPECT_NEAR(projection / energy, 1.0, 0.1);

    // Ogg Vorbis is lossy: a tone keeps its level.
    const std::string tone = write_input("tone.wav", {sine(440.0, 96000, 0.3)});
    const Ran ogg = run_tool(concat({"--plugin", plugin_path, tone, path("tone.ogg")}, pure));
    ASSERT_EQ(ogg.code, exit_ok) << ogg.err;
    EXPECT_NE(ogg.out.find("tone.ogg (Ogg Vorbis)"), std::string::npos) << ogg.out;
    const auto decoded = read_audio_file(path("tone.ogg")).value().channels[0];
    ASSERT_GE(decoded.size(), 90000u);
    EXPECT_NEAR(measure::rms(decoded, 4800, 90000), 0.3 / std::sqrt(2.0), 0.01);

    // What a format cannot hold, or a name that gives no format, is refused before rendering.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{in, path("x.flac"), "--bits", "32f"}, "--bits 32f: FLAC holds 16 or 24 bits, not floats"},
        {{in, path("x.ogg"), "--bits", "16"}, "--bits: Ogg Vorbis has no bit depth"},
        {{in, path("x.mp3")},
         "the output's format follows its extension, which must be .wav, .flac, .aiff (or .aif) or .ogg"},
        {{in, path("x")}, "the output's format follows its extension"},
    };
    for (const auto& [args, message] : refused) {
        const Ran r = run_tool(concat({"--plugin", plugin_path}, args));
        EXPECT_EQ(r.code, exit_usage) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(args[1]));
    }
}

TEST_F(StudioRender, AnIntegerOutputThatClipsSaysHowManySamplesAndHowFarBeyond) {
    // A saw bounced at -1 dBFS: Tarvo's copy and crossover raise its peaks above full scale.
    std::vector<float> x = saw(a1_hz, 2 * 48000);
    const float highest = std::ranges::max(x, {}, [](float v) { return std::fabs(v); });
    for (float& v : x) v *= static_cast<float>(std::pow(10.0, -1.0 / 20.0)) / std::fabs(highest);
    const std::string in = write_input("saw.wav", {x});

    // A float output keeps what lies beyond full scale: it says how much there is.
    const Ran floats = run_tool({"--plugin", plugin_path, "--json", "--tail", "0", in, path("float.wav")});
    ASSERT_EQ(floats.code, exit_ok) << floats.err;
    EXPECT_EQ(floats.err, "") << "nothing was lost";
    const auto audio = read_audio_file(path("float.wav")).value().channels.at(0);
    std::uint64_t beyond = 0;
    float peak = 0.0f;
    for (const float v : audio) {
        beyond += std::fabs(v) > 1.0f ? 1 : 0;
        peak = std::max(peak, std::fabs(v));
    }
    ASSERT_GT(beyond, 100u) << "the render goes beyond full scale";
    const auto level = nlohmann::json::parse(floats.out)["level"];
    EXPECT_EQ(level["samples_beyond_full_scale"], beyond);
    EXPECT_NEAR(level["peak_dbfs"].get<double>(), 20.0 * std::log10(peak), 1e-4);
    char peak_text[16];
    std::snprintf(peak_text, sizeof peak_text, "%+.1f", std::ceil(200.0 * std::log10(peak)) / 10.0);
    std::printf("a saw at -1 dBFS comes out peaking at %s dBFS, with %llu samples beyond full scale\n", peak_text,
                static_cast<unsigned long long>(beyond));

    struct Case {
        std::string output;
        std::vector<std::string> args;
        std::string format;
        std::string remedy;
    };
    const std::vector<Case> cases = {
        {"out.flac", {}, "24-bit FLAC", "write a float output (a .wav or .aiff output"},
        {"out16.flac", {"--bits", "16"}, "16-bit FLAC", "write a float output (a .wav or .aiff output"},
        {"out16.wav", {"--bits", "16"}, "16-bit WAV", "write a float output (--bits 32f)"},
        {"out24.aiff", {"--bits", "24"}, "24-bit AIFF", "write a float output (--bits 32f)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Ran ran =
            run_tool(concat({"--plugin", plugin_path, "--json", "--tail", "0", in, path(c.output)}, c.args));
        ASSERT_EQ(ran.code, exit_ok) << ran.err;
        const std::string said = std::to_string(beyond) + " samples beyond full scale (peak " + peak_text +
                                 " dBFS) clipped in the " + c.format;
        EXPECT_NE(ran.err.find("warning: " + said), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(c.remedy), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("or lower the plug-in's output trim 'Output' (--set output=...) by at least " +
                               std::string(peak_text + 1) + " dB"),
                  std::string::npos)
            << ran.err;
        const auto j = nlohmann::json::parse(ran.out);
        ASSERT_EQ(j["warnings"].size(), 1u);
        EXPECT_EQ(j["warnings"][0].get<std::string>().find(said), 0u) << j["warnings"][0];
        EXPECT_EQ(j["level"]["samples_beyond_full_scale"], beyond);
    }

    // Turned down as the warning says, the same render fits.
    const Ran trimmed = run_tool({"--plugin", plugin_path, "--tail", "0", "--set",
                                  std::string("output=-") + (peak_text + 1) + " dB", in, path("trimmed.flac")});
    ASSERT_EQ(trimmed.code, exit_ok) << trimmed.err;
    EXPECT_EQ(trimmed.err, "");
}

TEST_F(StudioRender, AFileThatHoldsLessThanItsHeaderSaysIsReported) {
    // Four seconds written, two of them cut off: as a full disk or an interrupted copy leaves it.
    const std::vector<float> x = saw(a1_hz, 4 * 48000, 0.3);
    const std::string wav = write_input("cut.wav", {x});
    const auto cut = [&](const std::string& file, std::size_t keep) {
        auto bytes = read_file_bytes(file).value();
        ASSERT_GT(bytes.size(), keep);
        bytes.resize(keep);
        ASSERT_TRUE(write_file_bytes(file, bytes).has_value());
    };
    cut(wav, read_file_bytes(wav).value().size() - 2 * 48000 * sizeof(float));
    const std::string flac = path("cut.flac");
    {
        auto writer = AudioWriter::create(flac, 1, fs_hz, {Container::Flac, SampleBits::Pcm24});
        ASSERT_TRUE(writer.has_value());
        ASSERT_TRUE(write_all(*writer, {x}).has_value());
    }
    cut(flac, read_file_bytes(flac).value().size() / 2);

    struct Case {
        std::string name;
        std::string input;
        std::vector<std::string> args;
        std::string warning;  // empty: none
        std::size_t frames;   // of the output, when known
    };
    const std::string said = "holds less audio than its header declares (the file looks cut short): ";
    const std::vector<Case> cases = {
        {"a WAV",
         wav,
         {},
         "'" + wav + "' " + said + "2.00 s of 4.00 s could be read, and the render ends there",
         2 * 48000},
        {"a WAV of which less than it holds is rendered", wav, {"--duration", "1.5"}, "", 72000},
        {"a WAV of which more than it holds is rendered",
         wav,
         {"--duration", "3"},
         "'" + wav + "' " + said + "2.00 s of 4.00 s could be read, and the render ends there",
         2 * 48000},
        {"a FLAC", flac, {}, "'" + flac + "' " + said, 4 * 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran =
            run_tool(concat({"--plugin", plugin_path, "-y", "--tail", "0", c.input, path("out.wav")}, c.args));
        ASSERT_EQ(ran.code, exit_ok) << ran.err;
        if (c.warning.empty()) {
            EXPECT_EQ(ran.err, "");
        } else {
            EXPECT_NE(ran.err.find("warning: " + c.warning), std::string::npos) << ran.err;
        }
        EXPECT_EQ(read_audio_file(path("out.wav")).value().channels.at(0).size(), c.frames);
    }
    const Ran flac_ran = run_tool({"--plugin", plugin_path, "-y", "--tail", "0", flac, path("out.wav")});
    EXPECT_NE(flac_ran.err.find("of 4.00 s could be read, and the rest was rendered as silence"), std::string::npos)
        << flac_ran.err;
}

TEST_F(StudioRender, AutomationThePluginRefusesStopsTheRenderAtItsLine) {
    const std::string in = write_input("a1.wav", {saw(a1_hz, 48000)});
    write_text("moves.txt", "0 depth=10\n#\n4 dpth=5\n");
    write_text("texts.txt", "1..2 rate=1/4..slow\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--automation", path("moves.txt")},
         "--automation '" + path("moves.txt") + "' line 3: no parameter 'dpth' (the plug-in has: Pitch source"},
        {{"--automation", "0 depth=10; 1 depth=300"}, "--automation item 2: 300 is outside 0 % .. 100 %"},
        {{"--automation", "0 depth=10", "--automation", path("texts.txt")},
         "--automation '" + path("texts.txt") + "' line 1: 'Rate' refuses 'slow' (it takes: 1/1, 1/2"},
        {{"--automation", "1 meter=1"}, "--automation item 1: no parameter 'meter'"},
        {{"--automation", "2..1 depth=0..1"}, "--automation: no file '2..1 depth=0..1', and as automation: item 1"},
    };
    for (const auto& [args, message] : cases) {
        const Ran ran = run_tool(concat({"--plugin", plugin_path, in, path("never.wav")}, args));
        EXPECT_EQ(ran.code, exit_usage) << message;
        EXPECT_NE(ran.err.find(message), std::string::npos) << ran.err;
        EXPECT_FALSE(fs::exists(path("never.wav")));
    }
}

TEST_F(StudioRender, TheJsonSummarySaysWhatHappened) {
    const std::vector<float> a1 = saw(a1_hz, 4 * 48000);
    const std::string in = write_input("a1.wav", {a1, a1});
    const Ran ran = run_tool({"--plugin", plugin_path, "--json", "--set", "source=MIDI", "--notes",
                              "0 1 A1; 4.5 1 C2; 9 1 E1", "--automation", "1..2 width=0..50", "--tempo-map",
                              "0 120; 2 90", "--loop", "2..3x2", "--bits", "24", in, path("out.wav")});
    ASSERT_EQ(ran.code, exit_ok) << ran.err;
    const auto j = nlohmann::json::parse(ran.out);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["tool"]["name"], "tarvo-render");
    EXPECT_EQ(j["plugin"]["name"], "Tarvo");
    EXPECT_EQ(j["format"], "24-bit WAV");
    EXPECT_EQ(j["sample_rate"], 48000.0);
    EXPECT_EQ(j["transport"]["tempo_map"].size(), 2u);
    EXPECT_EQ(j["transport"]["tempo_from"], "--tempo-map");
    EXPECT_EQ(j["transport"]["loop"]["times"], 2);
    EXPECT_EQ(j["transport"]["loop"]["jumps"], 1);
    EXPECT_EQ(j["automation"]["parameters"][0]["parameter"], "Width");
    // Beats 1 .. 2 at 120 BPM: half a second, a value at least every 64 frames.
    EXPECT_GE(j["automation"]["values_sent"], 24000 / 64);
    EXPECT_EQ(j["notes"]["sent"], 2) << "the note at beat 9 lies after the input's end";
    EXPECT_EQ(j["notes"]["after_input_end"], 1);
    // The tempo change at beat 2, and the jump back to it (whose event carries that tempo).
    EXPECT_EQ(j["transport_events"], 2);
    EXPECT_EQ(j["latency"]["compensated"], true);
    // The saw at 0.5 peaks above full scale through Tarvo, which 24 bits cannot hold.
    EXPECT_GT(j["level"]["samples_beyond_full_scale"], 0);
    EXPECT_GT(j["level"]["peak_dbfs"], 0.0);
    ASSERT_EQ(j["warnings"].size(), 2u);
    EXPECT_NE(j["warnings"][0].get<std::string>().find("1 note starts at or after the end of the input"),
              std::string::npos);
    EXPECT_EQ(j["warnings"][1].get<std::string>().find(
                  std::to_string(j["level"]["samples_beyond_full_scale"].get<std::uint64_t>()) +
                  " samples beyond full scale"),
              0u)
        << j["warnings"][1];
    EXPECT_NE(ran.err.find("warning: 1 note starts"), std::string::npos) << "warnings still go to standard error";
}

}  // namespace
}  // namespace tarvo_render
