#pragma once
// The built-in demo: an 8-bar reese bass line, synthesised without reading any file, so a
// first render needs nothing but the tool and a plug-in.

#include <cstdint>
#include <span>
#include <vector>

#include "note_list.hpp"

namespace tarvo_render {

struct DemoSong {
    std::vector<NoteSpan> notes;
    double length_beats = 0.0;  // the whole song, rests at the end included
};

DemoSong demo_song();

// A mono reese (two saws 14 cents apart) playing `notes` at `tempo`: overlapping notes
// glide without a new attack, the way a mono bass synth plays legato.
std::vector<float> synthesize_reese(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                    std::uint64_t frames);

}  // namespace tarvo_render
