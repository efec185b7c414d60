#pragma once
// One soak run: the plug-in loaded, the two actors set up and driven, threaded or in
// lockstep, until the time or the step count is up or a check fails; then the report.

#include "options.hpp"

#include <cstdint>
#include <string>

namespace soak {

struct RunResult {
    int exit_code = 0;
    std::uint64_t steps = 0;
    std::uint64_t digest = 0;  // of everything the plug-in returned; equal for equal lockstep runs
    std::string failure;       // empty when every check held
};

// `program` is argv[0], for the command line that repeats the run.
RunResult run_soak(const Options& options, const std::string& program);

}  // namespace soak
