#pragma once

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/stream.hpp>

namespace clap_abi {

inline constexpr char ext_state[] = "clap.state";

// [main-thread] Streams may move fewer bytes per call than asked for.
struct clap_plugin_state {
    bool(CLAP_ABI_CALL* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI_CALL* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};
using clap_plugin_state_t = clap_plugin_state;

struct clap_host_state {
    // [main-thread] The project needs saving because the plug-in state changed.
    void(CLAP_ABI_CALL* mark_dirty)(const clap_host_t* host);
};
using clap_host_state_t = clap_host_state;

}  // namespace clap_abi
