/*
 * Converts between MIDI note numbers, note names and frequencies, and snaps fractional notes onto
 * a scale. A name parses as a pitch class, sharp or flat spelling in any ASCII case, followed by a
 * signed decimal octave, with C-1 as note 0. Scale locking rounds the note, then searches the
 * whole notes within seven semitones of it for the nearest degree of the chosen scale.
 */
#include <common/dsp/notes.hpp>

#include <common/dsp/numeric.hpp>

#include <plugfw/text/white_space.hpp>

#include <charconv>
#include <cmath>
#include <span>

namespace common::dsp {
namespace {

constexpr std::array<std::uint8_t, 1> ROOT_ONLY_DEGREES = {0};

// Off, and any value the switch does not name, give an empty span, which lock_to_scale reads as no
// locking.
constexpr std::span<const std::uint8_t> degrees_of(Scale scale) noexcept {
    switch (scale) {
        case Scale::Minor: return MINOR_DEGREES;
        case Scale::Major: return MAJOR_DEGREES;
        case Scale::RootOnly: return ROOT_ONLY_DEGREES;
        case Scale::Off: break;
    }
    return {};
}

// Only A-Z fold to lower case; every other byte, including any non-ASCII byte, must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The index within either table is the pitch class, so the sharp and flat spellings of one key
// give the same number.
std::optional<int> pitch_class_of(std::string_view name) noexcept {
    for (const auto& table : {SHARP_NAMES, FLAT_NAMES})
        for (std::size_t i = 0; i < table.size(); ++i)
            if (equals_ascii_nocase(name, table[i])) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<std::int32_t> parse_octave(std::string_view text) noexcept {
    // An optional minus and one or more digits, nothing else; from_chars refuses '+' itself.
    const auto digits = text.starts_with('-') ? text.substr(1) : text;
    // The first character after an optional minus must be a digit, so "", "-" and "--1" are
    // refused before from_chars sees them.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text such as ".0" in "4.0", or an octave past the int32 range, refuses the whole
    // name.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// For 60: 60 % 12 = 0 gives "C" and 60 / 12 - 1 = 4 gives "C4"; notes 0 to 11 print octave -1.
std::string note_name(std::uint8_t note) {
    std::string text{SHARP_NAMES[note % 12]};
    text += std::to_string(static_cast<int>(note / 12) - 1);
    return text;
}

std::optional<std::uint8_t> parse_note_name(std::string_view text) {
    text = plugfw::text::trim(text);
    // The split falls at the first minus or digit: "Bb2" gives "Bb" and "2", "C-1" gives "C" and
    // "-1".
    const auto split = text.find_first_of("-0123456789");
    if (split == std::string_view::npos) return std::nullopt;

    const auto pitch_class = pitch_class_of(text.substr(0, split));
    const auto octave = parse_octave(text.substr(split));
    if (!pitch_class || !octave) return std::nullopt;

    // Done in 64 bits so an octave near the int32 limits cannot overflow before the range check;
    // octave 4, class 0 gives 60.
    const std::int64_t note = (static_cast<std::int64_t>(*octave) + 1) * 12 + *pitch_class;
    if (note < 0 || note > 127) return std::nullopt;
    return static_cast<std::uint8_t>(note);
}

float hz_to_note(float hz) noexcept { return 12.0f * std::log2(std::max(hz, 0.001f) / 440.0f) + 69.0f; }

float note_to_hz(float note) noexcept { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

float lock_to_scale(float note, Scale scale, std::uint8_t root) noexcept {
    const auto degrees = degrees_of(scale);
    if (degrees.empty()) return note;

    // round_to_i32 saturates and maps NaN to 0, so infinite or NaN input still yields a finite
    // centre, and 64-bit k keeps centre + 7 from overflowing.
    const std::int64_t centre = round_to_i32(note);
    const std::int64_t key = root % 12;
    std::optional<std::int64_t> best;
    float best_distance = 0.0f;
    for (std::int64_t k = centre - 7; k <= centre + 7; ++k) {
        // Adding 12 before the second modulo keeps the degree in 0..11 for negative k: k = -3, key
        // 0 gives 9.
        const auto degree = ((k - key) % 12 + 12) % 12;
        bool in_scale = false;
        for (const auto d : degrees) in_scale = in_scale || d == degree;
        if (!in_scale) continue;
        const float distance = std::fabs(static_cast<float>(k) - note);
        // Strictly nearer only, so ties keep the lower candidate.
        if (!best || distance < best_distance) {
            best = k;
            best_distance = distance;
        }
    }
    return static_cast<float>(best.value_or(centre));
}

// Only the root is range-checked; the scale and other fields are accepted as they are.
std::optional<std::string_view> check_pitch(const Pitch& pitch) noexcept {
    if (pitch.root < ROOT_MIN || pitch.root > ROOT_MAX) return NOTE_OUT_OF_RANGE;
    return std::nullopt;
}

}  // namespace common::dsp
