#pragma once
// The engine's complete control record and its validation.
//
// The bridge builds a Settings from the parameters at the start of every
// block; the engine takes all of it or none of it, so a bad record can never
// leave the engine half updated.

#include <tarvo/core/setting_ranges.hpp>

#include <common/dsp/notes.hpp>
#include <common/dsp/tracker/tracker_types.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

using common::dsp::Pitch;
using common::dsp::Scale;
using common::dsp::Source;

// Note value of one beat cycle of the chosen harmonic.
enum class Rate : std::uint8_t {
    Whole = 0,
    Half = 1,
    Quarter = 2,
    Eighth = 3,
    Sixteenth = 4,
    ThirtySecond = 5,
    QuarterTriplet = 6,
    EighthTriplet = 7,
    SixteenthTriplet = 8,
};

inline constexpr std::size_t RATE_COUNT = 9;
// Lengths in quarter notes; the triplets are the exact double quotients.
inline constexpr std::array<double, RATE_COUNT> RATE_QUARTERS = {4.0,   2.0,       1.0,       0.5,      0.25,
                                                                 0.125, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};

constexpr double rate_quarters(Rate rate) noexcept {
    const auto index = static_cast<std::size_t>(rate);
    return RATE_QUARTERS[index < RATE_COUNT ? index : RATE_COUNT - 1];
}

struct Settings {
    std::uint32_t harmonic = HARMONIC_RANGE.def;  // the harmonic that beats once per `rate`
    float depth = DEPTH_RANGE.def;                // percent, level of the copy
    float low_cut = LOW_CUT_RANGE.def;            // Hz; below 20 the crossover is off
    float width = WIDTH_RANGE.def;                // percent; 100 shifts the right channel's beat by half a cycle
    float phase = PHASE_RANGE.def;                // degrees; where in the cycle the chosen harmonic peaks
    float gate = GATE_RANGE.def;                  // dB, input level that counts as a note
    float output = OUTPUT_RANGE.def;              // dB trim of the processed signal
    Rate rate = Rate::Eighth;
    Source source = Source::Audio;
    Pitch pitch{};
    bool snap = false;  // round tracked notes to semitones
    bool bypass = false;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// A numeric field and the range validate() holds it to.
template <class T>
struct RangedField {
    T Settings::*field;
    SettingRange<T> range;
};

inline constexpr RangedField<std::uint32_t> HARMONIC_FIELD{&Settings::harmonic, HARMONIC_RANGE};
inline constexpr auto FLOAT_FIELDS = std::to_array<RangedField<float>>({
    {&Settings::depth, DEPTH_RANGE},
    {&Settings::low_cut, LOW_CUT_RANGE},
    {&Settings::width, WIDTH_RANGE},
    {&Settings::phase, PHASE_RANGE},
    {&Settings::gate, GATE_RANGE},
    {&Settings::output, OUTPUT_RANGE},
});

inline constexpr std::string_view NON_FINITE_SETTING = "non-finite setting";
inline constexpr std::string_view SETTING_OUT_OF_RANGE = "setting out of range";

// The first failing check's message: the note range first, then non-finite
// numbers, then ranges (all bounds inclusive).
std::optional<std::string_view> validate(const Settings& settings) noexcept;

}  // namespace tarvo
