#include "platform/placement_journal.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

// The file: a state line of fixed width, rewritten in place for every test,
// then the checker's pid and the two paths.
//   "T <input dev> <input inode> <output dev> <output inode>\n"
constexpr int StateLineSize = 1 + 4 * 21 + 1;
const char* const Magic = "otvetomer-journal-1";

std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteWhole(int fd, const std::string& text, off_t offset) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadSmallFile(const std::string& path) {
    TFileDescriptor file;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    file = TFileDescriptor(fd);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ReadSome(file, buffer, sizeof buffer);
        if (n <= 0 || text.size() > (1 << 16)) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool MakeFolders(const std::string& path) {
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        ::mkdir(path.substr(0, pos).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The journal of a folder is named after the folder's identity, so every
// name of the folder leads to the same journal.
std::string JournalPathOf(const std::string& folder) {
    const std::string base = JournalFolder();
    if (base.empty()) return {};
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return {};
    return base + "/" + std::to_string(static_cast<uint64_t>(info.st_dev)) + "-" +
           std::to_string(static_cast<uint64_t>(info.st_ino)) + ".journal";
}

struct TJournalContents {
    bool Valid = false;
    bool InTest = false;
    TFileId Input;
    TFileId OutputBefore;
    pid_t Pid = 0;
    std::string InputPath;
    std::string OutputPath;
};

TJournalContents Parse(const std::string& text) {
    TJournalContents c;
    char state = 0;
    uint64_t v[4] = {};
    if (text.size() < StateLineSize ||
        std::sscanf(text.c_str(), "%c %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64, &state, &v[0], &v[1], &v[2],
                    &v[3]) != 5)
        return c;
    std::vector<std::string> lines;
    std::size_t start = StateLineSize;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (lines.size() < 4 || lines[0] != Magic) return c;
    c.Pid = static_cast<pid_t>(std::atol(lines[1].c_str()));
    c.InputPath = lines[2];
    c.OutputPath = lines[3];
    c.InTest = state == 'T';
    c.Input = {v[0], v[1]};
    c.OutputBefore = {v[2], v[3]};
    c.Valid = !c.InputPath.empty() && !c.OutputPath.empty();
    return c;
}

// Removes the copy wherever it went in its folder, and an output the test
// left. What a user put there has another identity and stays.
void Undo(const TJournalContents& c) {
    if (!c.InTest) return;
    if (c.Input.IsSet()) {
        RemoveIfSame(c.InputPath, c.Input);
        const std::string folder = FolderOfPath(c.InputPath);
        if (DIR* dir = ::opendir(folder.c_str())) {
            std::vector<std::string> names;
            while (dirent* entry = ::readdir(dir))
                if (entry->d_ino == static_cast<ino_t>(c.Input.Inode)) names.emplace_back(entry->d_name);
            ::closedir(dir);
            for (const std::string& name : names) RemoveIfSame(folder + "/" + name, c.Input);
        }
    }
    TEntryType type = TEntryType::Missing;
    if (EntryTypeOf(c.OutputPath, type) == 0 && type != TEntryType::Missing && type != TEntryType::Folder &&
        !(FileIdOf(c.OutputPath) == c.OutputBefore))
        ::unlink(c.OutputPath.c_str());
}

}  // namespace

std::string JournalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/otvetomer";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/otvetomer";
    return {};
}

void TPlacementJournal::Open(const std::string& folder, const std::string& inputPath,
                             const std::string& outputPath) {
    Close();
    const std::string path = JournalPathOf(folder);
    if (path.empty() || !MakeFolders(JournalFolder())) return;
    // We hold the folder's lock: a journal found here is a dead check's.
    const TJournalContents left = Parse(ReadSmallFile(path));
    if (left.Valid) Undo(left);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    File = TFileDescriptor(fd);
    Path = path;
    OutputBefore = {};
    Input = {};
    // Whoever undoes it may stand in another current directory.
    const std::string here = CurrentDirectory();
    auto absolute = [&](const std::string& p) { return p[0] == '/' ? p : (here == "/" ? "/" : here + "/") + p; };
    const std::string rest = std::string(Magic) + "\n" + std::to_string(::getpid()) + "\n" + absolute(inputPath) +
                             "\n" + absolute(outputPath) + "\n";
    char line[StateLineSize + 1];
    std::snprintf(line, sizeof line, "- %20d %20d %20d %20d\n", 0, 0, 0, 0);
    if (!WriteWhole(fd, std::string(line, StateLineSize) + rest, 0)) Close();
}

void TPlacementJournal::WriteState(char state) {
    if (!File.IsOpen()) return;
    char line[StateLineSize + 1];
    std::snprintf(line, sizeof line, "%c %20" PRIu64 " %20" PRIu64 " %20" PRIu64 " %20" PRIu64 "\n", state,
                  Input.Device, Input.Inode, OutputBefore.Device, OutputBefore.Inode);
    WriteWhole(File.Get(), std::string(line, StateLineSize), 0);
}

void TPlacementJournal::TestStarting(const TFileId& outputBefore) {
    OutputBefore = outputBefore;
    Input = {};
    Written = false;
}

void TPlacementJournal::InputPlaced(const TFileId& input) {
    Input = input;
    WriteState('T');
    Written = true;
}

void TPlacementJournal::RunStarting() {
    if (!Written) WriteState('T');
    Written = true;
}

void TPlacementJournal::Close() {
    if (!File.IsOpen()) return;
    File.Reset();
    ::unlink(Path.c_str());
    Path.clear();
}

namespace {

std::string PrivateFolderPrefix(pid_t checker) { return "work-" + std::to_string(checker) + "-"; }

}  // namespace

void RemovePrivateFolder(const std::string& path) {
    std::vector<std::string> names;
    if (ListFolder(path, names) == 0) {
        for (const std::string& name : names) {
            const std::string entry = path + "/" + name;
            if (!RemoveEntry(entry)) {
                std::vector<std::string> inner;
                if (ListFolder(entry, inner) == 0)
                    for (const std::string& n : inner) RemoveEntry(entry + "/" + n);
                RemoveEntry(entry);
            }
        }
    }
    ::rmdir(path.c_str());
}

int CreatePrivateFolder(std::string& path) {
    std::string base = JournalFolder();
    if (base.empty() || !MakeFolders(base)) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    }
    std::string pattern = base + "/" + PrivateFolderPrefix(::getpid()) + "XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) return errno;
    path = pattern;
    return 0;
}

void UndoPlacementsOf(pid_t checker) {
    const std::string base = JournalFolder();
    if (base.empty()) return;
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    const std::string prefix = PrivateFolderPrefix(checker);
    std::vector<std::string> privateFolders;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) names.push_back(name);
        if (name.compare(0, prefix.size(), prefix) == 0) privateFolders.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : privateFolders) RemovePrivateFolder(base + "/" + name);
    for (const std::string& name : names) {
        const std::string path = base + "/" + name;
        const TJournalContents c = Parse(ReadSmallFile(path));
        if (!c.Valid || c.Pid != checker) continue;
        TFolderLock lock;
        const int error = lock.TryLock(FolderOfPath(c.InputPath));
        if (error == EWOULDBLOCK) continue;  // a new check of that folder undoes it itself
        Undo(c);
        ::unlink(path.c_str());
    }
}

}  // namespace Platform
