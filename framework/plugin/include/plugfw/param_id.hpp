#pragma once
// The CLAP id of a parameter, from its string id. A header of its own so that tools which
// only speak to plug-ins over the ABI can name parameters the same way.

#include <cstdint>
#include <string_view>

namespace plugfw {

// h = h * 31 + byte over the string id's bytes, then bit 31 cleared: a 31-bit id that stays
// the same in every version, so automation a host stored by number finds its parameter.
constexpr std::uint32_t clap_param_id_extend(std::uint32_t hash, char c) noexcept {
    return hash * 31u + static_cast<unsigned char>(c);
}
constexpr std::uint32_t clap_param_id_finish(std::uint32_t hash) noexcept { return hash & 0x7fffffffu; }

constexpr std::uint32_t clap_param_id(std::string_view id) noexcept {
    std::uint32_t h = 0;
    for (const char c : id) h = clap_param_id_extend(h, c);
    return clap_param_id_finish(h);
}

}  // namespace plugfw
