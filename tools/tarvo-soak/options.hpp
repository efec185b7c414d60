#pragma once
// The command line as a plain record, and the command line that repeats a run.

#include "actions.hpp"
#include "soak_plugin.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace soak {

struct Options {
    std::string plugin_path;  // the .clap or .vst3 to soak; a run needs one
    std::string format;       // "clap", "vst3", or empty: by the path's suffix
    std::uint64_t seed = 0;
    bool seed_given = false;
    double seconds = 10.0;
    std::uint64_t steps = 0;  // 0: until the time is up
    bool lockstep = false;
    double call_limit_seconds = 10.0;  // generous: sanitizer builds on a busy machine are slow
    std::vector<std::pair<std::string, double>> weight_changes;  // in the order given
    bool list_actions = false;
    bool help = false;

    Weights weights() const;
    // VST3 for --format vst3 or, without --format, a path ending in .vst3 (the bundle);
    // CLAP otherwise.
    Format plugin_format() const;
};

std::expected<Options, std::string> parse_options(std::span<const std::string> args);

// The arguments that run the same seed, plugin and weights again; `lockstep` and `steps`
// as given (a lockstep run is repeated exactly by naming the steps it took).
std::string repeat_command(const std::string& program, const Options& options, bool lockstep, std::uint64_t steps);

std::string usage_text();

}  // namespace soak
