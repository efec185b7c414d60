#pragma once

#include <cstdint>

#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

inline constexpr char ext_render[] = "clap.render";

using clap_plugin_render_mode = std::int32_t;
inline constexpr clap_plugin_render_mode render_realtime = 0;
// No deadline: the plug-in may switch to costlier, better-sounding algorithms.
inline constexpr clap_plugin_render_mode render_offline = 1;

// [main-thread]
struct clap_plugin_render {
    // True for plug-ins that cannot render faster or slower than real time (hardware proxies).
    bool(CLAP_ABI_CALL* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool(CLAP_ABI_CALL* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};
using clap_plugin_render_t = clap_plugin_render;

}  // namespace clap_abi
