// Pipes on POSIX: both ends close-on-exec, so that a start hands on only
// the ends it is given as standard streams.

#include "platform/pipe.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace Platform {

int CreatePipe(TFileDescriptor& readEnd, TFileDescriptor& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    readEnd = TFileDescriptor(ends[0]);
    writeEnd = TFileDescriptor(ends[1]);
    return 0;
}

int WaitReadable(const TFileDescriptor& pipe, int timeoutMs) {
    pollfd p {static_cast<int>(pipe.Get()), POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return -errno;
    return rc > 0 ? 1 : 0;
}

const int ErrorStopped = ECANCELED;

int WriteAll(const TFileDescriptor& pipe, const char* buffer, std::size_t size, const std::atomic<bool>& stop) {
    // A write to a pipe without a reader must fail with EPIPE, never end
    // the checker: the signal stays blocked in the thread that writes.
    thread_local bool pipeSignalBlocked = false;
    if (!pipeSignalBlocked) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        pipeSignalBlocked = true;
    }
    const int fd = static_cast<int>(pipe.Get());
    while (size > 0) {
        // Writable means room for PIPE_BUF bytes at least: a write of no
        // more than that does not block, so stop is looked at in time.
        pollfd p {fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR) return errno;
        if (ready <= 0) {
            if (stop.load()) return ErrorStopped;
            continue;
        }
        const ssize_t n = ::write(fd, buffer, size < PIPE_BUF ? size : PIPE_BUF);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace Platform
