#pragma once
// Helpers for tests: temporary folders, fixture programs, file contents,
// a recording observer and a look for processes left running.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes. The name may carry a readable suffix
// (blanks, quotes, Cyrillic letters) to test such paths.
class TTempDir {
public:
    explicit TTempDir(const std::string& suffix = "");
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return Dir; }
    // Path() + "/" + name, for a name inside the folder.
    std::string operator/(const std::string& name) const { return Dir + "/" + name; }

private:
    std::string Dir;
};

// The full path of a built fixture program, e.g. FixturePath("copy_input").
std::string FixturePath(const std::string& name);
// Copies a fixture program into a folder (keeping it executable) under a
// name of its own (the fixture's name when empty); returns the new path.
std::string InstallFixture(const std::string& name, const std::string& folder,
                           const std::string& as = "");

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);

// Writes test_N.txt and ans_N.txt for N = 1.. into folder.
void WriteTests(const std::string& folder,
                const std::vector<std::pair<std::string, std::string>>& inputAndAnswer);

// Every entry below folder, by relative path: a file maps to its content,
// a folder to "<dir>". Compare two snapshots to see what a run changed.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// The processes whose current directory is folder (read from /proc).
std::vector<int> ProcessesIn(const std::string& folder);

// An observer that keeps every call, in order.
class TRecordingObserver : public TCheckObserver {
public:
    void AddLogLine(const std::string& text) override;
    void SetTestCount(int32_t count) override;
    void TestFinished(int32_t number, int32_t correctSoFar) override;

    std::vector<std::string> Log;          // the log lines
    std::vector<std::string> Calls;        // "log:..", "count:N", "finished:N/C"
};

}  // namespace TestSupport
