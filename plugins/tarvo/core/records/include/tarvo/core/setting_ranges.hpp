#pragma once
// The numeric settings' ranges and starting values, each written here once.
//
// Settings starts from these defaults, validate() holds every field to its
// range, and the parameter table offers the same range to hosts, so what a
// host can send is exactly what the engine accepts. Bounds are inclusive.

#include <common/dsp/notes.hpp>

#include <cstdint>

namespace tarvo {

template <class T>
struct SettingRange {
    T min;
    T max;
    T def;

    constexpr bool contains(T value) const noexcept { return value >= min && value <= max; }
};

inline constexpr SettingRange<std::uint32_t> HARMONIC_RANGE{.min = 1, .max = 8, .def = 4};
inline constexpr SettingRange<float> DEPTH_RANGE{.min = 0.0f, .max = 100.0f, .def = 70.0f};
inline constexpr SettingRange<float> LOW_CUT_RANGE{.min = 0.0f, .max = 400.0f, .def = 100.0f};
inline constexpr SettingRange<float> WIDTH_RANGE{.min = 0.0f, .max = 100.0f, .def = 0.0f};
inline constexpr SettingRange<float> PHASE_RANGE{.min = 0.0f, .max = 360.0f, .def = 0.0f};
inline constexpr SettingRange<float> GATE_RANGE{.min = -60.0f, .max = -20.0f, .def = -48.0f};
inline constexpr SettingRange<float> OUTPUT_RANGE{.min = -12.0f, .max = 12.0f, .def = 0.0f};
// The root note's range and default are the family's own; the pitch check reads them there.
inline constexpr SettingRange<std::uint8_t> ROOT_RANGE{
    .min = common::dsp::ROOT_MIN, .max = common::dsp::ROOT_MAX, .def = common::dsp::Pitch{}.root};

}  // namespace tarvo
