#pragma once
// Everything a render sends the plug-in besides audio, placed on frames: transport changes
// (tempo steps and loop jumps), parameter automation and notes. Notes and automation
// belong to the song, so they follow the timeline: a loop plays them again.

#include <cstdint>
#include <span>
#include <vector>

#include <clap_abi/clap.hpp>
#include "automation.hpp"
#include "note_list.hpp"
#include "timeline.hpp"

namespace tarvo_render {

// A ramp is sent as a value at least this often.
inline constexpr std::uint64_t ramp_interval_frames = 64;

struct SongEvent {
    // At one frame the transport comes first (a plug-in sees what follows at the new
    // position), then parameter values, then notes ending before notes starting, so a
    // note played again at a loop's start is released before it is struck.
    enum class Kind : std::uint8_t { Transport, Param, NoteOff, NoteOn };

    std::uint64_t frame = 0;
    Kind kind = Kind::NoteOn;
    std::int16_t key = 0;
    clap_abi::clap_id param = clap_abi::invalid_id;
    double value = 0.0;  // a note's velocity, a parameter's value

    friend bool operator==(const SongEvent&, const SongEvent&) = default;
};

struct SongSchedule {
    std::vector<SongEvent> events;               // by frame, then in the order of Kind
    std::vector<std::size_t> notes_not_started;  // indices into the notes given
};

// Notes start where the song reaches their beat and end where it reaches their end, at a
// loop jump, or on the last frame of `note_frames` (the input's length), whichever comes
// first; none starts at or after `note_frames`. A note sounding when the song loops back
// past its start is not struck again. Automation runs over the whole timeline: where the
// song starts or jumps its value is sent if it differs from the last one sent, then each
// step at its frame and each ramp at its first frame, every ramp_interval_frames frames
// and at its last.
SongSchedule schedule_song(const Timeline& timeline, std::span<const NoteSpan> notes, std::uint64_t note_frames,
                           std::span<const ParamAutomation> automation);

// Notes placed without the timeline (the demo's, which belong to its audio), merged in.
void add_notes(SongSchedule& schedule, std::span<const ScheduledNote> notes);

}  // namespace tarvo_render
