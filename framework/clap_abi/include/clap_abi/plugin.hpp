#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/process.hpp>
#include <clap_abi/version.hpp>

namespace clap_abi {

struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;    // mandatory, e.g. "com.vendor.product"
    const char* name;  // mandatory
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Null-terminated array of keywords, see plugin_features.hpp.
    const char* const* features;
};
using clap_plugin_descriptor_t = clap_plugin_descriptor;

struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;  // the plug-in's own pointer, untouched by the host

    // [main-thread] A false return means the host must destroy the instance.
    bool(CLAP_ABI_CALL* init)(const clap_plugin* plugin);
    // [main-thread & !active]
    void(CLAP_ABI_CALL* destroy)(const clap_plugin* plugin);
    // [main-thread & !active] Sample rate and block bounds stay fixed until deactivate;
    // 1 <= min_frames_count <= max_frames_count <= INT32_MAX.
    bool(CLAP_ABI_CALL* activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                                  std::uint32_t max_frames_count);
    // [main-thread & active]
    void(CLAP_ABI_CALL* deactivate)(const clap_plugin* plugin);
    // [audio-thread & active & !processing]
    bool(CLAP_ABI_CALL* start_processing)(const clap_plugin* plugin);
    // [audio-thread & active & processing]
    void(CLAP_ABI_CALL* stop_processing)(const clap_plugin* plugin);
    // [audio-thread & active] Clears buffers and voices; parameter values are kept.
    void(CLAP_ABI_CALL* reset)(const clap_plugin* plugin);
    // [audio-thread & active & processing]
    clap_process_status(CLAP_ABI_CALL* process)(const clap_plugin* plugin, const clap_process_t* process);
    // [thread-safe] Returns null for unknown extensions; the table is owned by the plug-in.
    const void*(CLAP_ABI_CALL* get_extension)(const clap_plugin* plugin, const char* id);
    // [main-thread] Answer to clap_host::request_callback.
    void(CLAP_ABI_CALL* on_main_thread)(const clap_plugin* plugin);
};
using clap_plugin_t = clap_plugin;

}  // namespace clap_abi
