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

TFileId FolderIdentity(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool MakePrivateFolders(const std::string& path) {
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        ::mkdir(path.substr(0, pos).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateJournalFile(const std::string& path, TFileDescriptor& file) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    file = TFileDescriptor(fd);
    return true;
}

bool WriteAt(const TFileDescriptor& file, const std::string& text, uint64_t offset) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(file.Get(), text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

pid_t CurrentProcessId() { return ::getpid(); }

std::string JournalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/otvetomer";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/otvetomer";
    return {};
}

int CreatePrivateFolder(std::string& path) {
    std::string base = JournalFolder();
    if (base.empty() || !MakePrivateFolders(base)) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    }
    std::string pattern = base + "/" + PrivateFolderPrefix(::getpid()) + "XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) return errno;
    path = pattern;
    return 0;
}

}  // namespace Platform
