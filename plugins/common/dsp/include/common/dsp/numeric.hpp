#pragma once
// Float-to-integer conversions with fixed, platform-independent behaviour.
//
// Sizes derived from the sample rate must come out the same on every compiler
// and never hit undefined behaviour for odd rates, so conversions truncate
// towards zero, saturate at the target's range and map NaN and negatives to 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace common::dsp {

template <class Int>
constexpr Int saturating_cast(double v) noexcept {
    constexpr auto lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (!(v > lo)) return v == v ? std::numeric_limits<Int>::min() : Int{0};
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// Unsigned sizes: truncate, saturate, negatives and NaN give 0.
inline std::size_t to_size(float v) noexcept { return saturating_cast<std::size_t>(v); }
inline std::uint32_t to_u32(float v) noexcept { return saturating_cast<std::uint32_t>(v); }
inline std::uint64_t to_u64(float v) noexcept { return saturating_cast<std::uint64_t>(v); }

// Rounds halves away from zero, as std::round does.
inline float round_half_away(float v) noexcept { return std::round(v); }

// Nearest 32-bit integer, halves away from zero; saturates, NaN gives 0.
inline std::int32_t round_to_i32(float v) noexcept { return saturating_cast<std::int32_t>(std::round(v)); }

}  // namespace common::dsp
