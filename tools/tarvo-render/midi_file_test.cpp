// Standard MIDI Files as sequencers write them, and as they go wrong.
#include "midi_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "midi_notes.hpp"

namespace tarvo_render {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given, so a file is assembled from chunk headers, lengths and
// event bytes exactly as they are listed.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Writes the low `bytes` bytes of `value`, most significant first, as MIDI lengths and header
// fields are stored: be(480, 2) gives {1, 224}, and be(6, 4) gives {0, 0, 0, 6}.
Bytes be(std::uint32_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

// An MThd chunk with the usual length of 6, followed by the three 16-bit fields in the order
// format, tracks, division. A case that needs another header length writes the chunk by hand
// instead.
Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return concat({{'M', 'T', 'h', 'd'}, be(6, 4), be(format, 2), be(tracks, 2), be(division, 2)});
}

// The 4-byte length always equals events.size(), so a chunk built here is never cut short. The
// cases about lengths that run past the file write their chunk bytes directly.
Bytes track(const Bytes& events) {
    return concat({{'M', 'T', 'r', 'k'}, be(static_cast<std::uint32_t>(events.size()), 4), events});
}

// Appended after a track's events. The cases that leave it out check that the reader copes without
// it.
const Bytes end_of_track = {0x00, 0xff, 0x2f, 0x00};

// Takes the key before the velocity and the channel last, with defaults of 100 and 0, so most
// cases name only the ticks and the key. The braces fill MidiNote in its own field order {start,
// end, channel, key, velocity}.
MidiNote note(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t velocity = 100,
              std::uint8_t channel = 0) {
    return {start, end, channel, key, velocity};
}

// Each case is a whole file together with the exact notes and tempos it must yield. Vectors are
// compared element by element, so the expected notes must also be in the order the reader yields
// them.
TEST(MidiFile, NotesAndTemposOfEveryTrack) {
    struct Case {
        std::string name;
        Bytes file;
        std::vector<MidiNote> notes;
        std::vector<MidiTempo> tempos;
    };
    // Channels in the expected notes count from 0, as the reader stores them. Across tracks the
    // notes are listed by start tick, the merged order that the format 1 case checks.
    const std::vector<Case> cases = {
        {"format 0: note-on, note-off",
         concat({header(0, 1, 480), track(concat({{0x00, 0x90, 33, 100, 0x83, 0x60, 0x80, 33, 64}, end_of_track}))}),
         {note(0, 480, 33)},
         {}},
        {"running status and note-ons of velocity 0 as note-offs",
         concat({header(0, 1, 96),
                 track(concat({{0x00, 0x91, 33, 90, 0x60, 33, 0x00, 0x00, 36, 80, 0x30, 36, 0x00}, end_of_track}))}),
         {note(0, 96, 33, 90, 1), note(96, 144, 36, 80, 1)},
         {}},
        {"format 1: a tempo track and two note tracks, merged by time",
         concat({header(1, 3, 480),
                 track(concat({{0x00, 0xff, 0x51, 3, 0x07, 0xa1, 0x20},
                               {0x87, 0x40, 0xff, 0x51, 3, 0x09, 0x27, 0xc0},
                               end_of_track})),
                 track(concat({{0x00, 0x90, 28, 127, 0x87, 0x40, 0x80, 28, 0}, end_of_track})),
                 track(concat({{0x83, 0x60, 0x92, 40, 64, 0x83, 0x60, 0x92, 40, 0}, end_of_track}))}),
         {note(0, 960, 28, 127), note(480, 960, 40, 64, 2)},
         {{0, 500000}, {960, 600000}}},
        {"meta, system exclusive, controller, program and pitch-bend events in between",
         concat({header(0, 1, 480), track(concat({{0x00, 0xff, 0x03, 4, 'B', 'a', 's', 's'},
                                                  {0x00, 0xf0, 3, 0x7e, 0x7f, 0xf7},
                                                  {0x00, 0xb0, 7, 100, 0x00, 10, 64},
                                                  {0x00, 0xc0, 5, 0x00, 0xe0, 0, 64},
                                                  {0x00, 0x90, 45, 100, 0x10, 0x80, 45, 0},
                                                  end_of_track}))}),
         {note(0, 16, 45)},
         {}},
        {"a note struck twice before it ends: the first off ends the first",
         concat({header(0, 1, 480),
                 track(concat({{0x00, 0x90, 33, 100, 0x10, 0x90, 33, 50, 0x10, 0x80, 33, 0, 0x10, 0x80, 33, 0},
                               end_of_track}))}),
         {note(0, 32, 33), note(16, 48, 33, 50)},
         {}},
        {"a stray note-off and notes still sounding at the end of the track",
         concat({header(0, 1, 480), track(concat({{0x00, 0x80, 50, 0, 0x00, 0x90, 33, 100, 0x81, 0x00, 0x90, 35, 100},
                                                  {0x81, 0x00, 0xff, 0x2f, 0x00}}))}),
         {note(0, 256, 33), note(128, 256, 35)},
         {}},
        {"no end-of-track event, a chunk of another kind and bytes after the end",
         concat({header(0, 1, 480),
                 {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2},
                 track({0x00, 0x90, 33, 100, 0x10, 0x80, 33, 0}),
                 {0x00, 0x01}}),
         {note(0, 16, 33)},
         {}},
        {"a longer header",
         concat({{'M', 'T', 'h', 'd'},
                 be(8, 4),
                 be(0, 2),
                 be(1, 2),
                 be(480, 2),
                 {0, 0},
                 track(concat({{0x00, 0x90, 33, 1, 0x10, 0x80, 33, 0}, end_of_track}))}),
         {note(0, 16, 33, 1)},
         {}},
    };
    // SCOPED_TRACE adds the case's name to any failure raised inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = read_midi_file(c.file);
        // ASSERT_TRUE returns from the whole test, so after one refused file the cases that follow
        // are not run at all. `error()` prints the reader's reason.
        ASSERT_TRUE(song.has_value()) << song.error();
        EXPECT_EQ(song->notes, c.notes);
        EXPECT_EQ(song->tempos, c.tempos);
    }
}

// Each case pairs the bytes with a fragment of the expected message. The check is a substring
// search, so the full message may say more, such as where the fault lies.
TEST(MidiFile, DamagedOrUnsupportedFilesAreRefusedWithWhereAndWhy) {
    // A valid track, used in the cases where only the header is at fault, so that the refusal can
    // only come from the header.
    const Bytes good_track = track(concat({{0x00, 0x90, 33, 100, 0x10, 0x80, 33, 0}, end_of_track}));
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, "not a Standard MIDI File"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0}, "not a Standard MIDI File"},
        {{'M', 'T', 'h', 'd', 0, 0}, "header is cut short"},
        {concat({{'M', 'T', 'h', 'd'}, be(4, 4), be(0, 2), be(1, 2)}), "header is cut short"},
        {concat({header(2, 1, 480), good_track}), "format 2 holds independent patterns"},
        {concat({header(0, 1, 0xe728), good_track}), "SMPTE frames"},
        {concat({header(0, 1, 0), good_track}), "0 ticks per quarter note"},
        {concat({header(1, 2, 480), good_track}), "announces 2 tracks but holds 1"},
        {concat({header(0, 1, 480), {'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00}}), "runs past the end of the file"},
        {concat({header(0, 1, 480), {'M', 'T', 'r'}}), "chunk header is cut short"},
        {concat({header(0, 1, 480), track({0x00, 33, 100})}),
         "track 1, byte 23: a data byte where an event should start"},
        {concat({header(0, 1, 480), track({0xff, 0xff, 0xff, 0xff, 0x7f, 0x90, 33, 1})}), "over four bytes"},
        {concat({header(0, 1, 480), track({0x00, 0x90, 33})}), "ends inside a channel message"},
        {concat({header(0, 1, 480), track({0x00, 0x90, 33, 200})}), "a data byte above 127"},
        {concat({header(0, 1, 480), track({0x00, 0xff, 0x51, 2, 1, 2})}), "a tempo event of 2 bytes instead of 3"},
        {concat({header(0, 1, 480), track({0x00, 0xff, 0x51, 3, 0, 0, 0})}), "a tempo of 0 microseconds"},
        {concat({header(0, 1, 480), track({0x00, 0xff, 0x01, 9, 'x'})}), "a meta event runs past the end"},
        {concat({header(0, 1, 480), track({0x00, 0xf0, 0x85})}), "system exclusive message runs past"},
        {concat({header(0, 1, 480), track({0x00, 0xf8})}), "system message 248 has no place"},
        {concat({header(0, 1, 480), track({0x00})}), "the track ends inside an event"},
    };
    // Each case is first required to fail, and its message must then contain the fragment. An
    // accepted file stops the test through ASSERT_FALSE, naming the message it lacked.
    for (const auto& [bytes, message] : cases) {
        const auto song = read_midi_file(bytes);
        ASSERT_FALSE(song.has_value()) << message;
        EXPECT_NE(song.error().find(message), std::string::npos) << song.error();
    }
}

// Writes the same song in all eight combinations of the three layout flags, reads each file back
// and expects the same notes and tempos, so the writer and the reader are checked against each
// other.
TEST(MidiFile, WrittenFilesReadBackInEveryLayout) {
    MidiSong song;
    song.ticks_per_quarter = 960;
    // Includes a note of zero length (960 to 960), notes on channels 0, 3 and 9, and an end tick
    // far beyond the others, so that long delta times are written and read back.
    song.notes = {note(0, 960, 33, 127), note(0, 480, 45, 20, 9), note(960, 960, 36), note(1920, 3000, 33, 64, 3),
                  note(1920, 300000000, 38)};
    song.tempos = {{0, 500000}, {1920, 666667}};
    for (const bool one_track : {true, false}) {
        for (const bool running : {true, false}) {
            for (const bool zero_offs : {true, false}) {
                // The trace shows the three flags as 1s and 0s, e.g. "101" for one track, no
                // running status and zero-velocity offs.
                SCOPED_TRACE(std::to_string(one_track) + std::to_string(running) + std::to_string(zero_offs));
                // The three flags are passed by position into the writer's options.
                const Bytes file = write_midi_file(song, {one_track, running, zero_offs});
                const auto read = read_midi_file(file);
                ASSERT_TRUE(read.has_value()) << read.error();
                EXPECT_EQ(read->format, one_track ? 0 : 1);
                // In format 1, one tempo track comes first, followed by one track for each channel
                // in use. Channels 0, 3 and 9, shown as 1, 4 and 10, give four tracks in all.
                EXPECT_EQ(read->tracks, one_track ? 1u : 4u) << "the tempo track, then channels 1, 4 and 10";
                EXPECT_EQ(read->tempos, song.tempos);
                // Notes are sorted by start, channel and key on both sides, because the order of
                // the notes read back may differ from the song's. No two of these notes share all
                // three values, so the unstable sort still gives a single order.
                auto sorted = [](std::vector<MidiNote> n) {
                    std::ranges::sort(n, {},
                                      [](const MidiNote& x) { return std::tuple(x.start_tick, x.channel, x.key); });
                    return n;
                };
                EXPECT_EQ(sorted(read->notes), sorted(song.notes));
            }
        }
    }
}

// At 480 ticks per quarter, ticks 240..960 become beats 0.5..2.0 (a length of 1.5), and 500000,
// 600000 and 250000 microseconds become 120, 100 and 240 BPM. The two changes at tick 960 leave
// only 750000, which is 80 BPM at beat 2.
TEST(MidiFile, SongsBecomeBeatsAndATempoMap) {
    MidiSong song;
    song.ticks_per_quarter = 480;
    song.notes = {note(0, 480, 33, 127), note(240, 960, 40, 64, 1), note(960, 1200, 28, 1)};
    song.tempos = {{0, 500000}, {960, 600000}, {960, 750000}, {1920, 250000}};
    // With nullopt no note is filtered out, so other_channels stays 0.
    const auto all = midi_for_render(song, std::nullopt);
    ASSERT_TRUE(all.has_value()) << all.error();
    const std::vector<NoteSpan> notes = {
        {0.0, 1.0, 33, 1.0}, {0.5, 1.5, 40, 64.0 / 127.0}, {2.0, 0.5, 28, 1.0 / 127.0}};
    EXPECT_EQ(all->notes, notes);
    const std::vector<TempoStep> tempo = {{0.0, 120.0}, {2.0, 80.0}, {4.0, 240.0}};
    EXPECT_EQ(all->tempo, tempo) << "the last of several changes on one tick plays";
    EXPECT_EQ(all->other_channels, 0u);

    // Channel 2 counts from 1 and keeps the note stored with channel 1. The other two notes are
    // counted and not kept.
    const auto second = midi_for_render(song, 2);
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(second->notes.size(), 1u);
    EXPECT_EQ(second->notes[0].key, 40);
    EXPECT_EQ(second->other_channels, 2u);

    // 60,000,000 / 50000 = 1200 BPM, at tick 480 / 480 = beat 1, which is above max_bpm.
    song.tempos = {{480, 50000}};  // 1200 BPM
    const auto fast = midi_for_render(song, std::nullopt);
    ASSERT_FALSE(fast.has_value());
    EXPECT_NE(fast.error().find("tempo at beat 1 is 1200 BPM, outside 1 .. 999"), std::string::npos) << fast.error();
}

}  // namespace
}  // namespace tarvo_render
