/*
 * Holds one pointer per extension table a plug-in may offer, so callers test a field against null
 * before calling through it instead of asking the plug-in again.
 */
#pragma once

#include <clap_abi/clap.hpp>

namespace host {

// The extension tables a plug-in offers, looked up once after init(); null where it has none.
struct PluginExtensions {
    const clap_abi::clap_plugin_audio_ports_t* audio_ports = nullptr;
    const clap_abi::clap_plugin_audio_ports_config_t* audio_ports_config = nullptr;
    const clap_abi::clap_plugin_note_ports_t* note_ports = nullptr;
    const clap_abi::clap_plugin_params_t* params = nullptr;
    const clap_abi::clap_plugin_state_t* state = nullptr;
    const clap_abi::clap_plugin_latency_t* latency = nullptr;
    const clap_abi::clap_plugin_tail_t* tail = nullptr;
    const clap_abi::clap_plugin_render_t* render = nullptr;
    const clap_abi::clap_plugin_remote_controls_t* remote_controls = nullptr;
    const clap_abi::clap_plugin_voice_info_t* voice_info = nullptr;
    const clap_abi::clap_plugin_gui_t* gui = nullptr;
    const clap_abi::clap_plugin_timer_support_t* timer_support = nullptr;
};

// Takes the plug-in by reference, so it needs a live, initialised instance; every field keeps its
// null default unless a table is found.
PluginExtensions query_extensions(const clap_abi::clap_plugin_t& plugin);

}  // namespace host
