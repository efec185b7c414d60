/*
 * Defines the 32-bit clap_id type and invalid_id, its largest value (4294967295).
 */
#pragma once

#include <cstdint>
#include <limits>

namespace clap_abi {

using clap_id = std::uint32_t;

inline constexpr clap_id invalid_id = std::numeric_limits<clap_id>::max();

}  // namespace clap_abi
