// A starter's watch of the memory of a run's processes together, read
// from its PID namespace's own /proc. It runs in the starter: plain
// system calls only, nothing allocated.

#include "platform/posix/sandbox_parts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {

// The last pid made in the starter's PID namespace, as /proc's loadavg
// ends with (for the namespace of the process that reads it); -1 when
// unknown.
__attribute__((no_sanitize("address", "undefined"))) long LastPidMade() {
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[256];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    ssize_t end = n;
    while (end > 0 && (text[end - 1] < '0' || text[end - 1] > '9')) --end;
    ssize_t begin = end;
    while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
    if (begin == end) return -1;
    long value = 0;
    for (ssize_t i = begin; i < end; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The number after key ("\nPss:") in text, or -1.
__attribute__((no_sanitize("address", "undefined"))) long NumberAfter(const char* text, const char* key) {
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1;
    at += std::strlen(key);
    while (*at == ' ' || *at == '\t') ++at;
    if (*at < '0' || *at > '9') return -1;
    long value = 0;
    while (*at >= '0' && *at <= '9') value = value * 10 + (*at++ - '0');
    return value;
}

// The memory of one process of the namespace, in KiB: its proportional
// share of the pages it maps (shared pages counted once in the sum), or
// where that is closed to the starter (a program that made itself not
// dumpable) its whole resident set, which nothing can hide.
__attribute__((no_sanitize("address", "undefined"))) uint64_t ProcessMemoryKiB(int proc, const char* pid) {
    static char path[64], text[4096];
    const std::size_t length = std::strlen(pid);
    if (length + 16 > sizeof path) return 0;
    std::memcpy(path, pid, length);
    std::memcpy(path + length, "/smaps_rollup", 14);
    int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        text[n > 0 ? n : 0] = '\0';
        const long pss = NumberAfter(text, "\nPss:");
        if (pss >= 0) return static_cast<uint64_t>(pss);
    }
    std::memcpy(path + length, "/statm", 7);
    fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    text[n > 0 ? n : 0] = '\0';
    // "size resident shared ...", in pages.
    const char* at = text;
    while (*at != '\0' && *at != ' ') ++at;
    long pages = 0;
    while (*at == ' ') ++at;
    while (*at >= '0' && *at <= '9') pages = pages * 10 + (*at++ - '0');
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024u;
}

struct TDirent64 {
    uint64_t Inode;
    int64_t Offset;
    unsigned short Length;
    unsigned char Type;
    char Name[1];
};

int ProcessesListed(int proc, uint64_t* total);

// The namespace's processes in /proc but the starter: their number, and
// with total, the sum of their memory.
__attribute__((no_sanitize("address", "undefined"))) int ProcessesListed(int proc, uint64_t* total) {
    alignas(8) static char entries[16384];
    int processes = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const TDirent64* entry = reinterpret_cast<const TDirent64*>(entries + at);
            at += entry->Length;
            const char* name = entry->Name;
            if (name[0] < '1' || name[0] > '9' || (name[0] == '1' && name[1] == '\0')) continue;
            bool digits = true;
            for (const char* c = name; *c != '\0'; ++c) digits = digits && *c >= '0' && *c <= '9';
            if (!digits) continue;
            if (total != nullptr) *total += ProcessMemoryKiB(proc, name);
            ++processes;
        }
    }
    return processes;
}

}  // namespace

// Looks at the memory of the namespace's processes, but the starter, once
// the program has made another process: the sum, when there are two or
// more, raises the run's peak. With one process the kernel's peak of it,
// taken when it is reaped, is exact and more: nothing to add.
__attribute__((no_sanitize("address", "undefined"))) void WatchMemory(TKeeperMemory& memory) {
    if (!memory.OwnProc) return;
    if (!memory.Forked) {
        const long last = LastPidMade();
        if (last < 0 || last == memory.BaseLastPid) return;
        memory.Forked = true;
    }
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return;
    // Counted first: a lone process (a JVM whose threads took pids) is not
    // looked into.
    const int processes = ProcessesListed(proc, nullptr);
    uint64_t total = 0;
    if (processes >= 2 && ::lseek(proc, 0, SEEK_SET) == 0) ProcessesListed(proc, &total);
    ::close(proc);
    if (processes >= 2 && total > memory.PeakKiB) memory.PeakKiB = total;
}

}  // namespace Platform
