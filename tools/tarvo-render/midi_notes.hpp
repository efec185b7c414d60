#pragma once
// A MIDI file's song as a render plays it: its notes in beats and its tempo changes as the
// tempo map.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "midi_file.hpp"
#include "note_list.hpp"
#include "timeline.hpp"

namespace tarvo_render {

struct MidiRender {
    std::vector<NoteSpan> notes;     // beats from the song's start; velocity n / 127
    std::vector<TempoStep> tempo;    // the file's tempo changes, the last of any one tick
    std::size_t other_channels = 0;  // notes left out by the channel choice
};

// Keeping only channel `channel` (1..16) when one is given. Fails on a tempo outside what
// a render can play.
std::expected<MidiRender, std::string> midi_for_render(const MidiSong& song, std::optional<int> channel);

}  // namespace tarvo_render
