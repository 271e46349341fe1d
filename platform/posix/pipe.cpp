// Pipes on POSIX: both ends close-on-exec, so that a start hands on only
// the ends it is given as standard streams.

#include "platform/pipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

int WriteAll(const TFileDescriptor& file, const char* buffer, std::size_t size) {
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
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(file.Get()), buffer, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace Platform
