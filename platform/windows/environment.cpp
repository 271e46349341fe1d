/*
 * Changes variables in this process's own environment and searches its PATH for a program file,
 * taking and returning UTF-8 around wide system calls.
 */
#include "platform/environment.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace Platform {

void SetEnvironmentValue(const std::string& name, const std::string& value) {
    ::SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

// A null value removes the variable, where an empty string would leave it defined.
void ClearEnvironmentValue(const std::string& name) { ::SetEnvironmentVariableW(Wide(name).c_str(), nullptr); }

namespace {

bool IsProgramFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return "";
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (length == 0) return "";
    std::wstring folders(length, L'\0');
    // The first call's length counts the closing null, the second's does not, so this drops it.
    folders.resize(::GetEnvironmentVariableW(L"PATH", folders.data(), length));
    const std::wstring wide = Wide(name);
    const bool hasExtension = wide.find(L'.') != std::wstring::npos;
    for (std::size_t start = 0; start < folders.size();) {
        std::size_t end = folders.find(L';', start);
        if (end == std::wstring::npos) end = folders.size();
        std::wstring folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        // With a separator added, an empty entry would mean the root of the current drive.
        if (folder.empty()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        for (const std::wstring& candidate : {folder + wide + L".exe", folder + wide}) {
            // "sort" is tried only as sort.exe; "a.b" is tried as a.b.exe, then as a.b, before the
            // next folder.
            if (candidate == folder + wide && !hasExtension) continue;
            if (IsProgramFile(candidate)) return Utf8(candidate);
        }
    }
    return "";
}

}  // namespace Platform
