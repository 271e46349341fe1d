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
// before the test's files are touched. A process that left the group
// (setsid, setpgid, a double fork) is found the same way: once its parent
// is dead it is our child, and the checker kills and reaps every child it
// did not have before the run, round after round, until none is left.

#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>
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

namespace {
int HangUpDescriptor = -1;
}  // namespace

void StopOnHangUpOf(int descriptor) { HangUpDescriptor = descriptor; }

int InterruptSignal() { return InterruptedBy; }

int InterruptDescriptor() { return InterruptPipe[0]; }

namespace {

// Reads a small file of /proc whole; empty when it cannot.
std::string ReadProcFile(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

void AppendPids(const std::string& text, std::vector<pid_t>& pids) {
    const char* p = text.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        long pid = std::strtol(p, &end, 10);
        if (end == p) break;
        if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
        p = end;
    }
}

// Without the children lists of /proc: every process whose parent we are.
std::vector<pid_t> ChildrenByScan() {
    std::vector<pid_t> pids;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::string stat = ReadProcFile(std::string("/proc/") + entry->d_name + "/stat");
        // pid (comm) state ppid ...: the name may hold anything, so look after its last ")".
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self)
            pids.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
    }
    ::closedir(proc);
    return pids;
}

}  // namespace

std::vector<pid_t> ChildProcesses() {
    // An adopted orphan is listed under whichever of our threads the
    // kernel gave it to.
    std::vector<pid_t> pids;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return ChildrenByScan();
    bool listed = false;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        if (::access(path.c_str(), R_OK) != 0) continue;
        listed = true;
        AppendPids(ReadProcFile(path), pids);
    }
    ::closedir(tasks);
    return listed ? pids : ChildrenByScan();
}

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

struct TChildProcess::TState {
    pid_t Pid = -1;
    bool Reaped = true;
    TFileDescriptor PidFd;
    TFileDescriptor ConsoleWriteEnd;   // kept open until the run is over
    std::vector<pid_t> ChildrenBefore; // ours before the start: not the program's

    void ReapGroupMembers(uint32_t deadline);
    void KillEscaped(uint32_t deadline);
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

    State->ChildrenBefore = ChildProcesses();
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
        // The hang-up watch asks for no event: only its end is reported.
        pollfd p[3] = {{static_cast<int>(State->PidFd.Get()), POLLIN, 0}, {HangUpDescriptor, 0, 0}, {InterruptPipe[0], POLLIN, 0}};
        const nfds_t count = InterruptPipe[0] >= 0 ? 3 : 2;
        int rc;
        do {
            rc = ::poll(p, count, timeoutMs);
        } while (rc < 0 && errno == EINTR && InterruptedBy == 0);
        if ((p[1].revents & (POLLHUP | POLLERR)) != 0 && InterruptedBy == 0) InterruptedBy = SIGHUP;
        if (InterruptedBy != 0) return false;
        if (rc > 0 && p[0].revents == 0 && p[2].revents == 0) return false;  // only the watch spoke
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
    State->ReapGroupMembers(deadline);
    State->KillEscaped(deadline);
    State->ConsoleWriteEnd.Reset();
    State->PidFd.Reset();
    State->Pid = -1;
}

void TChildProcess::TState::KillEscaped(uint32_t deadline) {
    // A process that left the group (setsid, setpgid, a double fork) is not
    // reached by the group's kill. Every process of the program's tree is
    // our child once its parent has died, as we are their subreaper: kill
    // the children we did not have before the start, reap them, and go on
    // with those their deaths hand over to us, until none is left.
    for (;;) {
        std::vector<pid_t> escaped;
        for (pid_t pid : ChildProcesses()) {
            bool known = false;
            for (pid_t before : ChildrenBefore) known = known || before == pid;
            if (!known) escaped.push_back(pid);
        }
        if (escaped.empty()) return;
        // A child's pid stays ours until we reap it, so the kill cannot
        // reach a stranger.
        for (pid_t pid : escaped) ::kill(pid, SIGKILL);
        bool reaped = false;
        for (pid_t pid : escaped) {
            int status;
            pid_t rc;
            do {
                rc = ::waitpid(pid, &status, WNOHANG);
            } while (rc < 0 && errno == EINTR);
            reaped = reaped || rc == pid;
        }
        if (static_cast<int32_t>(TickCountMs() - deadline) >= 0) return;
        if (!reaped) {
            timespec step {0, 200000};
            ::nanosleep(&step, nullptr);
        }
    }
}

void TChildProcess::TState::ReapGroupMembers(uint32_t deadline) {
    // Members the program left behind are our children (we are their
    // subreaper) once their parents have died; reap until none is left.
    for (;;) {
        int status;
        pid_t rc = ::waitpid(-Pid, &status, WNOHANG);
        if (rc > 0) continue;
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return;  // ECHILD: no member of the group is our child
        if (static_cast<int32_t>(TickCountMs() - deadline) >= 0) return;
        timespec step {0, 1000000};
        ::nanosleep(&step, nullptr);
    }
}

}  // namespace Platform
