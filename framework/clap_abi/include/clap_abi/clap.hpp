#pragma once

// Everything a plug-in or a small host needs, in one include.

#include "audio_buffer.hpp"
#include "entry.hpp"
#include "events.hpp"
#include "factory.hpp"
#include "fixedpoint.hpp"
#include "host.hpp"
#include "id.hpp"
#include "platform.hpp"
#include "plugin.hpp"
#include "plugin_features.hpp"
#include "process.hpp"
#include "stream.hpp"
#include "string_sizes.hpp"
#include "version.hpp"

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
