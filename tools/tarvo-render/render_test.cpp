// The whole tool, run in-process on the built Tarvo.clap: files in, files out, exit codes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "app.hpp"
#include "file_bytes.hpp"
#include "options.hpp"
#include "render_test_support.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

class RenderTool : public ScratchFolderTest {};

// Samples are uniform in [-0.5, 0.5) from one seeded generator, filling the channels one after
// another. The same seed gives the same audio on every run, and the channels differ from each
// other.
Channels noise(std::uint32_t channels, std::size_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Channels audio(channels, std::vector<float>(frames));
    for (auto& c : audio)
        for (auto& s : c) s = dist(rng);
    return audio;
}

// Through libsndfile's own writer, so the tool's reader meets a format it did not write.
void write_pcm16(const std::string& file, const Channels& audio, int rate, int format) {
    // The SF_INFO starts zeroed and gets channels, rate and format, which libsndfile needs to open
    // a file for writing. The frame count comes from channel 0, so every channel must be that
    // long.
    SF_INFO info{};
    info.channels = static_cast<int>(audio.size());
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    // An ASSERT inside a void helper ends only this helper; the caller carries on and fails at its
    // own checks.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    // libsndfile takes frames interleaved: frame i of every channel in order, then frame i + 1.
    for (std::size_t i = 0; i < audio[0].size(); ++i)
        for (const auto& c : audio) interleaved.push_back(c[i]);
    ASSERT_EQ(sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(audio[0].size())),
              static_cast<sf_count_t>(audio[0].size()));
    // sf_close flushes the samples and finishes the header; only after it is the file complete for
    // the tool to read.
    sf_close(f);
}

// On a read failure the test records a non-fatal failure and returns an empty AudioFile, so the
// caller's size checks fail instead of reading through an empty expected.
AudioFile read_back(const std::string& file) {
    auto audio = read_audio_file(file);
    EXPECT_TRUE(audio.has_value()) << (audio ? "" : audio.error());
    return audio ? *audio : AudioFile{};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The latency the summary reports, in frames.
std::size_t reported_latency(const std::string& summary) {
    const std::string label = "latency   ";
    const auto at = summary.find(label);
    if (at == std::string::npos) return 0;
    // std::stoul skips the leading space and stops at the first non-digit, so "latency   3224
    // frames" gives 3224. A summary without the label gives 0, which the test below rejects.
    return std::stoul(summary.substr(at + label.size()));
}

TEST_F(RenderTool, LatencyCompensatedOutputIsTheInputSampleForSample) {
    // Depth 0 and no low cut make Tarvo a pure delay of its latency; compensation must undo
    // exactly that delay, whatever the rate, layout, block size, format or transport.
    const std::vector<std::string> silent = {"--set", "depth=0", "--set", "low_cut=0 Hz"};
    constexpr int float_wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    struct Case {
        std::string name;
        int rate;
        std::uint32_t channels;
        std::vector<std::string> args;
        int format;
        std::optional<double> tail;  // as given on the command line
        bool compensated;
    };
    const std::vector<Case> cases = {
        {"stereo 48k", 48000, 2, concat(silent, {"--block", "512"}), float_wav, {}, true},
        {"mono 44.1k, odd blocks", 44100, 1, concat(silent, {"--block", "333"}), float_wav, {}, true},
        {"stereo 96k, no tail", 96000, 2, concat(silent, {"--block", "4096"}), float_wav, 0.0, true},
        {"names instead of ids, a second's tail",
         48000,
         2,
         {"--set", "DEPTH=0 %", "--set", "Low cut=0 Hz"},
         float_wav,
         1.0,
         true},
        {"stopped transport elsewhere in the song",
         48000,
         2,
         concat(silent, {"--stopped", "--position", "13.25", "--tempo", "97"}),
         float_wav,
         {},
         true},
        {"16-bit FLAC input, one frame a block",
         48000,
         1,
         concat(silent, {"--block", "1"}),
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         {},
         true},
        {"uncompensated",
         48000,
         2,
         concat(silent, {"--no-latency-compensation", "--block", "1000"}),
         float_wav,
         {},
         false},
        {"uncompensated without a tail", 48000, 1, concat(silent, {"--no-latency-compensation"}), float_wav, 0.0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool flac = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
        const std::string in = path(flac ? "in.flac" : "in.wav"), out = path("out.wav");
        // Each case writes 1.5 s of noise with seed 7, 72000 frames at 48 kHz, through libsndfile
        // in the case's format.
        write_pcm16(in, noise(c.channels, static_cast<std::size_t>(c.rate * 3 / 2), 7), c.rate, c.format);
        // Compare with what any reader gets from the file: FLAC has quantised the noise.
        const Channels input = read_back(in).channels;
        ASSERT_EQ(input.size(), c.channels);
        const std::size_t n = input[0].size();

        // The plug-in, input and output come first, then the case's options; a tail is passed only
        // when the case gives one.
        std::vector<std::string> args = concat({"--plugin", plugin_path, in, out}, c.args);
        // std::to_string prints six decimals, e.g. "1.000000", which the tool reads as one second.
        if (c.tail) args = concat(args, {"--tail", std::to_string(*c.tail)});
        const Ran ran = run_tool(args);
        ASSERT_EQ(ran.code, 0) << ran.err;
        const AudioFile output = read_back(out);
        ASSERT_EQ(output.sample_rate, c.rate);
        ASSERT_EQ(output.channels.size(), c.channels) << "mono stays mono through the plug-in's mono layout";

        // After the input's last frame comes the tail (half a second unless given), whether
        // the latency is cut from the front or kept there.
        const std::size_t latency = reported_latency(ran.out);
        ASSERT_GT(latency, 0u) << "Tarvo reports its lookahead: " << ran.out;
        // The tail defaults to half a second: 24000 frames at 48 kHz, 22050 at 44.1 kHz, and 0
        // when given as zero.
        const auto tail = static_cast<std::size_t>(c.tail.value_or(0.5) * c.rate);
        const std::size_t delay = c.compensated ? 0 : latency;
        // For stereo 48 kHz compensated this is 0 + 72000 + 24000 = 96000 frames; uncompensated,
        // the latency is added in front.
        ASSERT_EQ(output.channels[0].size(), delay + n + tail);

        for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
            const auto& o = output.channels[ch];
            for (std::size_t i = 0; i < o.size(); ++i) {
                // Exact equality holds because the silent settings make the plug-in copy samples
                // unchanged: every frame is the input shifted by the delay, and zero before it and
                // through the tail.
                const float expected = i >= delay && i - delay < n ? input[ch][i - delay] : 0.0f;
                ASSERT_EQ(o[i], expected) << "channel " << ch << " frame " << i;
            }
        }
        fs::remove(in);
        fs::remove(out);
    }
}

double rms(const std::vector<float>& x, std::size_t frames) {
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) sum += double(x[i]) * x[i];
    // The caller must pass a positive count; zero would divide zero by zero.
    return std::sqrt(sum / static_cast<double>(frames));
}

TEST_F(RenderTool, DemoRendersDryAndProcessedFiles) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool wide;
    };
    const std::vector<Case> cases = {
        {"defaults: the plug-in tracks the audio", {}, false},
        {"the demo's notes drive the MIDI source", {"--set", "source=MIDI"}, false},
        {"triplets with a stereo offset", {"--set", "rate=1/8T", "--set", "width=50 %"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path("demo.wav"), dry = path("demo-dry.wav");
        // --demo writes the processed file and a "-dry" sibling holding the demo before the
        // plug-in; both are read below.
        const Ran ran =
            run_tool(concat({"--plugin", plugin_path, "--rate", "48000", "--duration", "4", "--demo", out}, c.args));
        ASSERT_EQ(ran.code, 0) << ran.err;
        EXPECT_EQ(ran.err, "") << "no warnings, and no progress bar off a terminal";
        EXPECT_NE(ran.out.find("built-in demo"), std::string::npos) << ran.out;

        const AudioFile d = read_back(dry), o = read_back(out);
        ASSERT_EQ(d.sample_rate, 48000.0);
        ASSERT_EQ(o.sample_rate, 48000.0);
        ASSERT_EQ(d.channels.size(), 2u);
        ASSERT_EQ(o.channels.size(), 2u);
        constexpr std::size_t frames = 4 * 48000;
        ASSERT_EQ(d.channels[0].size(), frames);
        // 4 s at 48 kHz is 192000 frames. The processed file adds the default half-second tail of
        // 24000, and since latency is compensated by default nothing more.
        ASSERT_EQ(o.channels[0].size(), frames + 24000);

        // The difference is measured only across the dry span, and the width is the largest
        // left-minus-right gap. The dry demo's channels are identical, so any width comes from the
        // plug-in.
        double difference = 0.0, width = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t i = 0; i < o.channels[ch].size(); ++i) {
                ASSERT_TRUE(std::isfinite(o.channels[ch][i])) << "channel " << ch << " frame " << i;
                if (i < frames)
                    difference = std::max(difference, double(std::fabs(o.channels[ch][i] - d.channels[ch][i])));
            }
        }
        for (std::size_t i = 0; i < frames; ++i)
            width = std::max(width, double(std::fabs(o.channels[0][i] - o.channels[1][i])));
        EXPECT_GT(rms(d.channels[0], frames), 0.05) << "the dry demo is not silent";
        EXPECT_GT(rms(o.channels[0], frames), 0.05) << "the output is not silent";
        EXPECT_GT(difference, 0.05) << "the copy is heard";
        if (c.wide) {
            EXPECT_GT(width, 0.01) << "the width offsets the right channel";
        } else {
            // Exactly zero: without width the plug-in must treat both channels identically, sample
            // for sample.
            EXPECT_EQ(width, 0.0) << "identical channels stay identical without width";
        }
        fs::remove(out);
        fs::remove(dry);
    }
}

// A host that gives the song position of the plug-in's output (the input's less the latency,
// as Ardour does) is the same song to Tarvo set to match: with --output-position, Host timing
// Output (set, or Auto by the host's name) renders what a host giving the input's position
// renders, loops and tempo changes included. Not bit for bit: CLAP carries a song position in
// fixed point (2^-31 beats), and the two positions round apart by up to that much. That moves
// the copy's tap by a millionth of a sample or less, and where a grid line falls exactly on a
// frame (every beat of 120 BPM at 48 kHz does) it may start the copy's 6 ms crossfade into the
// next cycle one frame apart: 2e-4 at most here, so the bound is -60 dBFS. Read the other
// way, the beat is one latency off, which is audible.
TEST_F(RenderTool, AHostGivingTheOutputsPositionRendersAsOneGivingTheInputs) {
    const std::string output_state = path("output.state");
    // The state blob is the JSON's length as eight bytes, least significant first, followed by the
    // JSON itself, in the form --load-state reads here.
    const std::string json = R"({"params":{},"fields":{"host_timing":"output"}})";
    std::vector<std::uint8_t> blob(8);
    for (int i = 0; i < 8; ++i) blob[i] = static_cast<std::uint8_t>(json.size() >> (8 * i));
    blob.insert(blob.end(), json.begin(), json.end());
    ASSERT_TRUE(write_file_bytes(output_state, blob).has_value());

    struct Song {
        const char* label;
        std::vector<std::string> args;
    };
    const Song songs[] = {
        {"48 kHz, 120 BPM", {"--rate", "48000", "--tempo", "120"}},
        {"44.1 kHz, a tempo change and a loop",
         {"--rate", "44100", "--tempo-map", "0 97; 3 140", "--loop", "2..5x2", "--set", "rate=1/16"}},
    };
    // Every render writes the same out.wav, which is read back at once before the next one
    // replaces it.
    const auto render = [&](const Song& song, const std::vector<std::string>& host) {
        const std::string out = path("out.wav");
        const Ran ran = run_tool(
            concat(concat({"--plugin", plugin_path, "-y", "--duration", "5", "--set", "depth=100 %", "--demo", out},
                          song.args),
                   host));
        EXPECT_EQ(ran.code, 0) << ran.err;
        return read_back(out).channels;
    };
    const auto largest_difference = [](const Channels& a, const Channels& b) {
        // A mismatch in channel count or length, or an empty render, starts at 1.0, which is over
        // both bounds, and skips the loop.
        double d = a.size() == b.size() && !a.empty() && a[0].size() == b[0].size() ? 0.0 : 1.0;
        for (std::size_t c = 0; d < 1.0 && c < a.size(); ++c)
            for (std::size_t i = 0; i < a[c].size(); ++i) d = std::max(d, double(std::fabs(a[c][i] - b[c][i])));
        return d;
    };
    for (const Song& song : songs) {
        SCOPED_TRACE(song.label);
        const Channels reference = render(song, {});
        struct Host {
            const char* label;
            std::vector<std::string> args;
            bool same;
        };
        // The first two set the plug-in to expect the output's position and must land within 1e-3
        // of the reference. The last gives the output's position without that setting and must
        // differ by more than 0.05, showing that the one-latency shift is heard.
        const Host hosts[] = {
            {"Ardour, Auto", {"--output-position", "--host-name", "Ardour"}, true},
            {"another host, Output", {"--output-position", "--load-state", output_state}, true},
            {"another host, Auto", {"--output-position"}, false},
        };
        for (const Host& h : hosts) {
            SCOPED_TRACE(h.label);
            const double d = largest_difference(render(song, h.args), reference);
            if (h.same) {
                EXPECT_LE(d, 1e-3);
            } else {
                EXPECT_GT(d, 0.05);
            }
        }
    }
}

TEST_F(RenderTool, NotesDriveTheMidiSource) {
    const std::string in = path("in.wav");
    const Channels tone = noise(2, 96000, 3);
    ASSERT_TRUE(write_wav_file(in, tone, 48000.0).has_value());
    // The file holds the same line as the inline list "0 4 A1", so the two renders must agree.
    ASSERT_TRUE(
        write_file_bytes(path("notes.txt"), std::vector<std::uint8_t>{'0', ' ', '4', ' ', 'A', '1', '\n'}).has_value());

    const auto render_with = [&](const std::string& notes, const std::string& out) {
        // --notes takes a file when one exists at that path, and otherwise parses the text as an
        // inline list, as a failure case below shows.
        const Ran ran = run_tool({"--plugin", plugin_path, "--set", "source=MIDI", "--notes", notes, in, path(out)});
        EXPECT_EQ(ran.code, 0) << ran.err;
        // The summary must count exactly one note that reached the plug-in.
        EXPECT_NE(ran.out.find("notes     1"), std::string::npos) << ran.out;
        return read_back(path(out)).channels;
    };
    const Channels from_file = render_with(path("notes.txt"), "file.wav");
    const Channels inline_a1 = render_with("0 4 A1", "a1.wav");
    const Channels inline_c2 = render_with("0 4 C2", "c2.wav");
    EXPECT_EQ(from_file, inline_a1) << "a file and an inline list are the same notes";
    double difference = 0.0;
    for (std::size_t i = 0; i < inline_a1[0].size(); ++i)
        difference = std::max(difference, double(std::fabs(inline_a1[0][i] - inline_c2[0][i])));
    // Only the left channel is compared; a different key must move the output by more than 0.01
    // somewhere.
    EXPECT_GT(difference, 0.01) << "another note gives another detune";
}

TEST_F(RenderTool, StateSavedAfterSettingsLoadsBack) {
    const std::string first = path("first.state"), second = path("second.state");
    // The first run sets the parameters and saves them; the demo output only gives the run
    // something to write.
    Ran ran = run_tool({"--plugin", plugin_path, "--duration", "0.1", "--set", "depth=0", "--set", "low_cut=0 Hz",
                        "--save-state", first, "--demo", path("demo.wav")});
    ASSERT_EQ(ran.code, 0) << ran.err;

    // Loaded without any --set, the state alone makes the plug-in a pure delay again.
    const std::string in = path("in.wav"), out = path("out.wav");
    const Channels input = noise(2, 48000, 11);
    ASSERT_TRUE(write_wav_file(in, input, 48000.0).has_value());
    // No --set is given, and a zero tail keeps the output as long as the input, so compensated
    // output must equal the input exactly.
    ran = run_tool({"--plugin", plugin_path, "--load-state", first, "--save-state", second, "--tail", "0", in, out});
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(read_back(out).channels, input);
    // The state saved after loading must be byte for byte the state that was loaded.
    EXPECT_EQ(read_file_bytes(first).value(), read_file_bytes(second).value()) << "load then save is lossless";
}

// A failure case: its expected exit code and a piece of text that must appear on standard error.
struct Failing {
    std::string name;
    std::vector<std::string> args;
    int code;
    std::string message_part;
};

TEST_F(RenderTool, FailuresWriteNothing) {
    const std::string wav = path("in.wav"), low_rate = path("low.wav"), three = path("three.wav"),
                      junk = path("junk.bin");
    ASSERT_TRUE(write_wav_file(wav, noise(2, 4800, 1), 48000.0).has_value());
    // A 4000 Hz file, the rate at which the plug-in refuses to activate.
    ASSERT_TRUE(write_wav_file(low_rate, noise(1, 4000, 1), 4000.0).has_value());
    ASSERT_TRUE(write_wav_file(three, noise(3, 4800, 1), 48000.0).has_value());
    // Sixty-four identical bytes that no reader accepts as audio, plug-in or state.
    ASSERT_TRUE(write_file_bytes(junk, std::vector<std::uint8_t>(64, 0x5a)).has_value());
    const std::string p = plugin_path;

    // Those without an input render the demo, asked for.
    const std::vector<Failing> cases = {
        {"refused choice",
         {"--plugin", p, "--demo", "--set", "rate=fast"},
         exit_usage,
         "'Rate' refuses 'fast' (it takes: 1/1, 1/2"},
        {"refused note", {"--plugin", p, "--demo", "--set", "note=H9"}, exit_usage, "'Note' refuses 'H9'"},
        {"refused number", {"--plugin", p, "--demo", "--set", "depth=lots"}, exit_usage, "'Depth' refuses 'lots'"},
        {"refused after good ones",
         {"--plugin", p, "--demo", "--set", "depth=10", "--set", "gate=loud"},
         exit_usage,
         "'Gate' refuses"},
        {"unknown parameter",
         {"--plugin", p, "--demo", "--set", "nosuch=1"},
         exit_usage,
         "no parameter 'nosuch' (the plug-in has: Pitch source, Note"},
        {"bad note list",
         {"--plugin", p, "--demo", "--notes", "0 1 H1"},
         exit_usage,
         "--notes: no file '0 1 H1', and as a note list: item 1"},
        {"bad option", {"--plugin", p, "--demo", "--tempo", "fast"}, exit_usage, "not a number"},
        {"missing input", {"--plugin", p, path("missing.wav")}, exit_failure, "cannot read"},
        {"unreadable input", {"--plugin", p, junk}, exit_failure, "cannot read"},
        {"three channels", {"--plugin", p, three}, exit_failure, "only mono and stereo"},
        {"missing plug-in", {"--plugin", path("none.clap"), "--demo"}, exit_failure, "none.clap"},
        {"not a plug-in", {"--plugin", junk, "--demo"}, exit_failure, "junk.bin"},
        {"unknown plug-in id",
         {"--plugin", p, "--demo", "--id", "org.example.none"},
         exit_failure,
         "offers no plug-in 'org.example.none'"},
        {"missing state", {"--plugin", p, "--demo", "--load-state", path("none.state")}, exit_failure, "cannot read"},
        {"corrupt state", {"--plugin", p, "--demo", "--load-state", junk}, exit_failure, "loading the state"},
        {"rate the plug-in refuses", {"--plugin", p, low_rate}, exit_failure, "did not activate at 4000 Hz"},
    };
    const std::string out = path("out.wav"), dry = path("out-dry.wav"), state = path("saved.state");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case also asks for a saved state and an output, so the checks below can see that
        // neither was written.
        const Ran ran = run_tool(concat(c.args, {"--save-state", state, out}));
        EXPECT_EQ(ran.code, c.code);
        EXPECT_NE(ran.err.find(c.message_part), std::string::npos) << ran.err;
        // A failure prints nothing on standard output, not even a summary.
        EXPECT_EQ(ran.out, "");
        EXPECT_FALSE(fs::exists(out)) << "no output";
        EXPECT_FALSE(fs::exists(dry)) << "no dry demo";
        // The saved state is checked only for usage failures; for the rest it is removed either
        // way before the next case.
        if (c.code == exit_usage) {
            EXPECT_FALSE(fs::exists(state)) << "no saved state";
        }
        fs::remove(state);
    }
}

TEST_F(RenderTool, AStereoFileReachesAMonoPluginAsItsMix) {
#ifdef TARVO_THIRD_PARTY_CLAP_DIR
    const std::string zam_delay = std::string(TARVO_THIRD_PARTY_CLAP_DIR) + "/ZamDelay.clap";
#else
    const std::string zam_delay;
#endif
    // GTEST_SKIP marks the test skipped rather than failed when the mono plug-in is not configured
    // or not present.
    if (zam_delay.empty() || !fs::exists(zam_delay)) GTEST_SKIP() << "zam-plugins' ZamDelay.clap is not installed";
    // A plug-in of another framework, mono only, and with all of its dry signal and none of
    // its delay it passes its input straight through.
    const std::string in = path("in.wav"), out = path("out.wav");
    const Channels input = noise(2, 24000, 5);
    ASSERT_TRUE(write_wav_file(in, input, 48000.0).has_value());
    const Ran ran = run_tool({"--plugin", zam_delay, "--set", "dry/wet=0", "--tail", "0", in, out});
    ASSERT_EQ(ran.code, 0) << ran.err;
    // Standard error must be empty: with no notes of its own sent to a plug-in lacking a note
    // input, there is nothing to warn about.
    EXPECT_EQ(ran.err, "") << "the tool sends no notes of its own to a plug-in without a note input";
    const AudioFile output = read_back(out);
    ASSERT_EQ(output.channels.size(), 1u);
    ASSERT_EQ(output.channels[0].size(), input[0].size());
    for (std::size_t i = 0; i < input[0].size(); ++i)
        ASSERT_EQ(output.channels[0][i], 0.5f * input[0][i] + 0.5f * input[1][i]) << "frame " << i;
}

TEST_F(RenderTool, TheInputIsNeverOverwritten) {
    const std::string in = path("in.wav");
    const Channels input = noise(1, 4800, 2);
    ASSERT_TRUE(write_wav_file(in, input, 48000.0).has_value());
    // The output path is written differently from the input's but names the same file; the tool
    // must refuse with a usage error and leave the input untouched.
    const Ran ran = run_tool({"--plugin", plugin_path, in, (dir_ / "." / "in.wav").string()});
    EXPECT_EQ(ran.code, exit_usage);
    EXPECT_NE(ran.err.find("overwrite"), std::string::npos) << ran.err;
    EXPECT_EQ(read_back(in).channels, input);
}

// Every value the manual's table of controls writes (each end of a range, each choice,
// each default), under the id it names, as automation: one render takes them all or
// names the first it refuses.
TEST_F(RenderTool, TheManualsSpellingsOfEveryControlAreTaken) {
    const auto manual = read_file_bytes(TARVO_MANUAL_PATH);
    ASSERT_TRUE(manual.has_value()) << manual.error();
    std::istringstream lines(std::string(manual->begin(), manual->end()));
    // Drops the leading '|' and splits on '|', trimming spaces from each cell; an all-space cell
    // becomes empty.
    const auto cells_of = [](const std::string& line) {
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        return cells;
    };
    std::string automation;
    std::set<std::string> ids;
    double beat = 0.0;
    // Each value is set 0.01 beat after the last, so every spelling is its own event and keeps its
    // order.
    const auto add = [&](const std::string& id, const std::string& text) {
        automation += plain_number(beat) + " " + id + "=" + text + "\n";
        beat += 0.01;
    };
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| ")) continue;
        const auto cells = cells_of(line);
        // Only table rows with at least five cells, whose second cell is a back-quoted id,
        // describe a control.
        if (cells.size() < 5 || !cells[1].starts_with('`')) continue;
        const std::string id = cells[1].substr(1, cells[1].size() - 2);
        ids.insert(id);
        // The range cell loses any " (...)" note; "A to B" yields both ends, and anything else is
        // a comma list of choices.
        std::string range = cells[3].substr(0, cells[3].find(" ("));
        if (const auto to = range.find(" to "); to != std::string::npos) {
            add(id, range.substr(0, to));
            add(id, range.substr(to + 4));
        } else {
            std::istringstream choices(range);
            for (std::string choice; std::getline(choices, choice, ',');)
                add(id, choice.substr(choice.starts_with(' ')));
        }
        // The fifth cell is the control's default, which is also sent.
        add(id, cells[4]);
    }
    // All fourteen controls must appear, so a control missing from the table fails here instead of
    // going untested.
    EXPECT_EQ(ids, (std::set<std::string>{"rate", "harmonic", "depth", "low_cut", "width", "output", "bypass", "source",
                                          "scale", "note", "bends", "phase", "gate", "snap"}))
        << "every control of the plug-in, by the id --set takes";
    ASSERT_TRUE(write_file_bytes(path("manual.txt"), std::vector<std::uint8_t>(automation.begin(), automation.end()))
                    .has_value());
    const std::string in = path("in.wav");
    ASSERT_TRUE(write_wav_file(in, noise(2, 4800, 4), 48000.0).has_value());
    const Ran ran = run_tool({"--plugin", plugin_path, "--automation", path("manual.txt"), in, path("out.wav")});
    // A zero exit means the plug-in accepted every spelling; otherwise the error names the first
    // one it refused, and the automation is printed alongside it.
    EXPECT_EQ(ran.code, exit_ok) << ran.err << "\nthe automation:\n" << automation;
}

TEST_F(RenderTool, HelpGoesToStandardOutput) {
    // --help prints the usage on standard output, exits 0 and writes nothing to standard error.
    const Ran ran = run_tool({"--help"});
    EXPECT_EQ(ran.code, 0);
    EXPECT_NE(ran.out.find("Usage: tarvo-render"), std::string::npos);
    EXPECT_EQ(ran.err, "");
}

}  // namespace
}  // namespace tarvo_render
