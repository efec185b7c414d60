#pragma once
// Where the plug-in is when --plugin names none.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvo_render {

// The places looked in, in order.
std::vector<std::filesystem::path> default_plugin_paths();

// `given` as it is, else the first of default_plugin_paths() that is a file; the message
// of a miss lists every place looked in.
std::expected<std::filesystem::path, std::string> find_plugin(const std::optional<std::string>& given);

}  // namespace tarvo_render
