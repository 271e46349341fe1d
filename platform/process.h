#pragma once
// Starting, watching and ending the program under test, the interrupts
// that stop a check, and the clock the runs are timed by. How each
// platform does it is told at the top of its process.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "platform/files.h"

namespace Platform {

// Interrupts: after this, SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C,
// Ctrl-Break and closing the console, logging off or shutting down) no
// longer end the checker at once. The interrupt is remembered and a running
// program's wait ends at once, so that the check can kill the program, put
// its files back and stop. SIGPIPE is ignored: a closed pipe shows as a
// write error.
void InstallInterruptHandlers();
// A descriptor whose other end going away stops the check as SIGHUP does,
// also while a program runs: a window program's display connection, so
// that the loss of the display ends the check at once, not after the test.
// Nothing on Windows, which has no window program yet.
void StopOnHangUpOf(int descriptor);
// The signal that asked the checker to stop, or 0. On Windows: SIGINT for
// Ctrl-C, SIGBREAK for Ctrl-Break, SIGTERM for the console's end.
int InterruptSignal();
// A descriptor that becomes readable once an interrupt has come (and stays
// so), for an event loop to watch; -1 before InstallInterruptHandlers and
// on Windows, which has no such descriptor.
int InterruptDescriptor();

// The pids of this process's children (started or adopted), as /proc lists
// them (on Windows: as a snapshot of the processes does).
std::vector<pid_t> ChildProcesses();

// Nanoseconds of the monotonic clock.
uint64_t MonotonicNs();

// Milliseconds of the monotonic clock, as a 32-bit value that wraps.
// Differences are taken modulo 2^32.
uint32_t TickCountMs();

// One started program and every process it starts (its process group on
// POSIX, its job object on Windows). Move-only; the destructor kills and
// reaps whatever of them is still there.
class TChildProcess {
public:
    TChildProcess();
    TChildProcess(TChildProcess&& other) noexcept;
    TChildProcess& operator=(TChildProcess&&) = delete;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess();

    // Starts path with argv = { path } (on Windows the command line is the
    // path alone), the checker's environment and, when workDir is not
    // empty, workDir as its current directory. Returns 0, or the system
    // error of a failed start (the program does not exist, cannot be
    // executed, workDir cannot be entered, ...).
    int Start(const std::string& path, const std::string& workDir);

    // The moment the program began (MonotonicNs): read by the started
    // process itself, just before it became the program.
    uint64_t StartedAtNs() const;

    // Waits at most timeoutMs (0: only looks) for the program to end.
    // True once it has ended. Does not reap it. Returns false at once when
    // an interrupt has been requested (see InterruptSignal).
    bool WaitForEnd(int timeoutMs);

    // Kills every process of the group that is still running.
    void KillGroup();

    // Reaps the ended program and returns its exit code: the code it
    // exited with, or 128 + the signal that ended it (on Windows the
    // exception code of a crash). Kill the group first: once the program
    // is reaped its pid may be reused.
    uint32_t ReapExitCode();

    // Kills the group (unless the program was reaped already) and reaps the
    // program and the group's other members that are the checker's
    // children, waiting at most about boundMs.
    void KillAndReapAll(int boundMs);

private:
    struct TState;   // what the platform keeps of the started program
    std::unique_ptr<TState> State;
};

}  // namespace Platform
