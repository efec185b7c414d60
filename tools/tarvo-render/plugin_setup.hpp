#pragma once
// Getting a plug-in ready to render: loading it, finding parameters by what a user types,
// setting them through the plug-in's own text conversion, and moving its state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <host/plugin_instance.hpp>
#include "options.hpp"

namespace tarvo_render {

// The id CLAP plug-ins built on this project derive from a parameter's string id.
std::uint32_t clap_id_of(std::string_view text);

// For each parameter, a string whose hash is its id, so people can be told what to type:
// a spelling of its name when one fits ("Low cut" gives low_cut), else the first of the
// identifiers up to five letters long that does (the hash cannot be undone in general, but
// any string found names the parameter to find_param). None when neither finds one, as for
// plug-ins whose ids are not hashes.
std::vector<std::optional<std::string>> id_strings_of(std::span<const host::ParamInfo> params);

// By the string whose hash is the parameter's id, else by display name ignoring case. A
// miss lists every parameter, by name and with its id string, for `option` to take.
std::expected<host::ParamInfo, std::string> find_param(std::span<const host::ParamInfo> params, std::string_view key,
                                                       std::string_view option = "--set");

// The plug-in's first offering unless `id` names another.
std::expected<std::unique_ptr<host::PluginInstance>, std::string> open_plugin(const std::filesystem::path& path,
                                                                              const std::optional<std::string>& id);

struct AppliedSetting {
    std::string name;  // the plug-in's display name
    std::string text;  // the value as the plug-in shows it after the change
    host::ParamInfo info;
    double value = 0.0;
    std::string typed;    // as given: "source=NOTE"
    std::string read_as;  // the spelling the plug-in took, when not the one typed ("Note")
};

struct SettingFailure {
    bool user_error = true;  // a key or text the plug-in does not know, as opposed to the plug-in failing
    std::string message;
};

// Sends every value in one flush while the plug-in is inactive, so the values are in place
// before activation and in any state saved afterwards. A text is read as value_of_text()
// reads it: nothing is sent unless every one is valid. A parameter set twice (by any of
// its names) takes the last value, in the place of the first.
std::expected<std::vector<AppliedSetting>, SettingFailure> apply_settings(host::PluginInstance& plugin,
                                                                          std::span<const ParamSetting> settings);

// The parameter that sets the plug-in's output level, as a clipped output's warning names
// it: "'Output' (--set output=...)". One whose name has the word output or trim; none when
// no parameter reads so.
std::optional<std::string> output_level_param(std::span<const host::ParamInfo> params);

// When a plug-in takes notes only in one mode, a parameter offers a "MIDI" choice: while
// it is set to anything else, notes are ignored. The sentence says which parameter and how
// to switch it; nothing when no parameter reads so.
std::optional<std::string> notes_switched_off(const host::PluginInstance& plugin);

}  // namespace tarvo_render
