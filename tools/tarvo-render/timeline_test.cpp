// The song's clock: tempo maps, loops, and where the transport stands at every frame.
#include "timeline.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "render_loop.hpp"

namespace tarvo_render {
namespace {

TEST(Timeline, TempoMapsAreReadOrRefusedWithTheLine) {
    struct Good {
        std::string text;
        std::vector<TempoStep> steps;
    };
    const std::vector<Good> good = {
        {"", {}},
        {"0 120", {{0.0, 120.0}}},
        {"0 120; 16 90, 32 140.5", {{0.0, 120.0}, {16.0, 90.0}, {32.0, 140.5}}},
        {"# bars 1-4\n0 128\n\n16 100   # the breakdown\n", {{0.0, 128.0}, {16.0, 100.0}}},
        {"8 90; 0 120", {{8.0, 90.0}, {0.0, 120.0}}},
        {"-4 60; 1 999", {{-4.0, 60.0}, {1.0, 999.0}}},
    };
    for (const auto& c : good) {
        const auto parsed = parse_tempo_map(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.steps) << c.text;
    }
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"0", "item 1 '0': expected BEAT BPM"},
        {"0 120 extra", "expected BEAT BPM"},
        {"x 120", "beat 'x' is not a position"},
        {"0 fast", "tempo 'fast' is not a number"},
        {"0 0", "tempo 0 is outside 1 .. 999 BPM"},
        {"0 1000", "tempo 1000 is outside 1 .. 999 BPM"},
        {"0 120; 4 90; 4 100", "item 3 '4 100': beat 4 already has a tempo (item 2)"},
        {"0 120\n2e7 90\n", "line 2 '2e7 90': beat '2e7' is not a position within -1000000 .. 1000000"},
    };
    for (const auto& [text, message] : bad) {
        const auto parsed = parse_tempo_map(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_NE(parsed.error().find(message), std::string::npos) << parsed.error();
    }
}

TEST(Timeline, SecondsAndBeatsConvertBothWays) {
    const TempoMap steady(120.0);
    EXPECT_EQ(steady.seconds_at(2.0), 1.0);
    EXPECT_EQ(steady.beat_at(1.0), 2.0);
    EXPECT_EQ(steady.tempo_at(1.0e5), 120.0);

    // 100 BPM before beat 4, 60 from 4, 120 from 8; beat 0 is second 0 and earlier beats
    // play at the first tempo.
    const TempoMap map(100.0, {{8.0, 120.0}, {4.0, 60.0}});
    const std::vector<std::tuple<double, double, double>> points = {
        // beat, seconds, tempo
        {-2.0, -1.2, 100.0}, {0.0, 0.0, 100.0}, {4.0, 2.4, 60.0},
        {6.0, 4.4, 60.0},    {8.0, 6.4, 120.0}, {10.0, 7.4, 120.0},
    };
    for (const auto& [beat, seconds, tempo] : points) {
        EXPECT_NEAR(map.seconds_at(beat), seconds, 1e-12) << beat;
        EXPECT_NEAR(map.beat_at(seconds), beat, 1e-12) << seconds;
        EXPECT_EQ(map.tempo_at(beat), tempo) << beat;
    }
    // A position a hair short of a step, as sums of frames give, already has the new tempo.
    EXPECT_EQ(map.tempo_at(4.0 - 1e-12), 60.0);
    EXPECT_EQ(map.tempo_at(4.0 - 1e-6), 100.0);

    // A map whose first step lies before beat 0 still counts seconds from beat 0.
    const TempoMap early(90.0, {{-8.0, 60.0}, {2.0, 120.0}});
    EXPECT_EQ(early.seconds_at(0.0), 0.0);
    EXPECT_NEAR(early.seconds_at(2.0), 2.0, 1e-12);
    EXPECT_NEAR(early.seconds_at(-8.0), -8.0, 1e-12);
    EXPECT_NEAR(early.seconds_at(-10.0), -8.0 - 2.0 * 60.0 / 90.0, 1e-12);
}

TEST(Timeline, LoopsAreReadOrRefused) {
    const std::vector<std::pair<std::string, LoopRange>> good = {
        {"4..8", {4.0, 8.0, std::nullopt}},
        {"4..8x3", {4.0, 8.0, 3u}},
        {"0.5..1X1", {0.5, 1.0, 1u}},
        {"-4..0", {-4.0, 0.0, std::nullopt}},
    };
    for (const auto& [text, loop] : good) {
        const auto parsed = parse_loop(text);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
        EXPECT_EQ(*parsed, loop) << text;
    }
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"4-8", "has no '..'"},          {"8..4", "ends less than 0.01 beats after it starts"},
        {"4..4.001", "less than 0.01"},  {"a..8", "does not give two positions"},
        {"4..8x0", "repeats '0' times"}, {"4..8x", "repeats '' times"},
        {"4..8x2.5", "repeats '2.5'"},   {"4..", "does not give two positions"},
    };
    for (const auto& [text, message] : bad) {
        const auto parsed = parse_loop(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_NE(parsed.error().find(message), std::string::npos) << parsed.error();
        EXPECT_NE(parsed.error().find("START..END"), std::string::npos) << "says what to type: " << parsed.error();
    }
}

TEST(Timeline, TempoStepsLandOnTheFirstFrameThatReachesThem) {
    // 120 BPM, then 90 from beat 4 (frame 96000 at 48 kHz), then 140 from beat 5.5: one
    // and a half beats at 90 are a second, so frame 144000.
    const Timeline t(TempoMap(120.0, {{4.0, 90.0}, {5.5, 140.0}}), 0.0, true, std::nullopt, 48000.0, 200000);
    ASSERT_EQ(t.changes().size(), 2u);
    EXPECT_EQ(t.changes()[0].frame, 96000u);
    EXPECT_FALSE(t.changes()[0].jump);
    EXPECT_EQ(t.changes()[1].frame, 144000u);

    const std::vector<std::tuple<std::uint64_t, double, double, std::int32_t>> points = {
        // frame, beats, tempo, bar
        {0, 0.0, 120.0, 0},      {95999, 4.0 - 2.0 / 48000.0, 120.0, 0},
        {96000, 4.0, 90.0, 1},   {120000, 4.75, 90.0, 1},
        {144000, 5.5, 140.0, 1}, {168000, 5.5 + 140.0 / 120.0, 140.0, 1},
    };
    for (const auto& [frame, beats, tempo, bar] : points) {
        const host::Transport tr = t.transport_at(frame);
        EXPECT_NEAR(tr.song_pos_beats, beats, 1e-9) << frame;
        EXPECT_NEAR(t.beat_at(frame), beats, 1e-9) << frame;
        EXPECT_EQ(tr.tempo, tempo) << frame;
        EXPECT_EQ(tr.bar_number, bar) << frame;
        EXPECT_NEAR(tr.song_pos_seconds, t.map().seconds_at(beats), 1e-9) << frame;
        EXPECT_TRUE(tr.playing);
    }

    // Starting past a step: it is in force from the first frame, and no change is reported.
    const Timeline later(TempoMap(120.0, {{4.0, 90.0}}), 6.0, true, std::nullopt, 48000.0, 48000);
    EXPECT_TRUE(later.changes().empty());
    EXPECT_EQ(later.transport_at(0).tempo, 90.0);
    EXPECT_NEAR(later.beat_at(48000), 7.5, 1e-9);
}

TEST(Timeline, ASteadyTempoGivesTheTransportOfBefore) {
    // The one-tempo transport the renderer always had: the timeline reproduces it.
    for (const auto& [tempo, position, playing] :
         std::vector<std::tuple<double, double, bool>>{{120.0, 0.0, true}, {90.0, 8.0, true}, {97.0, 13.25, false}}) {
        const Timeline t(TempoMap(tempo), position, playing, std::nullopt, 44100.0, 1000000);
        for (const std::uint64_t frame : {0ull, 1ull, 44100ull, 999999ull}) {
            const host::Transport tr = t.transport_at(frame);
            const double expected = playing ? position + static_cast<double>(frame) / 44100.0 * tempo / 60.0 : position;
            EXPECT_DOUBLE_EQ(tr.song_pos_beats, expected);
            EXPECT_EQ(tr.tempo, tempo);
            EXPECT_EQ(tr.playing, playing);
        }
    }
}

TEST(Timeline, LoopJumpsBackOnTheFrameItReachesTheEnd) {
    constexpr double rate = 48000.0;
    struct Case {
        std::string name;
        TempoMap map;
        double start;
        LoopRange loop;
        std::uint64_t total;
        std::vector<std::uint64_t> jumps;
        Timeline::LoopPlayed played;
    };
    const std::vector<Case> cases = {
        // At 120 BPM a beat is 24000 frames: beat 8 is reached at frame 192000, and each
        // pass of 4 beats takes 96000 more.
        {"whole frames, three passes", TempoMap(120.0), 0.0, {4.0, 8.0, 3u}, 1000000, {192000, 288000}, {3, false}},
        {"until the render ends",
         TempoMap(120.0),
         0.0,
         {4.0, 8.0, std::nullopt},
         400000,
         {192000, 288000, 384000},
         {3, true}},
        {"once is no jump", TempoMap(120.0), 0.0, {4.0, 8.0, 1u}, 1000000, {}, {1, false}},
        {"starting inside the loop", TempoMap(120.0), 6.0, {4.0, 8.0, 2u}, 1000000, {48000}, {2, false}},
        {"starting after it", TempoMap(120.0), 9.0, {4.0, 8.0, 2u}, 1000000, {}, {0, false}},
        {"ending as it ends, before the jump", TempoMap(120.0), 0.0, {4.0, 8.0, 2u}, 192000, {}, {1, false}},
        {"ending inside it", TempoMap(120.0), 0.0, {4.0, 8.0, 2u}, 150000, {}, {0, true}},
        {"ending before it", TempoMap(120.0), 0.0, {4.0, 8.0, 2u}, 96000, {}, {0, false}},
        {"starting inside it, ending before its end", TempoMap(120.0), 5.0, {4.0, 8.0, 2u}, 1000, {}, {0, true}},
        {"ending in the second of three passes", TempoMap(120.0), 0.0, {4.0, 8.0, 3u}, 200000, {192000}, {1, true}},
        // 0.3 beats at 137 BPM is 6306.57 frames: the jumps fall 6307, 6306, 6307 ... apart
        // as the fractions carry over, never drifting from the song's own time.
        {"fractional frames",
         TempoMap(137.0),
         0.0,
         {0.0, 0.3, 6u},
         1000000,
         {6307, 12614, 18920, 25227, 31533},
         {6, false}},
        // The loop holds a tempo change: 120 BPM up to beat 2, 60 from there, so beat 3 is
        // reached after two seconds and each pass of beats 1..3 lasts one and a half.
        {"a tempo change inside",
         TempoMap(120.0, {{2.0, 60.0}}),
         0.0,
         {1.0, 3.0, 3u},
         1000000,
         {96000, 168000},
         {3, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Timeline t(c.map, c.start, true, c.loop, rate, c.total);
        std::vector<std::uint64_t> jumps;
        for (const auto& change : t.changes())
            if (change.jump) jumps.push_back(change.frame);
        EXPECT_EQ(jumps, c.jumps);
        EXPECT_EQ(t.jumps(), c.jumps.size());
        const auto played = t.loop_played();
        EXPECT_EQ(played, c.played) << "played " << played.whole << (played.cut_short ? " and part of one" : "");

        // Over a whole render the clock only ever adds the frames it played: the position
        // after n passes is where the same frames would reach on the song, less n loops.
        const double loop_seconds = c.map.seconds_at(c.loop.end) - c.map.seconds_at(c.loop.start);
        for (std::size_t i = 0; i < c.jumps.size(); ++i) {
            const std::uint64_t frame = c.jumps[i];
            const double played = c.map.seconds_at(c.start) + static_cast<double>(frame) / rate;
            const double expected = c.map.beat_at(played - static_cast<double>(i + 1) * loop_seconds);
            const host::Transport tr = t.transport_at(frame);
            EXPECT_NEAR(tr.song_pos_beats, expected, 1e-9) << "jump " << i;
            EXPECT_GE(tr.song_pos_beats, c.loop.start) << "jump " << i;
            EXPECT_LT(tr.song_pos_beats - c.loop.start, 1.0 / rate * 137.0 / 60.0)
                << "less than a frame past the start";
            EXPECT_EQ(tr.tempo, c.map.tempo_at(tr.song_pos_beats));
            // The frame before still plays the end of the loop.
            EXPECT_LT(t.beat_at(frame - 1), c.loop.end) << "jump " << i;
            EXPECT_GT(t.beat_at(frame - 1), c.loop.end - 1.0 / rate * 137.0 / 60.0 * 1.0001) << "jump " << i;
        }
    }

    // Each pass of the loop with a tempo change inside reports that change again; after the
    // last pass the song plays on at 60 BPM and nothing else changes.
    const Timeline t(TempoMap(120.0, {{2.0, 60.0}}), 0.0, true, LoopRange{1.0, 3.0, 3u}, rate, 1000000);
    std::vector<std::pair<std::uint64_t, bool>> changes;
    for (const auto& c : t.changes()) changes.emplace_back(c.frame, c.jump);
    const std::vector<std::pair<std::uint64_t, bool>> expected = {
        {48000, false}, {96000, true}, {120000, false}, {168000, true}, {192000, false},
    };
    EXPECT_EQ(changes, expected);
}

TEST(Timeline, NoLoopIsPlayedWithoutOneOrWhileStopped) {
    EXPECT_EQ(Timeline(TempoMap(120.0), 0.0, true, std::nullopt, 48000.0, 1000000).loop_played(),
              Timeline::LoopPlayed{});
    EXPECT_EQ(Timeline(TempoMap(120.0), 4.0, false, LoopRange{4.0, 8.0, 2u}, 48000.0, 1000000).loop_played(),
              Timeline::LoopPlayed{});
}

TEST(Timeline, AStoppedTransportStandsStillButItsClockRuns) {
    const Timeline t(TempoMap(120.0, {{4.0, 90.0}}), 6.0, false, std::nullopt, 48000.0, 96000);
    EXPECT_TRUE(t.changes().empty());
    for (const std::uint64_t frame : {0ull, 48000ull, 95999ull}) {
        const host::Transport tr = t.transport_at(frame);
        EXPECT_EQ(tr.song_pos_beats, 6.0);
        EXPECT_EQ(tr.tempo, 90.0);
        EXPECT_FALSE(tr.playing);
    }
    EXPECT_NEAR(t.beat_at(48000), 7.5, 1e-9) << "notes and automation still follow a clock";
}

}  // namespace
}  // namespace tarvo_render
