/*
 * Resolves the plug-in's path. A --plugin value is used as given. Otherwise the default places are
 * tried in order, the first regular file wins, and a miss lists every place tried.
 */
#include "plugin_search.hpp"

#include <cstdlib>

namespace tarvo_render {

namespace fs = std::filesystem;

std::vector<fs::path> default_plugin_paths() {
    std::vector<fs::path> paths;
    // An empty HOME is treated like an unset one, so no relative ".clap" path is ever tried.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        paths.push_back(fs::path(home) / ".clap" / "Tarvo.clap");
    }
    paths.emplace_back("/usr/lib/clap/Tarvo.clap");
    return paths;
}

std::expected<fs::path, std::string> find_plugin(const std::optional<std::string>& given) {
    // Returned without checking that it exists; loading the library reports that later.
    if (given) return fs::path(*given);
    std::string tried;
    for (const auto& path : default_plugin_paths()) {
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) return path;
        tried += "\n  " + path.string();
    }
    return std::unexpected("no --plugin given and no Tarvo.clap found; looked for:" + tried);
}

}  // namespace tarvo_render
