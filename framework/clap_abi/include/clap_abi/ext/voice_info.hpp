#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

// Hosts doing polyphonic modulation size their own voice pool from this.
inline constexpr char ext_voice_info[] = "clap.voice-info";

// clap_voice_info::flags
// Overlapping note-ons on one key are told apart by note_id.
inline constexpr std::uint64_t voice_info_supports_overlapping_notes = 1u << 0;

struct clap_voice_info {
    // 1 <= voice_count <= voice_capacity; a count of 1 means the patch is monophonic.
    std::uint32_t voice_count;
    std::uint32_t voice_capacity;
    std::uint64_t flags;
};
using clap_voice_info_t = clap_voice_info;

struct clap_plugin_voice_info {
    // [main-thread & active]
    bool(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin, clap_voice_info_t* info);
};
using clap_plugin_voice_info_t = clap_plugin_voice_info;

struct clap_host_voice_info {
    // [main-thread]
    void(CLAP_ABI_CALL* changed)(const clap_host_t* host);
};
using clap_host_voice_info_t = clap_host_voice_info;

}  // namespace clap_abi
