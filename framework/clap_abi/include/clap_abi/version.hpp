#pragma once

#include <cstdint>

namespace clap_abi {

struct clap_version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
using clap_version_t = clap_version;

inline constexpr std::uint32_t version_major = 1;
inline constexpr std::uint32_t version_minor = 2;
inline constexpr std::uint32_t version_revision = 2;

// Written into every entry, descriptor and host record we publish.
inline constexpr clap_version_t version{version_major, version_minor, version_revision};

// 0.x releases were development snapshots whose layouts changed freely; every 1.x is
// binary-compatible with every other.
[[nodiscard]] constexpr bool version_is_compatible(const clap_version_t& v) noexcept { return v.major >= 1; }

}  // namespace clap_abi
