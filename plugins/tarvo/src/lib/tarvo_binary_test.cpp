// Tarvo as a host sees it, in both formats: Tarvo.clap and Tarvo.vst3, loaded over their ABIs by
// the project's own host library, run through one table of steps. The formats are two doors to
// one plug-in, so what a user can observe through either must be the same: parameters and their
// texts, saved bytes, latency, and the sound.
#include <tarvo/shell/testing/tarvo_binary_testing.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tarvo::testing::BOTH_FORMATS;
using tarvo::testing::DEFAULT_STATE_JSON;
using tarvo::testing::Format;
using tarvo::testing::format_test_name;
using tarvo::testing::FormatTest;
using tarvo::testing::param_id;
using tarvo::testing::state_blob;

// Runs `input` (one vector per channel) through the plug-in in blocks of the given sizes, with
// separate input and output buffers. The transport, when given, moves on with every block.
std::vector<std::vector<float>> render(host::LoadedPlugin& p, const std::vector<std::vector<float>>& input,
                                       const std::vector<std::uint32_t>& block_sizes,
                                       std::span<const host::Event> first_block_events = {},
                                       std::optional<host::Transport> transport = std::nullopt,
                                       double sample_rate = 48000.0) {
    const std::size_t channels = input.size();
    const std::size_t total = input[0].size();
    std::vector<std::vector<float>> output(channels, std::vector<float>(total));
    std::size_t done = 0;
    std::size_t block = 0;
    while (done < total) {
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::size_t>(block_sizes[block % block_sizes.size()], total - done));
        std::vector<std::span<const float>> in;
        std::vector<std::span<float>> out;
        for (std::size_t c = 0; c < channels; ++c) {
            in.emplace_back(input[c].data() + done, frames);
            out.emplace_back(output[c].data() + done, frames);
        }
        host::ProcessBlock b;
        b.frames = frames;
        b.inputs = {in};
        b.outputs = {out};
        b.transport = transport;
        if (block == 0) b.events = first_block_events;
        const auto result = p.process(b);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
        if (transport) transport->song_pos_beats += frames * transport->tempo / 60.0 / sample_rate;
        done += frames;
        ++block;
    }
    return output;
}

// The same, with each block handed over in place: the host's one buffer is the plug-in's input
// and output at once.
std::vector<std::vector<float>> render_in_place(host::LoadedPlugin& p, std::vector<std::vector<float>> audio,
                                                std::uint32_t block_size, std::optional<host::Transport> transport) {
    for (std::size_t done = 0; done < audio[0].size(); done += block_size) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, audio[0].size() - done));
        std::vector<std::span<const float>> in;
        std::vector<std::span<float>> out;
        for (auto& channel : audio) {
            in.emplace_back(channel.data() + done, frames);
            out.emplace_back(channel.data() + done, frames);
        }
        host::ProcessBlock b;
        b.frames = frames;
        b.inputs = {in};
        b.outputs = {out};
        b.transport = transport;
        const auto result = p.process(b);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
        if (transport) transport->song_pos_beats += frames * transport->tempo / 60.0 / 48000.0;
    }
    return audio;
}

std::vector<double> values(const host::LoadedPlugin& p) {
    std::vector<double> out;
    const auto infos = p.params().value();
    for (const auto& info : infos) out.push_back(p.param_value(info.id).value());
    return out;
}

// --- parameters -----------------------------------------------------------------------------

using TarvoParameters = FormatTest;

TEST_P(TarvoParameters, TheFourteenInTheirOrderWithTheirIdsStepsDefaultsAndFlags) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    const auto params = p->params().value();
    ASSERT_EQ(params.size(), 14u);
    const char* ids[] = {"source",  "note",  "scale", "bends", "rate", "harmonic", "depth",
                         "low_cut", "width", "phase", "gate",  "snap", "output",   "bypass"};
    for (std::size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].id, param_id(ids[i])) << ids[i];
        EXPECT_TRUE(params[i].is_automatable) << ids[i];
        EXPECT_EQ(params[i].is_bypass, i == 13) << ids[i];
    }
    EXPECT_TRUE(params[5].is_stepped());
    EXPECT_FALSE(params[6].is_stepped());
    EXPECT_EQ(params[1].max_value(), 60.0);
    EXPECT_EQ(params[1].default_value, 17.0);
}

TEST_P(TarvoParameters, TextsBothWays) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value_to_text(param_id("note"), 17.0).value(), "F1");
    EXPECT_EQ(p->value_to_text(param_id("gate"), 0.3).value(), "-48 dB");
    EXPECT_EQ(p->text_to_value(param_id("rate"), "1/16T").value(), 8.0);
    EXPECT_FALSE(p->text_to_value(param_id("rate"), "fast").has_value());
    EXPECT_FALSE(p->value_to_text(12345, 0.0).has_value());
    EXPECT_FALSE(p->param_value(12345).has_value());
}

TEST_P(TarvoParameters, FlushedValuesAreWhatTheHostReadsBack) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    const host::Event events[] = {host::make_param_value_event(0, param_id("harmonic"), 1.0),
                                  host::make_param_value_event(0, param_id("depth"), 0.25)};
    ASSERT_TRUE(p->flush_params(events).has_value());
    EXPECT_EQ(p->param_value(param_id("harmonic")).value(), 1.0);
    EXPECT_EQ(p->param_value(param_id("depth")).value(), 0.25);
}

INSTANTIATE_TEST_SUITE_P(Formats, TarvoParameters, BOTH_FORMATS, format_test_name);

// --- state ----------------------------------------------------------------------------------

using TarvoState = FormatTest;

// The VST3 build saves the CLAP build's bytes: a user moving a project between formats keeps
// every setting.
TEST_P(TarvoState, DefaultStateHasExactBytesAndIdenticalValuesSaveIdentically) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    const auto saved = p->save_state().value();
    EXPECT_EQ(saved, state_blob(DEFAULT_STATE_JSON));
    EXPECT_EQ(p->save_state(3).value(), saved) << "short writes give the same bytes";
}

TEST_P(TarvoState, RoundTripIntoAnotherInstanceWithShortReads) {
    const auto a = open();
    ASSERT_NE(a, nullptr);
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.123),
                                  host::make_param_value_event(0, param_id("rate"), 7.0),
                                  host::make_param_value_event(0, param_id("note"), 11.0),
                                  host::make_param_value_event(0, param_id("snap"), 1.0),
                                  host::make_param_value_event(0, param_id("low_cut"), 0.3)};
    ASSERT_TRUE(a->flush_params(events).has_value());
    const auto saved = a->save_state().value();
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{0}}) {
        const auto b = open();
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->load_state(saved, chunk).has_value()) << chunk;
        EXPECT_EQ(values(*b), values(*a)) << chunk;
        EXPECT_EQ(b->save_state().value(), saved) << "a loaded state saves byte for byte";
    }
}

TEST_P(TarvoState, BadBlobsFailAndChangeNothing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {1, 2, 3},
        state_blob(""),
        state_blob("{}"),
        state_blob(R"({"params":{}})"),
        state_blob(R"({"fields":{}})"),
        state_blob(R"({"params":{},"fields":{},"params":{}})"),
        state_blob(R"({"params":{"depth":{"f32":"70"}},"fields":{}})"),
        state_blob(R"({"params":{"depth":{"f32":null}},"fields":{}})"),  // null is no number: a wrong type
        state_blob(R"({"params":{"depth":{"f32":1,"i32":2}},"fields":{}})"),
        state_blob(R"({"params":{"depth":{"float":1}},"fields":{}})"),
        state_blob(R"({"params":{"harmonic":{"i32":4294967296}},"fields":{}})"),
        state_blob(R"({"params":{},"fields":{"editor":5}})"),
        state_blob(R"({"params":{},"fields":{}})", 1ull << 40),  // the prefix claims a terabyte
        state_blob(R"({"params":{},"fields":{})"),
        state_blob("{\"params\":{\"x\":{\"string\":\"\xff\"}},\"fields\":{}}"),
        state_blob(R"({"params":{"a":)" + deep + R"(},"fields":{}})"),
        state_blob("not json at all"),
    };
    const auto p = open();
    ASSERT_NE(p, nullptr);
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.5)};
    ASSERT_TRUE(p->flush_params(events).has_value());
    const auto before = values(*p);
    const auto saved = p->save_state().value();
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(p->load_state(bad[i]).has_value()) << "blob " << i;
        EXPECT_EQ(values(*p), before) << "blob " << i;
    }
    EXPECT_EQ(p->save_state().value(), saved);
}

TEST_P(TarvoState, PartialAndForeignStatesLoadWhatFits) {
    struct Case {
        const char* json;
        const char* param;
        double expected;  // host value after the load
    };
    const Case cases[] = {
        {R"({"params":{"source":{"string":"midi"}},"fields":{}})", "source", 1.0},
        {R"({"params":{"source":{"string":"MIDI"}},"fields":{}})", "source", 0.0},  // a display name is not an id
        {R"({"params":{"source":{"i32":2}},"fields":{}})", "source", 2.0},
        {R"({"params":{"harmonic":{"f32":4.0},"depth":{"f32":10.0}},"fields":{}})", "harmonic", 3.0},
        {R"({"params":{"harmonic":{"f32":4.0},"depth":{"f32":10.0}},"fields":{}})", "depth", 0.1},
        {R"({"params":{"depth":{"f32":250.0}},"fields":{}})", "depth", 1.0},
        {R"({"params":{"note":{"i32":5}},"fields":{}})", "note", 0.0},
        {R"({"extra":1,"params":{"unknown":{"bool":true},"bypass":{"bool":true}},"fields":{"other":"x"}})", "bypass",
         1.0},
        {R"({"version":"9.9.9","params":{"rate":{"string":"1-16t"}},"fields":{"editor":"junk"}})", "rate", 8.0},
    };
    for (const auto& c : cases) {
        const auto p = open();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->load_state(state_blob(c.json)).has_value()) << c.json;
        EXPECT_NEAR(p->param_value(param_id(c.param)).value(), c.expected, 1e-6) << c.json;
    }
    // Extra bytes after the JSON are not read.
    const auto p = open();
    ASSERT_NE(p, nullptr);
    auto extended = state_blob(R"({"params":{"snap":{"bool":true}},"fields":{}})");
    extended.insert(extended.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    ASSERT_TRUE(p->load_state(extended).has_value());
    EXPECT_EQ(p->param_value(param_id("snap")).value(), 1.0);
}

TEST_P(TarvoState, EditorSizeTravelsWithTheState) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->load_state(state_blob(R"({"params":{},"fields":{"editor":"{\"size\":[1200,800]}"}})")).has_value());
    const auto saved = p->save_state().value();
    const std::string json(saved.begin() + 8, saved.end());
    EXPECT_NE(json.find(R"("editor":"{\"size\":[1200,800]}")"), std::string::npos) << json;
    ASSERT_TRUE(p->load_state(state_blob(R"({"params":{},"fields":{}})")).has_value());
    EXPECT_EQ(p->save_state().value(), saved) << "no editor field keeps the size";
}

// Host timing is saved beside the editor size, only when it is not Auto: a project that keeps
// Auto saves the bytes it always did, and any state without the field (all of 0.2.0's) loads
// as Auto, whatever the instance had before.
TEST_P(TarvoState, HostTimingTravelsWithTheStateAndStatesWithoutItLoadAsAuto) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    for (const std::string_view timing : {"output", "input"}) {
        SCOPED_TRACE(std::string(timing));
        const std::string field = R"("host_timing":")" + std::string(timing) + "\"";
        ASSERT_TRUE(p->load_state(state_blob(R"({"params":{},"fields":{)" + field + "}}")).has_value());
        const auto saved = p->save_state().value();
        const std::string json(saved.begin() + 8, saved.end());
        EXPECT_NE(json.find(field), std::string::npos) << json;

        const auto other = open();
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(other->load_state(saved).has_value());
        EXPECT_EQ(other->save_state().value(), saved);

        ASSERT_TRUE(p->load_state(state_blob(DEFAULT_STATE_JSON)).has_value());
        EXPECT_EQ(p->save_state().value(), state_blob(DEFAULT_STATE_JSON)) << "a 0.2.0 state is Auto";
    }
    // A value this version does not know is Auto too.
    ASSERT_TRUE(p->load_state(state_blob(R"({"params":{},"fields":{"host_timing":"output"}})")).has_value());
    ASSERT_TRUE(p->load_state(state_blob(R"({"params":{},"fields":{"host_timing":"later"}})")).has_value());
    EXPECT_EQ(p->save_state().value(), state_blob(DEFAULT_STATE_JSON));
}

// What the host is told of the load is each format's own (the CLAP and VST3 suites); the
// sound is the same.
TEST_P(TarvoState, LoadWhileActiveActsFromTheNextBlock) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->activate(48000.0, 512).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    ASSERT_TRUE(
        p->load_state(state_blob(R"({"params":{"depth":{"f32":0.0},"low_cut":{"f32":0.0}},"fields":{}})")).has_value());
    EXPECT_EQ(p->latency().value(), 3224u) << "same rate, same latency";

    // Depth 0 gives the delayed input exactly.
    std::vector<float> input(8000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    const auto out = render(*p, {input, input}, {500});
    for (std::size_t i = 3224; i < input.size(); ++i) ASSERT_EQ(out[0][i], input[i - 3224]) << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, TarvoState, BOTH_FORMATS, format_test_name);

// --- loads while playing --------------------------------------------------------------------

// Hosts load a state while the song plays: REAPER restores a plug-in's state on every undo,
// hosts browse presets and snapshots during playback, some reload on project changes. With the
// rate and the layout unchanged, such a load acts as the same parameter change from the host
// would: the delay line, the note the tracker follows and the beat clock run on, so the bass
// neither drops out for the lookahead (67 ms) nor has its note learnt again.
constexpr double PLAY_RATE = 48000.0;
constexpr std::uint32_t PLAY_BLOCK = 512;
constexpr std::size_t PLAY_BLOCKS = 280;  // about 3 s
constexpr std::size_t LOAD_BLOCK = 120;   // 1.28 s in: the note is followed and the copy beats

// A saw at E1 (41.2 Hz), the steady bass under every load here: its harmonics up to 2 kHz, at
// a peak of about 0.5.
std::vector<float> e1_saw(double sample_rate, std::size_t frames) {
    constexpr double hz = 41.2034;
    constexpr double two_pi = 6.283185307179586;
    const int harmonics = static_cast<int>(std::min(sample_rate * 0.45, 2000.0) / hz);
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = std::fmod(hz * static_cast<double>(i) / sample_rate, 1.0) * two_pi;
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k) v += std::sin(k * phase) / k;
        out[i] = static_cast<float>(0.29 * v);
    }
    return out;
}

// The longest run of frames, from `from` on, in which every channel stays below -60 dBFS.
std::size_t longest_near_silence(const std::vector<std::vector<float>>& out, std::size_t from) {
    constexpr float quiet = 0.001f;
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < out[0].size(); ++i) {
        const bool silent = std::all_of(out.begin(), out.end(), [&](const auto& c) { return std::fabs(c[i]) < quiet; });
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Plays the saw in blocks with the host playing at 120 BPM; before block `at` (if any) calls
// `between`, as a host's main thread does between two audio blocks, and hands block `at` the
// `events`.
template <class Between>
std::vector<std::vector<float>> play_saw(host::LoadedPlugin& p, std::size_t at, Between between,
                                         std::span<const host::Event> events = {}) {
    const std::vector<float> input = e1_saw(PLAY_RATE, PLAY_BLOCKS * PLAY_BLOCK);
    std::vector<std::vector<float>> output(2, std::vector<float>(input.size()));
    host::Transport transport{.tempo = 120.0};
    for (std::size_t block = 0; block < PLAY_BLOCKS; ++block) {
        const std::size_t done = block * PLAY_BLOCK;
        if (block == at) between();
        std::vector<std::span<const float>> in(2, std::span<const float>(input.data() + done, PLAY_BLOCK));
        std::vector<std::span<float>> out = {{output[0].data() + done, PLAY_BLOCK},
                                             {output[1].data() + done, PLAY_BLOCK}};
        host::ProcessBlock b;
        b.frames = PLAY_BLOCK;
        b.inputs = {in};
        b.outputs = {out};
        b.transport = transport;
        if (block == at) b.events = events;
        const auto result = p.process(b);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
        transport.song_pos_beats += PLAY_BLOCK * transport.tempo / 60.0 / PLAY_RATE;
    }
    return output;
}

std::unique_ptr<host::LoadedPlugin> open_playing(Format format) {
    auto p = tarvo::testing::open_tarvo(format);
    if (!p) return nullptr;
    EXPECT_TRUE(p->activate(PLAY_RATE, PLAY_BLOCK).has_value());
    EXPECT_TRUE(p->start_processing().has_value());
    return p;
}

// The default state with one value changed.
std::string default_state_with(std::string_view from, std::string_view to) {
    std::string json = DEFAULT_STATE_JSON;
    const auto at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) json.replace(at, from.size(), to);
    return json;
}

using TarvoLoadWhilePlaying = FormatTest;

// Each load is held against the same value set by the host as a parameter change at that block:
// the two sound the same, frame for frame, so the load costs nothing that change would not. No
// run of near-silence (below -60 dBFS) after the start is longer than 1 ms, 48 frames: the saw
// ramps through zero once a period and, with the copy partly cancelling it there, stays that
// quiet for up to about 14 frames, with or without a load; an engine built anew by the load
// would be silent for its whole lookahead, 3224 frames.
TEST_P(TarvoLoadWhilePlaying, SoundsAsTheSameParameterChangeWithoutAGap) {
    struct Case {
        const char* label;
        std::string_view saved, loaded;  // in the default state
        const char* param;
        double value;  // the host's value for the same change
    };
    const Case cases[] = {
        {"depth 40 %", R"("depth":{"f32":70.0})", R"("depth":{"f32":40.0})", "depth", 0.4},
        {"rate 1/4", R"("rate":{"string":"1-8"})", R"("rate":{"string":"1-4"})", "rate", 2.0},
        {"harmonic 2", R"("harmonic":{"i32":4})", R"("harmonic":{"i32":2})", "harmonic", 1.0},
        {"bypass", R"("bypass":{"bool":false})", R"("bypass":{"bool":true})", "bypass", 1.0},
    };
    constexpr std::size_t most_quiet_frames = 48;
    const std::size_t after_start = 2 * 3224;  // past the first lookahead's silence
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto loaded = open_playing(GetParam());
        const auto changed = open_playing(GetParam());
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(changed, nullptr);
        const auto blob = state_blob(default_state_with(c.saved, c.loaded));
        const auto with_load =
            play_saw(*loaded, LOAD_BLOCK, [&] { ASSERT_TRUE(loaded->load_state(blob).has_value()); });
        const host::Event change[] = {host::make_param_value_event(0, param_id(c.param), c.value)};
        const auto nothing_between = [] {};
        const auto with_change = play_saw(*changed, LOAD_BLOCK, nothing_between, change);

        const std::size_t quiet = longest_near_silence(with_load, after_start);
        EXPECT_LE(quiet, most_quiet_frames) << "the longest near-silence after the load, in frames";
        EXPECT_LE(longest_near_silence(with_change, after_start), most_quiet_frames);
        double difference = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < with_load[ch].size(); ++i)
                difference = std::max(difference, double(std::fabs(with_load[ch][i] - with_change[ch][i])));
        EXPECT_LE(difference, 1e-5) << "the load plays as the parameter change";
        EXPECT_EQ(loaded->save_state().value(), blob) << "the loaded state is what the instance holds";
        EXPECT_NEAR(loaded->param_value(param_id(c.param)).value(), c.value, 1e-6);
    }
}

// Host timing and the editor size are saved state but no parameters: a load while playing
// takes them too. Set to Output, the host's song position is the output's, so the beat moves
// by one latency against the instance left on Auto, to where an instance on Output all along
// has it.
TEST_P(TarvoLoadWhilePlaying, TakesHostTimingAndTheEditorSize) {
    const std::string output_json = default_state_with(R"("editor":"{\"size\":[980,716]}"})",
                                                       R"("editor":"{\"size\":[1200,800]}","host_timing":"output"})");
    const auto on_output = tarvo::testing::open_tarvo(GetParam());
    ASSERT_NE(on_output, nullptr);
    ASSERT_TRUE(on_output->load_state(state_blob(output_json)).has_value());
    ASSERT_TRUE(on_output->activate(PLAY_RATE, PLAY_BLOCK).has_value());
    ASSERT_TRUE(on_output->start_processing().has_value());
    const auto output_all_along = play_saw(*on_output, PLAY_BLOCKS, [] {});

    const auto p = open_playing(GetParam());
    ASSERT_NE(p, nullptr);
    const auto auto_all_along = play_saw(*p, PLAY_BLOCKS, [] {});
    const auto loaded = open_playing(GetParam());
    ASSERT_NE(loaded, nullptr);
    const auto with_load =
        play_saw(*loaded, LOAD_BLOCK, [&] { ASSERT_TRUE(loaded->load_state(state_blob(output_json)).has_value()); });
    EXPECT_EQ(loaded->save_state().value(), state_blob(output_json));
    EXPECT_LE(longest_near_silence(with_load, 2 * 3224), 48u);

    // The last second: the beat where Output has it, not where Auto had it.
    const auto largest_difference = [&](const std::vector<std::vector<float>>& a) {
        double d = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = a[ch].size() - 48000; i < a[ch].size(); ++i)
                d = std::max(d, double(std::fabs(a[ch][i] - with_load[ch][i])));
        return d;
    };
    EXPECT_LE(largest_difference(output_all_along), 1e-3);
    EXPECT_GT(largest_difference(auto_all_along), 0.05);
}

// What sizes the engine comes from the activation alone (the rate, the layout); a state holds
// none of it. A new activation at another rate still builds a new engine, which the next loads
// then keep: the whole output is the input delayed by the new rate's latency.
TEST_P(TarvoLoadWhilePlaying, AnotherRateAfterLoadsStillBuildsItsOwnEngine) {
    const auto p = open_playing(GetParam());
    ASSERT_NE(p, nullptr);
    const auto bypassed = state_blob(default_state_with(R"("bypass":{"bool":false})", R"("bypass":{"bool":true})"));
    play_saw(*p, LOAD_BLOCK, [&] { ASSERT_TRUE(p->load_state(bypassed).has_value()); });
    p->stop_processing();
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, PLAY_BLOCK).has_value());
    EXPECT_EQ(p->latency().value(), 2961u);
    ASSERT_TRUE(p->start_processing().has_value());
    const auto clean =
        state_blob(R"({"params":{"bypass":{"bool":false},"depth":{"f32":0.0},"low_cut":{"f32":0.0}},"fields":{}})");
    ASSERT_TRUE(p->load_state(clean).has_value());
    EXPECT_EQ(p->latency().value(), 2961u);

    const std::vector<float> input = e1_saw(44100.0, 20000);
    const auto out = render(*p, {input, input}, {PLAY_BLOCK}, {}, host::Transport{.tempo = 120.0}, 44100.0);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(out[ch][i], i < 2961 ? 0.0f : input[i - 2961]) << "channel " << ch << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, TarvoLoadWhilePlaying, BOTH_FORMATS, format_test_name);

// --- latency and tail -----------------------------------------------------------------------

using TarvoLatency = FormatTest;

TEST_P(TarvoLatency, FollowsTheRateAcrossReactivationAndTheTailTheProcessing) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->activate(7999.0, 512).has_value()) << "below the lowest rate";
    ASSERT_TRUE(p->activate(48000.0, 512).has_value());
    EXPECT_EQ(p->latency().value(), 3224u);
    ASSERT_TRUE(p->start_processing().has_value());
    EXPECT_EQ(p->tail().value(), 0u);
    render(*p, {std::vector<float>(64), std::vector<float>(64)}, {64});
    EXPECT_EQ(p->tail().value(), 0xFFFFFFFFu) << "an infinite tail once audio has run";

    // Some hosts deactivate without stopping first; the next activation at another rate
    // builds a new engine and reports its latency.
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, 512).has_value());
    EXPECT_EQ(p->latency().value(), 2961u);
    EXPECT_FALSE(p->set_main_channels(1).has_value()) << "layouts change only while inactive";
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, 512).has_value());
    EXPECT_EQ(p->latency().value(), 2961u);
    ASSERT_TRUE(p->start_processing().has_value());
    EXPECT_EQ(p->tail().value(), 0u) << "a new engine has nothing to ring out";
}

INSTANTIATE_TEST_SUITE_P(Formats, TarvoLatency, BOTH_FORMATS, format_test_name);

// --- sound ----------------------------------------------------------------------------------

class TarvoExactDelay : public ::testing::TestWithParam<std::tuple<Format, double, std::uint32_t>> {};

TEST_P(TarvoExactDelay, DepthZeroGivesTheInputDelayedByTheLatency) {
    const auto [format, rate, channels] = GetParam();
    const auto p = tarvo::testing::open_tarvo(format);
    ASSERT_NE(p, nullptr);
    if (channels == 1) {
        ASSERT_TRUE(p->set_main_channels(1).has_value());
    }
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.0),
                                  host::make_param_value_event(0, param_id("low_cut"), 0.0)};
    ASSERT_TRUE(p->flush_params(events).has_value());
    ASSERT_TRUE(p->activate(rate, 4096).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    const std::uint32_t latency = p->latency().value();

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<std::vector<float>> input(channels, std::vector<float>(latency + 20000));
    for (auto& ch : input)
        for (auto& s : ch) s = noise(rng);
    // Odd block sizes from 1 frame up, with a tempo in every block.
    const auto output = render(*p, input, {1, 7, 512, 333, 4096, 2, 1000}, {}, host::Transport{.tempo = 128.0}, rate);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < input[c].size(); ++i)
            ASSERT_EQ(output[c][i], i < latency ? 0.0f : input[c][i - latency]) << "channel " << c << " frame " << i;
}

std::string exact_delay_name(const ::testing::TestParamInfo<std::tuple<Format, double, std::uint32_t>>& info) {
    const auto [format, rate, channels] = info.param;
    return std::string(format == Format::clap ? "Clap" : "Vst3") + "_" + std::to_string(static_cast<int>(rate)) +
           "Hz_" + (channels == 1 ? "Mono" : "Stereo");
}

INSTANTIATE_TEST_SUITE_P(FormatsRatesAndLayouts, TarvoExactDelay,
                         ::testing::Combine(BOTH_FORMATS, ::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(1u, 2u)),
                         exact_delay_name);

using TarvoProcess = FormatTest;

TEST_P(TarvoProcess, NotesWithTransportMixTheCopyInAndNoSubnormalsComeOut) {
    const auto p = open();
    ASSERT_NE(p, nullptr);
    const host::Event settings[] = {host::make_param_value_event(0, param_id("source"), 1.0),  // MIDI
                                    host::make_param_value_event(0, param_id("depth"), 1.0)};
    ASSERT_TRUE(p->flush_params(settings).has_value());
    ASSERT_TRUE(p->activate(48000.0, 256).has_value());
    ASSERT_TRUE(p->start_processing().has_value());

    constexpr std::size_t frames = 48000;
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * 55.0f * i / 48000.0f);
    const host::Event notes[] = {host::make_note_event(clap_abi::event_note_on, 0, 33, 1.0)};
    const auto out = render(*p, {tone, tone}, {256}, notes, host::Transport{.tempo = 120.0});
    double difference = 0.0;
    for (std::size_t i = 10000; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(out[0][i]));
        difference = std::max(difference, double(std::fabs(out[0][i] - tone[i - 3224])));
    }
    EXPECT_GT(difference, 0.05) << "the copy is mixed in";

    // Denormal input through the whole path comes out as zeros, never as subnormals.
    const std::vector<float> tiny(20000, std::numeric_limits<float>::denorm_min());
    const auto quiet = render(*p, {tiny, tiny}, {256});
    for (const auto& ch : quiet)
        for (const float s : ch) ASSERT_FALSE(std::fpclassify(s) == FP_SUBNORMAL);
}

// A host may hand the same buffer in and out; the plug-in must read each input sample before
// it writes that output sample. Same settings, same input: the same sound either way.
TEST_P(TarvoProcess, InPlaceSoundsAsSeparateBuffersWithTheHostsTempo) {
    std::vector<float> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * 82.4f * i / 48000.0f);
    const host::Transport tempo{.tempo = 120.0};
    std::vector<std::vector<float>> separate;
    std::vector<std::vector<float>> in_place;
    for (const bool shared : {false, true}) {
        const auto p = open();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->activate(48000.0, 512).has_value());
        ASSERT_TRUE(p->start_processing().has_value());
        (shared ? in_place : separate) =
            shared ? render_in_place(*p, {tone, tone}, 512, tempo) : render(*p, {tone, tone}, {512}, {}, tempo);
    }
    for (const auto& channel : in_place)
        for (const float v : channel) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(in_place, separate);
    double difference = 0.0;
    for (std::size_t i = 10000; i < tone.size(); ++i)
        difference = std::max(difference, double(std::fabs(in_place[0][i] - tone[i - 3224])));
    EXPECT_GT(difference, 0.01) << "the copy is mixed in, not the input passed through";
}

INSTANTIATE_TEST_SUITE_P(Formats, TarvoProcess, BOTH_FORMATS, format_test_name);

// --- host timing ----------------------------------------------------------------------------

// Where a host's song position belongs: Ardour (by its name) gives the position of the block's
// output, the input's less the latency; other hosts the input's. Each is the same song to a
// Tarvo set to match, so its sound is the same; set the other way, Tarvo's beat moves by one
// latency. A CLAP song position is fixed-point (2^-31 beats): the two hosts' positions round
// apart by that much, which moves the copy's tap by far less than a sample, so the sound may
// differ in the last bits there; VST3 gives the position as a double, and the sound is the same
// bit for bit.
using TarvoHostTiming = FormatTest;

TEST_P(TarvoHostTiming, EachHostsPositionGivesTheSameBeatWithTheMatchingSetting) {
    constexpr double fs = 48000.0;
    constexpr double bpm = 120.0;
    constexpr std::size_t frames = 36000;
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i)
        tone[i] = 0.4f * std::sin(2.0f * 3.14159265f * 55.0f * i / 48000.0f) +
                  0.2f * std::sin(2.0f * 3.14159265f * 110.0f * i / 48000.0f);
    const std::string input_state = R"({"params":{"source":{"string":"note"},"note":{"i32":33},"depth":{"f32":100.0}},)"
                                    R"("fields":{"host_timing":"input"}})";
    const std::string output_state =
        R"({"params":{"source":{"string":"note"},"note":{"i32":33},"depth":{"f32":100.0}},)"
        R"("fields":{"host_timing":"output"}})";
    const std::string auto_state = R"({"params":{"source":{"string":"note"},"note":{"i32":33},"depth":{"f32":100.0}},)"
                                   R"("fields":{}})";
    struct Host {
        const char* label;
        std::string_view name;
        bool gives_output;
        const std::string& state;
    };
    const auto play = [&](const Host& h) {
        const auto p = tarvo::testing::open_tarvo(GetParam(), h.name);
        if (!p) return std::vector<std::vector<float>>{};
        EXPECT_TRUE(p->load_state(state_blob(h.state)).has_value());
        EXPECT_TRUE(p->activate(fs, 512).has_value());
        EXPECT_TRUE(p->start_processing().has_value());
        const std::uint32_t latency = p->latency().value_or(0);
        EXPECT_EQ(latency, 3224u);
        const double latency_beats = bpm * (static_cast<double>(latency) / fs) / 60.0;
        const host::Transport start{.tempo = bpm, .song_pos_beats = 2.0 - (h.gives_output ? latency_beats : 0.0)};
        return render(*p, {tone, tone}, {512}, {}, start, fs);
    };
    const auto reference = play({"another host, Auto", {}, false, auto_state});
    ASSERT_FALSE(reference.empty());
    const auto largest_difference = [&](const std::vector<std::vector<float>>& out) {
        double d = 0.0;
        for (std::size_t c = 0; c < out.size(); ++c)
            for (std::size_t i = 0; i < frames; ++i) d = std::max(d, double(std::fabs(out[c][i] - reference[c][i])));
        return d;
    };
    const double same = GetParam() == Format::vst3 ? 0.0 : 1e-4;
    const Host matching[] = {
        {"Ardour, Auto", "Ardour", true, auto_state},           {"Ardour, Output", "Ardour", true, output_state},
        {"another host, Output", "REAPER", true, output_state}, {"another host, Input", "REAPER", false, input_state},
        {"Ardour, Input", "Ardour", false, input_state},
    };
    for (const Host& h : matching) {
        SCOPED_TRACE(h.label);
        EXPECT_LE(largest_difference(play(h)), same);
    }
    // The same positions read the other way: the beat one latency off.
    const Host mismatched[] = {
        {"Ardour's position with Input", "Ardour", true, input_state},
        {"another host's position in Ardour with Auto", "Ardour", false, auto_state},
    };
    for (const Host& h : mismatched) {
        SCOPED_TRACE(h.label);
        EXPECT_GT(largest_difference(play(h)), 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TarvoHostTiming, BOTH_FORMATS, format_test_name);

}  // namespace
