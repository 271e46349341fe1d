/*
 * Sets and clears environment variables, replacing earlier values, and searches PATH for a program
 * much as a shell does.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void SetEnvironmentValue(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ClearEnvironmentValue(const std::string& name) { ::unsetenv(name.c_str()); }

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return "";
    const std::string folders = path;
    // The bound includes size() so that a trailing colon counts: for "/bin:" start becomes 5,
    // equal to the size, and the last entry is ".".
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry is the current directory, as for a shell.
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // Folders usually carry execute permission too, hence the regular file test.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace Platform
