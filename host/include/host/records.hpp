#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <clap_abi/clap.hpp>

namespace host {

// Failures a caller can act on carry a message naming what went wrong.
template <class T>
using Expected = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// Plain copies of what a plug-in reports, so that callers never hold pointers into a
// library that may be unloaded.

struct PluginDescriptor {
    clap_abi::clap_version_t clap_version{};
    std::string id;
    std::string name;
    std::string vendor;
    std::string url;
    std::string manual_url;
    std::string support_url;
    std::string version;
    std::string description;
    std::vector<std::string> features;
};

struct AudioPortInfo {
    clap_abi::clap_id id = clap_abi::invalid_id;
    std::string name;
    std::uint32_t flags = 0;
    std::uint32_t channel_count = 0;
    std::string port_type;  // empty when the plug-in gave none
    clap_abi::clap_id in_place_pair = clap_abi::invalid_id;

    [[nodiscard]] bool is_main() const { return (flags & clap_abi::audio_port_is_main) != 0; }
};

struct AudioPortsConfig {
    clap_abi::clap_id id = clap_abi::invalid_id;
    std::string name;
    std::uint32_t input_port_count = 0;
    std::uint32_t output_port_count = 0;
    bool has_main_input = false;
    std::uint32_t main_input_channel_count = 0;
    std::string main_input_port_type;
    bool has_main_output = false;
    std::uint32_t main_output_channel_count = 0;
    std::string main_output_port_type;
};

struct NotePortInfo {
    clap_abi::clap_id id = clap_abi::invalid_id;
    std::uint32_t supported_dialects = 0;
    std::uint32_t preferred_dialect = 0;
    std::string name;
};

struct ParamInfo {
    clap_abi::clap_id id = clap_abi::invalid_id;
    clap_abi::clap_param_info_flags flags = 0;
    std::string name;
    std::string module;
    double min_value = 0.0;
    double max_value = 0.0;
    double default_value = 0.0;
};

struct RemoteControlsPage {
    std::string section_name;
    clap_abi::clap_id page_id = clap_abi::invalid_id;
    std::string page_name;
    std::array<clap_abi::clap_id, clap_abi::remote_controls_count> param_ids{};
    bool is_for_preset = false;
};

struct VoiceInfo {
    std::uint32_t voice_count = 0;
    std::uint32_t voice_capacity = 0;
    std::uint64_t flags = 0;
};

// An editor size in the units of the window API it was agreed in (pixels on X11 and Win32).
struct GuiSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const GuiSize&, const GuiSize&) = default;
};

// A window API as a plug-in names it in clap.gui.
struct GuiApi {
    std::string api;
    bool is_floating = false;
};

struct LogMessage {
    clap_abi::clap_log_severity severity = clap_abi::log_info;
    std::string text;

    friend bool operator==(const LogMessage&, const LogMessage&) = default;
};

// A plug-in may fill a fixed array to the brim without a terminating NUL.
template <std::size_t N>
std::string text_of(const char (&fixed)[N]) {
    return std::string(fixed, ::strnlen(fixed, N));
}

inline std::string text_of(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace host
