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

// The checks the tests run keep their journals in a folder of this test
// program's own, never in the user's state folder.
struct TPrivateStateFolder {
    TPrivateStateFolder() {
        std::string pattern = (fs::temp_directory_path() / "otvetomer-state-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        Dir = pattern;
        setenv("XDG_STATE_HOME", Dir.c_str(), 1);
    }
    ~TPrivateStateFolder() {
        std::error_code ignored;
        if (!Dir.empty()) fs::remove_all(Dir, ignored);
    }
    std::string Dir;
};
const TPrivateStateFolder PrivateStateFolder;

}  // namespace

TTempDir::TTempDir(const std::string& suffix) {
    std::string pattern = (fs::temp_directory_path() / "otvetomer-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    std::string base = buf.data();
    if (suffix.empty()) {
        Dir = base;
    } else {
        Dir = base + "/" + suffix;
        fs::create_directories(Dir);
    }
    // Readable and traversable for everybody, so that a test may run a
    // case as an unprivileged user inside it.
    fs::permissions(base, fs::perms::all);
    if (Dir != base) fs::permissions(Dir, fs::perms::all);
}

TTempDir::~TTempDir() {
    std::error_code ec;
    fs::path top = fs::path(Dir);
    // The folder of mkdtemp is the first component below the temp folder.
    while (top.has_parent_path() && top.parent_path() != fs::temp_directory_path())
        top = top.parent_path();
    // Make everything writable again before removing it.
    for (auto it = fs::recursive_directory_iterator(top, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(top, ec);
}

std::string FixturePath(const std::string& name) {
    return std::string(OTVETOMER_FIXTURE_DIR) + "/" + name;
}

std::string InstallFixture(const std::string& name, const std::string& folder,
                           const std::string& as) {
    std::string target = folder + "/" + (as.empty() ? name : as);
    fs::copy_file(FixturePath(name), target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void WriteTests(const std::string& folder,
                const std::vector<std::pair<std::string, std::string>>& inputAndAnswer) {
    int n = 1;
    for (const auto& [input, answer] : inputAndAnswer) {
        WriteFile(folder + "/test_" + std::to_string(n) + ".txt", input);
        WriteFile(folder + "/ans_" + std::to_string(n) + ".txt", answer);
        ++n;
    }
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> result;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            result[rel] = "<link " + fs::read_symlink(it->path()).string() + ">";
        } else if (it->is_directory()) {
            result[rel] = "<dir>";
        } else {
            std::error_code readError;
            result[rel] = fs::is_regular_file(it->path(), readError) ? ReadFile(it->path().string())
                                                                     : "<special>";
        }
    }
    return result;
}

std::vector<int> ProcessesIn(const std::string& folder) {
    std::vector<int> pids;
    std::error_code ec;
    fs::path wanted = fs::weakly_canonical(folder, ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        fs::path cwd = fs::read_symlink(entry.path() / "cwd", linkError);
        if (!linkError && cwd == wanted) pids.push_back(std::stoi(name));
    }
    return pids;
}

void TRecordingObserver::AddLogLine(const std::string& text) {
    Log.push_back(text);
    Calls.push_back("log:" + text);
}

void TRecordingObserver::SetTestCount(int32_t count) {
    Calls.push_back("count:" + std::to_string(count));
}

void TRecordingObserver::TestFinished(int32_t number, int32_t correctSoFar) {
    Calls.push_back("finished:" + std::to_string(number) + "/" + std::to_string(correctSoFar));
}

}  // namespace TestSupport
