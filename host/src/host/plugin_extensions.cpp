/*
 * Asks a plug-in once for every extension table the host uses and keeps the pointers in a
 * PluginExtensions record. A null field means the plug-in did not offer that extension. Callers
 * test the field before each use and never query the plug-in again.
 */
#include <host/plugin_extensions.hpp>

namespace host {

namespace {

// Casts the untyped pointer from get_extension to the table type the caller names; nothing checks
// that the id and Table belong together, so each call below must pair them correctly.
template <class Table>
const Table* find(const clap_abi::clap_plugin_t& plugin, const char* id) {
    return static_cast<const Table*>(plugin.get_extension(&plugin, id));
}

}  // namespace

PluginExtensions query_extensions(const clap_abi::clap_plugin_t& plugin) {
    PluginExtensions e;
    // A plug-in without get_extension gets the record as default-constructed, and the null
    // function pointer is never called.
    if (plugin.get_extension == nullptr) return e;
    e.audio_ports = find<clap_abi::clap_plugin_audio_ports_t>(plugin, clap_abi::ext_audio_ports);
    e.audio_ports_config = find<clap_abi::clap_plugin_audio_ports_config_t>(plugin, clap_abi::ext_audio_ports_config);
    e.note_ports = find<clap_abi::clap_plugin_note_ports_t>(plugin, clap_abi::ext_note_ports);
    e.params = find<clap_abi::clap_plugin_params_t>(plugin, clap_abi::ext_params);
    e.state = find<clap_abi::clap_plugin_state_t>(plugin, clap_abi::ext_state);
    e.latency = find<clap_abi::clap_plugin_latency_t>(plugin, clap_abi::ext_latency);
    e.tail = find<clap_abi::clap_plugin_tail_t>(plugin, clap_abi::ext_tail);
    e.render = find<clap_abi::clap_plugin_render_t>(plugin, clap_abi::ext_render);
    e.remote_controls = find<clap_abi::clap_plugin_remote_controls_t>(plugin, clap_abi::ext_remote_controls);
    // Plug-ins written against the draft only answer to its id; the table is the same.
    if (e.remote_controls == nullptr) {
        e.remote_controls = find<clap_abi::clap_plugin_remote_controls_t>(plugin, clap_abi::ext_remote_controls_compat);
    }
    e.voice_info = find<clap_abi::clap_plugin_voice_info_t>(plugin, clap_abi::ext_voice_info);
    e.gui = find<clap_abi::clap_plugin_gui_t>(plugin, clap_abi::ext_gui);
    e.timer_support = find<clap_abi::clap_plugin_timer_support_t>(plugin, clap_abi::ext_timer_support);
    return e;
}

}  // namespace host
