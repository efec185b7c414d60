#pragma once
// Standard MIDI Files, as far as a render needs them: the notes of every track and the
// tempo changes, read from format 0 and format 1 files timed in ticks per quarter note.
// The reader takes bytes from anywhere (a user's file, a fuzzer), so every length and
// count in the file is checked against what is really there before it is used.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "parsed.hpp"

namespace tarvo_render {

struct MidiNote {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    std::uint8_t channel = 0;  // 0..15, shown to people as 1..16
    std::uint8_t key = 0;
    std::uint8_t velocity = 1;  // 1..127: a note-on of velocity 0 is a note-off

    friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

struct MidiTempo {
    std::uint64_t tick = 0;
    std::uint32_t microseconds_per_quarter = 500000;

    friend bool operator==(const MidiTempo&, const MidiTempo&) = default;
};

struct MidiSong {
    std::uint16_t format = 1;
    std::uint16_t ticks_per_quarter = 480;
    std::vector<MidiNote> notes;    // by start tick; one tick's notes in file order
    std::vector<MidiTempo> tempos;  // by tick; one tick's changes in file order
    std::size_t tracks = 0;

    friend bool operator==(const MidiSong&, const MidiSong&) = default;
};

// Whether the bytes begin like a MIDI file, so a file named for --notes is read as one.
bool looks_like_midi(std::span<const std::uint8_t> bytes);

// Notes pair with the earliest unfinished note-on of their channel and key in the same
// track; a note still sounding when its track ends lasts to the end of the track. Refusals
// say what is wrong and where ("track 2, byte 57: ...").
Parsed<MidiSong> read_midi_file(std::span<const std::uint8_t> bytes);

// How write_midi_file lays a song out, in the ways sequencers differ.
struct MidiLayout {
    bool one_track = true;            // format 0; else format 1, tempo track then a track per channel
    bool running_status = false;      // repeated status bytes left out
    bool zero_velocity_offs = false;  // notes ended by note-ons of velocity 0
};

// A file holding `song`'s notes and tempo changes (its format and track count are not
// used), so tests and the fuzzer can make files.
std::vector<std::uint8_t> write_midi_file(const MidiSong& song, const MidiLayout& layout);

}  // namespace tarvo_render
