#pragma once
// Note numbers, note names, frequency conversion and key lock.
//
// Every part of the plug-in that shows, reads or converts a note goes through
// these functions, so a note typed into the root parameter, a detected pitch
// and the editor's read-out always agree. Note 69 is A4 at 440 Hz and the
// octave of note n is n / 12 - 1 (note 60 is C4).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common::dsp {

inline constexpr std::array<std::string_view, 12> SHARP_NAMES = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                 "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr std::array<std::string_view, 12> FLAT_NAMES = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                                "Gb", "G",  "Ab", "A",  "Bb", "B"};

inline constexpr std::array<std::uint8_t, 7> MINOR_DEGREES = {0, 2, 3, 5, 7, 8, 10};
inline constexpr std::array<std::uint8_t, 7> MAJOR_DEGREES = {0, 2, 4, 5, 7, 9, 11};

// Key-lock scale; its value is its index in SCALE_NAMES.
enum class Scale : std::uint8_t { Off = 0, Minor = 1, Major = 2, RootOnly = 3 };

inline constexpr std::size_t SCALE_COUNT = 4;
// The family's one list of scale names: plug-ins show them in their parameter
// lists and editors (in whatever letter case their look asks for).
inline constexpr std::array<std::string_view, SCALE_COUNT> SCALE_NAMES = {"Off", "Minor", "Major", "Root only"};

// Index to scale: indices past the list read as Off.
constexpr Scale scale_from_index(std::uint32_t index) noexcept {
    return index < SCALE_COUNT ? static_cast<Scale>(index) : Scale::Off;
}

inline constexpr std::uint8_t ROOT_MIN = 12;  // C0
inline constexpr std::uint8_t ROOT_MAX = 72;  // C5

// The user's pitch-detection choices.
struct Pitch {
    std::uint8_t root = 29;  // F1
    Scale scale = Scale::Off;
    bool bends = false;

    friend bool operator==(const Pitch&, const Pitch&) = default;
};

inline constexpr std::string_view NOTE_OUT_OF_RANGE = "Note out of range";

// Display name with sharps and a signed octave: 0 -> "C-1", 46 -> "A#2".
std::string note_name(std::uint8_t note);

// Reads a typed note name ("c4", " Bb2 ", "F#-1"); no value when the text is not a note 0..127.
std::optional<std::uint8_t> parse_note_name(std::string_view text);

// Fractional note of a frequency; frequencies below 0.001 Hz count as 0.001 Hz.
float hz_to_note(float hz) noexcept;

float note_to_hz(float note) noexcept;

// Pulls a fractional note onto the nearest note of the scale in the key of `root`;
// equally near candidates resolve downwards.
float lock_to_scale(float note, Scale scale, std::uint8_t root) noexcept;

// "Note out of range" when the root lies outside C0..C5.
std::optional<std::string_view> check_pitch(const Pitch& pitch) noexcept;

}  // namespace common::dsp
