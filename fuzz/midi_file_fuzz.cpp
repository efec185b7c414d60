// Fuzz entry for the renderer's MIDI file reader. The first byte picks how a file that
// is accepted gets written again (one track or a track per channel, running status,
// note-offs as note-ons of velocity 0); the rest is the file. Whatever the reader
// accepts must be a well-formed song, and a song whose notes of one key never overlap
// must come back note for note from the file written of it.

#include <tarvo-render/midi_file.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <tuple>
#include <vector>

namespace {

using namespace tarvo_render;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "midi_file_fuzz: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fault(what);
}

auto note_order(const MidiNote& n) { return std::tuple(n.channel, n.key, n.start_tick, n.end_tick, n.velocity); }

void check_song(const MidiSong& song) {
    check(song.ticks_per_quarter > 0 && song.ticks_per_quarter < 0x8000, "ticks per quarter note out of range");
    check(song.format <= 1, "a format other than 0 or 1 was accepted");
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const MidiNote& n = song.notes[i];
        check(n.start_tick <= n.end_tick, "a note ends before it starts");
        check(n.channel < 16 && n.key < 128, "a note's channel or key out of range");
        check(n.velocity >= 1 && n.velocity < 128, "a note's velocity out of range");
        check(i == 0 || song.notes[i - 1].start_tick <= n.start_tick, "notes out of order");
    }
    for (std::size_t i = 0; i < song.tempos.size(); ++i) {
        check(song.tempos[i].microseconds_per_quarter > 0 && song.tempos[i].microseconds_per_quarter < (1u << 24),
              "a tempo out of range");
        check(i == 0 || song.tempos[i - 1].tick <= song.tempos[i].tick, "tempos out of order");
    }
}

// Notes of one channel and key that neither overlap nor start together pair up the same
// way whatever the file's layout.
bool keys_never_overlap(std::vector<MidiNote> notes) {
    std::ranges::sort(notes, {}, note_order);
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const MidiNote& a = notes[i - 1];
        const MidiNote& b = notes[i];
        if (a.channel == b.channel && a.key == b.key && (b.start_tick < a.end_tick || b.start_tick == a.start_tick)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t shape = data[0];
    const auto song = read_midi_file(std::span(data + 1, size - 1));
    if (!song) {
        check(!song.error().empty(), "a refusal without a reason");
        return 0;
    }
    check_song(*song);
    if (!keys_never_overlap(song->notes)) return 0;

    const MidiLayout layout{(shape & 1) != 0, (shape & 2) != 0, (shape & 4) != 0};
    const auto written = write_midi_file(*song, layout);
    const auto again = read_midi_file(written);
    if (!again) fault("a written file was refused");
    check_song(*again);
    check(again->ticks_per_quarter == song->ticks_per_quarter, "ticks per quarter note changed");
    check(again->tempos == song->tempos, "tempo changes changed");
    auto before = song->notes;
    auto after = again->notes;
    std::ranges::sort(before, {}, note_order);
    std::ranges::sort(after, {}, note_order);
    check(before == after, "notes changed");
    return 0;
}
