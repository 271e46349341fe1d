// Starting, watching and ending the program under test on POSIX.
//
// How it works: the checker starts the program (a clone that shares the
// checker's memory until it executes the program, as vfork does, and notes
// the tick at which it does so) as the leader of a process group of its
// own, so the program and everything it starts form one process group whose
// id is the program's pid, and without the checker's controlling terminal,
// so it can neither open the terminal nor stuff input into it, as in a
// session of its own. A session of its own would cost a scheduler group
// made and destroyed for every test (setsid makes one): 20 to 40 us,
// several per cent of the time of a test that ends at once. The program's
// standard input is the read end of a pipe the checker never writes (a
// program waiting for console input waits until its time runs out); its
// standard output and error go to /dev/null; no other descriptor reaches
// it. The checker waits on a pidfd with poll, so it sleeps while the
// program runs instead of taking a processor from it. A program that ends
// stays a zombie until the checker reaps it, which keeps its pid, and so
// its process group id, from being reused while the group is killed. The
// checker is a child subreaper: what the program leaves behind becomes the
// checker's child when the program ends, so the checker can kill the whole
// group and reap every member before the test's files are touched. A
// process that left the group (setsid, setpgid, a double fork) is found the
// same way: once its parent is dead it is our child, and the checker kills
// and reaps every child it did not have before the run, round after round,
// until none is left.

#include "platform/process.h"
#include "platform/posix/process_state.h"
#include "platform/posix/spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

uint64_t MonotonicNs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

namespace {

// How often the memory of a program whose memory or stack is bounded is
// looked at: as soon as it could have touched all the room it has left at
// the fastest a process takes memory (some GiB a second, a page fault at a
// time), but not more often than every 10 ms nor less than every 160 ms.
constexpr uint64_t SoonestLookNs = 10000000u;
constexpr uint64_t LatestLookNs = 160000000u;
constexpr uint64_t FastestGrowthKiBPerMs = 4096;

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

// Reads a small file of /proc whole; false when it cannot be opened.
bool ReadProcFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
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
        std::string stat;
        if (!ReadProcFile(std::string("/proc/") + entry->d_name + "/stat", stat)) continue;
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
    std::vector<pid_t> pids;
    // Children are listed under the thread that started them, and orphans
    // under the first living thread of their subreaper, the main one: on
    // the main thread, its list is all there is.
    const pid_t self = ::getpid();
    std::string text;
    if (::gettid() == self) {
        // Kept open and read again from its start: the kernel makes the list
        // anew for every read at offset 0. Opened again in a new process,
        // as "self" was resolved by the one that opened it.
        static int list = -1;
        static pid_t listOwner = 0;
        if (listOwner != self) {
            if (list >= 0) ::close(list);
            list = ::open(("/proc/self/task/" + std::to_string(self) + "/children").c_str(), O_RDONLY | O_CLOEXEC);
            listOwner = self;
        }
        if (list < 0) return ChildrenByScan();
        char buffer[4096];
        for (off_t offset = 0;;) {
            ssize_t n = ::pread(list, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            offset += n;
            // The list comes whole in one read when it fits.
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
        }
        AppendPids(text, pids);
        return pids;
    }
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return ChildrenByScan();
    bool listed = false;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        if (!ReadProcFile(std::string("/proc/self/task/") + entry->d_name + "/children", text)) continue;
        listed = true;
        AppendPids(text, pids);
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

// The signals whose disposition is not the default: a handler would run in
// the child before the program starts, and an ignored signal would stay
// ignored in the program. Read once; those the checker sets itself (see
// InstallInterruptHandlers) are always among them.
const std::vector<int>& SignalsToReset() {
    static const std::vector<int> signals = [] {
        std::vector<int> list;
        for (int signal = 1; signal < NSIG; ++signal) {
            if (signal == SIGKILL || signal == SIGSTOP) continue;
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if (current.sa_handler != SIG_DFL || signal == SIGINT || signal == SIGTERM || signal == SIGHUP ||
                signal == SIGPIPE)
                list.push_back(signal);
        }
        return list;
    }();
    return signals;
}

// The stack bound asked for, as setrlimit takes it (0: none asked for).
constexpr uint64_t StackBytes(uint32_t mib) {
    return mib == StackUnlimited ? static_cast<uint64_t>(RLIM_INFINITY) : static_cast<uint64_t>(mib) << 20;
}

// Gives up the child's controlling terminal (the checker keeps its own):
// 0 or an errno. For a process that does not lead its session, TIOCNOTTY
// only forgets the terminal. A terminal that has hung up is no longer
// anyone's. The checker looked for its terminal once, before its first
// start: only a session's leader can take one later. Should the one it has
// now be another all the same, that one is given up.
__attribute__((no_sanitize("address", "undefined"))) int LeaveTerminal(int terminal) {
    if (terminal < 0 || ::ioctl(terminal, TIOCNOTTY) == 0 || errno == EIO) return 0;
    const int current = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (current < 0) return errno == ENXIO || errno == EIO ? 0 : errno;
    const int rc = ::ioctl(current, TIOCNOTTY) == 0 ? 0 : errno;
    ::close(current);
    return rc;
}

// The sandbox's part of a start, in the child: the sandbox's own root,
// entered at the same folder, no way back to more rights (no set-user-id
// programs), the Landlock rules, and death with the checker where no PID
// namespace brings it. 0, or -1 with errno set.
__attribute__((no_sanitize("address", "undefined"))) int ConfineChild(const TConfinement& c) {
    if (c.DieWithChecker && ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return -1;
    if (c.Root != nullptr) {
        char folder[PATH_MAX];
        if (::syscall(SYS_getcwd, folder, sizeof folder) <= 0 || ::chroot(c.Root) != 0 || ::chdir(folder) != 0) return -1;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    if (c.Ruleset >= 0 && ::syscall(SYS_landlock_restrict_self, c.Ruleset, 0u) != 0) return -1;
    return 0;
}

// The child, up to the program: plain system calls on a stack of its own,
// while the checker waits (CLONE_VFORK). Every signal stays blocked until
// the dispositions are back at their defaults, so no handler of the
// checker's can run here.
}  // namespace

__attribute__((no_sanitize("address", "undefined"))) int SetBound(int resource, uint64_t value) {
    if (value == 0) return 0;
    rlimit limit {value, value};
    rlimit current {};
    if (::getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < value)
        limit = {current.rlim_max, current.rlim_max};
    return ::setrlimit(resource, &limit) == 0 ? 0 : errno;
}

namespace {

__attribute__((no_sanitize("address", "undefined"))) int SpawnedChild(void* argument) {
    auto* r = static_cast<TSpawnRequest*>(argument);
    if (::setpgid(0, 0) < 0 || ::dup2(r->StandardInput, 0) < 0 || ::dup2(r->StandardOutput, 1) < 0 ||
        ::dup2(r->StandardError, 2) < 0 || (r->WorkDir != nullptr && ::chdir(r->WorkDir) != 0)) {
        r->Error = errno;
        ::_exit(127);
    }
    if (int rc = LeaveTerminal(r->Terminal); rc != 0) {
        r->Error = rc;
        ::_exit(127);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < r->ResetCount; ++i) ::sigaction(r->ResetSignals[i], &standard, nullptr);
    // Hard and soft alike, so the program cannot raise them again; every
    // process it starts inherits them. StackUnlimited is RLIM_INFINITY.
    const TConfinement* c = r->Confinement;
    const struct {
        int Resource;
        uint64_t Value;
    } limits[] = {{RLIMIT_AS, r->Limits.AddressSpaceLimit},
                  {RLIMIT_STACK, StackBytes(r->Limits.StackLimitMiB)},
                  {RLIMIT_FSIZE, c != nullptr ? c->FileSizeLimit : 0},
                  {RLIMIT_NPROC, c != nullptr ? c->ProcessLimit : 0}};
    for (const auto& l : limits) {
        if (int error = SetBound(l.Resource, l.Value); error != 0) {
            r->Error = error;
            ::_exit(127);
        }
    }
    if (c != nullptr && ConfineChild(*c) != 0) {
        r->Error = errno;
        ::_exit(127);
    }
    // Whatever the checker itself inherited stays with the checker.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The program's time starts here, not when the checker is next scheduled.
    r->StartNs = MonotonicNs();
    ::execve(r->Path, r->Argv, r->Environment != nullptr ? r->Environment : environ);
    r->Error = errno;
    ::_exit(127);
}

// What every start shares: the console that never speaks (its write end
// stays open, so a program that reads it waits), /dev/null for the output,
// and the child's stack, made once.
struct TStartKit {
    int ConsoleReadEnd = -1;
    int ConsoleWriteEnd = -1;
    int NullDevice = -1;
    int Terminal = -1;  // the controlling terminal, if the checker has one
    void* Stack = nullptr;
    static constexpr std::size_t StackSize = 256 * 1024;
};

const TStartKit& StartKit() {
    static const TStartKit kit = [] {
        TStartKit k;
        int console[2];
        if (::pipe2(console, O_CLOEXEC) == 0) {
            k.ConsoleReadEnd = console[0];
            k.ConsoleWriteEnd = console[1];
        }
        k.NullDevice = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        k.Terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        void* stack =
            ::mmap(nullptr, SpawnStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        k.Stack = stack == MAP_FAILED ? nullptr : stack;
        return k;
    }();
    return kit;
}

}  // namespace

int SpawnRequested(TSpawnRequest& request, void* stack, pid_t& pid, int& pidFd) {
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    char* stackTop = static_cast<char*>(stack) + SpawnStackSize;
    pidFd = -1;
    pid = ::clone(SpawnedChild, stackTop, CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &request, &pidFd);
    if (pid < 0 && errno == EINVAL) {
        // A kernel without CLONE_PIDFD: the pidfd is asked for afterwards.
        pidFd = -1;
        pid = ::clone(SpawnedChild, stackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, &request);
    }
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return cloneError;
    if (request.Error != 0) {
        // It never became the program: reap it and say why.
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (pidFd >= 0) ::close(pidFd);
        pidFd = -1;
        pid = -1;
        return request.Error;
    }
    return 0;
}

const int* SignalsToResetList(std::size_t& count) {
    count = SignalsToReset().size();
    return SignalsToReset().data();
}

int SilentConsole() { return StartKit().ConsoleReadEnd; }
int NullDevice() { return StartKit().NullDevice; }

namespace {

// Starts path in a process group of its own; returns 0 or an errno. The child shares
// the checker's memory until it executes the program, as vfork does, so no
// copy of the checker is made, and the pidfd comes with the start.
int Spawn(const std::string& path, const std::string& workDir, const TStartOptions& options, pid_t& pid, int& pidFd,
          uint64_t& startNs) {
    const TStartKit& kit = StartKit();
    if (kit.ConsoleReadEnd < 0 || kit.NullDevice < 0 || kit.Stack == nullptr) return EMFILE;
    const std::vector<int>& resetSignals = SignalsToReset();

    std::vector<char*> argv {const_cast<char*>(path.c_str())};
    for (const std::string& argument : options.Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const TConfinement* confinement =
        options.Sandbox != nullptr ? SandboxConfinement(*options.Sandbox, options.SandboxProfile) : nullptr;
    // In a sandbox: the few variables every program gets and those kept.
    std::vector<std::string> variables;
    std::vector<char*> environment;
    if (confinement != nullptr) {
        variables = SandboxEnvironment(*confinement, options.KeptEnvironment);
        for (std::string& variable : variables) environment.push_back(variable.data());
        environment.push_back(nullptr);
    }
    TSpawnRequest request {path.c_str(),
                           argv.data(),
                           workDir.empty() ? nullptr : workDir.c_str(),
                           options.StandardInput >= 0 ? options.StandardInput : kit.ConsoleReadEnd,
                           options.StandardOutput >= 0 ? options.StandardOutput : kit.NullDevice,
                           options.StandardError >= 0 ? options.StandardError : kit.NullDevice,
                           options.Limits,
                           kit.Terminal,
                           resetSignals.data(),
                           resetSignals.size(),
                           confinement,
                           environment.empty() ? nullptr : environment.data(),
                           0,
                           0};
    if (int rc = SpawnRequested(request, kit.Stack, pid, pidFd); rc != 0) return rc;
    startNs = request.StartNs;
    return 0;
}

}  // namespace

uint64_t StackLimitInForce(const TStartLimits& limits) {
    rlimit own {};
    if (::getrlimit(RLIMIT_STACK, &own) != 0) return 0;
    uint64_t limit = limits.StackLimitMiB == 0 ? own.rlim_cur : StackBytes(limits.StackLimitMiB);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < limit) limit = own.rlim_max;
    return limit == RLIM_INFINITY ? 0 : limit;
}

uint64_t TChildProcess::EndedAtNs() const { return State->ViaKeeper ? State->EndNs : 0; }
bool TChildProcess::SandboxLost() const { return State->ViaKeeper && State->Lost; }

int TChildProcess::Start(const std::string& path, const std::string& workDir, const TStartOptions& options) {
    BecomeSubreaper();
    State->End = {};
    State->Used = {};
    State->Sandbox = options.Sandbox;
    State->Profile = options.SandboxProfile;
    State->ViaKeeper = options.Sandbox != nullptr && SandboxHasKeeper(*options.Sandbox);
    State->Finished = false;
    State->EndNs = 0;
    State->Lost = false;
    // A bound on its memory, or on its stack, is watched while it runs.
    State->WatchLimitKiB = options.Limits.MemoryLimitKiB;
    State->WatchStackKiB = options.Limits.StackLimitMiB != 0 ? StackLimitInForce(options.Limits) / 1024 : 0;
    State->Watched = options.Limits.MemoryLimitKiB != 0 || State->WatchStackKiB != 0;
    State->WatchDescendants = options.Limits.MemoryLimitKiB != 0 && !State->ViaKeeper;
    State->WatchedPid = -1;
    State->WatchedStatus.Reset();
    if (State->ViaKeeper) {
        TSandboxRun run;
        if (int rc = SandboxStart(*options.Sandbox, options.SandboxProfile, path, workDir, options, run); rc != 0) {
            SandboxAfterRun(*State->Sandbox, State->Profile);
            // Nothing runs: the keeper has no end to tell.
            State->Finished = true;
            return rc;
        }
        // A stand-in: the pid is looked up only when it is needed.
        State->Pid = 1;
        State->StartNs = run.StartNs;
        State->NextLookNs = run.StartNs + SoonestLookNs;
        State->Reaped = false;
        // Waited on as a pidfd would be: the keeper's word of the end.
        if (run.WaitFd >= 0) State->PidFd = TFileDescriptor(run.WaitFd);
        return 0;
    }
    State->ChildrenBefore = ChildProcesses();
    pid_t pid = -1;
    int fd = -1;
    if (int rc = Spawn(path, workDir, options, pid, fd, State->StartNs); rc != 0) return rc;

    State->Pid = pid;
    State->NextLookNs = State->StartNs + SoonestLookNs;
    State->Reaped = false;
    if (fd < 0) fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) State->PidFd = TFileDescriptor(fd);
    return 0;
}

bool TChildProcess::WaitForEnd(int timeoutMs) {
    if (State->Pid <= 0 || State->Reaped) return true;
    if (!State->Watched) return State->WaitOnce(timeoutMs);
    // Waited in steps, the memory looked at between them.
    if (timeoutMs < 0) timeoutMs = 0;
    const uint64_t deadline = MonotonicNs() + static_cast<uint64_t>(timeoutMs) * 1000000u;
    for (;;) {
        const uint64_t now = MonotonicNs();
        const uint64_t until = std::min(deadline, State->NextLookNs);
        const int step = until > now ? static_cast<int>((until - now + 999999u) / 1000000u) : 0;
        if (State->WaitOnce(step)) return true;
        if (InterruptedBy != 0) return false;
        const uint64_t after = MonotonicNs();
        if (after >= State->NextLookNs && State->LookAtMemory()) return true;
        if (after >= deadline) return false;
    }
}

bool TChildProcess::TState::WaitOnce(int timeoutMs) {
    if (InterruptedBy != 0) return false;
    if (timeoutMs < 0) timeoutMs = 0;
    if (PidFd.IsOpen()) {
        // The hang-up watch asks for no event: only its end is reported.
        pollfd p[3] = {
            {static_cast<int>(PidFd.Get()), POLLIN, 0}, {HangUpDescriptor, 0, 0}, {InterruptPipe[0], POLLIN, 0}};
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
        if (::waitid(P_PID, static_cast<id_t>(Pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR || InterruptedBy == 0;
        if (info.si_pid == Pid) return true;
        if (InterruptedBy != 0) return false;
        if (static_cast<int64_t>(TickCountMs() - start) >= timeoutMs) return false;
        timespec step {0, 1000000};
        ::nanosleep(&step, nullptr);
    }
}

namespace {

// What the watch reads of a process in /proc/PID/status.
struct TProcessStatus {
    pid_t Parent = 0;
    uint64_t RssKiB = 0;
    uint64_t StackKiB = 0;
    uint64_t Threads = 0;
};

uint64_t NumberAfter(const std::string& text, const char* key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + std::strlen(key), nullptr, 10);
}

// False also for a process that has ended: its memory is gone.
bool StatusOfText(const std::string& text, TProcessStatus& status) {
    if (text.find("\nVmRSS:") == std::string::npos) return false;
    status.Parent = static_cast<pid_t>(NumberAfter(text, "\nPPid:"));
    status.RssKiB = NumberAfter(text, "\nVmRSS:");
    status.StackKiB = NumberAfter(text, "\nVmStk:");
    status.Threads = NumberAfter(text, "\nThreads:");
    return true;
}

bool ReadStatus(pid_t pid, TProcessStatus& status) {
    std::string text;
    return ReadProcFile("/proc/" + std::to_string(pid) + "/status", text) && StatusOfText(text, status);
}

// The same of a status file kept open: the kernel makes it anew for every
// read at offset 0.
bool ReadStatusAgain(const TFileDescriptor& file, TProcessStatus& status) {
    char buffer[4096];
    const ssize_t n = ::pread(static_cast<int>(file.Get()), buffer, sizeof buffer, 0);
    return n > 0 && StatusOfText(std::string(buffer, static_cast<std::size_t>(n)), status);
}

// The children of pid, as the children lists of its threads give them
// (for a process of one thread, that thread's list alone).
void AddChildren(pid_t pid, uint64_t threads, std::vector<std::pair<pid_t, pid_t>>& found) {
    const std::string tasksPath = "/proc/" + std::to_string(pid) + "/task";
    std::string text;
    if (threads == 1) {
        std::vector<pid_t> children;
        if (ReadProcFile(tasksPath + "/" + std::to_string(pid) + "/children", text)) AppendPids(text, children);
        for (pid_t child : children) found.emplace_back(child, pid);
        return;
    }
    DIR* tasks = ::opendir(tasksPath.c_str());
    if (tasks == nullptr) return;
    std::vector<pid_t> children;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        if (ReadProcFile(tasksPath + "/" + entry->d_name + "/children", text)) AppendPids(text, children);
    }
    ::closedir(tasks);
    for (pid_t child : children) found.emplace_back(child, pid);
}

// At most this many processes of a program are looked at each time.
constexpr std::size_t MostWatchedProcesses = 1024;

}  // namespace

bool TChildProcess::TState::LookAtMemory() {
    if (WatchedPid <= 0) {
        WatchedPid = ViaKeeper ? SandboxProgramPid(*Sandbox) : Pid;
        if (WatchedPid <= 0) return false;
        const std::string path = "/proc/" + std::to_string(WatchedPid) + "/status";
        WatchedStatus = TFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    NextLookNs = MonotonicNs() + SoonestLookNs;
    TProcessStatus lead;
    if (!WatchedStatus.IsOpen() || !ReadStatusAgain(WatchedStatus, lead)) return false;
    Used.StackKiB = lead.StackKiB;
    Used.RssWithStackKiB = lead.RssKiB;
    uint64_t largest = lead.RssKiB;
    if (WatchDescendants) {
        // Each process alone: its descendants, and those that left the
        // tree and became ours when their parent died. A process counts
        // only while its parent is the one that listed it, so that a pid
        // given again to a stranger is never taken for the program's.
        std::vector<std::pair<pid_t, pid_t>> found;  // a process and the parent that listed it
        AddChildren(WatchedPid, lead.Threads, found);
        const pid_t self = ::getpid();
        for (pid_t pid : ChildProcesses()) {
            bool known = pid == Pid;
            for (pid_t before : ChildrenBefore) known = known || before == pid;
            if (!known) found.emplace_back(pid, self);
        }
        for (std::size_t i = 0; i < found.size() && i < MostWatchedProcesses; ++i) {
            TProcessStatus status;
            if (!ReadStatus(found[i].first, status) || status.Parent != found[i].second) continue;
            if (status.RssKiB > largest) largest = status.RssKiB;
            AddChildren(found[i].first, status.Threads, found);
        }
    }
    if (largest > Used.PeakRssKiB) Used.PeakRssKiB = largest;
    if (WatchLimitKiB == 0 || largest <= WatchLimitKiB) {
        uint64_t roomKiB = UINT64_MAX;
        if (WatchLimitKiB != 0) roomKiB = WatchLimitKiB - largest;
        if (WatchStackKiB != 0) roomKiB = std::min(roomKiB, WatchStackKiB > lead.StackKiB ? WatchStackKiB - lead.StackKiB : 0);
        const uint64_t waitNs = std::min(roomKiB / FastestGrowthKiBPerMs, LatestLookNs / 1000000u) * 1000000u;
        NextLookNs += waitNs > SoonestLookNs ? waitNs - SoonestLookNs : 0;
        return false;
    }
    // Past the bound: ended at once, as the kernel ends a process past a
    // cgroup's memory.max.
    if (ViaKeeper) {
        FinishViaKeeper();
    } else {
        ::kill(-Pid, SIGKILL);
    }
    return true;
}

void TChildProcess::TState::FinishViaKeeper() {
    if (Finished) return;
    const TSandboxEnd end = SandboxFinish(*Sandbox);
    Finished = true;
    Used.UserUs += end.Usage.UserUs;
    Used.SystemUs += end.Usage.SystemUs;
    if (end.Usage.PeakRssKiB > Used.PeakRssKiB) Used.PeakRssKiB = end.Usage.PeakRssKiB;
    Used.PeakOfAllTogether = end.Usage.PeakOfAllTogether;
    FinishedStatus = end.Reaped ? end.Status : -1;
    EndNs = end.EndNs;
    Lost = end.Lost;
}

void TChildProcess::KillGroup() {
    if (State->ViaKeeper) {
        State->FinishViaKeeper();
        return;
    }
    // The group id is the program's pid, which stays ours until it is reaped.
    if (State->Pid > 0) ::kill(-State->Pid, SIGKILL);
}

uint32_t TChildProcess::ReapExitCode() {
    if (State->Pid <= 0 || State->Reaped) return 0;
    int status = 0;
    pid_t rc;
    if (State->ViaKeeper) {
        State->FinishViaKeeper();
        status = State->FinishedStatus;
        rc = status >= 0 ? State->Pid : -1;
    } else {
        do {
            rc = State->WaitAndAccount(State->Pid, &status, 0);
        } while (rc < 0 && errno == EINTR);
    }
    State->Reaped = true;
    if (rc != State->Pid) return 1;
    if (WIFEXITED(status)) {
        State->End = {false, 0, WEXITSTATUS(status)};
        return static_cast<uint32_t>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        State->End = {true, WTERMSIG(status), 0};
        return 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
    return 1;
}

bool TChildProcess::IsWaitingForConsole() const {
    if (State->Pid <= 0 || State->Reaped) return false;
    // "nr arg1 arg2 ..." of the system call the process is blocked in, or
    // "running"; readable by the parent.
    const pid_t pid = State->ViaKeeper ? SandboxProgramPid(*State->Sandbox) : State->Pid;
    if (pid <= 0) return false;
    std::string text;
    if (!ReadProcFile("/proc/" + std::to_string(pid) + "/syscall", text)) return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    const unsigned long long descriptor = std::strtoull(end, nullptr, 16);
    return (number == SYS_read || number == SYS_readv) && descriptor == 0;
}

void TChildProcess::KillAndReapAll(int boundMs) {
    State->WatchedStatus.Reset();
    if (State->Pid <= 0) return;
    if (State->ViaKeeper) {
        if (!State->Reaped) ReapExitCode();
        State->PidFd.Reset();
        State->Pid = -1;
        SandboxAfterRun(*State->Sandbox, State->Profile);
        return;
    }
    const uint32_t deadline = TickCountMs() + static_cast<uint32_t>(boundMs);
    if (!State->Reaped) {
        // Only while the program is unreaped is its pid, and so the group
        // id, certainly still ours to signal.
        KillGroup();
        if (WaitForEnd(boundMs)) {
            ReapExitCode();
        } else {
            int status;
            if (State->WaitAndAccount(State->Pid, &status, WNOHANG) == State->Pid) State->Reaped = true;
        }
    }
    // What the group's kill ended, and what left the group, alike.
    State->KillEscaped(deadline);
    State->PidFd.Reset();
    State->Pid = -1;
    if (State->Sandbox != nullptr) SandboxAfterRun(*State->Sandbox, State->Profile);
}

int ExecutableCheck(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) return EACCES;
    return 0;
}

const int ErrorNotExecutable = EACCES;
const int ErrorNotAProgram = ENOEXEC;
// No start of a program fails so: the socket to the sandbox's first process.
const int ErrorSandboxLost = ECONNRESET;

std::string ExitCodeText(int code) { return std::to_string(code); }

std::string SignalName(int signal) {
    const char* abbrev = ::sigabbrev_np(signal);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

std::string SignalDescription(int signal) {
    const char* text = ::sigdescr_np(signal);
    return text != nullptr ? text : "signal " + std::to_string(signal);
}

__attribute__((no_sanitize("address", "undefined"))) void AddUsage(TResourceUsage& usage, const rusage& reaped) {
    usage.UserUs +=
        static_cast<uint64_t>(reaped.ru_utime.tv_sec) * 1000000u + static_cast<uint64_t>(reaped.ru_utime.tv_usec);
    usage.SystemUs +=
        static_cast<uint64_t>(reaped.ru_stime.tv_sec) * 1000000u + static_cast<uint64_t>(reaped.ru_stime.tv_usec);
    // Linux gives ru_maxrss in KiB.
    if (static_cast<uint64_t>(reaped.ru_maxrss) > usage.PeakRssKiB)
        usage.PeakRssKiB = static_cast<uint64_t>(reaped.ru_maxrss);
}

pid_t TChildProcess::TState::WaitAndAccount(pid_t pid, int* status, int flags) {
    // The usage wait4 reports for a process includes that of the children
    // it waited for itself; those it left are reaped here and added.
    rusage usage {};
    const pid_t rc = ::wait4(pid, status, flags, &usage);
    if (rc > 0) AddUsage(Used, usage);
    return rc;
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
                rc = WaitAndAccount(pid, &status, WNOHANG);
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
int AvailableProcessors() {
    // The mask may be larger than the default set on a machine of many
    // processors: grown until the system takes it.
    for (std::size_t count = 1024; count <= (1u << 20); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int processors = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return processors > 0 ? processors : 1;
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace Platform
