#pragma once
// The built-in demo: an 8-bar bass line, synthesised without reading any file, so a
// first render needs nothing but the tool and a plug-in.
//
// The patch is one saw with its fundamental doubled by a sine, and nothing that moves on
// its own: no second detuned oscillator, no filter sweep, no vibrato. Whatever beating the
// processed file has is the plug-in's, so dry against processed shows exactly what it adds.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "note_list.hpp"

namespace tarvo_render {

struct DemoSong {
    std::vector<NoteSpan> notes;
    double length_beats = 0.0;            // the whole song, rests at the end included
    std::string_view sound = "saw bass";  // what plays the notes, for a summary line
};

DemoSong demo_song();

// A mono saw bass playing `notes` at `tempo`: overlapping notes glide without a new attack,
// the way a mono bass synth plays legato.
std::vector<float> synthesize_bass(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                   std::uint64_t frames);

// The name from when the demo was a reese; callers move to synthesize_bass.
inline std::vector<float> synthesize_reese(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                           std::uint64_t frames) {
    return synthesize_bass(notes, tempo, sample_rate, frames);
}

}  // namespace tarvo_render
