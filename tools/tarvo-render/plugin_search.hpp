#pragma once
// Where the plug-in is when --plugin names none: the user's CLAP folder, then the
// system's, where CLAP hosts on Linux look and where `cmake --install` puts Tarvo.clap.
// No folder of the machine the tool was built on is compiled in: a packaged tool runs
// where that machine's folders do not exist, and a path in the binary would tell of them.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvo_render {

// ~/.clap/Tarvo.clap (when HOME is set), then /usr/lib/clap/Tarvo.clap.
std::vector<std::filesystem::path> default_plugin_paths();

// `given` as it is, else the first of default_plugin_paths() that is a file; the message
// of a miss lists every place looked in.
std::expected<std::filesystem::path, std::string> find_plugin(const std::optional<std::string>& given);

}  // namespace tarvo_render
