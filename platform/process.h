#pragma once
// Starting, watching and ending the program under test (POSIX).
//
// How it works: the checker starts the program in a new session (a clone
// that shares the checker's memory until it executes the program, as vfork
// does, and notes the tick at which it does so), so the program and everything it starts form one process group
// whose id is the program's pid. The program's standard input is the read
// end of a pipe the checker never writes (a program waiting for console
// input waits until its time runs out); its standard output and error go
// to /dev/null; no other descriptor reaches it. The checker waits on a
// pidfd with poll, so it sleeps while the program runs instead of taking a
// processor from it. A program that ends stays a zombie until the checker
// reaps it, which keeps its pid, and so its process group id, from being
// reused while the group is killed. The checker is a child subreaper: what
// the program leaves behind becomes the checker's child when the program
// ends, so the checker can kill the whole group and reap every member
// before the test's files are touched. A process that left the group
// (setsid, setpgid, a double fork) is found the same way: once its parent
// is dead it is our child, and the checker kills and reaps every child it
// did not have before the run, round after round, until none is left.

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

#include "platform/files.h"

namespace Platform {

// Interrupts: after this, SIGINT, SIGTERM and SIGHUP no longer end the
// checker at once. The signal is remembered and a running program's wait
// ends at once, so that the check can kill the program, put its files back
// and stop. SIGPIPE is ignored: a closed pipe shows as a write error.
void InstallInterruptHandlers();
// A descriptor whose other end going away stops the check as SIGHUP does,
// also while a program runs: a window program's display connection, so
// that the loss of the display ends the check at once, not after the test.
void StopOnHangUpOf(int descriptor);
// The signal that asked the checker to stop, or 0.
int InterruptSignal();
// A descriptor that becomes readable once an interrupt has come (and stays
// so), for an event loop to watch; -1 before InstallInterruptHandlers.
int InterruptDescriptor();

// The pids of this process's children (started or adopted), as /proc lists them.
std::vector<pid_t> ChildProcesses();

// Nanoseconds of the monotonic clock.
uint64_t MonotonicNs();

// Milliseconds of the monotonic clock, as a 32-bit value that wraps.
// Differences are taken modulo 2^32.
uint32_t TickCountMs();

// What a program and the processes it started took of the machine, as the
// system accounts for processes that have ended and been waited for.
struct TResourceUsage {
    uint64_t UserUs = 0;       // processor time in user mode, summed
    uint64_t SystemUs = 0;     // processor time in the kernel on its behalf, summed
    uint64_t PeakRssKiB = 0;   // the largest resident set of any one of them
};

// How the program itself ended.
struct TProgramEnd {
    bool BySignal = false;
    int Signal = 0;        // when BySignal
    int ExitStatus = 0;    // otherwise
};

// What a start takes beyond the path and folder. A descriptor of -1 keeps
// the default (the console pipe for standard input, /dev/null for output).
struct TStartOptions {
    std::vector<std::string> Arguments;   // after the path, which is argv[0]
    int StandardInput = -1;
    int StandardOutput = -1;
    int StandardError = -1;   // -1: /dev/null
    // The most address space each process of the program may take, in
    // bytes (0: no limit): past it an allocation fails.
    uint64_t AddressSpaceLimit = 0;
};

// Whether path can be started as a program: 0 when it is a file that may
// be executed, else ENOENT, EACCES (not executable), EISDIR or the errno
// of a look-up that failed. A script's interpreter is not looked at.
int ExecutableCheck(const std::string& path);

// The signal's short name ("SIGSEGV") and the system's description of it
// ("Segmentation fault"); a number when the system has no name for it.
std::string SignalName(int signal);
std::string SignalDescription(int signal);

// One started program and its process group. Move-only; the destructor
// kills and reaps whatever of the group is still there.
class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(TChildProcess&& other) noexcept;
    TChildProcess& operator=(TChildProcess&&) = delete;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess();

    // Starts path with argv = { path }, the checker's environment and, when
    // workDir is not empty, workDir as its current directory. Returns 0, or
    // the errno of a failed start (the program does not exist, cannot be
    // executed, workDir cannot be entered, ...).
    int Start(const std::string& path, const std::string& workDir);
    int Start(const std::string& path, const std::string& workDir, const TStartOptions& options);

    // The moment the program began (MonotonicNs): read by the started
    // process itself, just before it became the program.
    uint64_t StartedAtNs() const { return StartNs; }

    // Waits at most timeoutMs (0: only looks) for the program to end.
    // True once it has ended. Does not reap it. Returns false at once when
    // an interrupt has been requested (see InterruptSignal).
    bool WaitForEnd(int timeoutMs);

    // Kills every process of the group that is still running.
    void KillGroup();

    // Reaps the ended program and returns its exit code: the code it
    // exited with, or 128 + the signal that ended it. Kill the group
    // first: once the program is reaped its pid may be reused.
    uint32_t ReapExitCode();

    // True while the program is blocked reading its standard input (the
    // console that never gets a line), as far as the system tells.
    bool IsWaitingForConsole() const;

    // How the program ended, once it has been reaped.
    const TProgramEnd& End() const { return Ended; }
    // The usage of the program and everything it started that has been
    // reaped so far: complete once KillAndReapAll has returned.
    const TResourceUsage& Usage() const { return Used; }

    // Kills the group (unless the program was reaped already) and reaps the
    // program and the group's other members that are the checker's
    // children, waiting at most about boundMs.
    void KillAndReapAll(int boundMs);

private:
    void KillEscaped(uint32_t deadline);
    // waitpid that adds the reaped process's usage to Used.
    pid_t WaitAndAccount(pid_t pid, int* status, int flags);

    pid_t Pid = -1;
    bool Reaped = true;
    uint64_t StartNs = 0;
    TFileDescriptor PidFd;
    std::vector<pid_t> ChildrenBefore; // ours before the start: not the program's
    TProgramEnd Ended;
    TResourceUsage Used;
};

}  // namespace Platform
