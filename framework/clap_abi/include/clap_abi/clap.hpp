#pragma once

// Everything a plug-in or a small host needs, in one include.

#include <clap_abi/audio_buffer.hpp>
#include <clap_abi/entry.hpp>
#include <clap_abi/events.hpp>
#include <clap_abi/factory.hpp>
#include <clap_abi/fixedpoint.hpp>
#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/plugin_features.hpp>
#include <clap_abi/process.hpp>
#include <clap_abi/stream.hpp>
#include <clap_abi/string_sizes.hpp>
#include <clap_abi/version.hpp>

#include <clap_abi/ext/audio_ports.hpp>
#include <clap_abi/ext/audio_ports_config.hpp>
#include <clap_abi/ext/gui.hpp>
#include <clap_abi/ext/latency.hpp>
#include <clap_abi/ext/log.hpp>
#include <clap_abi/ext/note_ports.hpp>
#include <clap_abi/ext/params.hpp>
#include <clap_abi/ext/posix_fd_support.hpp>
#include <clap_abi/ext/remote_controls.hpp>
#include <clap_abi/ext/render.hpp>
#include <clap_abi/ext/state.hpp>
#include <clap_abi/ext/tail.hpp>
#include <clap_abi/ext/thread_check.hpp>
#include <clap_abi/ext/timer_support.hpp>
#include <clap_abi/ext/voice_info.hpp>
