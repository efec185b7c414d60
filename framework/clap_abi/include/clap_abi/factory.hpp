#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

inline constexpr char plugin_factory_id[] = "clap.plugin-factory";

// [thread-safe] throughout: hosts scan many libraries in parallel.
struct clap_plugin_factory {
    std::uint32_t(CLAP_ABI_CALL* get_plugin_count)(const clap_plugin_factory* factory);
    // Null on a bad index; the descriptor stays owned by the library.
    const clap_plugin_descriptor_t*(CLAP_ABI_CALL* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                          std::uint32_t index);
    // Null on failure. The plug-in must not call back into the host from here; the host
    // releases the instance with plugin->destroy().
    const clap_plugin_t*(CLAP_ABI_CALL* create_plugin)(const clap_plugin_factory* factory, const clap_host_t* host,
                                                       const char* plugin_id);
};
using clap_plugin_factory_t = clap_plugin_factory;

}  // namespace clap_abi
