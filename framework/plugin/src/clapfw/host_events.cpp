/*
 * Builds the plug-in's Transport from a CLAP transport event, and moves a Transport forward by a
 * count of frames. Each position advances only if the host gave it.
 */
#include "host_events.hpp"

namespace clapfw {

Transport transport_from_clap(const clap_abi::clap_event_transport_t* event, float sample_rate) noexcept {
    using namespace clap_abi;
    Transport t;
    t.sample_rate = sample_rate;
    // With no event the result is stopped, with no tempo or positions.
    if (!event) return t;
    if (event->flags & transport_has_tempo) t.tempo = event->tempo;
    t.playing = (event->flags & transport_is_playing) != 0;
    if (event->flags & transport_has_beats_timeline)
        t.position_beats = static_cast<double>(event->song_pos_beats) / static_cast<double>(beattime_factor);
    if (event->flags & transport_has_seconds_timeline)
        t.position_seconds = static_cast<double>(event->song_pos_seconds) / static_cast<double>(sectime_factor);
    return t;
}

Transport transport_after(const Transport& transport, std::uint32_t frames) noexcept {
    Transport t = transport;
    // The negated comparison also catches a NaN sample rate.
    if (!t.playing || frames == 0 || !(t.sample_rate > 0.0f)) return t;
    const double seconds = static_cast<double>(frames) / static_cast<double>(t.sample_rate);
    if (t.position_seconds) *t.position_seconds += seconds;
    // Example: 480 frames at 48000 Hz is 0.01 s, which at 120 BPM adds 0.02 beats.
    if (t.position_beats && t.tempo) *t.position_beats += seconds * *t.tempo / 60.0;
    if (t.position_samples) *t.position_samples += frames;
    return t;
}

}  // namespace clapfw
