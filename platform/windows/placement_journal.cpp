// The journal of what a check placed, on Windows: the same file as on
// POSIX (placement_journal.h), kept in %LOCALAPPDATA%\otvetomer, with
// files named by their volume serial number and file index. Without a
// guard process (guard.cpp) a dead check's journal is undone by the next
// check of the same folder.

#include "platform/placement_journal.h"
#include "platform/paths.h"
#include "platform/windows/wide.h"

#include <windows.h>

namespace {

// A number that differs from one call to the next, for names.
uint64_t MonotonicStamp() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

}  // namespace

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Platform {

namespace {

// The file: a state line of fixed width, rewritten in place for every test,
// then the checker's process id and the two paths.
//   "T <input volume> <input index> <output volume> <output index>\n"
constexpr int StateLineSize = 1 + 4 * 21 + 1;
const char* const Magic = "otvetomer-journal-1";

std::string FolderOfPath(const std::string& path) {
    const std::size_t at = path.find_last_of("\\/");
    if (at == std::string::npos) return ".";
    if (at == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, at);
}

bool WriteAt(HANDLE file, const std::string& text, uint64_t offset) {
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    return ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &at) &&
           written == text.size();
}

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
    const TFileId id = FileIdOf(folder.empty() ? "." : folder);
    if (!id.IsSet()) return {};
    return base + "\\" + std::to_string(id.Device) + "-" + std::to_string(id.Inode) + ".journal";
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
        WIN32_FIND_DATAW entry;
        HANDLE search = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            std::vector<std::string> names;
            do {
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    names.push_back(folder + "\\" + Utf8(entry.cFileName));
            } while (::FindNextFileW(search, &entry));
            ::FindClose(search);
            for (const std::string& name : names) RemoveIfSame(name, c.Input);
        }
    }
    TEntryType type = TEntryType::Missing;
    if (EntryTypeOf(c.OutputPath, type) == 0 && type != TEntryType::Missing && type != TEntryType::Folder &&
        !(FileIdOf(c.OutputPath) == c.OutputBefore))
        RemoveEntry(c.OutputPath);
}

}  // namespace

std::string JournalFolder() {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    if (n == 0 || n >= 32768) return {};
    const std::string base = Utf8(std::wstring(buffer, n));
    if (!IsFullPath(base)) return {};
    return base + "\\otvetomer";
}

void TPlacementJournal::Open(const std::string& folder, const std::string& inputPath,
                             const std::string& outputPath) {
    Close();
    const std::string path = JournalPathOf(folder);
    if (path.empty() || !CreateFolders(JournalFolder())) return;
    // We hold the folder's lock: a journal found here is a dead check's.
    const TJournalContents left = Parse(ReadSmallFile(path));
    if (left.Valid) Undo(left);
    HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    File = TFileDescriptor(reinterpret_cast<std::intptr_t>(file));
    Path = path;
    OutputBefore = {};
    Input = {};
    // Whoever undoes it may stand in another current directory.
    const std::string here = CurrentDirectory();
    auto absolute = [&](const std::string& p) {
        if (IsFullPath(p)) return p;
        return here + (here.empty() || EndsFolder(here.back()) ? "" : "\\") + p;
    };
    const std::string rest = std::string(Magic) + "\n" + std::to_string(::GetCurrentProcessId()) + "\n" +
                             absolute(inputPath) + "\n" + absolute(outputPath) + "\n";
    char line[StateLineSize + 1];
    std::snprintf(line, sizeof line, "- %20d %20d %20d %20d\n", 0, 0, 0, 0);
    if (!WriteAt(file, std::string(line, StateLineSize) + rest, 0)) Close();
}

void TPlacementJournal::WriteState(char state) {
    if (!File.IsOpen()) return;
    char line[StateLineSize + 1];
    std::snprintf(line, sizeof line, "%c %20" PRIu64 " %20" PRIu64 " %20" PRIu64 " %20" PRIu64 "\n", state,
                  Input.Device, Input.Inode, OutputBefore.Device, OutputBefore.Inode);
    WriteAt(reinterpret_cast<HANDLE>(File.Get()), std::string(line, StateLineSize), 0);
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
    ::DeleteFileW(Wide(Path).c_str());
    Path.clear();
}

namespace {

std::string PrivateFolderPrefix(pid_t checker) { return "work-" + std::to_string(checker) + "-"; }

}  // namespace

int CreatePrivateFolder(std::string& path) {
    std::string base = JournalFolder();
    if (base.empty() || !CreateFolders(base)) {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0 || n > MAX_PATH) return static_cast<int>(::GetLastError());
        base = Utf8(std::wstring(buffer, n));
        while (!base.empty() && base.back() == '\\') base.pop_back();
    }
    // A folder in the user's own profile is the user's only; a name of its
    // own is taken by trying until one is free.
    const std::string prefix = base + "\\" + PrivateFolderPrefix(static_cast<pid_t>(::GetCurrentProcessId()));
    const uint64_t seed = MonotonicStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + std::to_string(seed + static_cast<uint64_t>(attempt));
        if (::CreateDirectoryW(Wide(candidate).c_str(), nullptr)) {
            path = candidate;
            return 0;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return static_cast<int>(::GetLastError());
    }
    return ERROR_ALREADY_EXISTS;
}

void RemovePrivateFolder(const std::string& path) {
    std::vector<std::string> names;
    if (ListFolder(path, names) == 0) {
        for (const std::string& name : names) {
            const std::string entry = path + "\\" + name;
            if (!RemoveEntry(entry)) {
                std::vector<std::string> inner;
                if (ListFolder(entry, inner) == 0)
                    for (const std::string& n : inner) RemoveEntry(entry + "\\" + n);
                RemoveEntry(entry);
            }
        }
    }
    ::RemoveDirectoryW(Wide(path).c_str());
}

void UndoPlacementsOf(pid_t checker) {
    const std::string base = JournalFolder();
    if (base.empty()) return;
    std::vector<std::string> names;
    if (ListFolder(base, names) != 0) return;
    for (const std::string& name : names) {
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".journal") != 0) continue;
        const std::string path = base + "\\" + name;
        const TJournalContents c = Parse(ReadSmallFile(path));
        if (!c.Valid || c.Pid != checker) continue;
        TFolderLock lock;
        if (lock.TryLock(FolderOfPath(c.InputPath)) == ErrorLockHeld) continue;  // that check undoes it itself
        Undo(c);
        ::DeleteFileW(Wide(path).c_str());
    }
    const std::string prefix = PrivateFolderPrefix(checker);
    for (const std::string& name : names)
        if (name.compare(0, prefix.size(), prefix) == 0) RemovePrivateFolder(base + "\\" + name);
}

}  // namespace Platform
