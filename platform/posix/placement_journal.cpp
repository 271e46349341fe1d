// The journal's steps that POSIX spells its own way; the journal itself is
// in ../placement_journal.cpp.
#include "platform/placement_journal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/internal.h"

namespace Platform {

// Device and inode together name the folder, so different spellings of its path, or a symbolic
// link to it, give equal ids. A failed stat gives a value-initialized id.
TFileId FolderIdentity(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

int MakePrivateFolders(const std::string& path) {
    int error = 0;
    // Starts past a leading slash: for "/a/b" the loop makes "/a", and the call after it makes
    // "/a/b".
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        if (::mkdir(path.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) error = errno;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) error = errno;
    struct stat info {};
    // What stands at the path decides: an mkdir error, even a parent's, is reported only if this
    // stat fails.
    if (::stat(path.c_str(), &info) != 0) return error != 0 ? error : errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    // A folder that is there but cannot be written in keeps no journal.
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int CreateJournalFile(const std::string& path, TFileDescriptor& file) {
    // O_NOFOLLOW refuses a symbolic link as the last component; an existing file is emptied and
    // keeps its mode, as 0600 applies only on creation.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    file = TFileDescriptor(fd);
    return 0;
}

int WriteAt(const TFileDescriptor& file, const std::string& text, uint64_t offset) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A short write goes on from done: 3 of 10 bytes written at offset 100 leave 7 for offset
        // 103.
        ssize_t n = ::pwrite(file.Get(), text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

pid_t CurrentProcessId() { return ::getpid(); }

const char* const StateFolderVariable = "XDG_STATE_HOME";

// Relative or unset variables are passed over; an empty result sends CreatePrivateFolder to the
// temporary folder.
std::string JournalFolder() {
    const char* state = std::getenv(StateFolderVariable);
    if (state != nullptr && state[0] == '/') return std::string(state) + "/otvetomer";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/otvetomer";
    return {};
}

int CreatePrivateFolder(std::string& path) {
    std::string base = JournalFolder();
    if (base.empty() || MakePrivateFolders(base) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    }
    // mkdtemp replaces the six X in place, so path is set only after it succeeds.
    std::string pattern = base + "/" + PrivateFolderPrefix(::getpid()) + "XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) return errno;
    path = pattern;
    return 0;
}

}  // namespace Platform
