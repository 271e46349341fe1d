// The sandbox's keeper: a small first process made once per check in new
// user, PID, network and mount namespaces, which builds the root of its
// own and makes one starter for every profile. A starter, the first
// process of a PID namespace of its own inside the keeper's, enters the
// root and its profile's Landlock domain once, starts every program of
// its profile in them, tells the checker when one has ended, and kills
// and reaps everything of the run. Here too the checker's side of that
// exchange: a start's request, answered with the program's pidfd, which
// the checker waits on; the word of the end, with its status and usage.

#include "platform/posix/sandbox_parts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <string_view>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

extern char** environ;

namespace Platform {

namespace {

// Closes every descriptor but the kept ones (ascending).
__attribute__((no_sanitize("address", "undefined"))) void CloseAllBut(const int* kept, std::size_t count) {
    unsigned from = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        const unsigned to = i < count ? static_cast<unsigned>(kept[i]) : ~0u;
        if (to > from) ::syscall(SYS_close_range, from, to - 1, 0u);
        from = to + 1;
        if (i == count) break;
    }
}

__attribute__((no_sanitize("address", "undefined"))) bool WriteWhole(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::size_t length = std::strlen(text);
    const bool ok = ::write(fd, text, length) == static_cast<ssize_t>(length);
    ::close(fd);
    return ok;
}

// Formats "N N 1" for a single mapping, without the library.
__attribute__((no_sanitize("address", "undefined"))) void FormatMapping(char* out, unsigned long id) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id != 0);
    char* p = out;
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = n - 1; i >= 0; --i) *p++ = digits[i];
        *p++ = ' ';
    }
    *p++ = '1';
    *p = '\0';
}

__attribute__((no_sanitize("address", "undefined"))) void SendPlain(int socket, const void* data, std::size_t size) {
    while (::send(socket, data, size, MSG_NOSIGNAL) < 0 && errno == EINTR) {}
}

__attribute__((no_sanitize("address", "undefined"))) void SendWithDescriptor(int socket, const void* data,
                                                                             std::size_t size, int fd) {
    iovec part {const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    while (::sendmsg(socket, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {}
}

// Receives one message and up to maxFds descriptors; the message's size,
// 0 at the other end's close, -1 on an error.
__attribute__((no_sanitize("address", "undefined"))) ssize_t ReceiveWithDescriptors(int socket, void* data,
                                                                                    std::size_t size, int* fds,
                                                                                    int maxFds, int& gotFds) {
    iovec part {data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    gotFds = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); n >= 0 && header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const int count = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (gotFds < maxFds) {
                fds[gotFds++] = fd;
            } else {
                ::close(fd);
            }
        }
    }
    return n;
}

// The program reaped, its end and usage taken into ended.
__attribute__((no_sanitize("address", "undefined"))) void ReapProgram(pid_t program, TKeeperEnded& ended) {
    rusage usage {};
    int status = 0;
    pid_t rc;
    do {
        rc = ::wait4(program, &status, __WALL, &usage);
    } while (rc < 0 && errno == EINTR);
    if (rc == program) {
        ended.Status = status;
        ended.Reaped = 1;
        AddUsage(ended.Usage, usage);
    }
}

// The next of a request's strings, each ending with a NUL, up to end
// (whose last byte is a NUL): an empty one past the last.
__attribute__((no_sanitize("address", "undefined"))) char* NextString(char*& at, char* end) {
    if (at >= end) return end - 1;
    char* text = at;
    at += std::strlen(at) + 1;
    return text;
}

// The end of a run in its starter: everything in the starter's PID
// namespace but the starter dies, is reaped and accounted (the program's
// end is its own, the others' usage is added as it started them), and the
// checker is told. A program that ended by itself is reaped first; when
// it leaves nothing behind (the starter has no other child: every process
// of the namespace is its descendant), its end is the kernel's whole
// word, its peak exact, and nothing is looked at or killed. Otherwise the
// program's group is killed, and everything else in the namespace
// (kill(-1) reaches only the namespace's own) while some process is left.
__attribute__((no_sanitize("address", "undefined"))) void EndRun(int socket, pid_t& program, int& programFd,
                                                                 bool programEnded, uint64_t endNs,
                                                                 TKeeperMemory& memory) {
    TKeeperEnded ended {0, 0, endNs, {}};
    bool reaped = false, alone = false;
    if (programEnded) {
        ReapProgram(program, ended);
        reaped = true;
        rusage other {};
        int otherStatus;
        const pid_t next = ::wait4(-1, &otherStatus, __WALL | WNOHANG, &other);
        if (next > 0) AddUsage(ended.Usage, other);
        alone = next < 0 && errno == ECHILD;
    }
    if (!alone) {
        // Those still there count as they are now.
        WatchMemory(memory);
        ::kill(-program, SIGKILL);
        if (!reaped) ReapProgram(program, ended);
        for (;;) {
            rusage other {};
            int otherStatus;
            const pid_t next = ::wait4(-1, &otherStatus, __WALL | WNOHANG, &other);
            if (next > 0) {
                AddUsage(ended.Usage, other);
                continue;
            }
            if (next < 0 && errno == ECHILD) break;
            // Some still run, or one was made just as the others were killed.
            ::kill(-1, SIGKILL);
            timespec step {0, 100000};
            ::nanosleep(&step, nullptr);
        }
    }
    if (memory.PeakKiB > ended.Usage.PeakRssKiB) ended.Usage.PeakRssKiB = memory.PeakKiB;
    if (programFd >= 0) ::close(programFd);
    programFd = -1;
    program = -1;
    SendPlain(socket, &ended, sizeof ended);
}

// Empties the bounding set, which every starter and program inherits:
// nothing executed later gets a capability, also not as the namespace's
// root. Up to the last capability the kernel knows.
__attribute__((no_sanitize("address", "undefined"))) void EmptyBoundingSet() {
    for (int cap = 0; cap < 64; ++cap)
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) break;
}

// Drops every capability the process holds, for good.
__attribute__((no_sanitize("address", "undefined"))) int DropCapabilities() {
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] {};
    return ::syscall(SYS_capset, &header, none) == 0 ? 0 : errno;
}

// What a starter keeps of its profile's environment: the last one sent.
char EnvironmentText[KeeperMessageBytes];
char* Environment[KeeperMaxVariables + 1];

// A profile's starter: the first process of a PID namespace of its own
// (inside the keeper's), in the root of its own, made once per check. It
// enters the profile's Landlock domain once, before its first start, so
// that every program of the profile inherits that one domain; starts them
// on the checker's request, tells of their ends, kills and reaps
// everything of a run. As its namespace's first process it takes no
// signal from the programs, and they see no other process of the check.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void StarterLoop(const TKeeperSetup& k,
                                                                                  std::size_t index, bool ownProc,
                                                                                  int cwdError, int input,
                                                                                  int output) {
    const int socket = k.StarterSockets[index];
    int ruleset = k.Confinements[index].Ruleset;
    // Shut in already: the programs inherit the root, the domain and no
    // way back to more rights; the signals are all at their defaults.
    TConfinement confinement = k.Confinements[index];
    confinement.Ruleset = -1;
    confinement.Root = nullptr;
    confinement.FileSizeLimit = confinement.ProcessLimit = 0;
    int domainError = -1;  // -1: not entered yet

    static TKeeperRequest request;
    pid_t program = -1;
    int programFd = -1;  // its pidfd while it runs
    TKeeperMemory memory;
    memory.OwnProc = ownProc;
    uint64_t memoryLimitKiB = 0;
    for (;;) {
        if (program > 0) {
            // The end of the program is told without being asked; an end
            // asked for comes as a request (a time-out). Every few
            // milliseconds the memory of its processes is looked at.
            pollfd watched[2] = {{socket, POLLIN, 0}, {programFd, POLLIN, 0}};
            // Without a pidfd (a kernel before 5.3) the end is looked for every millisecond.
            const int timeoutMs = programFd < 0 ? 1 : memory.OwnProc ? memory.NextLookMs : -1;
            const int rc = ::poll(watched, programFd >= 0 ? 2 : 1, timeoutMs);
            if (rc < 0) continue;
            siginfo_t info {};
            const bool ended =
                programFd >= 0 ? (watched[1].revents & POLLIN) != 0
                               : ::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                     info.si_pid == program;
            if (watched[0].revents == 0) {
                if (ended) {
                    EndRun(socket, program, programFd, true, MonotonicNs(), memory);
                } else if (rc == 0) {
                    // Past the limit together, the run is ended as the
                    // kernel ends one past a cgroup's memory.max.
                    WatchMemory(memory);
                    memory.NextLookMs =
                        memory.Forked ? MemoryWatchMs : std::min(2 * memory.NextLookMs, ForkWatchLongestMs);
                    if (memoryLimitKiB != 0 && memory.PeakKiB > memoryLimitKiB)
                        EndRun(socket, program, programFd, false, MonotonicNs(), memory);
                }
                continue;
            }
        }
        int fds[3] = {-1, -1, -1};
        int gotFds = 0;
        const ssize_t n = ReceiveWithDescriptors(socket, &request, sizeof request, fds, 3, gotFds);
        // The checker has gone: so does everything in the namespace.
        if (n <= 0) ::_exit(0);
        const uint32_t flags = request.Flags;
        const int givenFds = ((flags & KeeperInputGiven) != 0) + ((flags & KeeperOutputGiven) != 0) +
                             ((flags & KeeperErrorGiven) != 0);
        if (request.Kind == KeeperStartRun && request.Profile == index && program < 0 && gotFds == givenFds &&
            n > static_cast<ssize_t>(offsetof(TKeeperRequest, Strings)) && request.ArgumentCount < KeeperMaxArguments) {
            // The profile's domain, entered once every rule of it is in.
            if (domainError < 0) {
                domainError = ruleset >= 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0u) != 0 ? errno : 0;
                if (ruleset >= 0) ::close(ruleset);
                ruleset = -1;
            }
            char* argv[KeeperMaxArguments + 2];
            char* const end = reinterpret_cast<char*>(&request) + n;
            end[-1] = '\0';
            char* p = request.Strings;
            char* path = NextString(p, end);
            char* workDir = NextString(p, end);
            std::size_t argc = 0;
            argv[argc++] = path;
            for (uint32_t i = 0; i < request.ArgumentCount && p < end; ++i) argv[argc++] = NextString(p, end);
            argv[argc] = nullptr;
            if ((flags & KeeperEnvironmentAsBefore) == 0) {
                const std::size_t length = static_cast<std::size_t>(end - p);
                std::memcpy(EnvironmentText, p, length);
                char* q = EnvironmentText;
                char* const stored = EnvironmentText + length;
                std::size_t variables = 0;
                for (uint32_t i = 0; i < request.VariableCount && i < KeeperMaxVariables && q < stored; ++i) {
                    Environment[variables++] = q;
                    q += std::strlen(q) + 1;
                }
                Environment[variables] = nullptr;
            }
            int given = 0;
            const int in = (flags & KeeperInputGiven) != 0 ? fds[given++] : input;
            const int out = (flags & KeeperOutputGiven) != 0 ? fds[given++] : output;
            const int err = (flags & KeeperErrorGiven) != 0 ? fds[given++] : output;
            const bool workDirGiven = (flags & KeeperWorkDirGiven) != 0;
            TSpawnRequest spawn {path,
                                 argv,
                                 workDirGiven ? workDir : nullptr,
                                 in,
                                 out,
                                 err,
                                 request.Limits,
                                 -1,
                                 nullptr,
                                 0,
                                 &confinement,
                                 Environment,
                                 0,
                                 0};
            TKeeperStarted started {0, 0, 0};
            if (domainError > 0) {
                started.Error = domainError;
            } else if (!workDirGiven && cwdError != 0) {
                started.Error = cwdError;
            } else {
                started.Error = SpawnRequested(spawn, k.Stack, program, programFd);
            }
            // Every pid made after the program's tells of another process.
            memory.BaseLastPid = program;
            memory.Forked = false;
            memory.PeakKiB = 0;
            memory.NextLookMs = MemoryWatchMs;
            memoryLimitKiB = request.Limits.MemoryLimitKiB;
            if (started.Error == 0 && programFd < 0)
                programFd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
            started.StartNs = spawn.StartNs;
            started.Pid = program;
            for (int i = 0; i < gotFds; ++i) ::close(fds[i]);
            // The checker waits on the program's pidfd itself, and so wakes
            // as the program ends, not once this process has told it.
            SendWithDescriptor(socket, &started, sizeof started, started.Error == 0 ? programFd : -1);
            if (started.Error != 0) program = -1;
        } else if (request.Kind == KeeperEndRun) {
            // One that crossed the program's end, already told: nothing to do.
            if (program > 0) EndRun(socket, program, programFd, false, 0, memory);
        } else {
            for (int i = 0; i < gotFds; ++i) ::close(fds[i]);
            TKeeperStarted refused {EINVAL, 0, 0};
            SendPlain(socket, &refused, sizeof refused);
        }
    }
}

// The start of a starter, in its new PID and mount namespaces: a /proc of
// that namespace over the root's, which Landlock then allows, the root
// entered at the keeper's folder, every capability given up. Only its own
// socket and ruleset stay open of the keeper's.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void StarterMain(const TKeeperSetup& k,
                                                                                  std::size_t index, bool ownProc,
                                                                                  int input, int output) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    const int socket = k.StarterSockets[index];
    const int ruleset = k.Confinements[index].Ruleset;
    for (std::size_t i = 0; i < k.KeptCount; ++i) {
        const int fd = k.KeptDescriptors[i];
        if (fd != socket && fd != ruleset && fd != input && fd != output && fd > 2) ::close(fd);
    }
    TKeeperReady ready {0, 0};
    int cwdError = 0;
    if (k.Root != nullptr) {
        char proc[PATH_MAX];
        const std::size_t length = std::strlen(k.Root);
        if (length + sizeof "/proc" > sizeof proc) {
            ready.Error = ENAMETOOLONG;
        } else {
            std::memcpy(proc, k.Root, length);
            std::memcpy(proc + length, "/proc", sizeof "/proc");
            if (ownProc && ::mount("proc", proc, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0) {
                ready.OwnProc = 1;
                if (ruleset >= 0) ready.Error = AddRule({ruleset, proc, ReadingRights(false)});
            }
            char folder[PATH_MAX];
            if (::syscall(SYS_getcwd, folder, sizeof folder) <= 0) folder[0] = '\0';
            if (ready.Error == 0 && ::chroot(k.Root) != 0) ready.Error = errno;
            if (ready.Error == 0) {
                cwdError = folder[0] == '/' && ::chdir(folder) == 0 ? 0 : errno != 0 ? errno : ENOENT;
                if (cwdError != 0 && ::chdir("/") != 0) ready.Error = errno;
            }
        }
    }
    // The profile's bounds on a written file and on the processes, hard
    // and soft alike, which every program inherits; a bound of the user's
    // own that is tighter stays.
    const struct {
        int Resource;
        uint64_t Value;
    } limits[] = {{RLIMIT_FSIZE, k.Confinements[index].FileSizeLimit}, {RLIMIT_NPROC, k.Confinements[index].ProcessLimit}};
    for (const auto& l : limits)
        if (int error = SetBound(l.Resource, l.Value); error != 0 && ready.Error == 0) ready.Error = error;
    if (int error = DropCapabilities(); error != 0 && ready.Error == 0) ready.Error = error;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 && ready.Error == 0) ready.Error = errno;
    SendPlain(socket, &ready, sizeof ready);
    if (ready.Error != 0) ::_exit(1);
    StarterLoop(k, index, ready.OwnProc != 0, cwdError, input, output);
}

// A descriptor moved above 2, where 0, 1 and 2 are to be given /dev/null.
__attribute__((no_sanitize("address", "undefined"))) int AboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// The keeper: the first process of the namespaces, up to the checker's
// end. Plain system calls only: it is a copy of a checker that may have
// had threads, whose locks it may hold.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void KeeperMain(const TKeeperSetup& k) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    CloseAllBut(k.KeptDescriptors, k.KeptCount);
    // 0, 1 and 2 taken, so that no descriptor received later lands on the
    // number it is to be given in the program: dup2 onto itself would keep
    // its close-on-exec.
    const int input = AboveStandard(k.DefaultInput), output = AboveStandard(k.DefaultOutput);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        if (null != fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
    // No terminal, and no process group a signal of the checker's reaches.
    ::setsid();

    TKeeperReady ready {0, 0};
    char mapping[64];
    FormatMapping(mapping, k.Uid);
    const bool mapped = WriteWhole("/proc/self/uid_map", mapping) && WriteWhole("/proc/self/setgroups", "deny");
    FormatMapping(mapping, k.Gid);
    if (!mapped || !WriteWhole("/proc/self/gid_map", mapping) ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        ready.Error = errno != 0 ? errno : EPERM;
        SendPlain(k.Socket, &ready, sizeof ready);
        ::_exit(1);
    }
    // The keeper's own /proc too is the namespace's.
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0) ready.OwnProc = 1;
    bool rootsProc = false;
    if (k.StepCount != 0 && BuildRoot(k.Steps, k.StepCount, rootsProc) != 0) ready.Error = errno != 0 ? errno : EPERM;
    // Nothing of the keeper (its root is the whole tree) is open to the
    // programs, which are the same user; its starters inherit that.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    for (std::size_t i = 0; i < k.RuleCount && ready.Error == 0; ++i) ready.Error = AddRule(k.Rules[i]);
    EmptyBoundingSet();
    for (std::size_t i = 0; i < k.ProfileCount && ready.Error == 0; ++i) {
        // A mount namespace of its own only where another starter needs
        // the root's /proc too: making one and taking it down at the end
        // costs more than the rest of a starter.
        const unsigned long mounts = k.ProfileCount > 1 ? CLONE_NEWNS : 0;
        const long pid = ::syscall(SYS_clone, CLONE_NEWPID | mounts | SIGCHLD, nullptr, nullptr, nullptr, 0);
        if (pid == 0) StarterMain(k, i, ready.OwnProc != 0, input, output);
        if (pid < 0) ready.Error = errno;
    }
    for (std::size_t i = 0; i < k.ProfileCount; ++i) ::close(k.StarterSockets[i]);
    // The keeper itself starts nothing: it keeps no capability.
    if (int error = DropCapabilities(); error != 0 && ready.Error == 0) ready.Error = error;
    // The root's /tmp, for the checker to empty after a run that changed it.
    const int temp = k.TempFolder != nullptr && ready.Error == 0
                         ? ::open(k.TempFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : -1;
    SendWithDescriptor(k.Socket, &ready, sizeof ready, temp);
    if (temp >= 0) ::close(temp);
    if (ready.Error != 0) ::_exit(1);
    // Up to the checker's end; then everything in the namespaces ends with it.
    for (;;) {
        char byte;
        const ssize_t n = ::recv(k.Socket, &byte, sizeof byte, 0);
        if (n == 0 || (n < 0 && errno != EINTR)) ::_exit(0);
    }
}

}  // namespace

// Makes the keeper and its starters; 0, or why the namespaces cannot be had.
int StartKeeper(TSandbox::TState& state, bool& ownProc) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return errno;
    std::vector<int> starterEnds;
    const auto closeAll = [&] {
        ::close(pair[0]);
        ::close(pair[1]);
        for (int fd : starterEnds) ::close(fd);
        for (TSandbox::TState::TProfileState& profile : state.Profiles) {
            if (profile.Socket >= 0) ::close(profile.Socket);
            profile.Socket = -1;
        }
    };
    for (TSandbox::TState::TProfileState& profile : state.Profiles) {
        int starter[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, starter) != 0) {
            const int error = errno;
            closeAll();
            return error;
        }
        profile.Socket = starter[0];
        starterEnds.push_back(starter[1]);
    }
    void* stack =
        ::mmap(nullptr, SpawnStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        closeAll();
        return ENOMEM;
    }
    state.KeeperStack = stack;
    std::vector<int> kept {pair[1], SilentConsole(), NullDevice()};
    kept.insert(kept.end(), starterEnds.begin(), starterEnds.end());
    std::vector<TConfinement> confinements;
    for (TSandbox::TState::TProfileState& profile : state.Profiles) {
        if (profile.Ruleset.IsOpen()) kept.push_back(profile.Ruleset.Get());
        TConfinement confinement = profile.Confinement;
        confinement.DieWithChecker = false;
        // The starters are processes of the user in the namespace too: the
        // programs may make as many as before.
        if (confinement.ProcessLimit != 0) confinement.ProcessLimit += state.Profiles.size();
        confinements.push_back(confinement);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    const TKeeperSetup setup {pair[1],
                              starterEnds.data(),
                              kept.data(),
                              kept.size(),
                              state.RootPath.empty() || state.Root.Steps.empty() ? nullptr : state.RootPath.c_str(),
                              SilentConsole(),
                              NullDevice(),
                              ::getuid(),
                              ::getgid(),
                              state.Root.Steps.data(),
                              state.Root.Steps.size(),
                              state.KeeperRules.data(),
                              state.KeeperRules.size(),
                              state.TempInRootPath.empty() ? nullptr : state.TempInRootPath.c_str(),
                              confinements.data(),
                              confinements.size(),
                              stack};
    // A copy of this process, as fork makes it, but in new namespaces.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    const long pid = ::syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | SIGCHLD, nullptr,
                               nullptr, nullptr, 0);
    if (pid == 0) KeeperMain(setup);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(pair[1]);
    for (int fd : starterEnds) ::close(fd);
    starterEnds.clear();
    pair[1] = -1;
    const auto lost = [&](int error) {
        ::close(state.Socket);
        state.Socket = -1;
        for (TSandbox::TState::TProfileState& profile : state.Profiles) {
            if (profile.Socket >= 0) ::close(profile.Socket);
            profile.Socket = -1;
        }
        int status;
        while (::waitpid(state.KeeperPid, &status, 0) < 0 && errno == EINTR) {}
        state.KeeperPid = -1;
        return error;
    };
    if (pid < 0) {
        ::close(pair[0]);
        for (TSandbox::TState::TProfileState& profile : state.Profiles) {
            ::close(profile.Socket);
            profile.Socket = -1;
        }
        return cloneError;
    }
    state.KeeperPid = static_cast<pid_t>(pid);
    state.Socket = pair[0];
    TKeeperReady ready {EPIPE, 0};
    int temp = -1, gotFds = 0;
    const ssize_t n = ReceiveWithDescriptors(state.Socket, &ready, sizeof ready, &temp, 1, gotFds);
    if (gotFds > 0) state.TempInRootFd = TFileDescriptor(temp);
    if (n != static_cast<ssize_t>(sizeof ready) || ready.Error != 0) return lost(ready.Error != 0 ? ready.Error : EPIPE);
    ownProc = ready.OwnProc != 0;
    // Each starter tells of its own start.
    for (TSandbox::TState::TProfileState& profile : state.Profiles) {
        TKeeperReady started {EPIPE, 0};
        ssize_t got;
        do {
            got = ::recv(profile.Socket, &started, sizeof started, 0);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof started) || started.Error != 0)
            return lost(started.Error != 0 ? started.Error : EPIPE);
        ownProc = ownProc && started.OwnProc != 0;
    }
    state.MemoryTogether = ownProc;
    return 0;
}

int SandboxStart(TSandbox& sandbox, int profile, const std::string& path, const std::string& workDir,
                 const TStartOptions& options, TSandboxRun& run) {
    TSandbox::TState& state = *sandbox.State;
    // One run at a time, as the check makes them.
    if (profile < 0 || static_cast<std::size_t>(profile) >= state.Profiles.size() || state.RunProfile >= 0)
        return EINVAL;
    TSandbox::TState::TProfileState& own = state.Profiles[static_cast<std::size_t>(profile)];
    // One buffer for every start, never cleared: only what is filled in is sent.
    if (!state.Request) state.Request.reset(new TKeeperRequest());
    TKeeperRequest* const request = state.Request.get();
    request->Kind = KeeperStartRun;
    request->Profile = static_cast<uint32_t>(profile);
    request->Limits = options.Limits;
    request->ArgumentCount = static_cast<uint32_t>(options.Arguments.size());
    if (options.Arguments.size() >= KeeperMaxArguments) return E2BIG;
    uint32_t flags = workDir.empty() ? 0u : static_cast<uint32_t>(KeeperWorkDirGiven);
    std::size_t length = 0;
    const auto add = [&](std::string_view text) {
        if (length + text.size() + 1 > sizeof request->Strings) return false;
        std::memcpy(request->Strings + length, text.data(), text.size());
        request->Strings[length + text.size()] = '\0';
        length += text.size() + 1;
        return true;
    };
    bool fits = add(path) && add(workDir);
    for (const std::string& argument : options.Arguments) fits = fits && add(argument);
    // The environment only where it is not the one the starter has.
    std::vector<std::string> environment = SandboxEnvironment(own.Confinement, options.KeptEnvironment);
    if (environment.size() > KeeperMaxVariables) return E2BIG;
    const bool asBefore = own.EnvironmentSent && environment == own.SentEnvironment;
    request->VariableCount = asBefore ? 0 : static_cast<uint32_t>(environment.size());
    if (asBefore) {
        flags |= KeeperEnvironmentAsBefore;
    } else {
        for (const std::string& variable : environment) fits = fits && add(variable);
    }
    if (!fits) return E2BIG;
    // The silent console and /dev/null are the starter's already.
    int fds[3];
    int count = 0;
    if (options.StandardInput >= 0) {
        fds[count++] = options.StandardInput;
        flags |= KeeperInputGiven;
    }
    if (options.StandardOutput >= 0) {
        fds[count++] = options.StandardOutput;
        flags |= KeeperOutputGiven;
    }
    if (options.StandardError >= 0) {
        fds[count++] = options.StandardError;
        flags |= KeeperErrorGiven;
    }
    request->Flags = flags;
    iovec part {request, offsetof(TKeeperRequest, Strings) + length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(count));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(count));
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * static_cast<std::size_t>(count));
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(own.Socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return ErrorSandboxLost;
    // The start's word comes once the program is executed, a tenth of a
    // millisecond or so: looked for that long, which costs less than a
    // sleep and a wake-up.
    const uint64_t until = MonotonicNs() + StartAwaitedNs;
    for (pollfd answer {own.Socket, POLLIN, 0}; ::poll(&answer, 1, 0) == 0 && MonotonicNs() < until;) {}
    TKeeperStarted started {0, 0, 0};
    int pidFd = -1, gotFds = 0;
    const ssize_t n = ReceiveWithDescriptors(own.Socket, &started, sizeof started, &pidFd, 1, gotFds);
    if (gotFds > 0 && (n != static_cast<ssize_t>(sizeof started) || started.Error != 0)) {
        ::close(pidFd);
        gotFds = 0;
    }
    if (n != static_cast<ssize_t>(sizeof started)) return ErrorSandboxLost;
    // A start refused before the starter took the environment sends it again.
    own.EnvironmentSent = started.Error == 0;
    if (started.Error != 0) return started.Error;
    if (!asBefore) own.SentEnvironment = std::move(environment);
    if (state.ProgramPidFd >= 0) ::close(state.ProgramPidFd);
    state.ProgramPidFd = gotFds > 0 ? pidFd : -1;
    state.RunProfile = profile;
    // Waited on as the program's own pidfd; without one (a kernel before
    // 5.3), the starter's word of the end on the socket.
    run.WaitFd = ::fcntl(gotFds > 0 ? pidFd : own.Socket, F_DUPFD_CLOEXEC, 3);
    run.StartNs = started.StartNs;
    return 0;
}

pid_t SandboxProgramPid(const TSandbox& sandbox) {
    return sandbox.State->ProgramPidFd >= 0 ? PidOfPidFd(sandbox.State->ProgramPidFd) : -1;
}

pid_t PidOfPidFd(int pidFd) {
    // "Pid:" in the pidfd's fdinfo: the pid as this process sees it.
    const std::string info = "/proc/self/fdinfo/" + std::to_string(pidFd);
    const int fd = ::open(info.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* at = std::strstr(text, "\nPid:");
    const long pid = at != nullptr ? std::strtol(at + 5, nullptr, 10) : -1;
    return pid > 0 ? static_cast<pid_t>(pid) : -1;
}

TSandboxEnd SandboxFinish(TSandbox& sandbox) {
    TSandbox::TState& state = *sandbox.State;
    TSandboxEnd end;
    if (state.RunProfile < 0) {
        end.Lost = true;
        return end;
    }
    const int socket = state.Profiles[static_cast<std::size_t>(state.RunProfile)].Socket;
    state.RunProfile = -1;
    TKeeperEnded ended {};
    ssize_t n = ::recv(socket, &ended, sizeof ended, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd program {state.ProgramPidFd, POLLIN, 0};
        if (state.ProgramPidFd >= 0 && ::poll(&program, 1, 0) > 0) {
            // It has ended, and the starter is telling of it: looked for
            // a little while, which costs less than a sleep and a wake-up.
            const uint64_t until = MonotonicNs() + EndAwaitedNs;
            do {
                n = ::recv(socket, &ended, sizeof ended, MSG_DONTWAIT);
            } while (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && MonotonicNs() < until);
        } else {
            // Still running (a time-out, a limit passed): ended by the starter.
            const uint32_t kind = KeeperEndRun;
            char message[offsetof(TKeeperRequest, Strings)] {};
            std::memcpy(message, &kind, sizeof kind);
            SendPlain(socket, message, sizeof message);
        }
        if (n < 0) {
            do {
                n = ::recv(socket, &ended, sizeof ended, 0);
            } while (n < 0 && errno == EINTR);
        }
    }
    if (state.ProgramPidFd >= 0) ::close(state.ProgramPidFd);
    state.ProgramPidFd = -1;
    if (n != static_cast<ssize_t>(sizeof ended)) {
        end.Lost = true;
        return end;
    }
    end.Status = ended.Status;
    end.Reaped = ended.Reaped != 0;
    end.EndNs = ended.EndNs;
    end.Usage = ended.Usage;
    end.Usage.PeakOfAllTogether = state.MemoryTogether;
    return end;
}

}  // namespace Platform
