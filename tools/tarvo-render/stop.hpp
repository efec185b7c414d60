#pragma once
// Why a run ends before its work is done: the exit status for main() and the message for
// the user. Every step of a run returns one rather than printing it, so that a batch can
// go on past a file that failed and --json can carry the message.

#include <expected>
#include <string>
#include <utility>

#include "app.hpp"

namespace tarvo_render {

struct Stop {
    int code = exit_failure;
    std::string message;
};

inline std::unexpected<Stop> stop(int code, std::string message) {
    return std::unexpected(Stop{code, std::move(message)});
}

}  // namespace tarvo_render
