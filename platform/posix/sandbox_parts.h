#pragma once
// What the Linux sandbox's files share: the state a sandbox keeps, the
// messages between the checker and the starters the sandbox's first
// process (the keeper) makes, and the parts each file gives the others. Landlock lies in
// sandbox_landlock.cpp, the keeper in sandbox_keeper.cpp, its watch of the
// memory in sandbox_memory_watch.cpp, the sandbox's own root in
// sandbox_root.cpp, and the making of the sandbox in sandbox.cpp.

#include "platform/placement_journal.h"
#include "platform/posix/spawn.h"
#include "platform/process.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

// The messages between the checker and a profile's starter (SOCK_SEQPACKET).
enum : uint32_t { KeeperStartRun = 1, KeeperEndRun = 2 };
// What a start's request says of itself (TKeeperRequest::Flags).
enum : uint32_t {
    KeeperWorkDirGiven = 1u << 0,
    KeeperEnvironmentAsBefore = 1u << 1,  // the environment of the starter's last start, not sent again
    KeeperInputGiven = 1u << 2,           // else the silent console
    KeeperOutputGiven = 1u << 3,          // else /dev/null
    KeeperErrorGiven = 1u << 4,           // else /dev/null
};
// How long the checker looks for the word of a program's end that it
// has seen, before it sleeps until it comes.
constexpr uint64_t EndAwaitedNs = 200000;
constexpr uint64_t StartAwaitedNs = 300000;
constexpr std::size_t KeeperMessageBytes = 64 * 1024;
constexpr std::size_t KeeperMaxArguments = 256;
constexpr std::size_t KeeperMaxVariables = 2048;
// How often a starter looks at the memory of a run's processes together
// once the program has made another process; until then, for a new one,
// from that interval up to the longest, each look twice as late as the one
// before, so that a lone program costs next to nothing while it waits.
constexpr int MemoryWatchMs = 10;
constexpr int ForkWatchLongestMs = 160;

struct TKeeperRequest {
    uint32_t Kind;
    uint32_t Profile;
    TStartLimits Limits;
    uint32_t ArgumentCount;  // after the path
    uint32_t Flags;
    uint32_t VariableCount;  // of the environment, after the arguments
    // The path, the work folder, the arguments and the environment, each
    // ending with a NUL: the rest of the message. The descriptors given
    // (input, output, error, in that order) come with it.
    char Strings[KeeperMessageBytes - 40];
};
static_assert(offsetof(TKeeperRequest, Strings) <= 40 && sizeof(TKeeperRequest) == KeeperMessageBytes);
struct TKeeperReady {
    int32_t Error;    // 0 when the namespaces (or a starter) are ready
    int32_t OwnProc;  // 1 when /proc is the namespace's own
};
// The answer to a start; the program's pidfd comes with it.
struct TKeeperStarted {
    int32_t Error;
    int32_t Pid;
    uint64_t StartNs;
};
struct TKeeperEnded {
    int32_t Status;
    int32_t Reaped;
    uint64_t EndNs;
    TResourceUsage Usage;  // save PeakOfAllTogether, which the checker knows
};
// The checker tells the two answers apart by their sizes.
static_assert(sizeof(TKeeperEnded) != sizeof(TKeeperStarted));

// What a starter knows of the memory of a run's processes together.
struct TKeeperMemory {
    bool OwnProc = false;   // /proc shows the namespace only: it can be watched
    long BaseLastPid = -1;  // the last pid made when the program started
    bool Forked = false;    // some process was made since
    uint64_t PeakKiB = 0;   // the largest sum seen of the processes' memory
    int NextLookMs = 0;     // the wait up to the next look
};

struct TMountStep;

// A Landlock rule the keeper adds once its root is built (for what only
// its mount namespace has: the root's /proc, /tmp, /dev/shm).
struct TKeeperRule {
    int Ruleset;
    const char* Path;
    uint64_t Rights;
};

// What the keeper takes with it, prepared before it is made.
struct TKeeperSetup {
    int Socket;
    const int* StarterSockets;   // one per profile: the starter's end
    const int* KeptDescriptors;  // ascending, the sockets among them
    std::size_t KeptCount;
    const char* Root;  // the root of its own the starters enter; nullptr: none
    int DefaultInput;   // the silent console
    int DefaultOutput;  // /dev/null
    uid_t Uid;
    gid_t Gid;
    const TMountStep* Steps;  // the root of its own
    std::size_t StepCount;
    const TKeeperRule* Rules;
    std::size_t RuleCount;
    const char* TempFolder;  // the root's /tmp, sent to the checker; nullptr: none
    const TConfinement* Confinements;
    std::size_t ProfileCount;
    void* Stack;  // for the starts, in each starter's copy of this memory
};

// Landlock (sandbox_landlock.cpp): the highest ABI the kernel gives (0:
// none); one profile's ruleset with the system's folders, the devices,
// its files and readable folders: its descriptor, or -1 with errno set;
// and the rules added to it later: everything beneath path, or reading
// (or listing only) beneath it. A path that is not there is left out.
int KernelLandlockAbi();
int MakeRuleset(int abi, const TSandboxProfile& profile);
void AllowEverything(int abi, int ruleset, const std::string& path);
void AllowReading(int abi, int ruleset, const std::string& path, bool listingOnly = false);
// The rights of those rules, and such a rule added in the keeper or a starter: 0 or an errno.
uint64_t EverythingRights(int abi);
uint64_t ReadingRights(bool listingOnly);
int AddRule(const TKeeperRule& rule);

// The sandbox's own root (sandbox_root.cpp). The checker plans it as
// steps, each one mount or file; the keeper takes them in its mount
// namespace, allocating nothing. Paths are whole, inside the root folder.
struct TMountStep {
    enum TKind : int32_t {
        Tmpfs,     // a tmpfs at Target, with the options in Source
        Folder,    // Target made a folder, and the folders above it
        File,      // Target made an empty file, and the folders above it
        Link,      // Target made a symbolic link to Source
        Bind,      // Source bound at Target, with what is mounted beneath
        ReadOnly,  // the mount at Target made read-only
        Proc,      // a /proc of the PID namespace at Target, else the checker's bound there
        NullOver,  // /dev/null bound over Target where it is there
    };
    TKind Kind;
    const char* Source;
    const char* Target;
};
int BuildRoot(const TMountStep* steps, std::size_t count, bool& ownProc);

// What the root holds beyond its system's folders, devices and /tmp.
struct TRootRequest {
    std::string Root;                    // the folder the root is built on
    std::vector<std::string> ReadOnly;   // folders and files bound read-only at their paths
    std::vector<std::string> Writable;   // folders bound as they are at their paths
    std::string ProgramFolder;            // where the program's folder shows; empty: none
    std::string FolderCopy;               // the private folder bound there
    std::vector<std::string> Neighbours;  // names in the program's folder bound read-only in the copy
    std::vector<std::string> Covered;    // test files that must not be readable where they show
    uint64_t TempBytes = 0, SharedMemoryBytes = 0;
};
struct TRootPlan {
    std::deque<std::string> Texts;  // what the steps point at
    std::vector<TMountStep> Steps;
    // The paths inside /tmp that lead to a mount (the program's folder or
    // a work folder that lies in /tmp): kept when /tmp is emptied.
    std::vector<std::string> KeptInTemp;
};
void PlanRoot(const TRootRequest& request, TRootPlan& plan);

// The memory watch (sandbox_memory_watch.cpp), in a starter: the memory of
// the run's processes together looked at, and its peak raised.
void WatchMemory(TKeeperMemory& memory);

struct TSandbox::TState {
    struct TProfileState {
        TFileDescriptor Ruleset;
        std::string WorkFolder;  // canonical
        std::string TempFolder;
        int TempFolderFd = -1;
        std::string TempFolderVariable;
        TConfinement Confinement;
        int Socket = -1;  // to the profile's starter in the keeper's namespaces
        std::vector<std::string> SentEnvironment;  // what its starter was last given
        bool EnvironmentSent = false;
    };
    std::vector<TMissingPart> Missing;
    uint64_t FileSizeLimit = 0;
    std::vector<TProfileState> Profiles;
    pid_t KeeperPid = -1;
    int Socket = -1;
    int ProgramPidFd = -1;        // the running program's
    int RunProfile = -1;          // whose starter runs the program now
    bool MemoryTogether = false;  // the starters watch the memory of all of a run's processes
    void* KeeperStack = nullptr;
    int LandlockAbi = 0;
    // The root of its own, where the keeper made one.
    std::string RootFolder;  // a private folder of the check's
    std::string RootPath;    // the root itself, in it
    TRootPlan Root;
    std::unique_ptr<TKeeperRequest> Request;  // the start's message, made once
    std::vector<TKeeperRule> KeeperRules;
    std::deque<std::string> KeeperRulePaths;
    std::string TempInRootPath;  // the root's /tmp, as the keeper names it
    std::string TempInRoot;               // the root's /tmp as the checker reaches it (by a descriptor)
    TFileDescriptor TempInRootFd;
    // The root's /tmp ("") and the folders in it on the way to what is
    // kept there, each as it was last seen: a tmpfs folder's size grows
    // with every name made in it, which a change time of a coarse clock
    // may not tell within one tick.
    struct TTempLook {
        std::string Path;
        off_t Size = -1;
        timespec Changed {};
    };
    std::vector<TTempLook> TempLooks;
    // The private copy of the tested program's folder, where it has one
    // (in RootFolder); the names in it that are the check's or bound from
    // the real folder, left where they are when a run's files are removed;
    // those not counted against the bound on the rest (all but the
    // output); each sorted.
    std::string FolderCopy;
    std::vector<std::string> FolderKept, FolderUncounted;
    std::string FolderOutput;  // the output's name, which counts; empty: none
    // A watch (inotify) on the copy, so that a run's files are found
    // without listing all that lies there: the names it told of since the
    // last removal, and whether it lost some (the copy is listed then).
    TFileDescriptor FolderWatch;
    std::set<std::string> FolderMade;
    bool FolderLost = false;
    uint64_t FolderSizeLimit = 0;
    bool FolderWasOverLimit = false;

    ~TState() {
        if (ProgramPidFd >= 0) ::close(ProgramPidFd);
        for (TProfileState& profile : Profiles)
            if (profile.Socket >= 0) ::close(profile.Socket);
        if (Socket >= 0) ::close(Socket);
        if (KeeperPid > 0) {
            int status;
            while (::waitpid(KeeperPid, &status, 0) < 0 && errno == EINTR) {}
        }
        for (TProfileState& profile : Profiles) {
            if (profile.TempFolderFd >= 0) ::close(profile.TempFolderFd);
            if (!profile.TempFolder.empty()) RemovePrivateFolder(profile.TempFolder);
        }
        if (KeeperStack != nullptr) ::munmap(KeeperStack, SpawnStackSize);
        if (!RootFolder.empty()) RemovePrivateFolder(RootFolder);
    }
};

// The keeper (sandbox_keeper.cpp): made once per check, with a starter of
// its own for every profile; 0, or why the namespaces cannot be had.
int StartKeeper(TSandbox::TState& state, bool& ownProc);

}  // namespace Platform
