#include "platform/guard.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/placement_journal.h"
#include "platform/process.h"

namespace Platform {

namespace {

// Signals whose default action would end the guard: waited for and passed on.
constexpr int PassedOn[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGPIPE};

// Kills and reaps every child the guard has, and those their deaths hand
// over, until none is left or about boundMs have passed.
void KillAllChildren(int boundMs) {
    const uint32_t deadline = TickCountMs() + static_cast<uint32_t>(boundMs);
    for (;;) {
        for (pid_t pid : ChildProcesses()) ::kill(pid, SIGKILL);
        int status;
        pid_t rc;
        bool reaped = false;
        while ((rc = ::waitpid(-1, &status, WNOHANG)) > 0 || (rc < 0 && errno == EINTR)) reaped = true;
        if (rc < 0 && errno == ECHILD) return;
        if (static_cast<int32_t>(TickCountMs() - deadline) >= 0) return;
        if (!reaped) {
            timespec step {0, 500000};
            ::nanosleep(&step, nullptr);
        }
    }
}

[[noreturn]] void Guard(pid_t checker, const sigset_t& waited) {
    int status = 0;
    for (;;) {
        siginfo_t info {};
        const int signal = ::sigwaitinfo(&waited, &info);
        if (signal < 0) continue;
        if (signal != SIGCHLD) {
            // A stop asked of the guard is a stop asked of the check.
            ::kill(checker, signal);
            continue;
        }
        pid_t rc = ::waitpid(checker, &status, WNOHANG);
        if (rc == checker) break;
        if (rc < 0 && errno == ECHILD) break;
    }
    KillAllChildren(5000);
    UndoPlacementsOf(checker);
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    // Whoever waits for us sees the end the checker had (a shell says
    // "Killed", a pipeline takes SIGPIPE quietly), without a second core.
    const int signal = WTERMSIG(status);
    struct rlimit noCore {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void RunUnderGuard() {
    sigset_t waited, previous;
    sigemptyset(&waited);
    for (int signal : PassedOn) sigaddset(&waited, signal);
    sigaddset(&waited, SIGCHLD);
    // Blocked before the fork, so that nothing is lost in between; the
    // checker unblocks them again.
    if (::sigprocmask(SIG_BLOCK, &waited, &previous) != 0) return;
    // Children must stay to be waited for, whatever the disposition we inherited.
    ::signal(SIGCHLD, SIG_DFL);
    // The guard adopts what the checker leaves when it dies.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const pid_t guard = ::getpid();
    const pid_t checker = ::fork();
    if (checker < 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    if (checker == 0) {
        // A guard that is gone (killed, even before this line) stops the
        // check as SIGTERM does.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (::getppid() != guard) ::raise(SIGTERM);
        return;
    }
    Guard(checker, waited);
}

}  // namespace Platform
