#include "tests/engine/engine_test_util.h"
#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace EngineTest {

std::vector<int> DescriptorsTo(const std::string& path) {
    std::vector<int> found;
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(path, ec);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        fs::path target = fs::read_symlink(entry.path(), linkError);
        if (!linkError && target == wanted) found.push_back(std::stoi(entry.path().filename()));
    }
    return found;
}

bool HeldOpen(const std::string& path) { return !DescriptorsTo(path).empty(); }

int OpenDescriptorCount() {
    int count = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

static std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string UnprivilegedStateFolder() {
    // One for the whole run, that the user nobody may write in.
    static const TestSupport::TTempDir state;
    static const bool open = [] {
        fs::permissions(state.Path(), fs::perms::all);
        return true;
    }();
    (void)open;
    return state.Path();
}

std::string RunDriverUnprivileged(const std::vector<std::string>& args, const std::string& stateFolder) {
    std::string command;
    if (geteuid() == 0) command = "runuser -u nobody -- ";
    command += "env XDG_STATE_HOME=" + Quoted(stateFolder.empty() ? UnprivilegedStateFolder() : stateFolder) + " ";
    command += Quoted(OTVETOMER_ENGINE_DRIVER);
    for (const auto& a : args) {
        command += ' ';
        command += Quoted(a);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("driver failed (" + std::to_string(status) + "): " + command + "\n" + out);
    return out;
}

}  // namespace EngineTest
