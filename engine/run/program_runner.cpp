#include "engine/run/program_runner.h"

#include <algorithm>
#include <climits>

#include "engine/file_paths.h"
#include "engine/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sandbox.h"

namespace {

// How long the end of a killed group is waited for, at most.
constexpr int ReapBoundMs = 1000;

// How often what a program makes in the copy of its folder is looked at
// while it runs, where that is bounded.
constexpr int FolderLookMs = 100;

// Windows' exception code of a stack overflow.
constexpr uint32_t StackOverflowCode = 0xC00000FDu;

// Whether the program's end looks like a crash on its stack's bound. The
// fault's address is not told to the parent, so the memory stands in for
// it: a stack that grows is resident as it grows, so from the stack last
// seen to the bound, the resident set must have grown by nearly as much
// after that look (with no look, from nothing). A large program that
// crashes elsewhere has not grown so.
bool CrashedOnStack(const TRunReport& report) {
    const Platform::TProgramEnd& end = report.End;
    if (!end.BySignal) return static_cast<uint32_t>(end.ExitCode) == StackOverflowCode;
    const std::string signal = Platform::SignalName(end.Signal);
    if (report.StackLimit == 0 || (signal != "SIGSEGV" && signal != "SIGBUS")) return false;
    const Platform::TResourceUsage& usage = report.Usage;
    const uint64_t grownKiB = usage.PeakRssKiB > usage.RssWithStackKiB ? usage.PeakRssKiB - usage.RssWithStackKiB : 0;
    return (usage.StackKiB + grownKiB) * 1024 >= report.StackLimit / 8 * 7;
}

}  // namespace

TRunResult TProgramRunner::Run(const std::string& programPath, int32_t timeLimitMs) {
    return RunWith(programPath, timeLimitMs, TRunOptions {}).Result;
}

TRunReport TProgramRunner::RunWith(const std::string& programPath, int32_t timeLimitMs, const TRunOptions& options) {
    if (int signal = Platform::InterruptSignal(); signal != 0) throw ECheckInterrupted(signal);
    TRunReport report;
    Platform::TChildProcess child;
    if (int error =
            child.Start(programPath, options.WorkDir ? *options.WorkDir : ProgramFolder(programPath), options.Start);
        error != 0) {
        if (error == Platform::ErrorSandboxLost) throw ESandboxLost();
        // A program that never ran has no normal end to judge.
        report.StartError = error;
        report.Result = {false, Platform::IsNotFoundError(error) ? ExitCodeNotFound : ExitCodeCannotExecute, 0};
        return report;
    }
    // Taken by the started process just before the program began, so a
    // checker that is scheduled late does not shorten the program's time.
    const uint64_t startNs = child.StartedAtNs();
    const uint32_t start = static_cast<uint32_t>(startNs / 1000000u);

    // Each pass checks the time first and waits after, so a program is
    // timed out only when a reading shows the limit passed while it was
    // still running, and an ended program never is. The elapsed time is
    // the tick difference modulo 2^32, so a wrap of the counter does no
    // harm; it is compared as a whole number, so a negative limit is
    // exceeded at once, before any wait.
    Platform::TSandbox* const sandbox = options.Start.Sandbox;
    const bool folderBounded = sandbox != nullptr && options.Start.SandboxProfile == 0 && sandbox->FolderSizeLimit() != 0;
    bool running = true;
    for (;;) {
        const uint32_t elapsed = Platform::TickCountMs() - start;
        if (static_cast<int64_t>(elapsed) > static_cast<int64_t>(timeLimitMs) || !running) break;
        // Sleep until the program ends or the first millisecond past the
        // limit; where its folder is bounded, looking at it now and then.
        const int64_t wait = static_cast<int64_t>(timeLimitMs) - static_cast<int64_t>(elapsed) + 1;
        const int64_t slice = folderBounded ? std::min<int64_t>(wait, FolderLookMs) : wait;
        if (child.WaitForEnd(static_cast<int>(std::min<int64_t>(slice, INT_MAX)))) running = false;
        // The child's destructor kills and reaps the whole group.
        if (int signal = Platform::InterruptSignal(); signal != 0) throw ECheckInterrupted(signal);
        if (running && folderBounded && slice < wait && sandbox->FolderOverLimit()) {
            report.FolderOverLimit = true;
            break;
        }
    }

    if (report.FolderOverLimit) {
        child.KillAndReapAll(ReapBoundMs);
        if (child.SandboxLost()) throw ESandboxLost();
        const uint64_t endNs = Platform::MonotonicNs();
        report.Result = {false, 0, static_cast<uint32_t>((endNs - startNs + 500000u) / 1000000u)};
        report.Usage = child.Usage();
        return report;
    }
    if (running) {
        report.WaitingForConsole = child.IsWaitingForConsole();
        child.KillAndReapAll(ReapBoundMs);
        if (child.SandboxLost()) throw ESandboxLost();
        report.Result = {true, 0, 0};
        report.Usage = child.Usage();
        return report;
    }
    // Whatever the program left running dies with its group, before its
    // pid is given up by reaping it.
    child.KillGroup();
    const uint32_t exitCode = child.ReapExitCode();
    if (child.SandboxLost()) throw ESandboxLost();
    // Whole milliseconds, rounded: two readings of a millisecond counter
    // would be off by up to one more. The end as the process that waited
    // for the program saw it, where that was not this one.
    const uint64_t endNs = child.EndedAtNs() != 0 ? child.EndedAtNs() : Platform::MonotonicNs();
    const uint32_t elapsedMs = static_cast<uint32_t>((endNs - startNs + 500000u) / 1000000u);
    child.KillAndReapAll(ReapBoundMs);
    report.FolderOverLimit = folderBounded && sandbox->FolderWasOverLimit();
    report.Result = {false, exitCode, elapsedMs};
    report.End = child.End();
    report.Usage = child.Usage();
    if (report.End.BySignal || report.End.ExitCode != 0) {
        report.StackLimit = Platform::StackLimitInForce(options.Start.Limits);
        report.StackOverflow = CrashedOnStack(report);
    }
    return report;
}
