#include "engine/run/program_command.h"

#include <algorithm>

#include "engine/file_paths.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && LowerAscii(text.substr(text.size() - end.size())) == end;
}

// The interpreter by its name on PATH; its bare name, noted as missing,
// when it is not there.
TProgramCommand Interpreted(const std::vector<std::string>& names, std::vector<std::string> arguments) {
    TProgramCommand command;
    command.Arguments = std::move(arguments);
    for (const std::string& name : names) {
        command.Executable = Platform::FindOnPath(name);
        if (!command.Executable.empty()) return command;
    }
    command.Executable = names.front();
    command.MissingInterpreter = names.front();
    return command;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t start = line.find_first_not_of(" \t\r", i);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        i = end;
    }
    return words;
}

// The words of a "#!" line, none when the file has none.
std::vector<std::string> ScriptLine(const std::string& path) {
    Platform::TFileDescriptor file;
    if (Platform::OpenRegularFile(path, file) != 0) return {};
    char buffer[256];
    const ssize_t n = Platform::ReadSome(file, buffer, sizeof buffer);
    if (n < 3 || buffer[0] != '#' || buffer[1] != '!') return {};
    std::string line(buffer + 2, static_cast<std::size_t>(n) - 2);
    return Words(line.substr(0, line.find('\n')));
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The Python command chosen, with the file after its words: its first
// word a path as it is, or a name found on PATH.
TProgramCommand ChosenPython(const std::string& chosen, const std::string& path) {
#ifdef _WIN32
    constexpr bool backslashEscapes = false;
#else
    constexpr bool backslashEscapes = true;
#endif
    std::vector<std::string> words;
    if (!SplitCommandLine(chosen, words, backslashEscapes) || words.empty()) return {chosen, {path}, chosen};
    std::vector<std::string> arguments(words.begin() + 1, words.end());
    arguments.push_back(path);
    if (words[0].find_first_of("/\\") == std::string::npos) return Interpreted({words[0]}, arguments);
    bool present = false;
    const bool there = Platform::PresenceOf(words[0], present) == 0 && present;
    return {words[0], arguments, there ? "" : words[0]};
}

// The JVM's options that bound a program as judges bound it.
std::vector<std::string> JavaOptions(const TRunChoice& choice) {
    if (!choice.JavaBounds) return {};
    // The JVM takes no thread stack above 1 GiB.
    constexpr uint32_t LargestStackMiB = 1024;
    const uint32_t mib = choice.MemoryLimitMiB;
    const std::string stack = "-Xss" + std::to_string(mib == 0 ? LargestStackMiB : std::min(mib, LargestStackMiB)) + "m";
    if (mib == 0) return {stack};
    const std::string heap = std::to_string(mib) + "m";
    return {"-XX:+UseSerialGC", stack, "-Xmx" + heap};
}

}  // namespace

std::vector<std::string> PythonNames() {
#ifdef _WIN32
    return {"python3", "python", "py"};
#else
    return {"python3"};
#endif
}

TProgramCommand CommandForProgram(const std::string& path, const TRunChoice& choice) {
#ifdef _WIN32
    constexpr bool kernelRunsScripts = false;
#else
    constexpr bool kernelRunsScripts = true;
#endif
    const std::vector<std::string> python = PythonNames();
    if (EndsWith(path, ".py") || EndsWith(path, ".py3"))
        return choice.Python.empty() ? Interpreted(python, {path}) : ChosenPython(choice.Python, path);
    std::vector<std::string> java = JavaOptions(choice);
    if (EndsWith(path, ".jar")) {
        java.insert(java.end(), {"-jar", path});
        return Interpreted({"java"}, java);
    }
    if (EndsWith(path, ".class")) {
        std::string folder = ProgramFolder(path);
        const std::string name = BaseName(path).substr(0, BaseName(path).size() - 6);
        // The folder without its last separator, unless that is a root's.
        if (folder.size() > 1 && folder.back() != ':' && folder[folder.size() - 2] != ':') folder.pop_back();
        java.insert(java.end(), {"-cp", folder.empty() ? "." : folder, name});
        return Interpreted({"java"}, java);
    }
    std::vector<std::string> line = ScriptLine(path);
    if (!line.empty()) {
        bool present = false;
        // A script the system can start stays as it is.
        if (kernelRunsScripts && Platform::ExecutableCheck(path) == 0 && Platform::PresenceOf(line[0], present) == 0 &&
            present)
            return {path, {}, ""};
        std::size_t first = 0;
        if (BaseName(line[0]) == "env") {
            first = 1;
            while (first < line.size() && line[first].size() > 0 && line[first][0] == '-') ++first;
        }
        if (first < line.size()) {
            std::vector<std::string> arguments(line.begin() + static_cast<std::ptrdiff_t>(first) + 1, line.end());
            arguments.push_back(path);
            return Interpreted({BaseName(line[first])}, arguments);
        }
    }
    return {path, {}, ""};
}

bool SplitCommandLine(const std::string& text, std::vector<std::string>& words, bool backslashEscapes) {
    words.clear();
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) return false;
            word += text.substr(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i == text.size()) return false;
                if (text[i] == '"') break;
                if (backslashEscapes && text[i] == '\\' && i + 1 < text.size() &&
                    (text[i + 1] == '"' || text[i + 1] == '\\'))
                    ++i;
                word += text[i];
            }
        } else if (c == '\\' && backslashEscapes) {
            if (i + 1 == text.size()) return false;
            word += text[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return true;
}
