#pragma once
// Runs the program under test once, under a time limit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TRunResult {
    bool TimedOut;
    uint32_t ExitCode;
    uint32_t ElapsedMs;
};

// Exit codes reported for a program that could not be started, as a shell
// reports them: not found, and found but not executable.
constexpr uint32_t ExitCodeNotFound = 127;
constexpr uint32_t ExitCodeCannotExecute = 126;

namespace Platform {
class TSandbox;
}

// What a run may take beyond the path and the limit.
struct TRunOptions {
    std::vector<std::string> Arguments;   // none for the program under test
    std::optional<std::string> WorkDir;   // in place of the program's own folder
    int StandardInput = -1;        // a descriptor for the program's standard input; -1: the silent console
    int StandardOutput = -1;       // a descriptor for its standard output; -1: discarded
    int StandardError = -1;        // the same for its standard error
    uint64_t AddressSpaceLimit = 0; // bytes of address space per process; 0: no limit
    uint64_t MemoryLimitKiB = 0;    // of all its processes together, where the sandbox watches them; 0: none
    Platform::TSandbox* Sandbox = nullptr;  // the check's sandbox, or none
    int SandboxProfile = 0;         // 0: the program under test; 1: the problem's checker
};

// Everything known about one run.
struct TRunReport {
    TRunResult Result {};
    int StartError = 0;            // errno of a start that failed; 0 when the program started
    bool EndedBySignal = false;
    int Signal = 0;                // when EndedBySignal
    int ExitStatus = 0;            // otherwise
    uint64_t UserUs = 0;           // processor time of the program and what it started
    uint64_t SystemUs = 0;
    uint64_t PeakRssKiB = 0;       // the largest resident set of any one of its processes, or:
    bool PeakOfAllTogether = false; // the memory of all of them together
    bool WaitingForConsole = false; // at a time-out: it was blocked reading its standard input
};

class TProgramRunner {
public:
    // Run with the options, and the whole report.
    TRunReport RunWith(const std::string& programPath, int32_t timeLimitMs, const TRunOptions& options);

    // Starts programPath with no arguments in its own folder, waits at most
    // timeLimitMs (a negative limit times out at once) and returns the
    // outcome. No process of the program is left running when it returns,
    // nor when it throws ECheckInterrupted, its only error: the checker was
    // asked to stop (see Platform::InstallInterruptHandlers).
    TRunResult Run(const std::string& programPath, int32_t timeLimitMs);
};
