#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/string_sizes.hpp>

namespace clap_abi {

inline constexpr char ext_audio_ports[] = "clap.audio-ports";

// Standard values for clap_audio_port_info::port_type; null means "no particular layout".
inline constexpr char port_mono[] = "mono";
inline constexpr char port_stereo[] = "stereo";

// clap_audio_port_info::flags
// The main port is the one a host routes a track's signal through; at most one per direction.
inline constexpr std::uint32_t audio_port_is_main = 1u << 0;
inline constexpr std::uint32_t audio_port_supports_64bits = 1u << 1;
inline constexpr std::uint32_t audio_port_prefers_64bits = 1u << 2;
inline constexpr std::uint32_t audio_port_requires_common_sample_size = 1u << 3;

struct clap_audio_port_info {
    clap_id id;  // stable across sessions
    char name[name_size];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // Id of the port on the other side that may share this buffer for in-place processing,
    // or invalid_id.
    clap_id in_place_pair;
};
using clap_audio_port_info_t = clap_audio_port_info;

// [main-thread] Ports may only change while the plug-in is deactivated.
struct clap_plugin_audio_ports {
    std::uint32_t(CLAP_ABI_CALL* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                             clap_audio_port_info_t* info);
};
using clap_plugin_audio_ports_t = clap_plugin_audio_ports;

// clap_host_audio_ports::rescan flags
inline constexpr std::uint32_t audio_ports_rescan_names = 1u << 0;
inline constexpr std::uint32_t audio_ports_rescan_flags = 1u << 1;
inline constexpr std::uint32_t audio_ports_rescan_channel_count = 1u << 2;
inline constexpr std::uint32_t audio_ports_rescan_port_type = 1u << 3;
inline constexpr std::uint32_t audio_ports_rescan_in_place_pair = 1u << 4;
inline constexpr std::uint32_t audio_ports_rescan_list = 1u << 5;

struct clap_host_audio_ports {
    bool(CLAP_ABI_CALL* is_rescan_flag_supported)(const clap_host_t* host, std::uint32_t flag);
    void(CLAP_ABI_CALL* rescan)(const clap_host_t* host, std::uint32_t flags);
};
using clap_host_audio_ports_t = clap_host_audio_ports;

}  // namespace clap_abi
