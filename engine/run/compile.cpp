#include "engine/run/compile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "engine/errors.h"
#include "engine/file_paths.h"
#include "engine/run/program_command.h"
#include "engine/run/program_runner.h"
#include "engine/check/verdicts.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/helper_process.h"
#include "engine/packages/package_reading.h"
#include "engine/packages/problem_package.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/placement_journal.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

std::vector<TCompiler> DefaultCompilers() {
    const std::vector<std::string> gpp = {"g++", "-O2", "-std=gnu++17", "-o", "{exe}", "{src}"};
    const std::vector<std::string> fpc = {"fpc", "-O2", "-o{exe}", "{src}"};
    return {
        {".c", "C", {"gcc", "-O2", "-o", "{exe}", "{src}", "-lm"}, {}},
        {".cpp", "C++", gpp, {}},
        {".cc", "C++", gpp, {}},
        {".cxx", "C++", gpp, {}},
        {".pas", "Pascal", fpc, {}},
        {".pp", "Pascal", fpc, {}},
        {".dpr", "Pascal", fpc, {}},
        // The check runs a .py, .class or .jar with its interpreter itself.
        // Isolated (-I), Python never imports from the source's folder: a
        // student's py_compile.py is compiled, never run.
        {".py", "Python", {"python3", "-I", "-m", "py_compile", "{src}"}, {"{src}"}},
        {".py3", "Python", {"python3", "-I", "-m", "py_compile", "{src}"}, {"{src}"}},
        {".java", "Java", {"javac", "-encoding", "UTF-8", "-d", "{dir}", "{src}"}, {"{name}.class"}},
        {".jar", "Java", {}, {"{src}"}},
        {".class", "Java", {}, {"{src}"}},
    };
}

std::string ReadCompilerTable(const std::string& text, std::vector<TCompiler>& table) {
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (words[0].size() < 2 || words[0][0] != '.' || words[0].find('/') != std::string::npos)
            return where + "the extension \"" + words[0] + "\" does not begin with a dot";
        TCompiler entry {LowerAscii(words[0]), words.size() > 1 ? words[1] : "", {}, {}};
        bool run = false;
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (words[i] == "=>") {
                if (run) return where + "two \"=>\"";
                run = true;
                continue;
            }
            (run ? entry.Run : entry.Compile).push_back(words[i]);
        }
        if (entry.Compile.empty()) return where + "no compile command after the language";
        // "-": nothing to compile, the run command alone.
        if (entry.Compile == std::vector<std::string> {"-"}) {
            if (entry.Run.empty()) return where + "\"-\" compiles nothing: a run command after \"=>\" is needed";
            entry.Compile.clear();
        }
        if (run && entry.Run.empty()) return where + "no run command after \"=>\"";
        const auto same = std::find_if(table.begin(), table.end(),
                                       [&](const TCompiler& c) { return c.Extension == entry.Extension; });
        if (same != table.end())
            *same = entry;
        else
            table.push_back(entry);
    }
    return "";
}

const TCompiler* CompilerFor(const std::vector<TCompiler>& table, const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    const std::string extension = LowerAscii(fileName.substr(dot));
    for (const TCompiler& c : table)
        if (c.Extension == extension) return &c;
    return nullptr;
}

std::vector<std::string> CommandFor(const std::vector<std::string>& words, const std::string& source,
                                    const std::string& program, const std::string& folder, const std::string& name) {
    const std::pair<const char*, const std::string*> places[] = {
        {"{src}", &source}, {"{exe}", &program}, {"{dir}", &folder}, {"{name}", &name}};
    std::vector<std::string> command;
    for (const std::string& word : words) {
        // One pass: what is put in is never looked into again.
        std::string out;
        for (std::size_t i = 0; i < word.size();) {
            bool replaced = false;
            for (const auto& [placeholder, value] : places) {
                const std::string key = placeholder;
                if (word.compare(i, key.size(), key) == 0) {
                    out += *value;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) out += word[i++];
        }
        command.push_back(out);
    }
    return command;
}

std::string CompilerTableText(const std::vector<TCompiler>& table) {
    std::string text;
    for (const TCompiler& c : table) {
        text += c.Extension + " " + c.Language + " " + (c.Compile.empty() ? "-" : Joined(c.Compile));
        if (!c.Run.empty()) text += " => " + Joined(c.Run);
        text += "\n";
    }
    return text;
}

namespace {

constexpr std::size_t MaxSourceBytes = 64u << 20;
// The largest file a compiler may write: a program, an object file.
constexpr uint64_t MaxBuiltFileBytes = 1024u << 20;
// How long the compiler's output is read for after it has ended.
constexpr int DrainBoundMs = 2000;

bool IsFileAt(const std::string& path) {
    Platform::TEntryType type = Platform::TEntryType::Missing;
    return Platform::EntryTypeOf(path, type) == 0 && type == Platform::TEntryType::RegularFile;
}

// A compiler or interpreter: a path as it is, a bare name looked up on
// PATH; Python by any name it is installed under (python3, and on Windows
// python and the py launcher as well).
std::string ToolPath(const std::string& name) {
    if (name.find_first_of(std::string("/") + Platform::PathSeparator) != std::string::npos)
        return Platform::ExecutableCheck(name) == 0 ? name : "";
    if (name == "python3")
        for (const std::string& python : PythonNames())
            if (std::string found = Platform::FindOnPath(python); !found.empty()) return found;
    return Platform::FindOnPath(name);
}

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Reads a pipe to its end, or until stop or the deadline (once set),
// keeping the first CompilerOutputKept bytes.
void KeepFirstBytes(const Platform::TFileDescriptor& pipe, std::string& kept, uint64_t& dropped,
                    const std::atomic<bool>& stop, const std::atomic<uint64_t>& deadlineNs) {
    char buffer[65536];
    while (!stop && (deadlineNs == 0 || Platform::MonotonicNs() < deadlineNs)) {
        const int ready = Platform::WaitReadable(pipe, 50);
        if (ready < 0) return;
        if (ready == 0) continue;
        const ssize_t n = Platform::ReadSome(pipe, buffer, sizeof buffer);
        if (n <= 0) return;
        const std::size_t room = CompilerOutputKept - std::min(kept.size(), CompilerOutputKept);
        const std::size_t taken = std::min(room, static_cast<std::size_t>(n));
        kept.append(buffer, taken);
        dropped += static_cast<std::size_t>(n) - taken;
    }
}

TCompileResult Refused(TCompileStatus status, const std::string& message) {
    TCompileResult result;
    result.Status = status;
    result.Message = message;
    return result;
}

// The program of an interpreted language: the file itself, or a launcher
// of its command.
TCompileResult Launched(const std::vector<std::string>& run, const std::string& made, TCompileResult result) {
    if (run.size() == 1) {
        if (IsFileAt(run[0])) {
            result.Status = TCompileStatus::Compiled;
            result.Program = run[0];
            return result;
        }
        result.Status = TCompileStatus::CompileError;
        result.Message = "компилятор не создал " + FileNameOf(run[0]);
        return result;
    }
    result.Program = Platform::WriteLauncher(made, run);
    if (result.Program.empty()) {
        result.Status = TCompileStatus::Failed;
        result.Message = "Cannot write the launcher \"" + made + "\"";
        return result;
    }
    result.Status = TCompileStatus::Compiled;
    return result;
}

}  // namespace

const std::size_t CompilerOutputKept = 1u << 20;

namespace {
TCompileResult Told(const TRunReport& report, const std::string& found, int32_t timeLimitMs,
                    const std::vector<std::string>& run, const std::string& made, TCompileResult result);
}  // namespace

std::string JavaPublicClass(const std::string& source) {
    // The words of the source outside comments, strings and characters.
    std::vector<std::string> words;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    int depth = 0;  // of braces: only a top-level class counts
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            endWord();
            i = std::min(source.find('\n', i), source.size());
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            endWord();
            const std::size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 1;
        } else if (c == '"' || c == '\'') {
            endWord();
            // A text block ("""...""") or a literal, to its unescaped end.
            const bool block = c == '"' && source.compare(i, 3, "\"\"\"") == 0;
            std::size_t j = i + (block ? 3 : 1);
            for (; j < source.size(); ++j) {
                if (source[j] == '\\') {
                    ++j;
                } else if (block ? source.compare(j, 3, "\"\"\"") == 0 : source[j] == c || source[j] == '\n') {
                    if (block) j += 2;
                    break;
                }
            }
            i = j;
        } else if (IsWordCharacter(c)) {
            word += c;
        } else {
            endWord();
            if (c == '{') ++depth;
            if (c == '}' && depth > 0) --depth;
            if (c == '{' || c == '}' || c == ';') words.push_back(std::string(1, c));
        }
    }
    endWord();
    depth = 0;
    bool isPublic = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "{") ++depth;
        if (w == "}" && depth > 0) --depth;
        if (w == "{" || w == "}" || w == ";") {
            isPublic = false;
            continue;
        }
        if (depth != 0) continue;
        if (w == "public") isPublic = true;
        if ((w == "class" || w == "interface" || w == "enum" || w == "record") && i + 1 < words.size()) {
            if (isPublic && words[i + 1] != "{" && words[i + 1] != ";") return words[i + 1];
            isPublic = false;
        }
    }
    return "";
}

TCompileResult CompileSource(const TCompiler& compiler, const TCompileRequest& request) {
    const std::string& work = request.BuildFolder;
    std::string fileName = FileNameOf(request.Source);
    std::string source = JoinPath(work, fileName);
    // The compiler sees a copy in its build folder, never the student's
    // folder as a place to write (nor a module to import).
    if (ProgramFolder(request.Source) != ProgramFolder(source) || !IsFileAt(source)) {
        std::string bytes;
        if (int error = Platform::ReadWholeFile(request.Source, bytes, MaxSourceBytes + 1); error != 0)
            return Refused(TCompileStatus::Failed,
                           "Cannot read \"" + request.Source + "\". " + Platform::ErrorText(error));
        if (bytes.size() > MaxSourceBytes)
            return Refused(TCompileStatus::Failed, "\"" + request.Source + "\" is larger than 64 MiB");
        if (int error = Platform::WriteNewFile(source, bytes, false); error != 0)
            return Refused(TCompileStatus::Failed, "Cannot copy \"" + request.Source + "\" into \"" + work + "\". " +
                                                       Platform::ErrorText(error));
    }
    std::string name = WithoutExtension(fileName);
    if (compiler.Extension == ".java") {
        // javac wants a public class in a file of its name: "Anna Lee.java"
        // holding "public class Main" is compiled as Main.java.
        std::string text;
        Platform::ReadWholeFile(source, text, MaxSourceBytes);
        const std::string publicClass = JavaPublicClass(text);
        if (!publicClass.empty() && publicClass != name) {
            const std::string renamed = JoinPath(work, publicClass + ".java");
            if (!IsFileAt(renamed)) {
                if (int error = Platform::WriteNewFile(renamed, text, false); error != 0)
                    return Refused(TCompileStatus::Failed, "Cannot copy \"" + request.Source + "\" as \"" + renamed +
                                                               "\". " + Platform::ErrorText(error));
            }
            name = publicClass;
            fileName = publicClass + ".java";
            source = renamed;
        }
    }
#ifdef _WIN32
    const std::string made = JoinPath(work, "solution.exe");
#else
    const std::string made = JoinPath(work, "solution");
#endif
    const std::string here = ".";
    std::vector<std::string> command = CommandFor(compiler.Compile, JoinPath(here, fileName),
                                                  JoinPath(here, FileNameOf(made)), here, name);
    const std::string found = command.empty() ? "" : ToolPath(command[0]);
    if (!command.empty() && found.empty())
        return Refused(TCompileStatus::NoCompiler, "не найден компилятор " + command[0]);
    std::vector<std::string> run;
    if (compiler.Run.size() == 1) {
        // A file for the check to run, by its interpreter where it needs one.
        std::string file = CommandFor(compiler.Run, source, made, work, name)[0];
        if (!Platform::IsFullPath(file)) file = JoinPath(work, file);
        const TProgramCommand started = CommandForProgram(file);
        if (!started.MissingInterpreter.empty())
            return Refused(TCompileStatus::NoCompiler, "не найден интерпретатор " + started.MissingInterpreter);
        run = {file};
    } else if (!compiler.Run.empty()) {
        run = CommandFor(compiler.Run, source, made, work, name);
        const std::string interpreter = ToolPath(run[0]);
        if (interpreter.empty()) return Refused(TCompileStatus::NoCompiler, "не найден интерпретатор " + run[0]);
        run[0] = interpreter;
    }
    TCompileResult result;
    if (command.empty()) return Launched(run, made, std::move(result));

    TRunOptions options;
    options.Start.Arguments.assign(command.begin() + 1, command.end());
    options.WorkDir = work;
    std::optional<Platform::TSandbox> sandbox;
    if (request.Sandbox) {
        // The compiler reads the system's folders and the source's own,
        // and writes its build folder alone.
        Platform::TSandboxSettings settings;
        Platform::TSandboxProfile profile {found, work, {}, {}};
        profile.OwnWorkFolder = true;
        const std::string sourceFolder = ProgramFolder(request.Source);
        if (request.SourceFolderReadable) profile.ReadableFolders = {sourceFolder.empty() ? "." : sourceFolder};
        // A compiler that a version manager keeps in a hidden folder of its
        // own (~/.pyenv/shims/python3: ~/.pyenv) may read that folder.
        const std::string bin = ProgramFolder(found);
        const std::string installation = bin.size() > 1 ? ProgramFolder(bin.substr(0, bin.size() - 1)) : "";
        const std::string hidden = installation.size() > 1 ? installation.substr(0, installation.size() - 1) : "";
        if (!ProgramFolder(hidden).empty() && FileNameOf(hidden).starts_with("."))
            profile.ReadableFolders.push_back(hidden);
        settings.Profiles = {profile};
        settings.MinFileSize = MaxBuiltFileBytes;
        settings.ProcessLimit = SandboxProcessLimit;
        sandbox.emplace();
        if (int error = sandbox->Open(settings); error != 0)
            return Refused(TCompileStatus::Failed,
                           "Cannot make the compiler's sandbox. " + Platform::ErrorText(error));
        result.SandboxMissing = sandbox->Missing();
        options.Start.Sandbox = &*sandbox;
    }
    Platform::TFileDescriptor readEnd, writeEnd;
    if (int error = Platform::CreatePipe(readEnd, writeEnd); error != 0)
        return Refused(TCompileStatus::Failed, "Cannot make a pipe for the compiler. " + Platform::ErrorText(error));
    options.Start.StandardOutput = static_cast<int>(writeEnd.Get());
    options.Start.StandardError = static_cast<int>(writeEnd.Get());
    // Read while it runs, so that a compiler that prints gigabytes neither
    // blocks on a full pipe nor fills a disk: the first MiB is kept.
    std::atomic<bool> stop {false};
    std::atomic<uint64_t> deadlineNs {0};
    std::thread reader([&] { KeepFirstBytes(readEnd, result.Output, result.OutputDropped, stop, deadlineNs); });
    TRunReport report;
    try {
        report = TProgramRunner().RunWith(found, request.TimeLimitMs, options);
    } catch (...) {
        stop = true;
        reader.join();
        throw;
    }
    writeEnd = Platform::TFileDescriptor();
    // Every process of the compiler has ended: the pipe ends soon after.
    deadlineNs = Platform::MonotonicNs() + uint64_t {DrainBoundMs} * 1000000u;
    reader.join();
    if (result.OutputDropped > 0) {
        if (!result.Output.empty() && result.Output.back() != '\n') result.Output += '\n';
        result.Output += "... (" + std::to_string(result.OutputDropped) + " байт вывода компилятора отброшено)\n";
    }
    TCompileResult told = Told(report, found, request.TimeLimitMs, run, made, std::move(result));
    if (told.OutputDropped > 0 && !told.Message.empty())
        told.Message += "; его вывод сокращён до 1 МиБ, отброшено " + std::to_string(told.OutputDropped) + " байт";
    return told;
}

namespace {

// What the compiler's run comes to.
TCompileResult Told(const TRunReport& report, const std::string& found, int32_t timeLimitMs,
                    const std::vector<std::string>& run, const std::string& made, TCompileResult result) {
    if (report.StartError != 0) {
        result.Status = TCompileStatus::NoCompiler;
        result.Message = "компилятор " + found + " не запустился: " + Platform::ErrorText(report.StartError);
        return result;
    }
    if (report.Result.TimedOut) {
        result.Status = TCompileStatus::CompileTimeLimit;
        result.Message = "компиляция остановлена через " + std::to_string(timeLimitMs) + " мс";
        return result;
    }
    if (report.End.BySignal || report.End.ExitCode != 0) {
        result.Status = TCompileStatus::CompileError;
        result.Message = report.End.BySignal ? "компилятор остановлен сигналом " + Platform::SignalName(report.End.Signal)
                                             : "компилятор завершился с кодом " + Platform::ExitCodeText(report.End.ExitCode);
        return result;
    }
    if (!run.empty()) return Launched(run, made, std::move(result));
    if (Platform::ExecutableCheck(made) != 0) {
        result.Status = TCompileStatus::CompileError;
        result.Message = "компилятор не создал программу";
        return result;
    }
    result.Status = TCompileStatus::Compiled;
    result.Program = made;
    return result;
}

}  // namespace

namespace {

uint64_t Fnv1a(const std::string& bytes, uint64_t hash) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string JoinedWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += word + '\0';
    return text;
}

// Copies the regular files of one folder into another (not its subfolders:
// a compiler's caches), keeping them executable where they were.
int CopyFiles(const std::string& from, const std::string& to) {
    std::vector<std::string> names;
    if (int error = Platform::ListFolder(from, names); error != 0) return error;
    for (const std::string& name : names) {
        const std::string path = JoinPath(from, name);
        if (!IsFileAt(path)) continue;
        std::string bytes;
        if (int error = Platform::ReadWholeFile(path, bytes, MaxBuiltFileBytes); error != 0) return error;
        if (int error = Platform::WriteNewFile(JoinPath(to, name), bytes, Platform::ExecutableCheck(path) == 0);
            error != 0)
            return error;
    }
    return 0;
}

#ifdef _WIN32
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

// Where built sources are kept: in the checker's state folder.
std::string BuiltSourcesFolder() {
    const std::string state = Platform::JournalFolder();
    return JoinPath(state.empty() ? CheckerCacheFolder() : state, "programs");
}

// The file in a cache entry that names its program.
const char* const ProgramNameFile = ".program";

}  // namespace

TCompileResult BuildSourceForCheck(const TCompiler& compiler, const std::string& source,
                                   const std::string& testsFolder, int32_t timeLimitMs, bool sandbox,
                                   std::string& runFolder) {
    runFolder.clear();
    // The tests lying in or under the source's folder, or the source in the
    // home folder: the compiler reads its copy alone.
    const auto canonical = [](const std::string& path) {
        std::error_code error;
        const std::filesystem::path full =
            std::filesystem::weakly_canonical(PackageReading::PathOf(path.empty() ? "." : path), error);
        return error ? std::filesystem::path() : full;
    };
    const std::filesystem::path sourceFolder = canonical(ProgramFolder(source));
    const std::filesystem::path tests = canonical(testsFolder);
    const char* home = std::getenv(OnWindows ? "USERPROFILE" : "HOME");
    bool folderReadable = !sourceFolder.empty() && !tests.empty();
    if (folderReadable) {
        const auto [end, rest] = std::mismatch(sourceFolder.begin(), sourceFolder.end(), tests.begin(), tests.end());
        if (end == sourceFolder.end()) folderReadable = false;
        if (home != nullptr && *home != '\0' && canonical(home) == sourceFolder) folderReadable = false;
    }
    std::string bytes;
    if (int error = Platform::ReadWholeFile(source, bytes, MaxSourceBytes + 1); error != 0)
        return Refused(TCompileStatus::Failed, "Cannot read \"" + source + "\". " + Platform::ErrorText(error));
    const bool runsAsItIs = compiler.Run == std::vector<std::string> {"{src}"};
    const std::string tool = compiler.Compile.empty() ? "" : ToolPath(compiler.Compile[0]);
    uint64_t hash = Fnv1a(bytes + '\0', 14695981039346656037ull);
    hash = Fnv1a(compiler.Extension + '\0' + tool + '\0' + JoinedWords(compiler.Compile) + '\0' +
                     JoinedWords(compiler.Run) + (sandbox ? "sandboxed" : "as the user"),
                 hash);
    // The class's name is part of the build (Main.java), so is the file's.
    hash = Fnv1a(FileNameOf(source) + (folderReadable ? "" : " alone"), hash);
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    const std::string cache = BuiltSourcesFolder();
    const std::string entry = JoinPath(cache, key);
    std::string programName;
    if (Platform::ReadWholeFile(JoinPath(entry, ProgramNameFile), programName, 4096) != 0 || programName.empty()) {
        programName.clear();
        std::string build;
        if (int error = Platform::CreatePrivateFolder(build); error != 0)
            return Refused(TCompileStatus::Failed, "Cannot create a folder to compile in. " + Platform::ErrorText(error));
        TCompileResult built = CompileSource(compiler, {source, build, timeLimitMs, sandbox, folderReadable});
        if (built.Status != TCompileStatus::Compiled) {
            Platform::RemoveTree(build);
            return built;
        }
        programName = FileNameOf(built.Program);
        // Made whole beside the cache, then given its name at once, so that
        // a check never takes a half-built entry.
        const std::string partial = entry + ".part" + std::to_string(Platform::MonotonicNs());
        int error = Platform::CreateFolders(partial);
        if (error == 0) error = CopyFiles(build, partial);
        if (error == 0) error = Platform::WriteNewFile(JoinPath(partial, ProgramNameFile), programName, false);
        Platform::RemoveTree(build);
        if (error != 0) {
            Platform::RemoveTree(partial);
            return Refused(TCompileStatus::Failed,
                           "Cannot keep the built program in \"" + cache + "\". " + Platform::ErrorText(error));
        }
        std::error_code renamed;
        std::filesystem::rename(PackageReading::PathOf(partial), PackageReading::PathOf(entry), renamed);
        // Another check that built the same source first: its entry serves.
        if (renamed) Platform::RemoveTree(partial);
    }
    TCompileResult result;
    result.Status = TCompileStatus::Compiled;
    if (runsAsItIs) {
        result.Program = source;
        return result;
    }
    if (int error = Platform::CreatePrivateFolder(runFolder); error != 0)
        return Refused(TCompileStatus::Failed, "Cannot create a folder to check in. " + Platform::ErrorText(error));
    if (int error = CopyFiles(entry, runFolder); error != 0)
        return Refused(TCompileStatus::Failed, "Cannot copy the built program from \"" + entry + "\". " +
                                                   Platform::ErrorText(error));
    Platform::DeleteFile(JoinPath(runFolder, ProgramNameFile));
    result.Program = JoinPath(runFolder, programName);
    return result;
}

namespace {

std::string NotCompiledText(const std::string& given, const std::string& language,
                            const std::vector<std::string>& lines, const std::string& message) {
    std::string text = "Cannot compile \"" + given + "\" (" + language + ")";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? ":\n  " : "\n  ") + lines[i];
    // What became of the compiler last, where the full stop goes.
    return text + (lines.empty() ? ": " : "\n") + message;
}

std::vector<std::string> FirstLinesOf(const std::string& output, std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size() && lines.size() < count;) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

ESourceNotCompiled::ESourceNotCompiled(const std::string& given, const std::string& language, TCompileResult result)
    : std::runtime_error(NotCompiledText(given, language, FirstLinesOf(result.Output, LinesShown), result.Message)),
      Given(given),
      Language(language),
      Result(std::move(result)) {}

std::vector<std::string> ESourceNotCompiled::FirstLines() const { return FirstLinesOf(Result.Output, LinesShown); }

TSourceProgram::~TSourceProgram() {
    if (!FRunFolder.empty()) Platform::RemoveTree(FRunFolder);
}

std::string TSourceProgram::Program(const std::string& path, const std::string& given, const std::string& testsFolder,
                                    bool sandbox, int32_t compileTimeLimitMs) {
    const std::vector<TCompiler> compilers = DefaultCompilers();
    const TCompiler* compiler = CompilerFor(compilers, path);
    if (compiler == nullptr || compiler->Compile.empty()) return path;
    if (!FRunFolder.empty()) Platform::RemoveTree(FRunFolder);
    TCompileResult built = BuildSourceForCheck(*compiler, path, testsFolder, compileTimeLimitMs, sandbox, FRunFolder);
    if (built.Status == TCompileStatus::Compiled) return built.Program;
    // A script whose interpreter is missing is refused as a program
    // whose interpreter is not on PATH, as it always was.
    if (built.Status == TCompileStatus::NoCompiler && compiler->Run == std::vector<std::string> {"{src}"}) return path;
    throw ESourceNotCompiled(given, compiler->Language, std::move(built));
}
