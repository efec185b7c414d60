#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>

namespace clap_abi {

// Hooks a plug-in's file descriptors into the host's main-thread poll loop.
inline constexpr char ext_posix_fd_support[] = "clap.posix-fd-support";

using clap_posix_fd_flags_t = std::uint32_t;
inline constexpr clap_posix_fd_flags_t posix_fd_read = 1u << 0;
inline constexpr clap_posix_fd_flags_t posix_fd_write = 1u << 1;
inline constexpr clap_posix_fd_flags_t posix_fd_error = 1u << 2;

struct clap_plugin_posix_fd_support {
    // [main-thread] Level-triggered: a writable fd keeps firing until modify_fd() drops the
    // write interest.
    void(CLAP_ABI_CALL* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};
using clap_plugin_posix_fd_support_t = clap_plugin_posix_fd_support;

// [main-thread]
struct clap_host_posix_fd_support {
    bool(CLAP_ABI_CALL* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI_CALL* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI_CALL* unregister_fd)(const clap_host_t* host, int fd);
};
using clap_host_posix_fd_support_t = clap_host_posix_fd_support;

}  // namespace clap_abi
