/*
 * Parses the command line, prints help or the action table when asked, and otherwise runs the
 * soak, exiting with 2 on bad options, 0 after help or the list, and the run's own code otherwise.
 */
#include "options.hpp"
#include "soak_run.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // argv[0] is skipped here and passed separately to run_soak.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = soak::parse_options(args);
    if (!options) {
        std::fprintf(stderr, "tarvo-soak: %s\n", options.error().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(soak::usage_text().c_str(), stdout);
        return 0;
    }
    if (options->list_actions) {
        for (const auto& a : soak::ACTIONS)
            std::printf("  %-18s %6.1f  %.*s\n", std::string(a.name).c_str(), a.weight, static_cast<int>(a.what.size()),
                        a.what.data());
        return 0;
    }
    return soak::run_soak(*options, argv[0]).exit_code;
}
