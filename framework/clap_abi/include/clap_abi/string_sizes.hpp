#pragma once

#include <cstdint>

namespace clap_abi {

// Capacities (terminating NUL included) of the fixed char arrays inside ABI records.
inline constexpr std::uint32_t name_size = 256;
inline constexpr std::uint32_t path_size = 1024;

}  // namespace clap_abi
