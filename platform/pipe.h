#pragma once
// Pipes between two started programs, and the plain reads and writes a
// relay between them makes.

#include <cstddef>
#include <sys/types.h>

#include "platform/files.h"

namespace Platform {

// A new pipe. Neither end is inherited by a started program unless it is
// handed over as one of its standard streams. Returns 0 or the system
// error.
int CreatePipe(TFileDescriptor& readEnd, TFileDescriptor& writeEnd);

// Writes all of buffer, retrying EINTR; blocks while the pipe is full.
// Returns 0, or the system error of the failed write (EPIPE, on Windows
// ERROR_NO_DATA, once no reader is left). On POSIX SIGPIPE is blocked in
// the calling thread from then on.
int WriteAll(const TFileDescriptor& file, const char* buffer, std::size_t size);

}  // namespace Platform
