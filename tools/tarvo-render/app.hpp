#pragma once
// The whole tool behind main(): run in-process by the tests, so exit codes and what is
// or is not written can be checked without spawning a process.

#include <ostream>
#include <span>
#include <string>

namespace tarvo_render {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // a file or the plug-in failed
inline constexpr int exit_usage = 2;    // the command line, a parameter or a note list is wrong

// `args` without the program name. The summary goes to `out`; errors, warnings and the
// progress bar to `err` (the bar only when `err` is the terminal's standard error).
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int run(std::span<const std::string> args);

}  // namespace tarvo_render
