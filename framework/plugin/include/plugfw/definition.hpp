#pragma once
// What a plug-in declares once so the framework can present it to hosts.

#include <plugfw/gui_host.hpp>
#include <plugfw/plugin.hpp>

#include <clap_abi/clap.hpp>

#include <memory>
#include <span>
#include <string_view>

namespace plugfw {

struct PluginDefinition {
    const clap_abi::clap_plugin_descriptor_t* descriptor;
    std::span<const AudioLayout> layouts;  // the first is the default
    std::string_view note_input_name;      // empty: no note input port
    std::unique_ptr<Plugin> (*create)();
    GuiHostFactory create_gui_host = nullptr;  // null: no editor window on this platform
    // VST3 hosts sort plug-ins by these: the published sub-categories joined by '|'.
    std::string_view vst3_subcategories = "Fx";
};

// Defined by the plug-in; the framework's entry point serves it.
const PluginDefinition& plugin_definition();

}  // namespace plugfw
