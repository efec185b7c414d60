#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

inline constexpr char ext_tail[] = "clap.tail";

struct clap_plugin_tail {
    // [main-thread, audio-thread] In samples; INT32_MAX or more means an endless tail.
    std::uint32_t(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin);
};
using clap_plugin_tail_t = clap_plugin_tail;

struct clap_host_tail {
    // [audio-thread]
    void(CLAP_ABI_CALL* changed)(const clap_host_t* host);
};
using clap_host_tail_t = clap_host_tail;

}  // namespace clap_abi
