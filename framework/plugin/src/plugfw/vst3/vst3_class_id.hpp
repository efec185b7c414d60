#pragma once
// A VST3 class id made from the plug-in's id string, once and for ever: hosts store it in
// users' projects, so it is a pure function of the id, fixed by a test for each plug-in.
//
// Four 32-bit words from two 64-bit FNV-1a hashes of the id that start from different
// offsets, laid out as every VST3 class id is: the words' bytes in COM order on Windows, as
// written elsewhere. Hosts keep a class id as the text of those four words, so the same words
// on every platform are what let a project made on one system find the plug-in on another.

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
    const std::uint64_t first = fnv1a64(plugin_id, first_offset);
    const std::uint64_t second = fnv1a64(plugin_id, second_offset);
    return vst3_abi::make_uid(static_cast<std::uint32_t>(first >> 32), static_cast<std::uint32_t>(first),
                              static_cast<std::uint32_t>(second >> 32), static_cast<std::uint32_t>(second));
}

}  // namespace plugfw
