// Files on Windows. Every path arrives in UTF-8 and goes to the wide
// (UTF-16) functions, so that names such as ВашиОтветы work whatever the
// system's ANSI code page.

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <vector>

// windows.h names DeleteFileW DeleteFile; ours is Platform::DeleteFile.
#undef DeleteFile

namespace Platform {

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) {
        Reset();
        Fd = other.Release();
    }
    return *this;
}

TFileDescriptor::~TFileDescriptor() { Reset(); }

std::intptr_t TFileDescriptor::Release() noexcept {
    std::intptr_t fd = Fd;
    Fd = -1;
    return fd;
}

void TFileDescriptor::Reset() noexcept {
    // -1 is INVALID_HANDLE_VALUE, which no open file has.
    if (Fd != -1) ::CloseHandle(reinterpret_cast<HANDLE>(Fd));
    Fd = -1;
}

int OpenForReading(const std::string& path, TFileDescriptor& file) {
    // Others may read the file while it is open, not write it: a file that
    // another program holds open for writing fails here (sharing violation).
    HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
    file = TFileDescriptor(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

ssize_t ReadSome(const TFileDescriptor& file, char* buffer, std::size_t capacity) {
    DWORD wanted = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (::ReadFile(reinterpret_cast<HANDLE>(file.Get()), buffer, wanted, &got, nullptr)) return got;
    DWORD error = ::GetLastError();
    // The end of a pipe's data is an end, not an error.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return -static_cast<ssize_t>(error);
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never
    // replaced; MOVEFILE_COPY_ALLOWED moves to another volume as a copy
    // followed by the removal of the source.
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

bool DeleteFile(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != 0; }

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the first level below the root of a full path begins: after
// "C:\", after "\\server\share\", after a leading "\"; 0 for a relative path.
std::size_t FirstLevel(const std::wstring& path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::size_t server = path.find_first_of(L"\\/", 2);
        if (server == std::wstring::npos) return path.size();
        std::size_t share = path.find_first_of(L"\\/", server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = Wide(path);
    // Every prefix that ends before a separator is a level, outermost first;
    // the root itself (a drive, a share) is no level to create.
    for (std::size_t pos = wide.find_first_of(L"\\/", FirstLevel(wide)); pos != std::wstring::npos;
         pos = wide.find_first_of(L"\\/", pos + 1)) {
        if (pos == 0 || IsSeparator(wide[pos - 1])) continue;
        ::CreateDirectoryW(wide.substr(0, pos).c_str(), nullptr);
    }
    ::CreateDirectoryW(wide.c_str(), nullptr);
    return IsFolder(wide);
}

bool IsPresentNonFolder(const std::string& path) {
    const std::wstring wide = Wide(path);
    // FindFirstFileW takes "*" and "?" as wildcards, which would find some
    // other file; no Windows name holds them, so such a name is absent.
    if (wide.find_first_of(L"*?") != std::wstring::npos) return false;
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileW(wide.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int FolderError(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(::GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

std::string CurrentDirectory() {
    DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    for (;;) {
        if (size == 0) return std::string();
        std::vector<wchar_t> buffer(size);
        DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
        if (length == 0) return std::string();
        if (length < size) return Utf8(std::wstring(buffer.data(), length));
        size = length;   // it grew in between
    }
}

std::string ErrorText(int systemError) {
    wchar_t* text = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text != nullptr) result = Utf8(std::wstring(text, length));
    if (text != nullptr) ::LocalFree(text);
    // The system's texts end with a line break, which no sentence of ours wants.
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    if (result.empty()) result = "Error " + std::to_string(systemError);
    return result;
}

TFileErrorKind ClassifyFileError(int systemError) {
    // The description file's errors are Windows' own numbers.
    switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
        return TFileErrorKind::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
        return TFileErrorKind::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return TFileErrorKind::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return TFileErrorKind::AccessDenied;
    default:
        return TFileErrorKind::Other;
    }
}

bool IsNotFoundError(int systemError) {
    // ERROR_DIRECTORY: the program's folder, its current directory to be,
    // does not exist, so neither does the program.
    return systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND ||
           systemError == ERROR_INVALID_NAME || systemError == ERROR_BAD_PATHNAME ||
           systemError == ERROR_DIRECTORY;
}

const char PathSeparator = '\\';

bool EndsFolder(char c) { return c == '\\' || c == ':'; }

bool IsFullPath(const std::string& path) {
    // "C:prog.exe" names drive C's current folder, which no other folder
    // put in front could mean.
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

}  // namespace Platform
