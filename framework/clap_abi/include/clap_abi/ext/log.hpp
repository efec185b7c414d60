/*
 * Declares the host's logging extension: a plug-in asks the host for it by this id string, then
 * calls log() with a severity value and a message text.
 */
#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>

namespace clap_abi {

inline constexpr char ext_log[] = "clap.log";

using clap_log_severity = std::int32_t;
inline constexpr clap_log_severity log_debug = 0;
inline constexpr clap_log_severity log_info = 1;
inline constexpr clap_log_severity log_warning = 2;
inline constexpr clap_log_severity log_error = 3;
inline constexpr clap_log_severity log_fatal = 4;
// Reports of the other side breaking the rules.
inline constexpr clap_log_severity log_host_misbehaving = 5;
inline constexpr clap_log_severity log_plugin_misbehaving = 6;

// The host fills in the log pointer; being thread-safe, it may be called from any thread, audio
// thread included.
struct clap_host_log {
    // [thread-safe]
    void(CLAP_ABI_CALL* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
};
using clap_host_log_t = clap_host_log;

}  // namespace clap_abi
