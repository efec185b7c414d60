#pragma once

#include <clap_abi/host.hpp>
#include <clap_abi/platform.hpp>

namespace clap_abi {

inline constexpr char ext_thread_check[] = "clap.thread-check";

// Lets a plug-in assert which thread calls it; each is [thread-safe].
struct clap_host_thread_check {
    bool(CLAP_ABI_CALL* is_main_thread)(const clap_host_t* host);
    bool(CLAP_ABI_CALL* is_audio_thread)(const clap_host_t* host);
};
using clap_host_thread_check_t = clap_host_thread_check;

}  // namespace clap_abi
