#include "platform/placement_journal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/internal.h"
#include "platform/paths.h"

namespace Platform {

namespace {

// The file: a state line of fixed width, rewritten in place for every test,
// then the checker's process id and the two paths.
//   "T <input device> <input file> <input birth> <output device> <output file> <output birth>\n"
constexpr int StateLineSize = 1 + 6 * 21 + 1;
const char* const Magic = "otvetomer-journal-2";

std::string ReadSmallFile(const std::string& path) {
    TFileDescriptor file;
    if (OpenRegularFile(path, file) != 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ReadSome(file, buffer, sizeof buffer);
        if (n <= 0 || text.size() > (1 << 16)) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The journal of a folder is named after the folder's identity, so every
// name of the folder leads to the same journal.
std::string JournalPathOf(const std::string& folder) {
    const std::string base = JournalFolder();
    if (base.empty()) return {};
    const TFileId id = FolderIdentity(folder.empty() ? "." : folder);
    if (!id.IsSet()) return {};
    return base + PathSeparator + std::to_string(id.Device) + "-" + std::to_string(id.Inode) + ".journal";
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
    uint64_t v[6] = {};
    if (text.size() < StateLineSize ||
        std::sscanf(text.c_str(), "%c %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64, &state,
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 7)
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
    c.Input = {v[0], v[1], v[2]};
    c.OutputBefore = {v[3], v[4], v[5]};
    c.Valid = !c.InputPath.empty() && !c.OutputPath.empty();
    return c;
}

// Removes the copy wherever it went in its folder, and an output the test
// left. What a user put there has another identity and stays. Returns 0,
// or the system error of a file that could not be removed, with its path.
int Undo(const TJournalContents& c, std::string& failedPath) {
    if (!c.InTest) return 0;
    int first = 0;
    auto note = [&](int error, const std::string& path) {
        if (error != 0 && first == 0) {
            first = error;
            failedPath = path;
        }
    };
    if (c.Input.IsSet()) {
        note(RemoveIfSame(c.InputPath, c.Input), c.InputPath);
        std::string other;
        note(RemoveNamesOf(FolderOf(c.InputPath), c.Input, other), other);
    }
    TEntryType type = TEntryType::Missing;
    if (EntryTypeOf(c.OutputPath, type) == 0 && type != TEntryType::Missing &&
        !(FileIdOf(c.OutputPath) == c.OutputBefore))
        note(RemoveTree(c.OutputPath), c.OutputPath);
    return first;
}

}  // namespace

std::string PrivateFolderPrefix(pid_t checker) { return "work-" + std::to_string(checker) + "-"; }

TPlacementJournal::TOpening TPlacementJournal::Open(const std::string& folder, const std::string& inputPath,
                                                    const std::string& outputPath) {
    Close();
    TOpening opening;
    opening.StateFolder = JournalFolder();
    if (opening.StateFolder.empty()) {
        opening.JournalError = ErrorNoSuchFile;
        return opening;
    }
    if (int error = MakePrivateFolders(opening.StateFolder); error != 0) {
        opening.JournalError = error;
        return opening;
    }
    const std::string path = JournalPathOf(folder);
    if (path.empty()) return opening;  // the folder cannot be looked at: nothing is placed there
    // We hold the folder's lock: a journal found here is a dead check's.
    const TJournalContents left = Parse(ReadSmallFile(path));
    if (left.Valid) {
        opening.LeftoverError = Undo(left, opening.LeftoverPath);
        if (opening.LeftoverError != 0) return opening;
    }
    if (int error = CreateJournalFile(path, File); error != 0) {
        opening.JournalError = error;
        return opening;
    }
    Path = path;
    OutputBefore = {};
    Input = {};
    Kept = false;
    // Whoever undoes it may stand in another current directory.
    const std::string here = CurrentDirectory();
    auto absolute = [&](const std::string& p) {
        if (IsFullPath(p)) return p;
        return here + (here.empty() || EndsFolder(here.back()) ? "" : std::string(1, PathSeparator)) + p;
    };
    const std::string rest = std::string(Magic) + "\n" + std::to_string(CurrentProcessId()) + "\n" +
                             absolute(inputPath) + "\n" + absolute(outputPath) + "\n";
    char line[StateLineSize + 1];
    std::snprintf(line, sizeof line, "- %20d %20d %20d %20d %20d %20d\n", 0, 0, 0, 0, 0, 0);
    if (int error = WriteAt(File, std::string(line, StateLineSize) + rest, 0); error != 0) {
        opening.JournalError = error;
        Close();
    }
    return opening;
}

void TPlacementJournal::WriteState(char state) {
    if (!File.IsOpen()) return;
    char line[StateLineSize + 1];
    std::snprintf(line, sizeof line,
                  "%c %20" PRIu64 " %20" PRIu64 " %20" PRIu64 " %20" PRIu64 " %20" PRIu64 " %20" PRIu64 "\n", state,
                  Input.Device, Input.Inode, Input.Birth, OutputBefore.Device, OutputBefore.Inode, OutputBefore.Birth);
    WriteAt(File, std::string(line, StateLineSize), 0);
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
    if (!Kept) DeleteFile(Path);
    Path.clear();
    Kept = false;
}

void RemovePrivateFolder(const std::string& path) { RemoveTree(path); }

void UndoPlacementsOf(pid_t checker) {
    const std::string base = JournalFolder();
    if (base.empty()) return;
    std::vector<std::string> names;
    if (ListFolder(base, names) != 0) return;
    const std::string prefix = PrivateFolderPrefix(checker);
    for (const std::string& name : names)
        if (name.compare(0, prefix.size(), prefix) == 0) RemovePrivateFolder(base + PathSeparator + name);
    for (const std::string& name : names) {
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".journal") != 0) continue;
        const std::string path = base + PathSeparator + name;
        const TJournalContents c = Parse(ReadSmallFile(path));
        if (!c.Valid || c.Pid != checker) continue;
        TFolderLock lock;
        if (lock.TryLock(FolderOf(c.InputPath)) == ErrorLockHeld)
            continue;  // a new check of that folder undoes it itself
        std::string failedPath;
        if (Undo(c, failedPath) == 0) DeleteFile(path);
    }
}

}  // namespace Platform
