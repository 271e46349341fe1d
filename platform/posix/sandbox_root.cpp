// The sandbox's own root: a tmpfs in the keeper's mount namespace that
// holds, read-only, the system's folders and the folders and files the
// profiles may read; an own /proc, a small /dev, a private /tmp and
// /dev/shm (tmpfs, each bounded); the checker's own work folders as they
// are; and at the program's folder a private copy of it, where the
// program may make files (its output.txt) and everything that lay there
// before the check (the program, a neighbour's program, a home folder's
// .bashrc and .cache) is bound read-only, but the tests; test files deeper
// in it are covered. The real folder is never written. Nothing else of the
// file tree is there: no home folder, no /run/user, no X server's socket,
// no tests. Every start enters it by chroot at the same paths; the keeper
// alone stays outside.
//
// The checker plans it (PlanRoot); the keeper builds it (BuildRoot) with
// plain system calls, allocating nothing.

#include "platform/posix/sandbox_parts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace Platform {

namespace {

// Makes the folders of path, the last one included when whole; an
// existing one is fine.
__attribute__((no_sanitize("address", "undefined"))) int MakeFolders(const char* path, bool whole) {
    static char buffer[PATH_MAX];
    const std::size_t length = std::strlen(path);
    if (length >= sizeof buffer) return ENAMETOOLONG;
    std::memcpy(buffer, path, length + 1);
    for (std::size_t i = 1; i <= length; ++i) {
        if (buffer[i] != '/' && buffer[i] != '\0') continue;
        if (buffer[i] == '\0' && !whole) break;
        const char kept = buffer[i];
        buffer[i] = '\0';
        if (::mkdir(buffer, 0755) != 0 && errno != EEXIST) return errno;
        buffer[i] = kept;
    }
    return 0;
}

// The flags a read-only remount must keep: those the kernel locked on the
// mount it was bound from.
__attribute__((no_sanitize("address", "undefined"))) unsigned long LockedFlags(const char* path) {
    struct statfs info {};
    if (::statfs(path, &info) != 0) return 0;
    const unsigned long flags = static_cast<unsigned long>(info.f_flags);
    return flags & (MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME | MS_NODIRATIME | MS_RELATIME);
}

__attribute__((no_sanitize("address", "undefined"))) int TakeStep(const TMountStep& step, bool& ownProc) {
    switch (step.Kind) {
        case TMountStep::Tmpfs:
            if (int error = MakeFolders(step.Target, true); error != 0) return error;
            return ::mount("tmpfs", step.Target, "tmpfs", MS_NOSUID | MS_NODEV, step.Source) == 0 ? 0 : errno;
        case TMountStep::Folder:
            return MakeFolders(step.Target, true);
        case TMountStep::File: {
            if (int error = MakeFolders(step.Target, false); error != 0) return error;
            const int fd = ::open(step.Target, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0) return errno == EEXIST ? 0 : errno;
            ::close(fd);
            return 0;
        }
        case TMountStep::Link:
            if (int error = MakeFolders(step.Target, false); error != 0) return error;
            return ::symlink(step.Source, step.Target) == 0 || errno == EEXIST ? 0 : errno;
        case TMountStep::Bind:
            return ::mount(step.Source, step.Target, nullptr, MS_BIND | MS_REC, nullptr) == 0 ? 0 : errno;
        case TMountStep::ReadOnly:
            return ::mount(nullptr, step.Target, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | LockedFlags(step.Target),
                           nullptr) == 0
                       ? 0
                       : errno;
        case TMountStep::Proc:
            if (int error = MakeFolders(step.Target, true); error != 0) return error;
            // The keeper's /proc is the namespace's own when it could be mounted.
            ownProc = true;
            return ::mount("/proc", step.Target, nullptr, MS_BIND | MS_REC, nullptr) == 0 ? 0 : errno;
        case TMountStep::NullOver: {
            struct stat info {};
            if (::lstat(step.Target, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
            return ::mount("/dev/null", step.Target, nullptr, MS_BIND, nullptr) == 0 ? 0 : errno;
        }
    }
    return EINVAL;
}

}  // namespace

int BuildRoot(const TMountStep* steps, std::size_t count, bool& ownProc) {
    for (std::size_t i = 0; i < count; ++i) {
        if (int error = TakeStep(steps[i], ownProc); error != 0) {
            errno = error;
            return -1;
        }
    }
    return 0;
}

namespace {

bool Within(const std::string& inner, const std::string& outer) {
    if (inner == outer) return true;
    const std::string prefix = outer == "/" ? outer : outer + "/";
    return inner.rfind(prefix, 0) == 0;
}

// The folders of the system a program needs, read-only; a link among them
// (/bin to usr/bin where /usr is merged) is made as the same link.
const char* const SystemTrees[] = {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/opt", "/sys"};
const char* const Devices[] = {"null", "zero", "full", "random", "urandom", "tty"};

}  // namespace

void PlanRoot(const TRootRequest& r, TRootPlan& plan) {
    auto text = [&](std::string value) { return plan.Texts.emplace_back(std::move(value)).c_str(); };
    auto step = [&](TMountStep::TKind kind, const char* source, const std::string& target) {
        plan.Steps.push_back({kind, source, text(r.Root + target)});
    };
    std::vector<std::string> bound;
    auto bindReadOnly = [&](const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return;
        for (const std::string& tree : bound)
            if (Within(path, tree)) return;
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0) return;
            step(TMountStep::Link, text(std::string(target, static_cast<std::size_t>(n))), path);
            return;
        }
        step(S_ISDIR(info.st_mode) ? TMountStep::Folder : TMountStep::File, nullptr, path);
        step(TMountStep::Bind, text(path), path);
        step(TMountStep::ReadOnly, nullptr, path);
        bound.push_back(path);
    };
    step(TMountStep::Tmpfs, "size=4m,nr_inodes=16384,mode=0755", "");
    for (const char* tree : SystemTrees) bindReadOnly(tree);
    step(TMountStep::Proc, nullptr, "/proc");
    step(TMountStep::Tmpfs, "size=64k,nr_inodes=64,mode=0755", "/dev");
    for (const char* device : Devices) {
        const std::string path = std::string("/dev/") + device;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) continue;
        step(TMountStep::File, nullptr, path);
        step(TMountStep::Bind, text(path), path);
    }
    for (const char* name : {"fd", "stdin", "stdout", "stderr"}) {
        const std::string target = std::string("/proc/self/fd") + (name[0] == 'f' ? "" : name[3] == 'i' ? "/0" : name[3] == 'o' ? "/1" : "/2");
        step(TMountStep::Link, text(target), std::string("/dev/") + name);
    }
    step(TMountStep::Tmpfs, text("size=" + std::to_string(r.SharedMemoryBytes) + ",mode=1777"), "/dev/shm");
    step(TMountStep::Tmpfs, text("size=" + std::to_string(r.TempBytes) + ",mode=1777"), "/tmp");

    // The profiles' folders and files, each above what lies in it.
    std::vector<std::pair<std::string, bool>> own;  // path, writable
    for (const std::string& path : r.ReadOnly)
        if (r.ProgramFolder.empty() || !Within(path, r.ProgramFolder)) own.emplace_back(path, false);
    for (const std::string& path : r.Writable) own.emplace_back(path, true);
    std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    std::vector<std::string> mounted;
    for (const auto& [path, writable] : own) {
        if (path.empty() || path[0] != '/') continue;
        if (!writable) {
            bindReadOnly(path);
        } else {
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
            step(TMountStep::Folder, nullptr, path);
            step(TMountStep::Bind, text(path), path);
        }
        mounted.push_back(path);
    }
    if (!r.ProgramFolder.empty() && !r.FolderCopy.empty()) {
        // The copy at the folder's path; in it, what lay in the folder
        // before the check, read-only, each on a stand-in of its kind made
        // in the copy (a link made as the same link).
        step(TMountStep::Folder, nullptr, r.ProgramFolder);
        step(TMountStep::Bind, text(r.FolderCopy), r.ProgramFolder);
        for (const std::string& name : r.Neighbours) {
            const std::string path = r.ProgramFolder + "/" + name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) continue;
            if (S_ISLNK(info.st_mode)) {
                char target[PATH_MAX];
                const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
                if (n > 0) step(TMountStep::Link, text(std::string(target, static_cast<std::size_t>(n))), path);
                continue;
            }
            step(S_ISDIR(info.st_mode) ? TMountStep::Folder : TMountStep::File, nullptr, path);
            step(TMountStep::Bind, text(path), path);
            step(TMountStep::ReadOnly, nullptr, path);
        }
        mounted.push_back(r.ProgramFolder);
    }
    for (const std::string& file : r.Covered) step(TMountStep::NullOver, nullptr, file);
    for (const std::string& path : mounted)
        if (path.rfind("/tmp/", 0) == 0) plan.KeptInTemp.push_back(path.substr(5));
}

}  // namespace Platform
