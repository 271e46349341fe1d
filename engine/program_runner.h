#pragma once
// Runs the program under test once, under a time limit.

#include <cstdint>
#include <string>

struct TRunResult {
    bool TimedOut;
    uint32_t ExitCode;
    uint32_t ElapsedMs;
};

// Exit codes reported for a program that could not be started, as a shell
// reports them: not found, and found but not executable.
constexpr uint32_t ExitCodeNotFound = 127;
constexpr uint32_t ExitCodeCannotExecute = 126;

class TProgramRunner {
public:
    // Starts programPath with no arguments in its own folder, waits at most
    // timeLimitMs (a negative limit times out at once) and returns the
    // outcome. No process of the program is left running when it returns,
    // nor when it throws ECheckInterrupted, its only error: the checker was
    // asked to stop (see Platform::InstallInterruptHandlers).
    TRunResult Run(const std::string& programPath, int32_t timeLimitMs);
};
