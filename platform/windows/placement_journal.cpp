// The journal's steps that Windows spells its own way; the journal itself
// is in ../placement_journal.cpp. The journals are kept in
// %LOCALAPPDATA%\otvetomer and named by the folder's volume serial number
// and file index. Without a guard process (guard.cpp) a dead check's
// journal is undone by the next check of the same folder.
#include "platform/placement_journal.h"

#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/windows/wide.h"

#include <windows.h>

namespace Platform {

namespace {

// A number that differs from one call to the next, for names.
uint64_t MonotonicStamp() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

}  // namespace

TFileId FolderIdentity(const std::string& folder) { return FileIdOf(folder); }

// A folder in the user's own profile is the user's only.
int MakePrivateFolders(const std::string& path) { return CreateFolders(path); }

int CreateJournalFile(const std::string& path, TFileDescriptor& file) {
    HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
    file = TFileDescriptor(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

int WriteAt(const TFileDescriptor& file, const std::string& text, uint64_t offset) {
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(file.Get()), text.data(), static_cast<DWORD>(text.size()), &written, &at))
        return static_cast<int>(::GetLastError());
    return written == text.size() ? 0 : ERROR_WRITE_FAULT;
}

pid_t CurrentProcessId() { return static_cast<pid_t>(::GetCurrentProcessId()); }

const char* const StateFolderVariable = "LOCALAPPDATA";

std::string JournalFolder() {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    if (n == 0 || n >= 32768) return {};
    const std::string base = Utf8(std::wstring(buffer, n));
    if (!IsFullPath(base)) return {};
    return base + "\\otvetomer";
}

int CreatePrivateFolder(std::string& path) {
    std::string base = JournalFolder();
    if (base.empty() || CreateFolders(base) != 0) {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0 || n > MAX_PATH) return static_cast<int>(::GetLastError());
        base = Utf8(std::wstring(buffer, n));
        while (!base.empty() && base.back() == '\\') base.pop_back();
    }
    // A name of its own is taken by trying until one is free.
    const std::string prefix = base + "\\" + PrivateFolderPrefix(CurrentProcessId());
    const uint64_t seed = MonotonicStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + std::to_string(seed + static_cast<uint64_t>(attempt));
        if (::CreateDirectoryW(Wide(candidate).c_str(), nullptr)) {
            path = candidate;
            return 0;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return static_cast<int>(::GetLastError());
    }
    return ERROR_ALREADY_EXISTS;
}

}  // namespace Platform
