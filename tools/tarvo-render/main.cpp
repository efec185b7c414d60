/*
 * Passes the arguments after the program name to run and returns its result as the exit status.
 */
#include <string>
#include <vector>

#include "app.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tarvo_render::run(args);
}
