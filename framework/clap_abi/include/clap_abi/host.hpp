#pragma once

#include <clap_abi/platform.hpp>
#include <clap_abi/version.hpp>

namespace clap_abi {

// What the host hands to the factory when creating a plug-in instance.
struct clap_host {
    clap_version_t clap_version;
    void* host_data;   // the host's own pointer, untouched by the plug-in
    const char* name;  // mandatory
    const char* vendor;
    const char* url;
    const char* version;  // mandatory
    // [thread-safe] Returns null for unknown extensions.
    const void*(CLAP_ABI_CALL* get_extension)(const clap_host* host, const char* extension_id);
    // [thread-safe] Ask for deactivate + activate at the host's convenience.
    void(CLAP_ABI_CALL* request_restart)(const clap_host* host);
    // [thread-safe] Ask to be activated and processed, e.g. after external input woke it up.
    void(CLAP_ABI_CALL* request_process)(const clap_host* host);
    // [thread-safe] Ask for clap_plugin::on_main_thread to be called on the main thread.
    void(CLAP_ABI_CALL* request_callback)(const clap_host* host);
};
using clap_host_t = clap_host;

}  // namespace clap_abi
