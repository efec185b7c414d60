#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/string_sizes.hpp>

namespace clap_abi {

// Ready-made port layouts (mono, stereo, ...) a user can pick from a menu while the plug-in
// is deactivated.
inline constexpr char ext_audio_ports_config[] = "clap.audio-ports-config";

struct clap_audio_ports_config {
    clap_id id;
    char name[name_size];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};
using clap_audio_ports_config_t = clap_audio_ports_config;

// [main-thread]
struct clap_plugin_audio_ports_config {
    std::uint32_t(CLAP_ABI_CALL* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin, std::uint32_t index, clap_audio_ports_config_t* config);
    // [main-thread & !active] After success the host must rescan the audio ports.
    bool(CLAP_ABI_CALL* select)(const clap_plugin_t* plugin, clap_id config_id);
};
using clap_plugin_audio_ports_config_t = clap_plugin_audio_ports_config;

struct clap_host_audio_ports_config {
    void(CLAP_ABI_CALL* rescan)(const clap_host_t* host);
};
using clap_host_audio_ports_config_t = clap_host_audio_ports_config;

}  // namespace clap_abi
