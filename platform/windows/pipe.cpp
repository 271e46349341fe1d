// Pipes on Windows: anonymous pipes whose handles are not inheritable; a
// start makes inheritable copies of the ones it hands over.

#include "platform/pipe.h"

#include <windows.h>

namespace Platform {

int CreatePipe(TFileDescriptor& readEnd, TFileDescriptor& writeEnd) {
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return static_cast<int>(::GetLastError());
    readEnd = TFileDescriptor(reinterpret_cast<std::intptr_t>(read));
    writeEnd = TFileDescriptor(reinterpret_cast<std::intptr_t>(write));
    return 0;
}

int WaitReadable(const TFileDescriptor&, int) { return 1; }

const int ErrorStopped = ERROR_CANCELLED;

int WriteAll(const TFileDescriptor& pipe, const char* buffer, std::size_t size, const std::atomic<bool>&) {
    HANDLE handle = reinterpret_cast<HANDLE>(pipe.Get());
    while (size > 0) {
        const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(handle, buffer, chunk, &written, nullptr)) return static_cast<int>(::GetLastError());
        buffer += written;
        size -= written;
    }
    return 0;
}

}  // namespace Platform
