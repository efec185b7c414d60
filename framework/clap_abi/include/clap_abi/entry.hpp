#pragma once

#include <clap_abi/platform.hpp>
#include <clap_abi/version.hpp>

namespace clap_abi {

// Name of the exported data symbol every .clap library defines, of type
// `const clap_plugin_entry_t`.
inline constexpr char entry_symbol_name[] = "clap_entry";

// [thread-safe] throughout.
struct clap_plugin_entry {
    clap_version_t clap_version;
    // Called first, with the path of the library (the bundle on macOS). After a false return
    // the host must neither call deinit() nor anything else in the library.
    bool(CLAP_ABI_CALL* init)(const char* plugin_path);
    // Last call into the library.
    void(CLAP_ABI_CALL* deinit)();
    // Null when the library does not provide that factory; the pointer is not to be freed.
    const void*(CLAP_ABI_CALL* get_factory)(const char* factory_id);
};
using clap_plugin_entry_t = clap_plugin_entry;

}  // namespace clap_abi
