// The render's pure pieces: parameter lookup, layout choice, transport, padding, the bar.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "audio_stream.hpp"
#include "demo_synth.hpp"
#include "pending_file.hpp"
#include "plugin_setup.hpp"
#include "progress.hpp"
#include "render_loop.hpp"

namespace tarvo_render {
namespace {

// The expectations pin the id to a base-31 sum over the characters: "" gives 0, "a" gives 97, and
// "ab" gives 97 * 31 + 98 = 3105.
TEST(RenderParts, ParameterIdsHashTheirStrings) {
    EXPECT_EQ(clap_id_of(""), 0u);
    EXPECT_EQ(clap_id_of("a"), 97u);
    EXPECT_EQ(clap_id_of("ab"), 97u * 31u + 98u);
    // Long strings overflow; bit 31 is cleared so the id is never CLAP's invalid id.
    for (const char* text : {"a_rather_long_parameter_identifier", "low_cut", "bypass", "\xff\xff\xff\xff\xff\xff\xff"})
        EXPECT_EQ(clap_id_of(text) & 0x80000000u, 0u) << text;
}

// Only the id and the name are set. The id is the hash of the id string, so a key can reach this
// parameter either through that string or through its name.
host::ParamInfo param(std::string_view id, std::string name) {
    host::ParamInfo info;
    info.id = clap_id_of(id);
    info.name = std::move(name);
    return info;
}

// A channel count of zero means the port is absent, so has_main_input and has_main_output follow
// the counts; config(3, "Mono analyser", 1, 0) has an input and no output.
host::AudioPortsConfig config(clap_abi::clap_id id, std::string name, std::uint32_t in, std::uint32_t out) {
    host::AudioPortsConfig c;
    c.id = id;
    c.name = std::move(name);
    c.has_main_input = in > 0;
    c.main_input_channel_count = in;
    c.has_main_output = out > 0;
    c.main_output_channel_count = out;
    return c;
}

TEST(RenderParts, ParametersAreFoundByIdStringOrName) {
    // "gain" names one parameter and is the id string of another: the id wins, because a
    // name can change between versions and an id cannot.
    const std::vector<host::ParamInfo> params = {
        param("rate", "Rate"),
        param("low_cut", "Low cut"),
        param("gain", "Volume"),
        param("volume", "Gain"),
    };
    // Each key is paired with the name it must reach, or with nothing when the lookup must fail.
    // Names match in any case ("RATE", "LOW CUT"). Id strings must match exactly, so "Low_cut"
    // fails. A trailing space or an empty key also fails.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"rate", "Rate"},       {"RATE", "Rate"},   {"low_cut", "Low cut"}, {"Low cut", "Low cut"},
        {"LOW CUT", "Low cut"}, {"gain", "Volume"}, {"Gain", "Gain"},       {"volume", "Gain"},
        {"Low_cut", {}},        {"Rate ", {}},      {"nosuch", {}},         {"", {}},
    };
    // "gain" reaches Volume through its id even though Gain's name also matches it in another
    // case, while "Gain" no longer hashes to that id and so falls to the name.
    for (const auto& [key, name] : cases) {
        const auto found = find_param(params, key);
        if (name) {
            ASSERT_TRUE(found.has_value()) << key << ": " << found.error();
            EXPECT_EQ(found->name, *name) << key;
        } else {
            ASSERT_FALSE(found.has_value()) << key << " found " << found->name;
            // A failed lookup lists every name in declaration order, joined by ", ", so the user
            // sees what the plug-in offers.
            EXPECT_NE(found.error().find("Rate, Low cut, Volume, Gain"), std::string::npos) << found.error();
        }
    }
    // With no parameters at all the error says so rather than listing an empty set.
    EXPECT_NE(find_param({}, "rate").error().find("no parameters"), std::string::npos);
}

TEST(RenderParts, IdStringsAreFoundForTheUnknownParameterList) {
    host::ParamInfo foreign;  // another framework's plain index
    foreign.id = 5;
    foreign.name = "Feedback";
    const std::vector<host::ParamInfo> params = {
        param("low_cut", "Low cut"),          // the name with '_'
        param("source", "Pitch source"),      // one word of the name
        param("scale", "Key lock"),           // nothing like the name: found by search
        param("lfo_rate_in_hz", "LFO rate"),  // neither: too long to search
        foreign,
    };
    // There is one entry per parameter, in order. The foreign index and the long id get none, so
    // those two appear with '-' in the listing below.
    const std::vector<std::optional<std::string>> expected = {"low_cut", "source", "scale", {}, {}};
    EXPECT_EQ(id_strings_of(params), expected);

    const auto missed = find_param(params, "nosuch");
    ASSERT_FALSE(missed.has_value());
    // The unknown-parameter listing indents four spaces and pads the id column to one width:
    // "scale" and "-" are both followed by enough spaces to fill nine characters.
    EXPECT_NE(missed.error().find("\n    scale    Key lock"), std::string::npos) << missed.error();
    EXPECT_NE(missed.error().find("\n    -        Feedback"), std::string::npos) << missed.error();
}

// A three-frame mono source is read for four frames. The missing frame comes back as 0 on both
// channels, and the read still succeeds.
TEST(RenderParts, MonoIsHeardOnBothStereoChannels) {
    MonoAsStereo stereo(std::make_unique<MemorySource>(Channels{{0.1f, 0.2f, 0.3f}}, 44100.0));
    EXPECT_EQ(stereo.channels(), 2u);
    EXPECT_EQ(stereo.frames(), 3u);
    EXPECT_EQ(stereo.sample_rate(), 44100.0);
    // The 9.0 fill shows that every sample, including the one past the source's end, was
    // overwritten.
    Channels got(2, std::vector<float>(4, 9.0f));
    std::vector<std::span<float>> spans(got.begin(), got.end());
    ASSERT_TRUE(stereo.read(spans, 4).has_value());
    const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.0f};
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
}

TEST(RenderParts, PendingFilesAppearOnlyWhenCommitted) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs apart, and remove_all first clears anything an earlier
    // run left behind.
    const fs::path dir = fs::temp_directory_path() / ("tarvo_render_pending_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto contents = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::ranges::sort(names);
        return names;
    };
    const std::vector<std::uint8_t> data = {'n', 'e', 'w'};
    struct Case {
        std::string name;
        bool exists_before;      // the target holds "old" from the start
        bool appears_meanwhile;  // another program creates it while the file is pending
        bool commit;
        bool replace;
        bool committed;    // commit() succeeds
        std::string left;  // the target's contents afterwards ("" for none)
    };
    const std::vector<Case> cases = {
        {"a new file", false, false, true, false, true, "new"},
        {"dropped before it was finished", false, false, false, false, false, ""},
        {"an old file replaced on request", true, false, true, true, true, "new"},
        {"one that appeared meanwhile is kept", false, true, true, false, false, "old"},
        {"one that appeared meanwhile, replaced on request", false, true, true, true, true, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / "out.wav";
        // The temporary ofstream writes "old" and closes at the end of the statement, so the file
        // is complete before create() runs.
        if (c.exists_before) std::ofstream(target) << "old";
        {
            // The scope ends the PendingFile before the checks below, which is when an uncommitted
            // or refused temporary must be gone.
            auto file = PendingFile::create(target);
            ASSERT_TRUE(file.has_value()) << file.error();
            EXPECT_EQ(file->temporary().parent_path(), target.parent_path()) << "beside its target";
            EXPECT_EQ(fs::exists(target), c.exists_before) << "nothing at the target while it is written";
            ASSERT_TRUE(file->write_all(data).has_value());
            // Another program creating the target while the file is pending: commit(false) must
            // then refuse rather than replace it.
            if (c.appears_meanwhile) std::ofstream(target) << "old";
            if (c.commit) {
                const auto ok = file->commit(c.replace);
                EXPECT_EQ(ok.has_value(), c.committed);
                if (!ok) {
                    EXPECT_NE(ok.error().find("appeared while rendering"), std::string::npos) << ok.error();
                }
            }
        }
        // Afterwards the directory holds at most the target, whether the file was committed,
        // refused or dropped.
        EXPECT_EQ(entries(), c.left.empty() ? std::vector<std::string>{} : std::vector<std::string>{"out.wav"})
            << "no temporary file is left";
        if (!c.left.empty()) {
            EXPECT_EQ(contents(target), c.left);
        }
        fs::remove(target);
    }
    // create() fails up front when the target's directory does not exist.
    EXPECT_FALSE(PendingFile::create(dir / "missing" / "out.wav").has_value()) << "a directory that does not exist";
    fs::remove_all(dir);
}

TEST(RenderParts, LayoutIsChangedOnlyWhenTheInputNeedsIt) {
    const std::vector<host::AudioPortsConfig> stereo_and_mono = {config(0, "Stereo", 2, 2), config(7, "Mono", 1, 1)};
    const std::vector<host::AudioPortsConfig> mono_without_output = {config(3, "Mono analyser", 1, 0)};
    struct Case {
        std::vector<host::AudioPortsConfig> configs;
        std::uint32_t channels;
        std::uint32_t current;
        std::optional<clap_abi::clap_id> expected;
    };
    // Tracing the cases: 1 channel into a current 2 picks Mono (7); 2 into a current 2 needs
    // nothing; 2 into a current 1 picks Stereo, whose id 0 is a real choice and hence an optional.
    // A config with no output is never picked, and an empty list picks nothing.
    const std::vector<Case> cases = {
        {stereo_and_mono, 1, 2, 7u}, {stereo_and_mono, 2, 2, {}},     {stereo_and_mono, 2, 1, 0u},
        {stereo_and_mono, 1, 1, {}}, {mono_without_output, 1, 2, {}}, {{}, 1, 2, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_ports_config(c.configs, c.channels, c.current), c.expected)
            << c.channels << " channels into " << c.current << " with " << c.configs.size() << " configs";
    }
}

TEST(RenderParts, TransportRunsFromThePositionOnlyWhilePlaying) {
    struct Case {
        TransportSettings settings;
        std::uint64_t frame;
        double rate;
        double beats;
        std::int32_t bar;
    };
    // At 120 BPM, 48000 frames at 48 kHz are 1 s, or 2 beats. At 90 BPM from beat 8, 44100 frames
    // are 1.5 beats, giving 9.5 in bar 2. Beat -1 lies in bar -1, so bars are floored rather than
    // truncated. Stopped, the position stays at 6 however far the frame is.
    const std::vector<Case> cases = {
        {{120.0, 0.0, true}, 0, 48000.0, 0.0, 0},     {{120.0, 0.0, true}, 48000, 48000.0, 2.0, 0},
        {{120.0, 0.0, true}, 96000, 48000.0, 4.0, 1}, {{90.0, 8.0, true}, 44100, 44100.0, 9.5, 2},
        {{120.0, -1.0, true}, 0, 48000.0, -1.0, -1},  {{120.0, 6.0, false}, 480000, 48000.0, 6.0, 1},
    };
    for (const auto& c : cases) {
        const host::Transport t = transport_at(c.settings, c.frame, c.rate);
        EXPECT_DOUBLE_EQ(t.song_pos_beats, c.beats) << c.frame;
        // Seconds come from beats at the one tempo, counted from beat zero rather than from the
        // first frame.
        EXPECT_DOUBLE_EQ(t.song_pos_seconds, c.beats * 60.0 / c.settings.tempo) << c.frame;
        EXPECT_EQ(t.bar_number, c.bar) << c.frame;
        EXPECT_DOUBLE_EQ(t.bar_start_beats, c.bar * 4.0) << c.frame;
        EXPECT_EQ(t.tempo, c.settings.tempo);
        EXPECT_EQ(t.playing, c.settings.playing);
    }
}

TEST(RenderParts, PaddingIsTheLatencyAndThenTheTail) {
    // The tail is heard after the input's last frame, so the latency comes on top of it
    // whether it is compensated or kept in the output.
    struct Case {
        std::string name;
        std::optional<double> tail;
        std::uint32_t latency;
        std::optional<std::uint32_t> plugin_tail;
        std::uint64_t expected;
    };
    // At 48 kHz half a second is 24000 frames. A 96000-frame plug-in tail beats it, while 10
    // frames does not. The huge reported tail stops at 60 * 48000 = 2880000. A tail of 1/96000 s
    // is half a frame and rounds up to 1.
    const std::vector<Case> cases = {
        {"default: latency plus half a second", {}, 3224, {}, 3224 + 24000},
        {"a longer plug-in tail is honoured", {}, 100, 96000, 100 + 96000},
        {"a shorter plug-in tail is not", {}, 100, 10, 100 + 24000},
        {"an endless tail is capped at a minute", {}, 0, 0xFFFFFFF0u, 60 * 48000},
        {"explicit tail after the latency", 2.0, 3224, {}, 3224 + 96000},
        {"explicit half second", 0.5, 3224, {}, 3224 + 24000},
        {"explicit zero: the last input frame and nothing after it", 0.0, 3224, {}, 3224},
        {"explicit tail rounds up", 1.0 / 96000.0, 0, {}, 1},
        {"an explicit tail overrides the plug-in's", 0.25, 100, 96000, 100 + 12000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(padding_frames(c.tail, c.latency, c.plugin_tail, 48000.0), c.expected) << c.name;
    }
}

TEST(RenderParts, ProgressBar) {
    // The '#' count and the percentage both round down: 0.52 of 10 gives 5 and 52%, and 0.999 of 4
    // gives 3 and 99%. Values past 1 clamp to full, and negatives and NaN show as empty.
    const std::vector<std::tuple<double, int, std::string>> cases = {
        {0.52, 10, "[#####.....] 52%"},
        {0.0, 10, "[..........] 0%"},
        {1.0, 10, "[##########] 100%"},
        {0.999, 4, "[###.] 99%"},
        {1.5, 4, "[####] 100%"},
        {-0.5, 4, "[....] 0%"},
        {std::numeric_limits<double>::quiet_NaN(), 4, "[....] 0%"},
    };
    for (const auto& [fraction, width, expected] : cases)
        EXPECT_EQ(progress_bar(fraction, width), expected) << fraction;

    std::ostringstream quiet;
    {
        // A disabled display writes nothing, not even the final line end.
        ProgressDisplay off(quiet, false);
        off.update(1, 2);
        off.finish();
    }
    EXPECT_EQ(quiet.str(), "") << "a disabled bar writes nothing";

    std::ostringstream shown;
    {
        ProgressDisplay on(shown, true);
        on.update(0, 1000);
        // A redraw happens only when the shown percentage changes; each redraw starts with "\r" so
        // it overwrites the line in place.
        on.update(1, 1000);  // still 0%: no redraw
        on.update(500, 1000);
        on.update(1000, 1000);
    }  // the destructor ends the line
    // progress_bar with no width uses its default, the same width the display draws with.
    const std::string bar0 = progress_bar(0.0), bar50 = progress_bar(0.5), bar100 = progress_bar(1.0);
    EXPECT_EQ(shown.str(), "\r" + bar0 + "\r" + bar50 + "\r" + bar100 + "\n");
}

TEST(RenderParts, DemoSongAndSynth) {
    const DemoSong song = demo_song();
    EXPECT_EQ(song.length_beats, 32.0) << "8 bars of 4/4";
    bool legato = false;
    bool rest = false;
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const auto& n = song.notes[i];
        // Every note ends within the 32 beats, lies in a bass range, and at least one overlaps the
        // next note while another leaves a gap of half a beat or more.
        EXPECT_LE(n.start_beats + n.length_beats, song.length_beats);
        EXPECT_GE(n.key, 24);  // a bass: C1 and up
        EXPECT_LE(n.key, 40);
        if (i + 1 < song.notes.size()) {
            const double gap = song.notes[i + 1].start_beats - (n.start_beats + n.length_beats);
            legato = legato || gap < 0.0;
            rest = rest || gap >= 0.5;
        }
    }
    EXPECT_TRUE(legato) << "some notes run into the next";
    EXPECT_TRUE(rest) << "some notes are followed by a rest";

    const double rate = 48000.0;
    // 4 beats at 0.5 s a beat (120 BPM) is 96000 frames at 48 kHz.
    const auto frames = static_cast<std::uint64_t>(4 * 0.5 * rate);  // the first two bars
    const auto audio = synthesize_reese(song.notes, 120.0, rate, frames);
    ASSERT_EQ(audio.size(), frames);
    double peak = 0.0;
    for (const float s : audio) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, double(std::fabs(s)));
    }
    EXPECT_GT(peak, 0.2);
    EXPECT_LT(peak, 0.9) << "headroom for a plug-in that adds a copy";
    // The rest from beat 3.5 to 4 falls silent once the release has died away.
    double rest_peak = 0.0;
    // The window runs from frame 93600 to 96000, beat 3.9 to beat 4, which is 0.4 beat after the
    // rest begins so the release has time to fade.
    for (std::uint64_t i = static_cast<std::uint64_t>(3.9 * 0.5 * rate);
         i < static_cast<std::uint64_t>(4.0 * 0.5 * rate); ++i)
        rest_peak = std::max(rest_peak, double(std::fabs(audio[i])));
    EXPECT_LT(rest_peak, 0.02);
    // A second synthesis of the same notes must give identical samples, so the demo is
    // reproducible.
    EXPECT_EQ(synthesize_reese(song.notes, 120.0, rate, frames), audio) << "the demo is the same every time";
}

}  // namespace
}  // namespace tarvo_render
