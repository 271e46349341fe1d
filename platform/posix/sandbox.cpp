// The sandbox of the programs a check runs, on Linux: made here, once per
// check. Its layers, each checked when it is made, never guessed from the
// kernel's version (docs/sandbox.md tells them whole):
//
// - a root of its own (sandbox_root.cpp), built in the mount namespace of
//   the keeper (sandbox_keeper.cpp), a first process made in new user, PID,
//   network and mount namespaces, whose starters, one per kind of program,
//   start every program of the check and watch the memory of a run's
//   processes (sandbox_memory_watch.cpp);
// - Landlock (sandbox_landlock.cpp), one ruleset per kind of program (each
//   starter's domain, entered once, which its programs inherit), over
//   that root, or over the whole file tree where the namespaces are
//   refused;
// - the bounds on a written file and on the processes, and a clean
//   environment.
//
// Without the keeper the checker starts each program itself, the process
// bound is the user's count of processes plus the bound, the program dies
// with the checker, and its TMPDIR is a private folder on disk.

#include "platform/posix/sandbox_parts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <string_view>

extern char** environ;

namespace Platform {

namespace {

// What the test-only setting OTVETOMER_TEST_SANDBOX caps: "landlock=N"
// (the highest ABI used, 0 for none) and "namespaces=off".
struct TTestCaps {
    int LandlockAbi = INT_MAX;
    bool Namespaces = true;
};

TTestCaps TestCaps() {
    TTestCaps caps;
    const char* setting = std::getenv("OTVETOMER_TEST_SANDBOX");
    if (setting == nullptr) return caps;
    std::string text = setting;
    for (char& c : text)
        if (c == ',') c = ' ';
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string item = text.substr(at, end - at);
        if (item.rfind("landlock=", 0) == 0) caps.LandlockAbi = std::atoi(item.c_str() + 9);
        if (item == "namespaces=off") caps.Namespaces = false;
        at = end + 1;
    }
    return caps;
}

// The canonical form of a folder's path, or "" when it cannot be resolved.
std::string Canonical(const std::string& path) {
    char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (resolved == nullptr) return "";
    std::string text = resolved;
    std::free(resolved);
    return text;
}

bool IsWithin(const std::string& inner, const std::string& outer) {
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return true;
    const std::string prefix = outer == "/" ? outer : outer + "/";
    return inner.rfind(prefix, 0) == 0;
}

// The processes of this real user now, as /proc shows them.
uint64_t ProcessesOfUser(uid_t uid) {
    uint64_t count = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        struct stat info {};
        if (::fstatat(dirfd(proc), entry->d_name, &info, 0) == 0 && info.st_uid == uid) ++count;
    }
    ::closedir(proc);
    return count;
}

// Removes everything in the folder, never the folder itself.
void EmptyFolder(int folder) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    while (dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (::unlinkat(dirfd(listing), name, 0) == 0) continue;
        if (errno != EISDIR) continue;
        // A folder the program made unreadable is opened all the same: it is
        // ours. Where even that fails, so does the opening below.
        const bool opened = ::fchmodat(dirfd(listing), name, 0700, 0) == 0;
        static_cast<void>(opened);
        const int inner = ::openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) EmptyFolder(inner);
        ::unlinkat(dirfd(listing), name, AT_REMOVEDIR);
    }
    ::closedir(listing);
}

}  // namespace

TSandbox::TSandbox() : State(std::make_unique<TState>()) {}
TSandbox::~TSandbox() = default;

const std::vector<TMissingPart>& TSandbox::Missing() const { return State->Missing; }
uint64_t TSandbox::FileSizeLimit() const { return State->FileSizeLimit; }
const std::string& TSandbox::FilesFolder() const { return State->FolderCopy; }
uint64_t TSandbox::FolderSizeLimit() const { return State->FolderSizeLimit; }
bool TSandbox::FolderWasOverLimit() const { return State->FolderWasOverLimit; }

namespace {

// How deep into what a program made in its folder the size is looked for.
constexpr int FolderDepthLooked = 64;

bool FolderOver(int folder, const std::vector<std::string>* skipped, uint64_t limit, uint64_t& used, int depth);

// Adds an entry of the folder to used, a folder with what it holds, and
// says whether that passed limit; nothing is followed.
bool EntryOver(int folder, const char* name, uint64_t limit, uint64_t& used, int depth) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    used += static_cast<uint64_t>(std::max<off_t>(info.st_size, info.st_blocks * 512));
    if (S_ISDIR(info.st_mode) && depth < FolderDepthLooked) {
        const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0 && FolderOver(inner, nullptr, limit, used, depth + 1)) return true;
    }
    return used > limit;
}

// Adds what the folder holds to used, the names skipped left out, and
// says whether it passed limit; nothing deeper than the depth looked at
// is counted. Takes the folder's descriptor.
bool FolderOver(int folder, const std::vector<std::string>* skipped, uint64_t limit, uint64_t& used, int depth) {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return false;
    }
    bool over = false;
    while (dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (skipped != nullptr && std::binary_search(skipped->begin(), skipped->end(), name)) continue;
        over = EntryOver(dirfd(listing), name, limit, used, depth);
        if (over) break;
    }
    ::closedir(listing);
    return over;
}

// Takes what the watch of the copy told since it was last asked: the
// names made there, but those kept.
void TakeFolderNews(TSandbox::TState& state) {
    if (!state.FolderWatch.IsOpen()) {
        state.FolderLost = true;
        return;
    }
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(state.FolderWatch.Get()), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A read that left room for one more event took all there were.
        const bool drained = static_cast<std::size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer;
        for (const char* at = buffer; at < buffer + n;) {
            inotify_event event;
            std::memcpy(&event, at, sizeof event);
            const char* name = at + sizeof event;
            at += sizeof event + event.len;
            if ((event.mask & IN_Q_OVERFLOW) != 0) state.FolderLost = true;
            if (event.len == 0 || name[0] == '\0') continue;
            if (!std::binary_search(state.FolderKept.begin(), state.FolderKept.end(), name))
                state.FolderMade.emplace(name);
        }
        if (drained) break;
    }
}

// Whether what the program made in the copy of its folder passes the
// bound: all but the check's input and what is bound there read-only.
bool CopyOverLimit(TSandbox::TState& state) {
    if (state.FolderCopy.empty()) return false;
    TakeFolderNews(state);
    if (state.FolderSizeLimit == 0) return false;
    const int folder = ::open(state.FolderCopy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    uint64_t used = 0;
    if (state.FolderLost) return FolderOver(folder, &state.FolderUncounted, state.FolderSizeLimit, used, 0);
    bool over = false;
    for (const std::string& name : state.FolderMade)
        if (!over) over = EntryOver(folder, name.c_str(), state.FolderSizeLimit, used, 0);
    if (!over && !state.FolderOutput.empty())
        over = EntryOver(folder, state.FolderOutput.c_str(), state.FolderSizeLimit, used, 0);
    ::close(folder);
    return over;
}

// Removes what a run made in the copy, as the watch told it (taken by
// CopyOverLimit), or, where it lost some, all that lies there but the
// names kept.
void RemoveMadeIn(TSandbox::TState& state) {
    if (state.FolderLost) {
        state.FolderLost = false;
        state.FolderMade.clear();
        DIR* listing = ::opendir(state.FolderCopy.c_str());
        if (listing == nullptr) return;
        while (dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                !std::binary_search(state.FolderKept.begin(), state.FolderKept.end(), name))
                state.FolderMade.emplace(name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : state.FolderMade) RemoveTree(state.FolderCopy + "/" + name);
    state.FolderMade.clear();
}

}  // namespace

bool TSandbox::FolderOverLimit() const { return CopyOverLimit(*State); }

namespace {

// The sizes of the root's /tmp and /dev/shm: tmpfs, which take memory only
// as they are filled.
constexpr uint64_t TempBytes = 512ull << 20;
constexpr uint64_t SharedMemoryBytes = 64ull << 20;
// At most this many of the files and folders beside the program are seen
// in its copy of its folder.
constexpr std::size_t MaxNeighbours = 1000;
// What a program may make in its copy of its folder together, in bounds
// on a single file: its output and a few more.
constexpr uint64_t FolderSizeFactor = 4;

// What lay in the program's folder before the check that its copy shows
// read-only: everything but the names the check places and takes there
// (input.txt, output.txt), which the program may write, and the tests
// (their folder, or their files, where they lie there).
std::vector<std::string> NeighboursOf(const std::string& folder, const TSandboxSettings& settings,
                                      const std::vector<std::string>& tests) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return names;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || names.size() >= MaxNeighbours) continue;
        if (std::find(settings.FolderFiles.begin(), settings.FolderFiles.end(), name) != settings.FolderFiles.end())
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 ||
            (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)))
            continue;
        const std::string canonical = Canonical(path);
        if (std::find(tests.begin(), tests.end(), canonical) != tests.end()) continue;
        names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// The root of its own planned, and its folder made. 0 or an errno.
int PlanOwnRoot(TSandbox::TState& state, const TSandboxSettings& settings, const std::string& programFolder,
                const std::string& testsFolder, bool testedProgram) {
    if (int error = CreatePrivateFolder(state.RootFolder); error != 0) return error;
    // Named so that a path below it tells itself apart from the check's
    // other private folders.
    state.RootPath = Canonical(state.RootFolder) + "/sandbox-root";
    if (::mkdir(state.RootPath.c_str(), 0700) != 0) return errno;
    TRootRequest request;
    request.Root = state.RootPath;
    request.TempBytes = std::max<uint64_t>(TempBytes, 4 * state.FileSizeLimit);
    request.SharedMemoryBytes = SharedMemoryBytes;
    for (std::size_t i = 0; i < settings.Profiles.size(); ++i) {
        const TSandboxProfile& given = settings.Profiles[i];
        for (const std::string& path : given.ReadableFolders) request.ReadOnly.push_back(Canonical(path));
        std::vector<std::string> files = given.AlsoReadable;
        files.push_back(given.ProgramPath);
        for (const std::string& file : files) {
            struct stat info {};
            if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) request.ReadOnly.push_back(Canonical(file));
        }
        if (i == 0 && testedProgram) continue;
        const std::string& work = state.Profiles[i].WorkFolder;
        if (!work.empty()) request.Writable.push_back(work);
    }
    // The test files that show in the root (tests kept deep in the
    // program's folder, among the system's folders or a jury's) are covered.
    request.Covered = settings.Inputs;
    request.Covered.insert(request.Covered.end(), settings.Answers.begin(), settings.Answers.end());
    if (!testsFolder.empty()) request.Covered.push_back(testsFolder + "/testinfo.txt");
    // The tests lie by the hundred in a few folders: each folder is
    // resolved once, and a file by itself only where it is a link.
    std::map<std::string, std::string> canonicalFolders;
    for (std::string& file : request.Covered) {
        const std::size_t slash = file.rfind('/');
        struct stat info {};
        if (slash == std::string::npos || slash == 0 || ::lstat(file.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            file = Canonical(file);
            continue;
        }
        const std::string folder = file.substr(0, slash);
        auto known = canonicalFolders.find(folder);
        if (known == canonicalFolders.end()) known = canonicalFolders.emplace(folder, Canonical(folder)).first;
        file = known->second.empty() ? "" : known->second + file.substr(slash);
    }
    if (testedProgram) {
        // The program's folder as a private copy, on disk: a large output
        // takes no memory.
        state.FolderCopy = state.RootFolder + "/program-folder";
        if (::mkdir(state.FolderCopy.c_str(), 0700) != 0) return errno;
        // Without the watch every run's end lists the copy whole.
        if (const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); watch >= 0) {
            state.FolderWatch = TFileDescriptor(watch);
            if (::inotify_add_watch(watch, state.FolderCopy.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0)
                state.FolderWatch.Reset();
        }
        std::vector<std::string> tests = request.Covered;
        tests.push_back(testsFolder);
        request.ProgramFolder = programFolder;
        request.FolderCopy = state.FolderCopy;
        request.Neighbours = NeighboursOf(programFolder, settings, tests);
        // What the profiles read there is in the copy, however many lie beside it.
        for (const std::string& path : request.ReadOnly) {
            if (!IsWithin(path, programFolder) || path == programFolder) continue;
            const std::string rest = path.substr(programFolder == "/" ? 1 : programFolder.size() + 1);
            const std::string name = rest.substr(0, rest.find('/'));
            if (std::find(request.Neighbours.begin(), request.Neighbours.end(), name) == request.Neighbours.end())
                request.Neighbours.push_back(name);
        }
        state.FolderKept = state.FolderUncounted = request.Neighbours;
        state.FolderKept.insert(state.FolderKept.end(), settings.FolderFiles.begin(), settings.FolderFiles.end());
        if (!settings.FolderFiles.empty()) state.FolderUncounted.push_back(settings.FolderFiles.front());
        if (settings.FolderFiles.size() > 1) state.FolderOutput = settings.FolderFiles[1];
        std::sort(state.FolderKept.begin(), state.FolderKept.end());
        std::sort(state.FolderUncounted.begin(), state.FolderUncounted.end());
        state.FolderSizeLimit = FolderSizeFactor * state.FileSizeLimit;
        // The user's own input (or what a link of that name leads to),
        // which every test then reads as it would in the folder itself;
        // the real one is never touched. One that cannot be read is left
        // out, as where there is none: each test's input is placed then.
        if (!settings.FolderFiles.empty()) {
            const std::string& input = settings.FolderFiles.front();
            const std::string own = Canonical(programFolder + "/" + input);
            if (const TFileState was = FileStateOf(own); !own.empty() && was.Id.IsSet() &&
                                                          RestoreFile(state.FolderCopy + "/" + input, own, was) != 0)
                RemoveTree(state.FolderCopy + "/" + input);
        }
    }
    PlanRoot(request, state.Root);
    return 0;
}

// Everything of the own root left behind, for the sandbox without it.
void DropOwnRoot(TSandbox::TState& state) {
    if (!state.RootFolder.empty()) RemovePrivateFolder(state.RootFolder);
    state.RootFolder.clear();
    state.Root = {};
    state.KeeperRules.clear();
    state.KeeperRulePaths.clear();
    state.TempInRootPath.clear();
    state.FolderCopy.clear();
    state.FolderKept.clear();
    state.FolderUncounted.clear();
    state.FolderOutput.clear();
    state.FolderWatch.Reset();
    state.FolderMade.clear();
    state.FolderSizeLimit = 0;
}

// Whether the root's /tmp or a folder on the way to what is kept in it
// (looks, reached from the descriptor temp) is not as it was last seen;
// each is taken as it is now.
bool TempChangedSince(int temp, std::vector<TSandbox::TState::TTempLook>& looks) {
    bool changed = false;
    for (TSandbox::TState::TTempLook& look : looks) {
        struct stat info {};
        const int rc = look.Path.empty() ? ::fstat(temp, &info)
                                         : ::fstatat(temp, look.Path.c_str(), &info, AT_SYMLINK_NOFOLLOW);
        if (rc != 0) info = {};
        changed = changed || rc != 0 || info.st_size != look.Size || info.st_ctim.tv_sec != look.Changed.tv_sec ||
                  info.st_ctim.tv_nsec != look.Changed.tv_nsec;
        look.Size = rc == 0 ? info.st_size : -1;
        look.Changed = info.st_ctim;
    }
    return changed;
}

// Removes what a run left in folder (reached by path), but the names kept
// there and the folders on the way to the paths kept.
void EmptyExcept(const std::string& folder, const std::vector<std::string>& kept, const std::string& prefix = "") {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        const std::string relative = prefix + name;
        bool keep = false, onTheWay = false;
        for (const std::string& path : kept) {
            keep = keep || path == relative;
            onTheWay = onTheWay || path.rfind(relative + "/", 0) == 0;
        }
        if (keep) continue;
        if (onTheWay) {
            EmptyExcept(folder + "/" + name, kept, relative + "/");
            continue;
        }
        RemoveTree(folder + "/" + name);
    }
}

}  // namespace

int TSandbox::Open(const TSandboxSettings& settings) {
    const TTestCaps caps = TestCaps();
    const int abi = State->LandlockAbi = std::min(KernelLandlockAbi(), caps.LandlockAbi);
    // Made before the keeper, which finds them in its copy of this process.
    std::size_t resetCount = 0;
    SignalsToResetList(resetCount);
    if (SilentConsole() < 0 || NullDevice() < 0) return EMFILE;

    uint64_t largest = 0;
    for (const std::string& answer : settings.Answers) {
        struct stat info {};
        if (::stat(answer.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            largest = std::max(largest, static_cast<uint64_t>(info.st_size));
    }
    State->FileSizeLimit = std::max(settings.MinFileSize, largest * settings.AnswerFactor);
    State->Profiles.resize(settings.Profiles.size());
    for (std::size_t i = 0; i < settings.Profiles.size(); ++i) {
        const TSandboxProfile& given = settings.Profiles[i];
        TState::TProfileState& profile = State->Profiles[i];
        profile.WorkFolder = Canonical(given.WorkFolder);
        profile.Confinement.FileSizeLimit = State->FileSizeLimit;
        profile.Confinement.ProcessLimit = settings.ProcessLimit;
        if (abi > 0 && !profile.WorkFolder.empty()) {
            const int ruleset = MakeRuleset(abi, given);
            if (ruleset < 0) return errno;
            profile.Ruleset = TFileDescriptor(ruleset);
            profile.Confinement.Ruleset = ruleset;
        }
    }
    if (abi == 0) {
        State->Missing.push_back({"Landlock (not enabled in this kernel): the program may read and change whatever "
                                  "the user may",
                                  "Landlock (его нет в ядре): программа может читать и менять всё, что может "
                                  "пользователь"});
    } else {
        if (abi < 4) State->Missing.push_back({"Landlock's TCP rules (Landlock ABI 4)", "правил Landlock для TCP (Landlock ABI 4)"});
        if (abi < 6) State->Missing.push_back({"Landlock's scoping of signals and abstract sockets (Landlock ABI 6)",
                                            "ограничения сигналов и абстрактных сокетов Landlock (Landlock ABI 6)"});
    }
    const std::string programFolder = State->Profiles.empty() ? "" : State->Profiles[0].WorkFolder;
    const bool testedProgram =
        !settings.Profiles.empty() && !settings.Profiles[0].OwnWorkFolder && !programFolder.empty();
    const std::string testsFolder = settings.TestsFolder.empty() ? "" : Canonical(settings.TestsFolder);
    const bool testsInside = !programFolder.empty() && IsWithin(testsFolder, programFolder);

    // The keeper, and in it the root of its own; the keeper takes its copy
    // of the confinements when it is made.
    bool keeper = false;
    std::string why = "turned off", whyRussian = "отключены";
    if (caps.Namespaces) {
        int error = PlanOwnRoot(*State, settings, programFolder, testsFolder, testedProgram);
        if (error == 0) {
            for (TState::TProfileState& profile : State->Profiles) {
                profile.TempFolderVariable = "TMPDIR=/tmp";
                profile.Confinement.TempFolderVariable = profile.TempFolderVariable.c_str();
                profile.Confinement.Root = State->RootPath.c_str();
            }
            // What only the keeper's mount namespace has, Landlock allows there.
            const std::string& root = State->RootPath;
            State->TempInRootPath = root + "/tmp";
            for (TState::TProfileState& profile : State->Profiles) {
                if (!profile.Ruleset.IsOpen()) continue;
                const int ruleset = static_cast<int>(profile.Ruleset.Get());
                const struct {
                    const char* Path;
                    uint64_t Rights;
                } rules[] = {{"", ReadingRights(true)},
                             {"/proc", ReadingRights(false)},
                             {"/tmp", EverythingRights(abi)},
                             {"/dev/shm", EverythingRights(abi)}};
                for (const auto& rule : rules) {
                    const char* path = State->KeeperRulePaths.emplace_back(root + rule.Path).c_str();
                    State->KeeperRules.push_back({ruleset, path, rule.Rights});
                }
            }
            bool ownProc = false;
            error = StartKeeper(*State, ownProc);
            keeper = error == 0;
            if (keeper && !ownProc)
                State->Missing.push_back({"a /proc of its own (mounting one was refused)", "своего /proc (его монтирование запрещено)"});
        }
        if (!keeper) {
            why = whyRussian = std::strerror(error);
            DropOwnRoot(*State);
        }
    }
    if (keeper) {
        // The root's own /tmp, as the checker reaches it.
        if (State->TempInRootFd.IsOpen()) {
            State->TempInRoot = "/proc/self/fd/" + std::to_string(State->TempInRootFd.Get());
            State->TempLooks.push_back({});
            for (const std::string& kept : State->Root.KeptInTemp) {
                for (std::size_t slash = kept.find('/'); slash != std::string::npos; slash = kept.find('/', slash + 1)) {
                    const std::string way = kept.substr(0, slash);
                    const auto& looks = State->TempLooks;
                    if (std::none_of(looks.begin(), looks.end(), [&](const auto& look) { return look.Path == way; }))
                        State->TempLooks.push_back({way});
                }
            }
            TempChangedSince(static_cast<int>(State->TempInRootFd.Get()), State->TempLooks);
        }
        for (std::size_t i = 0; i < State->Profiles.size(); ++i) {
            TState::TProfileState& profile = State->Profiles[i];
            // The tested program's folder is its copy: the rule goes with
            // the copy's folder, where the program finds it.
            const std::string& work = i == 0 && !State->FolderCopy.empty() ? State->FolderCopy : profile.WorkFolder;
            if (profile.Ruleset.IsOpen()) AllowEverything(abi, static_cast<int>(profile.Ruleset.Get()), work);
        }
    } else {
        State->Missing.push_back(
            {"user, PID, network and mount namespaces (" + why +
                 "): the program sees the whole file tree, the user's session (D-Bus, the X server, ssh-agent) and "
                 "the metadata of every file, the answers' included; it shares /tmp, the network's abstract "
                 "sockets and the processes' view with the user, and is held by Landlock alone",
             "пространств имён пользователей, процессов, сети и монтирования (" + whyRussian +
                 "): программа видит всё дерево файлов, сеанс пользователя (D-Bus, X-сервер, ssh-agent) и "
                 "метаданные любого файла, ответов тоже; /tmp, абстрактные сокеты и процессы у неё общие с "
                 "пользователем, её держит один Landlock"});
        if (abi > 0 && abi < 3)
            State->Missing.push_back({"Landlock's rule on truncating files (Landlock ABI 3): the program may empty "
                                      "the answers by their paths",
                                      "правила Landlock об усечении файлов (Landlock ABI 3): программа может "
                                      "опустошить ответы по их путям",
                                      true});
        if (abi == 0) State->Missing.front().TestsChangeable = true;
        if (testsInside)
            State->Missing.push_back({"hiding the tests in the program's folder (it needs a mount namespace)",
                                      "скрытия тестов в папке программы (нужно пространство имён монтирования)"});
        // RLIMIT_NPROC counts every process of the real user.
        const uid_t uid = ::getuid();
        const uint64_t limit = uid == 0 ? 0 : ProcessesOfUser(uid) + settings.ProcessLimit;
        for (TState::TProfileState& profile : State->Profiles) {
            // A private temporary folder on disk, emptied after every run.
            if (int error = CreatePrivateFolder(profile.TempFolder); error != 0) return error;
            profile.TempFolderFd = ::open(profile.TempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            profile.TempFolderVariable = "TMPDIR=" + profile.TempFolder;
            profile.Confinement.TempFolderVariable = profile.TempFolderVariable.c_str();
            profile.Confinement.Root = nullptr;
            profile.Confinement.ProcessLimit = limit;
            profile.Confinement.DieWithChecker = true;
            if (profile.Ruleset.IsOpen()) {
                AllowEverything(abi, profile.Ruleset.Get(), profile.WorkFolder);
                AllowEverything(abi, profile.Ruleset.Get(), profile.TempFolder);
                for (const char* folder : {"/proc", "/sys"}) AllowReading(abi, profile.Ruleset.Get(), folder);
            }
        }
    }
    return 0;
}

std::vector<std::string> SandboxEnvironment(const TConfinement& confinement, const std::vector<std::string>& kept) {
    std::vector<std::string> environment;
    const auto named = [](const char* variable, std::string_view name) {
        return std::strncmp(variable, name.data(), name.size()) == 0 && variable[name.size()] == '=';
    };
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const char* v = *variable;
        bool given = named(v, "PATH") || named(v, "LANG") || named(v, "LANGUAGE") || named(v, "TERM") ||
                     std::strncmp(v, "LC_", 3) == 0;
        for (const std::string& name : kept) given = given || named(v, name);
        // The temporary folder and the home are the sandbox's, whatever is kept.
        if (given && !named(v, "TMPDIR") && !named(v, "HOME")) environment.emplace_back(v);
    }
    if (confinement.TempFolderVariable != nullptr) {
        environment.emplace_back(confinement.TempFolderVariable);
        environment.push_back("HOME=" + std::string(confinement.TempFolderVariable + 7));
    }
    return environment;
}

bool SandboxHasKeeper(const TSandbox& sandbox) { return sandbox.State->Socket >= 0; }

const TConfinement* SandboxConfinement(const TSandbox& sandbox, int profile) {
    if (profile < 0 || static_cast<std::size_t>(profile) >= sandbox.State->Profiles.size()) return nullptr;
    return &sandbox.State->Profiles[static_cast<std::size_t>(profile)].Confinement;
}

void SandboxAfterRun(TSandbox& sandbox, int profile) {
    TSandbox::TState& state = *sandbox.State;
    if (profile < 0 || static_cast<std::size_t>(profile) >= state.Profiles.size()) return;
    if (state.Socket >= 0) {
        // What the tested program made in the copy of its folder, measured
        // and removed; what the check takes from there it removes itself.
        if (profile == 0 && !state.FolderCopy.empty()) {
            // A copy the program made read-only or unreadable is the check's own.
            ::chmod(state.FolderCopy.c_str(), 0700);
            state.FolderWasOverLimit = CopyOverLimit(state);
            RemoveMadeIn(state);
        }
        // The root's /tmp, only when the run changed it.
        const int temp = static_cast<int>(state.TempInRootFd.Get());
        if (temp >= 0 && TempChangedSince(temp, state.TempLooks)) {
            EmptyExcept(state.TempInRoot, state.Root.KeptInTemp);
            TempChangedSince(temp, state.TempLooks);
        }
        return;
    }
    const int folder = state.Profiles[static_cast<std::size_t>(profile)].TempFolderFd;
    if (folder < 0) return;
    // A listing of its own: the descriptor kept is not moved.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0) EmptyFolder(listing);
}

}  // namespace Platform
