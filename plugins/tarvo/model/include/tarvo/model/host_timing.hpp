#pragma once
// Which frame of the plug-in the host's song position belongs to, and what the Auto setting
// makes of the host's name.
//
// Most hosts give each block the song position of its input and move the plug-in's output
// back by the latency it reports. Ardour (and Mixbus, on Ardour's engine) give every plug-in
// the position of its output instead, the input's less the plug-in's latency, and so does
// Qtractor with a track's plug-in latency compensation on: there a beat placed from the
// position as if it were the input's lands one latency late.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

// A setting saved with each instance, not a host parameter.
enum class HostTiming : std::uint8_t {
    Auto = 0,    // by the host's name
    Input = 1,   // the position is the block input's
    Output = 2,  // the position is the block output's: the plug-in adds its own latency
};
inline constexpr std::size_t HOST_TIMING_COUNT = 3;

// The id the saved state stores, and back. An unknown id is nothing.
std::string_view host_timing_id(HostTiming timing) noexcept;
std::optional<HostTiming> host_timing_from_id(std::string_view id) noexcept;
// The editor's label: "AUTO", "INPUT", "OUTPUT".
std::string_view host_timing_label(HostTiming timing) noexcept;

// The hosts Auto knows to give the output's position.
enum class KnownHost : std::uint8_t { Other = 0, Ardour, Mixbus, Qtractor };

// From the name the host gives (CLAP clap_host_t::name, VST3 IHostApplication::getName):
// Ardour names starting with "Ardour", Mixbus any name containing "Mixbus", Qtractor names
// starting with "qtractor" (its CLAP host is "qtractorClapPlugin"), all in any letter case.
KnownHost known_host(std::string_view host_name) noexcept;
// "Ardour", "Mixbus", "Qtractor"; empty for any other host.
std::string_view known_host_name(KnownHost host) noexcept;

// Whether to take the host's position as the output's: Output, or Auto in a known host.
constexpr bool position_is_output(HostTiming timing, KnownHost host) noexcept {
    return timing == HostTiming::Output || (timing == HostTiming::Auto && host != KnownHost::Other);
}

}  // namespace tarvo
