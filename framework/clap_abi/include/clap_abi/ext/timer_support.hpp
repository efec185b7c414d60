#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

// Main-thread timers driven by the host's event loop, for plug-ins that own no thread.
inline constexpr char ext_timer_support[] = "clap.timer-support";

struct clap_plugin_timer_support {
    // [main-thread]
    void(CLAP_ABI_CALL* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};
using clap_plugin_timer_support_t = clap_plugin_timer_support;

// [main-thread]
struct clap_host_timer_support {
    bool(CLAP_ABI_CALL* register_timer)(const clap_host_t* host, std::uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI_CALL* unregister_timer)(const clap_host_t* host, clap_id timer_id);
};
using clap_host_timer_support_t = clap_host_timer_support;

}  // namespace clap_abi
