#pragma once
// Note lists for plug-ins that take notes: "START LENGTH NOTE [VELOCITY]" in beats, and
// their placement on frames at a tempo and sample rate.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo_render {

struct NoteSpan {
    double start_beats = 0.0;
    double length_beats = 0.0;
    std::int16_t key = 0;  // MIDI note number, A4 = 69
    double velocity = 1.0;

    friend bool operator==(const NoteSpan&, const NoteSpan&) = default;
};

// "A1", "c#2", "Bb0", "C-1" or "33": a MIDI note number 0..127.
std::optional<std::int16_t> parse_note(std::string_view text);

// Lines, or items separated by ';' or ','. Blank items and comments are skipped; the
// error names the item (counted from 1) and what is wrong with it.
std::expected<std::vector<NoteSpan>, std::string> parse_note_list(std::string_view text);

struct ScheduledNote {
    std::uint64_t frame = 0;
    bool on = true;
    std::int16_t key = 0;
    double velocity = 1.0;

    friend bool operator==(const ScheduledNote&, const ScheduledNote&) = default;
};

// Note-ons and note-offs on frames counted from the first rendered frame, in time order.
// At the same frame offs come before ons, so a repeated note is released before it is
// struck again. Events at or after `total_frames` are dropped, except that a note still
// sounding at the end is released on the last frame.
std::vector<ScheduledNote> schedule_notes(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                          std::uint64_t total_frames);

}  // namespace tarvo_render
