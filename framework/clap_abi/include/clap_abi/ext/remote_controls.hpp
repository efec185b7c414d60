#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/string_sizes.hpp>

namespace clap_abi {

// Pages of up to eight parameters for hardware controllers, grouped in sections.
inline constexpr char ext_remote_controls[] = "clap.remote-controls/2";
// Id the same interface had as a draft; hosts from that era still ask for it.
inline constexpr char ext_remote_controls_compat[] = "clap.remote-controls.draft/2";

inline constexpr std::uint32_t remote_controls_count = 8;

struct clap_remote_controls_page {
    char section_name[name_size];
    clap_id page_id;
    char page_name[name_size];
    // invalid_id leaves a slot empty.
    clap_id param_ids[remote_controls_count];
    // Tells pages belonging to the loaded preset apart from the device's fixed ones.
    bool is_for_preset;
};
using clap_remote_controls_page_t = clap_remote_controls_page;

// [main-thread]
struct clap_plugin_remote_controls {
    std::uint32_t(CLAP_ABI_CALL* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin, std::uint32_t page_index, clap_remote_controls_page_t* page);
};
using clap_plugin_remote_controls_t = clap_plugin_remote_controls;

// [main-thread]
struct clap_host_remote_controls {
    void(CLAP_ABI_CALL* changed)(const clap_host_t* host);
    // The page matching what the user edits in the plug-in's own editor right now.
    void(CLAP_ABI_CALL* suggest_page)(const clap_host_t* host, clap_id page_id);
};
using clap_host_remote_controls_t = clap_host_remote_controls;

}  // namespace clap_abi
