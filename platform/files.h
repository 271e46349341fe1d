#pragma once
// File operations for the checker. Results are reported, never thrown;
// the caller decides which ones matter. Paths are UTF-8 on every platform.
// "System error" below is errno on POSIX and GetLastError() on Windows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace Platform {

// Owns one open file (a descriptor on POSIX, a handle on Windows); closes
// it when it goes. Move-only.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(std::intptr_t fd) : Fd(fd) {}
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor();

    std::intptr_t Get() const { return Fd; }
    bool IsOpen() const { return Fd != -1; }
    std::intptr_t Release() noexcept;
    void Reset() noexcept;

private:
    std::intptr_t Fd = -1;
};

// Opens an existing file for reading, letting others only read it. Returns
// 0 or the system error of the failure.
int OpenForReading(const std::string& path, TFileDescriptor& file);

// Reads up to capacity bytes; returns the count (0 at the end) or minus
// the system error. EINTR is retried here.
ssize_t ReadSome(const TFileDescriptor& file, char* buffer, std::size_t capacity);

// Moves or renames a file, also into another folder or file system. Never
// replaces: fails, changing nothing, when the target exists or the source
// is missing. Returns true on success.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

// Removes a file. Returns true on success.
bool DeleteFile(const std::string& path);

// Creates a folder and every missing parent, outermost first; existing
// folders are left alone. Returns true when the folder exists afterwards.
bool CreateFolders(const std::string& path);

// True when an entry of exactly that name exists and is not a folder.
bool IsPresentNonFolder(const std::string& path);

// 0 when path names an existing folder, else the system error that says
// why not (a file there is "not a directory").
int FolderError(const std::string& path);

// The process's current directory: a root ("/", "C:\") with its
// separator, any other folder without one. Empty when it cannot be read.
std::string CurrentDirectory();

// The system's text for a system error.
std::string ErrorText(int systemError);

// What a failed open or read of a file was, for the errors of the test
// description, which name these kinds by number (2, 3, 4, 5).
enum class TFileErrorKind { FileNotFound, PathNotFound, TooManyOpenFiles, AccessDenied, Other };
TFileErrorKind ClassifyFileError(int systemError);

// True when a failed start means that there was no such program.
bool IsNotFoundError(int systemError);

}  // namespace Platform
