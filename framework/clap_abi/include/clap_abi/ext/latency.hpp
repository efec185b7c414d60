#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

inline constexpr char ext_latency[] = "clap.latency";

struct clap_plugin_latency {
    // [main-thread & active] In samples.
    std::uint32_t(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin);
};
using clap_plugin_latency_t = clap_plugin_latency;

struct clap_host_latency {
    // [main-thread] Only legal while (de)activating; a change at any other time goes through
    // request_restart().
    void(CLAP_ABI_CALL* changed)(const clap_host_t* host);
};
using clap_host_latency_t = clap_host_latency;

}  // namespace clap_abi
