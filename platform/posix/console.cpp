/*
 * Drops the program name from the arguments and lets a process die by SIGPIPE itself.
 */
#include "platform/console.h"

#include <csignal>
#include <cstdlib>

namespace Platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareStandardStreams() {}

void EndAsBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    // Reached only if the raise returns.
    std::_Exit(128 + SIGPIPE);
}

}  // namespace Platform
