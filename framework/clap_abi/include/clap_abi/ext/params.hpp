#pragma once

#include <cstdint>

#include <clap_abi/events.hpp>
#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/string_sizes.hpp>

namespace clap_abi {

inline constexpr char ext_params[] = "clap.params";

using clap_param_info_flags = std::uint32_t;
// Stepped values are converted to integers by truncation.
inline constexpr clap_param_info_flags param_is_stepped = 1u << 0;
inline constexpr clap_param_info_flags param_is_periodic = 1u << 1;
inline constexpr clap_param_info_flags param_is_hidden = 1u << 2;
inline constexpr clap_param_info_flags param_is_readonly = 1u << 3;
// At most one per plug-in; lets the host merge its own bypass button with this one.
inline constexpr clap_param_info_flags param_is_bypass = 1u << 4;
inline constexpr clap_param_info_flags param_is_automatable = 1u << 5;
inline constexpr clap_param_info_flags param_is_automatable_per_note_id = 1u << 6;
inline constexpr clap_param_info_flags param_is_automatable_per_key = 1u << 7;
inline constexpr clap_param_info_flags param_is_automatable_per_channel = 1u << 8;
inline constexpr clap_param_info_flags param_is_automatable_per_port = 1u << 9;
inline constexpr clap_param_info_flags param_is_modulatable = 1u << 10;
inline constexpr clap_param_info_flags param_is_modulatable_per_note_id = 1u << 11;
inline constexpr clap_param_info_flags param_is_modulatable_per_key = 1u << 12;
inline constexpr clap_param_info_flags param_is_modulatable_per_channel = 1u << 13;
inline constexpr clap_param_info_flags param_is_modulatable_per_port = 1u << 14;
// Changes must go through process() while active because they alter the output directly.
inline constexpr clap_param_info_flags param_requires_process = 1u << 15;
// Implies param_is_stepped; every value in range has a non-empty text.
inline constexpr clap_param_info_flags param_is_enum = 1u << 16;

struct clap_param_info {
    clap_id id;  // stable across sessions and versions
    clap_param_info_flags flags;
    // The plug-in's own fast-lookup pointer, echoed back in parameter events.
    void* cookie;
    char name[name_size];
    char module[path_size];  // '/'-separated grouping, e.g. "Filters/Low"
    double min_value;
    double max_value;
    double default_value;
};
using clap_param_info_t = clap_param_info;

struct clap_plugin_params {
    // [main-thread]
    std::uint32_t(CLAP_ABI_CALL* count)(const clap_plugin_t* plugin);
    // [main-thread]
    bool(CLAP_ABI_CALL* get_info)(const clap_plugin_t* plugin, std::uint32_t param_index,
                                  clap_param_info_t* param_info);
    // [main-thread]
    bool(CLAP_ABI_CALL* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // [main-thread] Writes a NUL-terminated UTF-8 text of at most capacity bytes.
    bool(CLAP_ABI_CALL* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                                       std::uint32_t out_buffer_capacity);
    // [main-thread]
    bool(CLAP_ABI_CALL* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                       double* out_value);
    // [active ? audio-thread : main-thread] Parameter changes without audio; never
    // concurrent with process().
    void(CLAP_ABI_CALL* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                               const clap_output_events_t* out);
};
using clap_plugin_params_t = clap_plugin_params;

using clap_param_rescan_flags = std::uint32_t;
inline constexpr clap_param_rescan_flags param_rescan_values = 1u << 0;
inline constexpr clap_param_rescan_flags param_rescan_text = 1u << 1;
inline constexpr clap_param_rescan_flags param_rescan_info = 1u << 2;
// Only while deactivated: parameters were added, removed or changed range/flags/cookie.
inline constexpr clap_param_rescan_flags param_rescan_all = 1u << 3;

using clap_param_clear_flags = std::uint32_t;
inline constexpr clap_param_clear_flags param_clear_all = 1u << 0;
inline constexpr clap_param_clear_flags param_clear_automations = 1u << 1;
inline constexpr clap_param_clear_flags param_clear_modulations = 1u << 2;

struct clap_host_params {
    // [main-thread]
    void(CLAP_ABI_CALL* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    // [main-thread]
    void(CLAP_ABI_CALL* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    // [thread-safe, not audio-thread] Ask for a flush() or process() call so the plug-in can
    // deliver parameter changes made outside of processing.
    void(CLAP_ABI_CALL* request_flush)(const clap_host_t* host);
};
using clap_host_params_t = clap_host_params;

}  // namespace clap_abi
