// The engine tests' helpers that ask the system itself: Windows.

#include "tests/engine/engine_test_util.h"

#include <windows.h>

#include <stdexcept>

namespace EngineTest {

std::vector<int> DescriptorsTo(const std::string&) { throw std::logic_error("DescriptorsTo reads /proc: POSIX only"); }

bool HeldOpen(const std::string& path) {
    // An open without any sharing fails while any handle to the file is open.
    std::wstring wide(static_cast<std::size_t>(
                          MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                        static_cast<int>(wide.size()));
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

int OpenDescriptorCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

std::string RunDriverUnprivileged(const std::vector<std::string>&, const std::string&) {
    throw std::logic_error("the driver runs as user nobody on POSIX only");
}

std::string UnprivilegedStateFolder() { throw std::logic_error("the driver runs as user nobody on POSIX only"); }

}  // namespace EngineTest
