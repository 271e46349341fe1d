#include "platform/files.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // close is never retried: on Linux the descriptor is gone even on EINTR.
    if (Fd >= 0) ::close(static_cast<int>(Fd));
    Fd = -1;
}

int OpenForReading(const std::string& path, TFileDescriptor& file) {
    // O_NONBLOCK only for the open: a FIFO in place of a file would block
    // the open until a writer came, and none may ever come. Reading then
    // blocks as usual; a FIFO without a writer reads as empty.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    file = TFileDescriptor(fd);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

ssize_t ReadSome(const TFileDescriptor& file, char* buffer, std::size_t capacity) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(file.Get()), buffer, capacity);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

namespace {

// Copies from into a new file to (created exclusively, so nothing is
// replaced), then removes from. A failed copy removes its partial target.
bool CopyThenRemove(const std::string& from, const std::string& to) {
    TFileDescriptor source;
    if (OpenForReading(from, source) != 0) return false;
    struct stat info {};
    if (::fstat(static_cast<int>(source.Get()), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (fd < 0) return false;
    TFileDescriptor target(fd);
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = ReadSome(source, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) { ok = false; break; }
        const char* p = buffer.data();
        while (n > 0) {
            ssize_t w = ::write(target.Get(), p, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) { ok = false; break; }
            p += w;
            n -= w;
        }
        if (!ok) break;
    }
    if (ok && ::fsync(target.Get()) != 0) ok = false;
    target.Reset();
    // A move that cannot remove its source (a read-only folder) has failed
    // as a whole: the copy goes again, so the file is in one place only.
    if (!ok || ::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // The file system does not know RENAME_NOREPLACE: link refuses an
        // existing target just the same.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        error = errno;
    }
    if (error == EXDEV) return CopyThenRemove(from, to);
    return false;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool CreateFolders(const std::string& path) {
    if (path.empty()) return false;
    // Every prefix that ends before a "/" is a level, outermost first.
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        if (path[pos - 1] == '/') continue;
        ::mkdir(path.substr(0, pos).c_str(), 0777);
    }
    ::mkdir(path.c_str(), 0777);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsPresentNonFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

int FolderError(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string ErrorText(int systemError) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in buffer.
    return std::string(::strerror_r(systemError, buffer, sizeof buffer));
}

TFileErrorKind ClassifyFileError(int systemError) {
    switch (systemError) {
    case ENOENT:
        return TFileErrorKind::FileNotFound;
    case ENOTDIR:
        return TFileErrorKind::PathNotFound;
    case EMFILE:
    case ENFILE:
        return TFileErrorKind::TooManyOpenFiles;
    case EACCES:
    case EPERM:
        return TFileErrorKind::AccessDenied;
    default:
        return TFileErrorKind::Other;
    }
}

bool IsNotFoundError(int systemError) { return systemError == ENOENT; }

const char PathSeparator = '/';

bool EndsFolder(char c) { return c == '/'; }

bool IsFullPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace Platform
