// What a render sends besides audio, and on which frames: transport changes, automation
// and notes on the song's timeline, cut into the blocks the plug-in gets.
#include "song_events.hpp"

#include <gtest/gtest.h>

#include "render_loop.hpp"

namespace tarvo_render {
namespace {

using Kind = SongEvent::Kind;
constexpr double rate = 48000.0;
constexpr std::uint64_t beat_frames = 24000;  // at 120 BPM

ParamAutomation automation(std::vector<AutomationPoint> points, double initial = 0.0, bool stepped = false) {
    ParamAutomation a;
    a.info.id = 7;
    a.info.max_value = 100.0;
    a.info.flags = stepped ? clap_abi::param_is_stepped : 0;
    a.initial = initial;
    a.points = std::move(points);
    return a;
}

std::vector<SongEvent> of_kind(const std::vector<SongEvent>& events, Kind kind) {
    std::vector<SongEvent> out;
    for (const auto& e : events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

SongEvent param(std::uint64_t frame, double value) { return {frame, Kind::Param, 0, 7, value}; }
SongEvent on(std::uint64_t frame, std::int16_t key, double velocity = 1.0) {
    return {frame, Kind::NoteOn, key, clap_abi::invalid_id, velocity};
}
SongEvent off(std::uint64_t frame, std::int16_t key) { return {frame, Kind::NoteOff, key, clap_abi::invalid_id, 0.0}; }

TEST(SongEvents, StepsLandOnTheirFrameAndRampsAreSentEvery64Frames) {
    const Timeline t(TempoMap(120.0), 0.0, true, std::nullopt, rate, 10 * beat_frames);
    // A step at beat 2, then a ramp from 0 to 100 over beats 4..4.01 (240 frames).
    const std::vector<ParamAutomation> a = {
        automation({{2.0, 2.0, 40.0, 40.0, false}, {4.0, 4.01, 0.0, 100.0, true}}, 10.0)};
    const auto events = schedule_song(t, {}, 10 * beat_frames, a).events;
    const std::vector<SongEvent> expected = {
        param(48000, 40.0),
        param(96000, 0.0),
        param(96064, 100.0 * 64 / 240),
        param(96128, 100.0 * 128 / 240),
        param(96192, 100.0 * 192 / 240),
        param(96240, 100.0),
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_NEAR(events[i].value, expected[i].value, 1e-9) << i;
    }

    // A render starting inside a ramp starts from where the ramp is, at frame 0.
    const Timeline inside(TempoMap(120.0), 4.005, true, std::nullopt, rate, beat_frames);
    const auto from_inside = schedule_song(inside, {}, beat_frames, a).events;
    ASSERT_GE(from_inside.size(), 2u);
    EXPECT_EQ(from_inside[0].frame, 0u);
    EXPECT_NEAR(from_inside[0].value, 50.0, 1e-6);
    EXPECT_EQ(from_inside[1].frame, 64u);
    EXPECT_EQ(from_inside.back().frame, 120u);
    EXPECT_EQ(from_inside.back().value, 100.0);

    // Nothing is sent while the value holds where it started.
    const std::vector<ParamAutomation> late = {automation({{20.0, 20.0, 5.0, 5.0, false}})};
    EXPECT_TRUE(schedule_song(t, {}, 10 * beat_frames, late).events.empty());
}

TEST(SongEvents, ALoopPlaysItsNotesAndAutomationAgain) {
    // Beats 4..8 three times: jumps at frames 192000 and 288000.
    const Timeline t(TempoMap(120.0), 0.0, true, LoopRange{4.0, 8.0, 3u}, rate, 20 * beat_frames);
    const std::vector<NoteSpan> notes = {
        {0.0, 2.0, 28, 1.0},  // before the loop: once
        {4.0, 1.0, 33, 0.5},  // on the loop's start: every pass
        {7.0, 2.0, 36, 1.0},  // sounding at the jump: ended there, struck again each pass
        {9.0, 1.0, 40, 1.0},  // after the loop: once, at the end
    };
    const std::vector<ParamAutomation> a = {automation({{6.0, 6.0, 80.0, 80.0, false}}, 20.0)};
    const auto schedule = schedule_song(t, notes, 20 * beat_frames, a);
    EXPECT_TRUE(schedule.notes_not_started.empty());

    const std::vector<SongEvent> expected_notes = {
        on(0, 28),           off(48000, 28),  on(96000, 33, 0.5), off(120000, 33), on(168000, 36),      off(192000, 36),
        on(192000, 33, 0.5), off(216000, 33), on(264000, 36),     off(288000, 36), on(288000, 33, 0.5), off(312000, 33),
        on(360000, 36),      off(408000, 36), on(408000, 40),     off(432000, 40),
    };
    std::vector<SongEvent> notes_sent;
    for (const auto& e : schedule.events)
        if (e.kind == Kind::NoteOn || e.kind == Kind::NoteOff) notes_sent.push_back(e);
    EXPECT_EQ(notes_sent, expected_notes);

    // The step at beat 6 each pass, and back to the value before it at each jump.
    const std::vector<SongEvent> expected_params = {
        param(144000, 80.0), param(192000, 20.0), param(240000, 80.0), param(288000, 20.0), param(336000, 80.0),
    };
    EXPECT_EQ(of_kind(schedule.events, Kind::Param), expected_params);
    const auto transport = of_kind(schedule.events, Kind::Transport);
    ASSERT_EQ(transport.size(), 2u);
    EXPECT_EQ(transport[0].frame, 192000u);
    EXPECT_EQ(transport[1].frame, 288000u);

    // At a jump: the transport, then the value, then the note ending, then the note starting.
    std::vector<Kind> at_jump;
    for (const auto& e : schedule.events)
        if (e.frame == 192000) at_jump.push_back(e.kind);
    EXPECT_EQ(at_jump, (std::vector<Kind>{Kind::Transport, Kind::Param, Kind::NoteOff, Kind::NoteOn}));
}

TEST(SongEvents, NotesOutsideTheInputAreNotStruck) {
    const Timeline t(TempoMap(120.0), 2.0, true, std::nullopt, rate, 10 * beat_frames);
    const std::vector<NoteSpan> notes = {
        {1.0, 4.0, 28, 1.0},  // starts before the render's first frame (beat 2)
        {2.0, 1.0, 33, 1.0},  // on the first frame
        {3.5, 9.0, 36, 1.0},  // still sounding when the input ends: released on its last frame
        {6.0, 1.0, 40, 1.0},  // after the input's end (beat 6, frame 96000)
    };
    const auto schedule = schedule_song(t, notes, 4 * beat_frames, {});
    EXPECT_EQ(schedule.notes_not_started, (std::vector<std::size_t>{0, 3}));
    const std::vector<SongEvent> expected = {on(0, 33), off(24000, 33), on(36000, 36), off(95999, 36)};
    EXPECT_EQ(schedule.events, expected);
}

TEST(SongEvents, BlocksCarryTheirEventsAtTheirFrames) {
    const Timeline t(TempoMap(120.0, {{2.0, 90.0}}), 0.0, true, LoopRange{1.0, 3.0, 2u}, rate, 10 * beat_frames);
    // The tempo changes at beat 2 (frame 48000) and the loop jumps back from beat 3 a beat
    // at 90 BPM later (80000); the second pass reaches the tempo change again at 104000.
    const std::vector<NoteSpan> notes = {{1.0, 0.5, 33, 1.0}};
    const std::vector<ParamAutomation> a = {automation({{2.5, 2.5, 60.0, 60.0, false}})};
    const SongSchedule s = schedule_song(t, notes, 10 * beat_frames, a);
    std::size_t next = 0;
    std::vector<std::pair<std::uint64_t, std::uint16_t>> seen;  // absolute frame, event type
    std::vector<double> transport_beats;
    for (std::uint64_t first = 0; first < 10 * beat_frames; first += 1000) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, 10 * beat_frames - first));
        for (const host::Event& e : block_events(s.events, next, first, frames, t, NoteDialect::Clap)) {
            ASSERT_LT(e.time(), frames);
            seen.emplace_back(first + e.time(), e.type());
            if (const auto* tr = e.as<clap_abi::clap_event_transport_t>();
                tr && e.type() == clap_abi::event_transport) {
                transport_beats.push_back(static_cast<double>(tr->song_pos_beats) /
                                          static_cast<double>(clap_abi::beattime_factor));
                EXPECT_EQ(tr->tempo, t.map().tempo_at(transport_beats.back()));
            }
        }
    }
    const std::vector<std::pair<std::uint64_t, std::uint16_t>> expected = {
        {24000, clap_abi::event_note_on},      {36000, clap_abi::event_note_off},  {48000, clap_abi::event_transport},
        {64000, clap_abi::event_param_value},  {80000, clap_abi::event_transport}, {80000, clap_abi::event_param_value},
        {80000, clap_abi::event_note_on},      {92000, clap_abi::event_note_off},  {104000, clap_abi::event_transport},
        {120000, clap_abi::event_param_value},
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(transport_beats.size(), 3u);
    EXPECT_NEAR(transport_beats[0], 2.0, 1e-9);
    EXPECT_NEAR(transport_beats[1], 1.0, 1e-9) << "the jump's event says where the song went";
    EXPECT_NEAR(transport_beats[2], 2.0, 1e-9);

    // MIDI 1.0 for plug-ins that take only that, and nothing at all for those with no notes.
    next = 0;
    const auto midi = block_events(s.events, next, 24000, 1, t, NoteDialect::Midi);
    ASSERT_EQ(midi.size(), 1u);
    ASSERT_TRUE(midi[0].is_core(clap_abi::event_midi));
    EXPECT_EQ(midi[0].as<clap_abi::clap_event_midi_t>()->data[0], 0x90);
    EXPECT_EQ(midi[0].as<clap_abi::clap_event_midi_t>()->data[2], 127);
    next = 0;
    EXPECT_TRUE(block_events(s.events, next, 24000, 1, t, NoteDialect::None).empty());
}

}  // namespace
}  // namespace tarvo_render
