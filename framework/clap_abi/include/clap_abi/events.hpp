#pragma once

#include <cstdint>

#include <clap_abi/fixedpoint.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>

namespace clap_abi {

// Every event starts with this header; `size` covers the whole event so that a list can copy
// events it does not understand with a plain memcpy.
struct clap_event_header {
    std::uint32_t size;
    std::uint32_t time;  // sample offset inside the current block
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};
using clap_event_header_t = clap_event_header;

inline constexpr std::uint16_t core_event_space_id = 0;

// clap_event_header::flags
inline constexpr std::uint32_t event_is_live = 1u << 0;
// Set when the change is derived from something the host records anyway (e.g. a MIDI CC),
// so that playback does not apply it twice.
inline constexpr std::uint32_t event_dont_record = 1u << 1;

// clap_event_header::type in the core event space.
inline constexpr std::uint16_t event_note_on = 0;
inline constexpr std::uint16_t event_note_off = 1;
inline constexpr std::uint16_t event_note_choke = 2;
inline constexpr std::uint16_t event_note_end = 3;
inline constexpr std::uint16_t event_note_expression = 4;
inline constexpr std::uint16_t event_param_value = 5;
inline constexpr std::uint16_t event_param_mod = 6;
inline constexpr std::uint16_t event_param_gesture_begin = 7;
inline constexpr std::uint16_t event_param_gesture_end = 8;
inline constexpr std::uint16_t event_transport = 9;
inline constexpr std::uint16_t event_midi = 10;
inline constexpr std::uint16_t event_midi_sysex = 11;
inline constexpr std::uint16_t event_midi2 = 12;

// Used by note on/off/choke/end. -1 in note_id, port_index, channel or key is a wildcard.
struct clap_event_note {
    clap_event_header_t header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double velocity;  // 0..1
};
using clap_event_note_t = clap_event_note;

using clap_note_expression = std::int32_t;
inline constexpr clap_note_expression note_expression_volume = 0;
inline constexpr clap_note_expression note_expression_pan = 1;
inline constexpr clap_note_expression note_expression_tuning = 2;
inline constexpr clap_note_expression note_expression_vibrato = 3;
inline constexpr clap_note_expression note_expression_expression = 4;
inline constexpr clap_note_expression note_expression_brightness = 5;
inline constexpr clap_note_expression note_expression_pressure = 6;

struct clap_event_note_expression {
    clap_event_header_t header;
    clap_note_expression expression_id;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
using clap_event_note_expression_t = clap_event_note_expression;

struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;  // the plug-in's own pointer from clap_param_info; may be null
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
using clap_event_param_value_t = clap_event_param_value;

struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};
using clap_event_param_mod_t = clap_event_param_mod;

struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
};
using clap_event_param_gesture_t = clap_event_param_gesture;

// clap_event_transport::flags
inline constexpr std::uint32_t transport_has_tempo = 1u << 0;
inline constexpr std::uint32_t transport_has_beats_timeline = 1u << 1;
inline constexpr std::uint32_t transport_has_seconds_timeline = 1u << 2;
inline constexpr std::uint32_t transport_has_time_signature = 1u << 3;
inline constexpr std::uint32_t transport_is_playing = 1u << 4;
inline constexpr std::uint32_t transport_is_recording = 1u << 5;
inline constexpr std::uint32_t transport_is_loop_active = 1u << 6;
inline constexpr std::uint32_t transport_is_within_pre_roll = 1u << 7;

struct clap_event_transport {
    clap_event_header_t header;
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;      // beats per minute
    double tempo_inc;  // per-sample tempo change until the next transport event
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};
using clap_event_transport_t = clap_event_transport;

struct clap_event_midi {
    clap_event_header_t header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};
using clap_event_midi_t = clap_event_midi;

// `buffer` is only valid for the duration of the call that delivers the event, so whoever
// keeps the event must copy the bytes too.
struct clap_event_midi_sysex {
    clap_event_header_t header;
    std::uint16_t port_index;
    const std::uint8_t* buffer;
    std::uint32_t size;
};
using clap_event_midi_sysex_t = clap_event_midi_sysex;

struct clap_event_midi2 {
    clap_event_header_t header;
    std::uint16_t port_index;
    std::uint32_t data[4];
};
using clap_event_midi2_t = clap_event_midi2;

// Events handed to the plug-in; sorted by time.
struct clap_input_events {
    void* ctx;
    std::uint32_t(CLAP_ABI_CALL* size)(const clap_input_events* list);
    const clap_event_header_t*(CLAP_ABI_CALL* get)(const clap_input_events* list, std::uint32_t index);
};
using clap_input_events_t = clap_input_events;

// Events produced by the plug-in; the list copies what it accepts.
struct clap_output_events {
    void* ctx;
    bool(CLAP_ABI_CALL* try_push)(const clap_output_events* list, const clap_event_header_t* event);
};
using clap_output_events_t = clap_output_events;

}  // namespace clap_abi
