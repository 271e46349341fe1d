#include "engine/run/interaction.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "engine/file_paths.h"
#include "engine/errors.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/sandbox.h"

void TStreamTail::Add(const char* data, std::size_t size) {
    Total += size;
    // Only the last MaxLines line breaks of the data can matter: whatever
    // comes before them ends in lines that would be dropped at once.
    std::size_t begin = 0;
    std::size_t breaks = 0;
    for (std::size_t i = size; i > 0; --i) {
        if (data[i - 1] == '\n' && ++breaks > MaxLines) {
            begin = i;
            Done.clear();
            Current.clear();
            CurrentCut = false;
            break;
        }
    }
    for (std::size_t i = begin; i < size; ++i) {
        if (data[i] == '\n') {
            if (!Current.empty() && Current.back() == '\r') Current.pop_back();
            Done.push_back(CurrentCut ? Current + "…" : Current);
            if (Done.size() > MaxLines) Done.erase(Done.begin());
            Current.clear();
            CurrentCut = false;
        } else if (Current.size() < MaxLineBytes) {
            Current += data[i];
        } else {
            CurrentCut = true;
        }
    }
}

std::vector<std::string> TStreamTail::Lines() const {
    std::vector<std::string> lines = Done;
    if (!Current.empty() || CurrentCut) lines.push_back(CurrentCut ? Current + "…" : Current);
    if (lines.size() > MaxLines) lines.erase(lines.begin(), lines.end() - MaxLines);
    return lines;
}

namespace {

constexpr int ReapBoundMs = 1000;
// How often a wait on both sides looks at the one it is not waiting on.
constexpr int WatchStepMs = 10;
// How long a relay may still read once both sides are gone.
constexpr uint64_t StopDrainMs = 200;

// Passes everything read from `from` on to `to`, noting it in tail. Once
// `to` takes nothing more (its reader is gone), the rest is still read and
// dropped, so that the writer never blocks on a side that has ended; at the
// end of `from`, `to` is closed, so its reader sees the end too. The end of
// `from` is numbered from `ends`, so that the side that ended its output
// first is known, however the waits for the two saw them. Once stop is
// set (both sides are gone) only what is there already is read, for at
// most StopDrainMs: a process that escaped every kill and still holds a
// pipe cannot keep the relay, and so the check, from ending.
void Relay(Platform::TFileDescriptor from, Platform::TFileDescriptor to, TStreamTail& tail, std::atomic<int>& ends,
           int& endNumber, const std::atomic<bool>& stop) {
    char buffer[65536];
    uint64_t stopDeadlineNs = 0;
    for (;;) {
        const bool stopping = stop.load();
        if (stopping && stopDeadlineNs == 0) stopDeadlineNs = Platform::MonotonicNs() + StopDrainMs * 1000000ull;
        if (stopping && Platform::MonotonicNs() > stopDeadlineNs) break;
        const int ready = Platform::WaitReadable(from, stopping ? 0 : WatchStepMs);
        if (ready < 0 || (ready == 0 && stopping)) break;
        if (ready == 0) continue;
        const ssize_t n = Platform::ReadSome(from, buffer, sizeof buffer);
        if (n <= 0) break;
        tail.Add(buffer, static_cast<std::size_t>(n));
        if (to.IsOpen() && Platform::WriteAll(to, buffer, static_cast<std::size_t>(n), stop) != 0) to.Reset();
    }
    endNumber = ++ends;
}

// One side: its process and its end.
struct TSide {
    Platform::TChildProcess Child;
    bool Started = false;
    bool Running = false;
    bool TimedOut = false;
    uint64_t StartNs = 0;
    uint64_t EndNs = 0;
    uint32_t ExitCode = 0;
    int StartError = 0;
};

// The run's start options with the interaction's own streams.
Platform::TStartOptions StartOptionsFor(const TRunOptions& run, int input, int output) {
    Platform::TStartOptions start = run.Start;
    start.StandardInput = input;
    start.StandardOutput = output;
    return start;
}

void Start(TSide& side, const std::string& path, const TRunOptions& run, Platform::TFileDescriptor input,
           Platform::TFileDescriptor output) {
    // The ends the side got are closed here once it has them, so that only
    // its own processes hold them and its end is seen as the pipe's end.
    side.StartError =
        side.Child.Start(path, run.WorkDir ? *run.WorkDir : ProgramFolder(path),
                         StartOptionsFor(run, static_cast<int>(input.Get()), static_cast<int>(output.Get())));
    if (side.StartError == Platform::ErrorSandboxLost) throw ESandboxLost();
    if (side.StartError != 0) return;
    side.Started = side.Running = true;
    side.StartNs = side.Child.StartedAtNs();
}

// Ends a side that has ended, or kills it: its group goes with it, so the
// pipes it held are closed.
void Finish(TSide& side, bool timedOut) {
    side.Running = false;
    side.TimedOut = timedOut;
    side.EndNs = Platform::MonotonicNs();
    side.Child.KillGroup();
    side.ExitCode = side.Child.ReapExitCode();
}

// The program's end: with it go the processes that left its group too, at
// once, so that none can keep the interactor waiting on a stream that
// never ends (and so fail as the checker's fault). The program started
// after the interactor, which its clean-up therefore never takes for one
// of its own; the interactor's is left for the end, when both are gone.
void FinishProgram(TSide& program, bool timedOut) {
    Finish(program, timedOut);
    program.Child.KillAndReapAll(ReapBoundMs);
}

// Milliseconds left of a bound, counted from start: negative once past it.
int64_t LeftMs(const TSide& side, int32_t boundMs) {
    const uint32_t elapsed = Platform::TickCountMs() - static_cast<uint32_t>(side.StartNs / 1000000u);
    return static_cast<int64_t>(boundMs) - static_cast<int64_t>(elapsed);
}

TRunReport ReportOf(const TSide& side) {
    TRunReport report;
    if (!side.Started) {
        report.StartError = side.StartError;
        report.Result = {false, Platform::IsNotFoundError(side.StartError) ? ExitCodeNotFound : ExitCodeCannotExecute,
                         0};
        return report;
    }
    const uint32_t elapsedMs = static_cast<uint32_t>((side.EndNs - side.StartNs + 500000u) / 1000000u);
    report.Result = side.TimedOut ? TRunResult {true, 0, 0} : TRunResult {false, side.ExitCode, elapsedMs};
    if (!side.TimedOut) report.End = side.Child.End();
    report.Usage = side.Child.Usage();
    return report;
}

// Whatever happens, both sides are killed and reaped and the relays have
// ended before the interaction is left. The interactor's whole cleaning
// (which also ends the processes that left its group) comes after the
// program's: before that it would take the program, started after it, for
// one of them.
struct TCleanUp {
    TSide& Program;
    TSide& Interactor;
    std::atomic<bool>& Stop;
    std::vector<std::thread> Relays;
    ~TCleanUp() {
        Program.Child.KillGroup();
        Interactor.Child.KillGroup();
        Program.Child.KillAndReapAll(ReapBoundMs);
        Interactor.Child.KillAndReapAll(ReapBoundMs);
        Stop = true;
        for (std::thread& relay : Relays) relay.join();
    }
};

}  // namespace

TInteractionReport RunInteraction(const TInteractionRun& run) {
    if (int signal = Platform::InterruptSignal(); signal != 0) throw ECheckInterrupted(signal);
    // program -> checker -> interactor, and interactor -> checker -> program.
    Platform::TFileDescriptor programOutRead, programOutWrite, interactorInRead, interactorInWrite;
    Platform::TFileDescriptor interactorOutRead, interactorOutWrite, programInRead, programInWrite;
    for (auto [read, write] :
         {std::pair {&programOutRead, &programOutWrite}, std::pair {&interactorInRead, &interactorInWrite},
          std::pair {&interactorOutRead, &interactorOutWrite}, std::pair {&programInRead, &programInWrite}}) {
        if (int error = Platform::CreatePipe(*read, *write); error != 0) throw EInOutError::FromSystemError(error);
    }

    TInteractionReport report;
    report.InteractorBoundMs = run.InteractorBoundMs;
    TStreamTail programTail, interactorTail;
    TSide program, interactor;
    std::atomic<int> ends {0};
    std::atomic<bool> stop {false};
    int programEnd = 0, interactorEnd = 0;
    {
        TCleanUp cleanUp {program, interactor, stop, {}};
        for (const auto& [name, value] : run.InteractorEnvironment) Platform::SetEnvironmentValue(name, value);
        Start(interactor, run.InteractorPath, run.Interactor, std::move(interactorInRead),
              std::move(interactorOutWrite));
        for (const auto& variable : run.InteractorEnvironment) Platform::ClearEnvironmentValue(variable.first);
        // A program that cannot start gets no run; an interactor that cannot
        // start leaves nothing to talk with.
        if (interactor.Started)
            Start(program, run.ProgramPath, run.Program, std::move(programInRead), std::move(programOutWrite));
        programInRead.Reset();
        programOutWrite.Reset();
        cleanUp.Relays.emplace_back(Relay, std::move(programOutRead), std::move(interactorInWrite),
                                    std::ref(programTail), std::ref(ends), std::ref(programEnd), std::cref(stop));
        cleanUp.Relays.emplace_back(Relay, std::move(interactorOutRead), std::move(programInWrite),
                                    std::ref(interactorTail), std::ref(ends), std::ref(interactorEnd), std::cref(stop));

        // Each pass looks at the time first and waits after, as the runner
        // does: a side is timed out only when a reading shows its bound
        // passed while it still ran.
        for (;;) {
            if (int signal = Platform::InterruptSignal(); signal != 0) throw ECheckInterrupted(signal);
            const int64_t programLeft = program.Running ? LeftMs(program, run.TimeLimitMs) : 0;
            const int64_t interactorLeft = interactor.Running ? LeftMs(interactor, run.InteractorBoundMs) : 0;
            if (program.Running && programLeft < 0) FinishProgram(program, true);
            if (interactor.Running && interactorLeft < 0) Finish(interactor, true);
            if (!program.Running && !interactor.Running) break;
            if (program.Running) {
                // The program's end is seen at once, for its time; the
                // interactor's within a step.
                int64_t wait = programLeft + 1;
                if (interactor.Running) wait = std::min<int64_t>(wait, WatchStepMs);
                if (program.Child.WaitForEnd(static_cast<int>(std::min<int64_t>(wait, INT_MAX))))
                    FinishProgram(program, false);
                if (interactor.Running && interactor.Child.WaitForEnd(0)) Finish(interactor, false);
            } else if (interactor.Child.WaitForEnd(static_cast<int>(std::min<int64_t>(interactorLeft + 1, INT_MAX)))) {
                Finish(interactor, false);
            }
        }
    }
    // A side whose sandbox went before it told of the side's end says
    // nothing true of it.
    if (program.Child.SandboxLost() || interactor.Child.SandboxLost()) throw ESandboxLost();
    // A side's output ends when it ends (or is killed), and the other sees
    // the end only after that.
    report.EndedFirst =
        interactorEnd != 0 && interactorEnd < programEnd ? TInteractionSide::Interactor : TInteractionSide::Program;
    report.Program = ReportOf(program);
    // What it made in the copy of its folder, as its end found it.
    if (Platform::TSandbox* sandbox = run.Program.Start.Sandbox; sandbox != nullptr && sandbox->FolderSizeLimit() != 0)
        report.Program.FolderOverLimit = sandbox->FolderWasOverLimit();
    report.Interactor = ReportOf(interactor);
    report.ProgramLines = programTail.Lines();
    report.InteractorLines = interactorTail.Lines();
    report.ProgramBytes = programTail.Bytes();
    report.InteractorBytes = interactorTail.Bytes();
    return report;
}
