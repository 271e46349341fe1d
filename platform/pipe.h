#pragma once
// Pipes between two started programs, and the plain reads and writes a
// relay between them makes.

#include <atomic>
#include <cstddef>
#include <sys/types.h>

#include "platform/files.h"

namespace Platform {

// A new pipe. Neither end is inherited by a started program unless it is
// handed over as one of its standard streams. Returns 0 or the system
// error.
int CreatePipe(TFileDescriptor& readEnd, TFileDescriptor& writeEnd);

// Waits at most timeoutMs for something to read from a pipe (data or its
// end): 1 when there is, 0 when the time ran out, minus the system error.
// On Windows, where no process of a program outlives its job, and so none
// can hold a pipe open after the run, it returns 1 at once and the read
// that follows waits.
int WaitReadable(const TFileDescriptor& pipe, int timeoutMs);

// Writes all of buffer to a pipe, waiting while the pipe is full, until
// stop is set (looked at every few milliseconds on POSIX; on Windows the
// write simply waits, as WaitReadable says). Returns 0, the system error
// of the failed write (EPIPE, on Windows ERROR_NO_DATA, once no reader is
// left), or ErrorStopped. On POSIX SIGPIPE is blocked in the calling
// thread from then on.
int WriteAll(const TFileDescriptor& pipe, const char* buffer, std::size_t size, const std::atomic<bool>& stop);
extern const int ErrorStopped;

}  // namespace Platform
