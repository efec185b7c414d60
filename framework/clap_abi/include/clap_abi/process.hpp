#pragma once

#include <cstdint>

#include <clap_abi/audio_buffer.hpp>
#include <clap_abi/events.hpp>

namespace clap_abi {

using clap_process_status = std::int32_t;

// The output of a failed block must be thrown away.
inline constexpr clap_process_status process_error = 0;
inline constexpr clap_process_status process_continue = 1;
inline constexpr clap_process_status process_continue_if_not_quiet = 2;
// Let the host keep calling for as long as the tail extension reports.
inline constexpr clap_process_status process_tail = 3;
inline constexpr clap_process_status process_sleep = 4;

struct clap_process {
    // Sample counter that only moves forward (by at least frames_count per call); -1 if the
    // host has none.
    std::int64_t steady_time;
    std::uint32_t frames_count;
    // Null when the host has no transport (free running).
    const clap_event_transport_t* transport;
    // One buffer per port, in the order the audio-ports extension lists them.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};
using clap_process_t = clap_process;

}  // namespace clap_abi
