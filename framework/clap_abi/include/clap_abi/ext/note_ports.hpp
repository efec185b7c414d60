/*
 * Describes a plug-in's note ports: the host counts and reads each input or output port's info,
 * and the plug-in asks the host to rescan when ports change.
 */
#pragma once

#include <cstdint>

#include <clap_abi/host.hpp>
#include <clap_abi/id.hpp>
#include <clap_abi/platform.hpp>
#include <clap_abi/plugin.hpp>
#include <clap_abi/string_sizes.hpp>

namespace clap_abi {

inline constexpr char ext_note_ports[] = "clap.note-ports";

// Note encodings a port can carry (bit set in supported_dialects, one value in
// preferred_dialect).
inline constexpr std::uint32_t note_dialect_clap = 1u << 0;
inline constexpr std::uint32_t note_dialect_midi = 1u << 1;
inline constexpr std::uint32_t note_dialect_midi_mpe = 1u << 2;
inline constexpr std::uint32_t note_dialect_midi2 = 1u << 3;

struct clap_note_port_info {
    clap_id id;
    std::uint32_t supported_dialects;
    // Holds a single dialect bit, e.g. note_dialect_midi, whose value is 2.
    std::uint32_t preferred_dialect;
    char name[name_size];
};
using clap_note_port_info_t = clap_note_port_info;

// [main-thread]
struct clap_plugin_note_ports {
    // is_input selects which of the two port lists count() and get() refer to; get() takes indexes
    // 0 to count-1.
    std::uint32_t(CLAP_ABI_CALL* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI_CALL* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                             clap_note_port_info_t* info);
};
using clap_plugin_note_ports_t = clap_plugin_note_ports;

// clap_host_note_ports::rescan flags
inline constexpr std::uint32_t note_ports_rescan_all = 1u << 0;
inline constexpr std::uint32_t note_ports_rescan_names = 1u << 1;

struct clap_host_note_ports {
    // Returns a bitmask built from the note_dialect_* bits.
    std::uint32_t(CLAP_ABI_CALL* supported_dialects)(const clap_host_t* host);
    // flags combine the note_ports_rescan_* bits.
    void(CLAP_ABI_CALL* rescan)(const clap_host_t* host, std::uint32_t flags);
};
using clap_host_note_ports_t = clap_host_note_ports;

}  // namespace clap_abi
