/*
 * Turns a song read from a MIDI file into what a render plays. Each note's start and end ticks
 * become a start and a length in quarter-note beats, its velocity is scaled by 1/127, and, when a
 * channel is chosen, notes on other channels are only counted. Each tempo change becomes a beat
 * and a BPM, and is refused if it lies outside the range the render accepts. A change on the same
 * beat as the entry just before it replaces that entry.
 */
#include "midi_notes.hpp"

#include <cmath>

#include "options.hpp"

namespace tarvo_render {

// `channel` counts from 1 while MidiNote::channel counts from 0, hence the `+ 1`: `--midi-channel
// 2` keeps notes stored with channel 1. Every skipped note adds one to other_channels.
std::expected<MidiRender, std::string> midi_for_render(const MidiSong& song, std::optional<int> channel) {
    MidiRender out;
    const double per_quarter = song.ticks_per_quarter;
    for (const MidiNote& n : song.notes) {
        if (channel && n.channel + 1 != *channel) {
            ++out.other_channels;
            continue;
        }
        // Ticks are divided by ticks per quarter note to give beats, e.g. ticks 240 and 960 at 480
        // per quarter give a start of 0.5 and an end of 2.0, so a length of 1.5.
        const double start = static_cast<double>(n.start_tick) / per_quarter;
        const double end = static_cast<double>(n.end_tick) / per_quarter;
        // A MIDI velocity of 127 becomes 1.0 and 64 becomes about 0.504, the 0..1 scale that
        // NoteSpan holds.
        out.notes.push_back({start, end - start, n.key, n.velocity / 127.0});
    }
    for (const MidiTempo& t : song.tempos) {
        const double beat = static_cast<double>(t.tick) / per_quarter;
        // Microseconds per quarter note to beats per minute: 60,000,000 / 500000 = 120 BPM, and
        // 50000 gives 1200.
        const double bpm = 60.0e6 / t.microseconds_per_quarter;
        // min_bpm and max_bpm are the same bounds that `--tempo` is checked against in the option
        // table, so a file's tempo map cannot hold a tempo the command line would refuse.
        if (bpm < min_bpm || bpm > max_bpm) {
            // The BPM in the message is rounded to three decimals, so a tempo such as 60e6/7 reads
            // as 8571428.571 and not as a long fraction.
            return std::unexpected("the MIDI file's tempo at beat " + plain_number(beat) + " is " +
                                   plain_number(std::round(bpm * 1000.0) / 1000.0) + " BPM, outside " +
                                   plain_number(min_bpm) + " .. " + plain_number(max_bpm));
        }
        // Several changes on one tick: the last is the one that plays.
        if (!out.tempo.empty() && out.tempo.back().beat == beat) out.tempo.pop_back();
        // Only the last entry is compared, so a replaced change must come right after the one it
        // replaces, which holds when the song's tempos are listed in tick order.
        out.tempo.push_back({beat, bpm});
    }
    return out;
}

}  // namespace tarvo_render
