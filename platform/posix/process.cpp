// Starting, watching and ending the program under test on POSIX.
//
// How it works: the checker starts the program with posix_spawn in a new
// session, so the program and everything it starts form one process group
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
// before the test's files are moved.

#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

uint32_t TickCountMs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

namespace {

volatile sig_atomic_t InterruptedBy = 0;
// Written by the signal handler, polled beside the program's pidfd, so that
// a signal that comes just before a wait begins still ends it.
int InterruptPipe[2] = {-1, -1};

void OnInterrupt(int signal) {
    const int savedErrno = errno;
    if (InterruptedBy == 0) InterruptedBy = signal;
    if (InterruptPipe[1] >= 0) {
        ssize_t ignored = ::write(InterruptPipe[1], "!", 1);
        (void)ignored;
    }
    errno = savedErrno;
}

}  // namespace

void InstallInterruptHandlers() {
    if (InterruptPipe[0] < 0 && ::pipe2(InterruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        InterruptPipe[0] = InterruptPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int InterruptSignal() { return InterruptedBy; }

int InterruptDescriptor() { return InterruptPipe[0]; }

namespace {

// Once per process: orphans of the programs we start become our children,
// so we can reap them. Without it they go to init and are killed all the
// same, only not waited for.
void BecomeSubreaper() {
    static const bool done = [] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
        return true;
    }();
    (void)done;
}

// Starts path in a new session; returns 0 or an errno.
int Spawn(const std::string& path, const std::string& workDir, int consoleReadEnd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return rc;
    if (int rc = ::posix_spawnattr_init(&attr); rc != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    int rc = ::posix_spawn_file_actions_adddup2(&actions, consoleReadEnd, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (rc == 0 && !workDir.empty()) rc = ::posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    // Whatever the checker itself inherited stays with the checker.
    if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Signals the checker ignores or blocks would be inherited across exec.
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0)
        rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    if (rc == 0) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    }
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

namespace {

// Members the program left behind are our children (we are their
// subreaper) once their parents have died; reap until none is left.
void ReapGroupMembers(pid_t group, uint32_t deadline) {
    for (;;) {
        int status;
        pid_t rc = ::waitpid(-group, &status, WNOHANG);
        if (rc > 0) continue;
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return;  // ECHILD: no member of the group is our child
        if (static_cast<int32_t>(TickCountMs() - deadline) >= 0) return;
        timespec step {0, 1000000};
        ::nanosleep(&step, nullptr);
    }
}

}  // namespace

struct TChildProcess::TState {
    pid_t Pid = -1;
    bool Reaped = true;
    TFileDescriptor PidFd;
    TFileDescriptor ConsoleWriteEnd;   // kept open until the run is over
};

TChildProcess::TChildProcess() : State(std::make_unique<TState>()) {}

TChildProcess::TChildProcess(TChildProcess&& other) noexcept = default;

TChildProcess::~TChildProcess() {
    if (State && State->Pid > 0) KillAndReapAll(1000);
}

int TChildProcess::Start(const std::string& path, const std::string& workDir) {
    BecomeSubreaper();
    int console[2];
    if (::pipe2(console, O_CLOEXEC) != 0) return errno;
    TFileDescriptor readEnd(console[0]);
    TFileDescriptor writeEnd(console[1]);

    pid_t pid = -1;
    int rc = Spawn(path, workDir, readEnd.Get(), pid);
    if (rc != 0) return rc;

    State->Pid = pid;
    State->Reaped = false;
    State->ConsoleWriteEnd = std::move(writeEnd);
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) State->PidFd = TFileDescriptor(fd);
    return 0;
}

bool TChildProcess::WaitForEnd(int timeoutMs) {
    if (State->Pid <= 0 || State->Reaped) return true;
    if (InterruptedBy != 0) return false;
    if (timeoutMs < 0) timeoutMs = 0;
    if (State->PidFd.IsOpen()) {
        pollfd p[2] = {{static_cast<int>(State->PidFd.Get()), POLLIN, 0}, {InterruptPipe[0], POLLIN, 0}};
        const nfds_t count = InterruptPipe[0] >= 0 ? 2 : 1;
        int rc;
        do {
            rc = ::poll(p, count, timeoutMs);
        } while (rc < 0 && errno == EINTR && InterruptedBy == 0);
        if (InterruptedBy != 0) return false;
        // A failed poll counts as ended, as a failed wait does.
        return rc != 0;
    }
    // Without a pidfd: look without reaping, sleeping in short steps.
    const uint32_t start = TickCountMs();
    for (;;) {
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(State->Pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR || InterruptedBy == 0;
        if (info.si_pid == State->Pid) return true;
        if (InterruptedBy != 0) return false;
        if (static_cast<int64_t>(TickCountMs() - start) >= timeoutMs) return false;
        timespec step {0, 1000000};
        ::nanosleep(&step, nullptr);
    }
}

void TChildProcess::KillGroup() {
    // The group id is the program's pid, which stays ours until it is reaped.
    if (State->Pid > 0) ::kill(-State->Pid, SIGKILL);
}

uint32_t TChildProcess::ReapExitCode() {
    if (State->Pid <= 0 || State->Reaped) return 0;
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(State->Pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    State->Reaped = true;
    if (rc != State->Pid) return 1;
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 1;
}

void TChildProcess::KillAndReapAll(int boundMs) {
    if (State->Pid <= 0) return;
    const uint32_t deadline = TickCountMs() + static_cast<uint32_t>(boundMs);
    if (!State->Reaped) {
        // Only while the program is unreaped is its pid, and so the group
        // id, certainly still ours to signal.
        KillGroup();
        if (WaitForEnd(boundMs)) {
            ReapExitCode();
        } else {
            int status;
            if (::waitpid(State->Pid, &status, WNOHANG) == State->Pid) State->Reaped = true;
        }
    }
    ReapGroupMembers(State->Pid, deadline);
    State->ConsoleWriteEnd.Reset();
    State->PidFd.Reset();
    State->Pid = -1;
}

}  // namespace Platform
