#pragma once
// POSIX file operations for the checker. Results are reported, never
// thrown; the caller decides which ones matter.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace Platform {

// Owns one file descriptor; closes it when it goes. Move-only.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : Fd(fd) {}
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor();

    int Get() const { return Fd; }
    bool IsOpen() const { return Fd >= 0; }
    int Release() noexcept;
    void Reset() noexcept;

private:
    int Fd = -1;
};

// Opens an existing file for reading. Returns 0 or the errno of the failure.
int OpenForReading(const std::string& path, TFileDescriptor& file);

// Reads up to capacity bytes; returns the count (0 at the end) or -errno.
// EINTR is retried here.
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

// The process's current directory: "/" for the root, no trailing "/"
// otherwise. Empty when it cannot be read.
std::string CurrentDirectory();

// The system's text for an errno value.
std::string ErrorText(int errnoValue);

}  // namespace Platform
