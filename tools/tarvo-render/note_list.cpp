/*
 * Reads note names and note lists into NoteSpans and places notes on frames. parse_note_list
 * splits the text into items and reads each one as start, length, note (through parse_note) and an
 * optional velocity. The first bad item ends the parse with a message that names it.
 * schedule_notes turns beats into frames at one fixed tempo and orders the resulting note-ons and
 * note-offs, offs first within a frame.
 */
#include "note_list.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "quoted_text.hpp"
#include "text_items.hpp"

namespace tarvo_render {
namespace {

// Accepts only text that is an int from its first character to its last. from_chars takes a
// leading '-' but no '+' and no spaces, so " 1" and "1.5" are refused.
std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// A note name or number whatever its range ("G#9", "A10", "128"), so a refusal can say
// the note is out of range rather than unknown.
bool note_shaped(std::string_view text) {
    // Any integer counts as note-shaped, so "128" and "-1" are reported as out of range.
    if (parse_int(text)) return true;
    // Otherwise the text must be a letter A..G in either case, then an optional '#' or 'b', then
    // an integer. "G#9" and "A10" pass here even though parse_note refuses them.
    if (text.empty() || std::string_view("abcdefgABCDEFG").find(text[0]) == std::string_view::npos) return false;
    std::size_t i = 1;
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) ++i;
    return parse_int(text.substr(i)).has_value();
}

}  // namespace

// A bare number must lie in 0..127. A name's letter may be in either case, and it may carry one
// '#' or 'b' before a required octave of -1..9.
std::optional<std::int16_t> parse_note(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (const auto number = parse_int(text)) {
        if (*number < 0 || *number > 127) return std::nullopt;
        return static_cast<std::int16_t>(*number);
    }

    // Semitones above C, indexed by letter - 'a'.
    static constexpr int semitone_of_letter[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // Setting bit 0x20 lowercases an ASCII letter, and only 'A'..'G' and 'a'..'g' land in
    // 'a'..'g', so every other first character is refused below.
    const char letter = static_cast<char>(text[0] | 0x20);
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int semitone = semitone_of_letter[letter - 'a'];
    std::size_t i = 1;
    // An accidental can push the semitone to -1 (Cb) or 12 (B#). The octave arithmetic carries
    // this over into the neighbouring octave, e.g. Cb0 gives 11.
    if (i < text.size() && text[i] == '#') {
        ++semitone;
        ++i;
    } else if (i < text.size() && text[i] == 'b') {
        --semitone;
        ++i;
    }
    // An octave is required: "A" alone could be any of ten notes.
    const auto octave = parse_int(text.substr(i));
    // Only one accidental is read, so in "A#b1" the octave text "b1" is not an integer, and the
    // name is refused.
    if (!octave || *octave < -1 || *octave > 9) return std::nullopt;
    // A4 gives (4 + 1) * 12 + 9 = 69, and Bb0 gives 1 * 12 + 10 = 22. G#9 gives 10 * 12 + 8 = 128,
    // which the next check refuses, as it does Cb-1 at -1.
    const int note = (*octave + 1) * 12 + semitone;
    if (note < 0 || note > 127) return std::nullopt;
    return static_cast<std::int16_t>(note);
}

std::expected<std::vector<NoteSpan>, std::string> parse_note_list(std::string_view text) {
    std::vector<NoteSpan> notes;
    for (const TextItem& item : split_items(text, ";,")) {
        const auto words = words_of(item.text);
        // Blank items, and items that hold only a comment, give no words and are skipped without
        // an error.
        if (words.empty()) continue;
        // Every message starts with the item's label and its trimmed, quoted text, followed by the
        // reason.
        const auto fail = [&](const std::string& why) {
            return std::unexpected(item.where + " " + quoted_text(trimmed(item.text)) + ": " + why);
        };
        // Three or four words: START LENGTH NOTE with an optional VELOCITY.
        if (words.size() < 3 || words.size() > 4) return fail("expected START LENGTH NOTE [VELOCITY]");

        // Only a start at or after beat 0 is accepted, so a schedule never has to place a note
        // before the first frame.
        const auto begin = parse_decimal(words[0]);
        if (!begin || *begin < 0.0) return fail("start " + quoted_text(words[0]) + " is not a beat 0 or later");
        const auto length = parse_decimal(words[1]);
        if (!length || *length <= 0.0)
            return fail("length " + quoted_text(words[1]) + " is not a positive number of beats");
        const auto key = parse_note(words[2]);
        // note_shaped separates "outside the range" from "not a note at all", so that "G#9" and
        // "H1" get different messages.
        if (!key && note_shaped(words[2]))
            return fail(quoted_text(words[2]) + " is outside the notes C-1 .. G9 (MIDI 0 .. 127)");
        if (!key) {
            return fail(
                quoted_text(words[2]) +
                " is not a note name (like A1, C#2, Bb0) or a MIDI number; notes run from C-1 to G9 (MIDI 0 .. 127)");
        }
        double velocity = 1.0;
        if (words.size() == 4) {
            const auto v = parse_decimal(words[3]);
            // The velocity must be above 0 and at most 1. A velocity of 0 is refused, since it
            // would strike a note without sound.
            if (!v || *v <= 0.0 || *v > 1.0)
                return fail("velocity " + quoted_text(words[3]) + " is not above 0 and at most 1");
            velocity = *v;
        }
        // Items are kept in the order written. The schedule sorts them later, so unsorted lists
        // are accepted.
        notes.push_back({*begin, *length, *key, velocity});
    }
    return notes;
}

// All notes are placed at the single `tempo` given, in BPM.
std::vector<ScheduledNote> schedule_notes(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                          std::uint64_t total_frames) {
    std::vector<ScheduledNote> events;
    // With no frames there is nothing to place, and total_frames - 1 below would wrap around.
    if (total_frames == 0) return events;
    // 60 / 120 * 48000 = 24000 frames per beat, and 60 / 90 * 44100 = 29400.
    const double frames_per_beat = 60.0 / tempo * sample_rate;
    const auto frame_of = [&](double beats) {
        // Rounds to the nearest frame, so beat 1.5 at 24000 frames a beat lands on frame 36000.
        return static_cast<std::uint64_t>(std::llround(beats * frames_per_beat));
    };

    for (const NoteSpan& n : notes) {
        const std::uint64_t on = frame_of(n.start_beats);
        // A note that starts at or after the end is dropped with its off, e.g. beat 5 at 24000
        // frames a beat is frame 120000, beyond 100000 frames.
        if (on >= total_frames) continue;
        // A note shorter than a frame still sounds for one: an off on the on's own frame
        // would sort before it and leave the note hanging.
        const std::uint64_t off =
            std::min(std::max(frame_of(n.start_beats + n.length_beats), on + 1), total_frames - 1);
        // The on is kept even when its off is clamped, so a note still sounding at the end is
        // released on frame total_frames - 1.
        events.push_back({on, true, n.key, n.velocity});
        if (off > on) events.push_back({off, false, n.key, 0.0});
    }
    // Orders by frame and, within one frame, puts offs before ons. The sort is stable, so events
    // that tie on both keep the order of the notes in the input.
    std::stable_sort(events.begin(), events.end(), [](const ScheduledNote& a, const ScheduledNote& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        return !a.on && b.on;
    });
    return events;
}

}  // namespace tarvo_render
