#pragma once

#include <cstdint>

namespace clap_abi {

// Musical and wall-clock positions travel as 64-bit fixed point so that long sessions keep
// sample-exact resolution; multiply a value in beats or seconds by the factor and round.
using clap_beattime = std::int64_t;
using clap_sectime = std::int64_t;

inline constexpr std::int64_t beattime_factor = std::int64_t{1} << 31;
inline constexpr std::int64_t sectime_factor = std::int64_t{1} << 31;

}  // namespace clap_abi
