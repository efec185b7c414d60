#pragma once
// A VST3 class id made from the plug-in's id string, once and for ever: hosts store it in
// users' projects, so it is a pure function of the id, fixed by a test for each plug-in.
//
// Sixteen bytes from two 64-bit FNV-1a hashes of the id that start from different offsets,
// each stored most significant byte first. The bytes are the same on every platform, so a
// project made on one system finds the plug-in on another.

#include <vst3_abi/uid.hpp>

#include <cstdint>
#include <string_view>

namespace plugfw {

inline constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t offset) noexcept {
    std::uint64_t hash = offset;
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

inline constexpr vst3_abi::Uid vst3_class_id(std::string_view plugin_id) noexcept {
    // FNV-1a's published offset basis, and the same basis with the golden ratio's bits mixed
    // in: two hashes that share no state, so the halves do not repeat each other.
    constexpr std::uint64_t first_offset = 0xCBF29CE484222325ull;
    constexpr std::uint64_t second_offset = first_offset ^ 0x9E3779B97F4A7C15ull;
    const std::uint64_t halves[2] = {fnv1a64(plugin_id, first_offset), fnv1a64(plugin_id, second_offset)};
    vst3_abi::Uid uid{};
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 8; ++i) uid.bytes[h * 8 + i] = static_cast<char>((halves[h] >> (56 - 8 * i)) & 0xFFu);
    return uid;
}

}  // namespace plugfw
