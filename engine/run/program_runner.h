#pragma once
// Runs the program under test once, under a time limit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

struct TRunResult {
    bool TimedOut;
    uint32_t ExitCode;
    uint32_t ElapsedMs;
};

// Exit codes reported for a program that could not be started, as a shell
// reports them: not found, and found but not executable.
constexpr uint32_t ExitCodeNotFound = 127;
constexpr uint32_t ExitCodeCannotExecute = 126;

// What a run may take beyond the path and the limit: the start's options
// (by default none: no arguments, the silent console for its input, its
// output discarded, no limit, no sandbox; of the check's sandbox, profile 0
// is the program under test's and 1 the problem's checker's), and the
// folder it runs in.
struct TRunOptions {
    Platform::TStartOptions Start;
    std::optional<std::string> WorkDir;  // in place of the program's own folder
};

// Everything known about one run.
struct TRunReport {
    TRunResult Result {};
    int StartError = 0;              // errno of a start that failed; 0 when the program started
    Platform::TProgramEnd End;       // how it ended, when it was not timed out
    Platform::TResourceUsage Usage;  // of the program and what it started
    bool WaitingForConsole = false;  // at a time-out: it was blocked reading its standard input
    // It crashed on its stack's bound, as far as can be told: it died of
    // SIGSEGV or SIGBUS while its resident memory, or its stack as last
    // seen, had reached most of the bound (on Windows it ended with the
    // stack overflow's exception code). StackLimit: the bound in bytes
    // (0: none, or not known).
    bool StackOverflow = false;
    uint64_t StackLimit = 0;
    // What it made in the sandbox's copy of its folder passed the bound on
    // it (see Platform::TSandbox::FolderSizeLimit): it was stopped then,
    // or found so at its end.
    bool FolderOverLimit = false;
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
