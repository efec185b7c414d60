// The library's one exported symbol: the CLAP entry and its plug-in factory.
#include <plugfw/contained.hpp>
#include <plugfw/definition.hpp>
#include "clap_instance.hpp"

#include <clap_abi/clap.hpp>

#include <cstring>

namespace {

using namespace clap_abi;

// The factory offers exactly one plug-in.
std::uint32_t CLAP_ABI_CALL factory_count(const clap_plugin_factory_t*) noexcept { return 1; }

const clap_plugin_descriptor_t* CLAP_ABI_CALL factory_descriptor(const clap_plugin_factory_t*,
                                                                 std::uint32_t index) noexcept {
    // Any index other than 0 has no descriptor.
    return index == 0 ? plugfw::plugin_definition().descriptor : nullptr;
}

const clap_plugin_t* CLAP_ABI_CALL factory_create(const clap_plugin_factory_t*, const clap_host_t* host,
                                                  const char* id) noexcept {
    const auto& definition = plugfw::plugin_definition();
    // A null host, a null id, or an id other than this plug-in's descriptor id creates nothing.
    if (!host || !id || std::strcmp(id, definition.descriptor->id) != 0) return nullptr;
    if (!version_is_compatible(host->clap_version)) return nullptr;
    // The instance lives on the heap until the host calls destroy, which deletes it. Its clap()
    // table is what the host receives.
    return plugfw::contained(static_cast<const clap_plugin_t*>(nullptr),
                             [&] { return (new plugfw::ClapInstance(definition, host))->clap(); });
}

const clap_plugin_factory_t factory{factory_count, factory_descriptor, factory_create};

// There is nothing to prepare at load or to tear down at unload.
bool CLAP_ABI_CALL entry_init(const char*) noexcept { return true; }
void CLAP_ABI_CALL entry_deinit() noexcept {}
const void* CLAP_ABI_CALL entry_factory(const char* id) noexcept {
    // Only the plug-in factory is offered. Any other factory id, or a null id, yields null.
    return id && std::strcmp(id, plugin_factory_id) == 0 ? &factory : nullptr;
}

}  // namespace

extern "C" CLAP_ABI_EXPORT const clap_abi::clap_plugin_entry_t clap_entry{clap_abi::version, entry_init, entry_deinit,
                                                                          entry_factory};
