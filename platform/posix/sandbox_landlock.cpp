// The sandbox's Landlock layer: one ruleset per kind of program, made once
// per check, and enforced once by the kind's starter in the keeper's
// namespaces, whose programs inherit that one domain (without the
// namespaces, by every started process just before it becomes the
// program).

#include "platform/posix/sandbox_parts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {

// Landlock's interface, spelled out: Debian 12's headers know only its
// first ABIs.
constexpr uint64_t FsExecute = 1u << 0, FsWriteFile = 1u << 1, FsReadFile = 1u << 2, FsReadDir = 1u << 3,
                   FsTruncate = 1u << 14, FsIoctlDev = 1u << 15;
constexpr uint64_t FileRights = FsExecute | FsWriteFile | FsReadFile | FsTruncate | FsIoctlDev;
constexpr uint64_t NetBindTcp = 1u << 0, NetConnectTcp = 1u << 1;
constexpr uint64_t ScopeAbstractUnixSocket = 1u << 0, ScopeSignal = 1u << 1;
constexpr int RulePathBeneath = 1;
constexpr unsigned CreateRulesetVersion = 1u << 0;

struct TRulesetAttr {
    uint64_t HandledFs;
    uint64_t HandledNet;  // ABI 4
    uint64_t Scoped;      // ABI 6
};
struct __attribute__((packed)) TPathBeneathAttr {
    uint64_t Allowed;
    int32_t ParentFd;
};

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#endif

// The file system rights an ABI knows.
uint64_t HandledFsRights(int abi) {
    uint64_t rights = (1u << 13) - 1;  // ABI 1: execute ... make a symbolic link
    if (abi >= 2) rights |= 1u << 13;  // REFER
    if (abi >= 3) rights |= FsTruncate;
    if (abi >= 5) rights |= FsIoctlDev;
    return rights;
}
// Adds a rule for path and what is beneath it; a path that is not there
// is left out.
void AllowPath(int ruleset, const std::string& path, uint64_t rights, uint64_t handled) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= FileRights;
    TPathBeneathAttr rule {rights & handled, fd};
    if (rule.Allowed != 0) ::syscall(SYS_landlock_add_rule, ruleset, RulePathBeneath, &rule, 0u);
    ::close(fd);
}

}  // namespace

int KernelLandlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, CreateRulesetVersion);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

int MakeRuleset(int abi, const TSandboxProfile& profile) {
    TRulesetAttr attr {HandledFsRights(abi), 0, 0};
    std::size_t size = sizeof attr.HandledFs;
    if (abi >= 4) {
        attr.HandledNet = NetBindTcp | NetConnectTcp;  // no rule allows any port
        size = offsetof(TRulesetAttr, Scoped);
    }
    if (abi >= 6) {
        attr.Scoped = ScopeAbstractUnixSocket | ScopeSignal;
        size = sizeof attr;
    }
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0u));
    if (ruleset < 0) return -1;
    const uint64_t handled = attr.HandledFs;
    const uint64_t readExecute = FsExecute | FsReadFile | FsReadDir;
    for (const char* folder : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin", "/etc", "/opt"})
        AllowPath(ruleset, folder, readExecute, handled);
    for (const char* folder : {"/proc", "/sys"}) AllowPath(ruleset, folder, FsReadFile | FsReadDir, handled);
    for (const char* device : {"/dev/null", "/dev/full", "/dev/tty"})
        AllowPath(ruleset, device, FsReadFile | FsWriteFile | FsTruncate | FsIoctlDev, handled);
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/random"})
        AllowPath(ruleset, device, FsReadFile, handled);
    AllowPath(ruleset, profile.ProgramPath, FsExecute | FsReadFile, handled);
    for (const std::string& path : profile.AlsoReadable) {
        // A word that names a file (a script, a jar), never a whole folder.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            AllowPath(ruleset, path, FsExecute | FsReadFile, handled);
    }
    for (const std::string& folder : profile.ReadableFolders) AllowPath(ruleset, folder, readExecute, handled);
    return ruleset;
}

uint64_t EverythingRights(int abi) { return HandledFsRights(abi); }
uint64_t ReadingRights(bool listingOnly) { return listingOnly ? FsReadDir : FsReadFile | FsReadDir; }

__attribute__((no_sanitize("address", "undefined"))) int AddRule(const TKeeperRule& rule) {
    const int fd = ::open(rule.Path, O_PATH | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    uint64_t rights = rule.Rights;
    if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) rights &= FileRights;
    TPathBeneathAttr attr {rights, fd};
    const int rc = rights == 0 || ::syscall(SYS_landlock_add_rule, rule.Ruleset, RulePathBeneath, &attr, 0u) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

void AllowEverything(int abi, int ruleset, const std::string& path) {
    AllowPath(ruleset, path, HandledFsRights(abi), HandledFsRights(abi));
}

void AllowReading(int abi, int ruleset, const std::string& path, bool listingOnly) {
    AllowPath(ruleset, path, listingOnly ? FsReadDir : FsReadFile | FsReadDir, HandledFsRights(abi));
}

}  // namespace Platform
