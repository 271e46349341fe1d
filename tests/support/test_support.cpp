/*
 * Puts the file handling of the tests behind plain UTF-8 strings: strings become filesystem paths
 * on the way in and strings again on the way out. Before the tests run, a static object points the
 * state folder variable at a temporary folder, which it removes at exit. A test typically makes a
 * TTempDir, fills it with fixtures and input files, and compares snapshots of it taken before and
 * after a run. The recording observer is separate and turns each callback into a line of text.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace TestSupport {

namespace {

// Paths are UTF-8 strings; std::filesystem would take a narrow string in
// the ANSI code page on Windows.
fs::path P(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }
// The inverse of P: it copies the UTF-8 bytes unchanged into a narrow string.
std::string S(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The checks the tests run keep their journals in a folder of this test
// program's own, never in the user's state folder.
struct TPrivateStateFolder {
    TPrivateStateFolder() {
        // This runs during static initialization, where an escaping exception would end the
        // program before any test. On failure Dir stays empty, the variable keeps its value and
        // the destructor removes nothing.
        try {
            Dir = MakeTempFolder();
        } catch (const std::exception&) {
            return;
        }
        SetEnvironment(StateFolderVariable, Dir);
    }
    ~TPrivateStateFolder() {
        std::error_code ignored;
        if (!Dir.empty()) fs::remove_all(P(Dir), ignored);
    }
    std::string Dir;
};
const TPrivateStateFolder PrivateStateFolder;

}  // namespace

TTempDir::TTempDir(const std::string& suffix) {
    std::string base = MakeTempFolder();
    if (suffix.empty()) {
        Dir = base;
    } else {
        // With base /tmp/x and suffix "a b", Dir is "/tmp/x/a b"; base itself stays the folder to
        // remove.
        Dir = base + Sep + suffix;
        fs::create_directories(P(Dir));
    }
    // Readable and traversable for everybody, so that a test may run a
    // case as an unprivileged user inside it.
    fs::permissions(P(base), fs::perms::all);
    if (Dir != base) fs::permissions(P(Dir), fs::perms::all);
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // Climbs from Dir until the parent is the temp folder: /tmp/x/a b becomes /tmp/x, so the
    // suffix folder's parent goes too. This needs Dir to lie below TempRoot().
    fs::path top = P(Dir);
    // The new folder is the first component below the temp folder.
    const fs::path root = P(TempRoot());
    while (top.has_parent_path() && top.parent_path() != root) top = top.parent_path();
    // Make everything writable again before removing it.
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code ignored;
        // A folder is visited before the walk enters it, so the added rights let the walk go in.
        // Links are skipped because fs::permissions follows them and would change the target.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // Runs even when the walk stopped on an error; with ec the destructor doesn't throw for a
    // failed removal.
    fs::remove_all(top, ec);
}

std::string ExeName(const std::string& name) { return OnWindows ? name + ".exe" : name; }

std::string FixturePath(const std::string& name) { return std::string(OTVETOMER_FIXTURE_DIR) + Sep + ExeName(name); }

std::string InstallFixture(const std::string& name, const std::string& folder, const std::string& as) {
    std::string target = folder + Sep + ExeName(as.empty() ? name : as);
    fs::copy_file(P(FixturePath(name)), P(target), fs::copy_options::overwrite_existing);
    // Replaces the copied mode with 0755, so that other users can run the program too.
    fs::permissions(P(target), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    return target;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends as given on Windows. The parent folder must already exist.
    std::ofstream out(P(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(P(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // Looks at the entry itself, so a dangling link exists. An entry whose status can't be read
    // counts as absent.
    return fs::symlink_status(P(path), ec).type() != fs::file_type::not_found && !ec;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // Unlike Exists, this follows links: a link to a folder is a folder.
    return fs::is_directory(P(path), ec);
}

void MakeFolder(const std::string& path) { fs::create_directories(P(path)); }

void WriteTests(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& inputAndAnswer) {
    int n = 1;
    for (const auto& [input, answer] : inputAndAnswer) {
        WriteFile(folder + Sep + "test_" + std::to_string(n) + ".txt", input);
        WriteFile(folder + Sep + "ans_" + std::to_string(n) + ".txt", answer);
        ++n;
    }
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> result;
    std::error_code ec;
    // A folder that can't be opened gives an empty map, not an exception.
    for (auto it = fs::recursive_directory_iterator(P(folder), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // "/" between levels on every platform, so that expectations read alike.
        const std::u8string rel8 = fs::relative(it->path(), P(folder)).generic_u8string();
        const std::string rel(rel8.begin(), rel8.end());
        // Must come before the folder check, which follows links and would record a link to a
        // folder as "<dir>".
        if (it->is_symlink()) {
            result[rel] = "<link " + S(fs::read_symlink(it->path())) + ">";
        } else if (it->is_directory()) {
            result[rel] = "<dir>";
        } else {
            std::error_code readError;
            // Only regular files are read; opening a FIFO could block forever.
            result[rel] = fs::is_regular_file(it->path(), readError) ? ReadFile(S(it->path())) : "<special>";
        }
    }
    return result;
}

void TRecordingObserver::AddLogLine(const std::string& text) {
    Log.push_back(text);
    // Also kept in Calls, so that a test can check where a log line falls among the other
    // callbacks.
    Calls.push_back("log:" + text);
}

void TRecordingObserver::SetTestCount(int32_t count) { Calls.push_back("count:" + std::to_string(count)); }

void TRecordingObserver::TestFinished(int32_t number, int32_t correctSoFar) {
    // TestFinished(3, 2) is kept as "finished:3/2".
    Calls.push_back("finished:" + std::to_string(number) + "/" + std::to_string(correctSoFar));
}

}  // namespace TestSupport
