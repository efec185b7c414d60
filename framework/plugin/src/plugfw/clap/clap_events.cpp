/*
 * Builds a Transport from a CLAP transport event, reading only the fields whose flag is set and
 * dividing the fixed-point positions by their factors. A null event leaves everything empty except
 * the sample rate.
 */
#include "clap_events.hpp"

namespace plugfw {

Transport transport_from_clap(const clap_abi::clap_event_transport_t* event, float sample_rate) noexcept {
    using namespace clap_abi;
    Transport t;
    t.sample_rate = sample_rate;
    if (!event) return t;
    if (event->flags & transport_has_tempo) t.tempo = event->tempo;
    t.playing = (event->flags & transport_is_playing) != 0;
    if (event->flags & transport_has_beats_timeline)
        t.position_beats = static_cast<double>(event->song_pos_beats) / static_cast<double>(beattime_factor);
    if (event->flags & transport_has_seconds_timeline)
        t.position_seconds = static_cast<double>(event->song_pos_seconds) / static_cast<double>(sectime_factor);
    return t;
}

}  // namespace plugfw
