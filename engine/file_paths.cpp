#include "engine/file_paths.h"

#include "platform/paths.h"

namespace {

// Where the last separator of path is, past its end when it has none.
std::size_t LastSeparator(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (Platform::EndsFolder(path[i - 1])) return i - 1;
    return std::string::npos;
}

}  // namespace

std::string ProgramFolder(const std::string& programPath) {
    const std::size_t separator = LastSeparator(programPath);
    return separator == std::string::npos ? std::string() : programPath.substr(0, separator + 1);
}

std::string FolderOfFile(const std::string& path) {
    const std::size_t separator = LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string FileNameOf(const std::string& path) { return path.substr(ProgramFolder(path).size()); }

std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || !Platform::EndsFolder(path.back())) path += Platform::PathSeparator;
    for (char c : name) path += c == '/' ? Platform::PathSeparator : c;
    return path;
}
