#include "cli/class_check.h"
#include "cli/class_progress.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "cli/check_rules.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/shared_rules.h"
#include "cli/shares.h"
#include "engine/errors.h"
#include "engine/testset/layout.h"
#include "engine/testset/folder.h"
#include "engine/file_paths.h"
#include "engine/run/program_command.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/helper_process.h"
#include "platform/paths.h"
#include "platform/placement_journal.h"
#include "platform/process.h"

namespace {

// A compiler's first lines, as --explain shows them.
constexpr std::size_t CompilerLines = 10;
// Limits both what is read back of the compiler's output and what FirstLines keeps of it.
constexpr std::size_t CompilerBytes = 2048;
constexpr std::size_t MaxSourceBytes = 64u << 20;
// The value is 1073741824, which still fits a 32-bit unsigned; 4096u in its place would wrap to 0.
constexpr std::size_t MaxProgramBytes = 1024u << 20;
// How long a check that is asked to stop may take to put its files back.
constexpr int StopBoundMs = 10000;

// The separator goes before each word but the first, so an empty list gives an empty text and one
// word gives itself.
std::string Joined(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) text += (i > 0 ? separator : "") + words[i];
    return text;
}

// The first lines of a text, at most count lines and bytes bytes.
std::vector<std::string> FirstLines(const std::string& text, std::size_t count, std::size_t bytes) {
    std::vector<std::string> lines;
    std::size_t used = 0;
    // Each line costs its length plus one for the line break. With bytes 5, "abc\ndefg" gives
    // "abc" (4 used), then "d" cut to the one byte left, and the loop ends at 6 used.
    for (std::size_t start = 0; start < text.size() && lines.size() < count && used < bytes;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, std::min(end - start, bytes - used));
        // Drops the carriage return of a Windows line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        used += line.size() + 1;
        lines.push_back(line);
        // Steps over the line break. A text that ends in one leaves start at its size, so no empty
        // last line is added.
        start = end + 1;
    }
    return lines;
}

// The mark in a class check's working folder, beside the solutions' folders.
const char* const ClassMark = ".otvetomer-class";

// Working folders of class checks (and of checks of tests in parallel)
// that were killed (by SIGKILL, say; their checks ended with them) are
// removed by the next such check. Only those
// with the class's mark: a single check's private folders are its guard's.
void RemoveLeftWorkFolders() {
    // Without a journal folder, or when it cannot be listed, nothing is removed and the new check
    // goes on.
    const std::string base = Platform::JournalFolder();
    std::vector<std::string> names;
    if (base.empty() || Platform::ListFolder(base, names) != 0) return;
    for (const std::string& name : names) {
        if (name.rfind("work-", 0) != 0) continue;
        // The process number stands between "work-", five characters long, and the next dash:
        // "work-4321-x" has that dash at 9, and substr(5, 4) gives 4321.
        const std::size_t dash = name.find('-', 5);
        if (dash == std::string::npos) continue;
        const long pid = std::strtol(name.substr(5, dash - 5).c_str(), nullptr, 10);
        const std::string folder = JoinPath(base, name);
        bool marked = false;
        // Any doubt keeps the folder: the mark cannot be looked up, the mark is absent, or the
        // process still runs. Removing it in the last case would take the files from under another
        // class check.
        if (Platform::PresenceOf(JoinPath(folder, ClassMark), marked) != 0 || !marked || Platform::ProcessRuns(pid))
            continue;
        Platform::RemoveTree(folder);
    }
}

enum class TKind { Source, Program, Other };

// The table is asked first, so a file with a known extension is a source even if it is marked
// executable. Only the others are tried as programs.
TKind KindOf(const std::string& path, const std::string& name, const std::vector<TCompiler>& compilers) {
    if (CompilerFor(compilers, name) != nullptr) return TKind::Source;
    return Platform::ExecutableCheck(path) == 0 ? TKind::Program : TKind::Other;
}

// Any error counts as "not a folder", so such a path goes on to be handled as a file.
bool IsFolder(const std::string& path) { return Platform::FolderError(path) == 0; }

// The extensions come from the table in use, so rows the user added show up in the warning too.
std::string NotASolution(const std::string& source, const std::vector<TCompiler>& compilers) {
    std::vector<std::string> extensions;
    for (const TCompiler& c : compilers) extensions.push_back(c.Extension);
    return "Skipped \"" + source + "\": it is neither a program nor a source (" + Joined(extensions, ", ") + ").";
}

// The tests of the class, when its work is dealt out by test: numbered as
// the check numbers them, by the rules its checks run by. None (false)
// when the tests are checked in an order that counts (groups, an early
// stop) or cannot be read here: the class is then dealt out by solution,
// and each check says what is wrong.
bool TestsToDeal(const TCheckRules& rules, const std::string& testsFolder, std::vector<int32_t>& numbers) {
    try {
        if (rules.FailFast || rules.MaxTimeLimits > 0 || !rules.Groups.empty()) return false;
        const TTestSet tests = rules.Tests    ? *rules.Tests
                               : rules.Layout ? LoadTestSet(testsFolder, *rules.Layout)
                                              : LoadTestSet(testsFolder);
        for (int32_t i = 0; i < tests.TestCount; ++i) numbers.push_back(tests.FirstNumber + i);
        return !numbers.empty();
    } catch (const std::exception&) {
        return false;
    }
}

// A piece of the class's work: tests of one solution, checked in a slot.
struct TPiece {
    std::size_t Solution = 0;
    std::vector<int32_t> Tests;  // their numbers; empty: all, in a check of the whole solution
};

// What the class run shares between its threads.
struct TClassRun {
    const TCommandLine& CommandLine;
    std::vector<TCompiler> Compilers;
    std::string Self;
    std::string Root;
    std::vector<TSolutionEntry> Entries;
    std::vector<TSolutionReport> Results;
    // The program each solution is checked as; empty: it is not checked.
    std::vector<std::string> Programs;
    // The rules every check runs by, made whole once for the class and
    // handed to each check as they are; or why they could not be, the
    // error that ends each solution's check.
    TCheckRules Rules;
    std::string RulesError;
    // A solution run by a launcher of its compiler's run command: the
    // compiler and the file's name, for the launcher of each slot's copy.
    std::vector<std::pair<const TCompiler*, std::string>> Launched;
    // What the pieces of each solution gave, until the last ends.
    // (by the first test of their piece).
    std::vector<std::vector<std::pair<int32_t, TSolutionReport>>> Parts;
    std::vector<std::size_t> PiecesLeft;
    std::vector<TPiece> Pieces;
    std::atomic<std::size_t> Next {0};
    std::atomic<std::size_t> Done {0};
    // How many compilers and checks run now, and the most that ran at once.
    std::atomic<int> Running {0};
    std::atomic<int> RanAtOnce {0};
    // Held while a progress line is counted and printed, so lines do not mix and their numbers
    // rise one by one.
    std::mutex Output;
    // Has no initial value: it must be set before the first thread starts.
    std::FILE* Err;

    explicit TClassRun(const TCommandLine& commandLine) : CommandLine(commandLine) {}

    // Counts a compiler or a check for as long as it runs.
    struct TRunning {
        TClassRun& Run;
        explicit TRunning(TClassRun& run) : Run(run) {
            const int now = ++Run.Running;
            for (int most = Run.RanAtOnce; now > most && !Run.RanAtOnce.compare_exchange_weak(most, now);) {}
        }
        ~TRunning() { --Run.Running; }
    };

    void Compile() {
        for (;;) {
            const std::size_t i = Next++;
            if (i >= Entries.size() || Platform::InterruptSignal() != 0) return;
            Prepare(i);
            if (Programs[i].empty()) Finished(i);
        }
    }

    void Check() {
        for (;;) {
            const std::size_t p = Next++;
            if (p >= Pieces.size() || Platform::InterruptSignal() != 0) return;
            const TPiece& piece = Pieces[p];
            TSolutionReport part;
            part.Name = Entries[piece.Solution].Name;
            RunPiece(piece, p, part);
            bool last = false;
            {
                std::lock_guard<std::mutex> lock(Output);
                Parts[piece.Solution].emplace_back(piece.Tests.empty() ? 0 : piece.Tests[0], std::move(part));
                last = --PiecesLeft[piece.Solution] == 0;
            }
            if (last) {
                Gather(piece.Solution);
                Finished(piece.Solution);
            }
        }
    }

    // A solution whose every piece is done: its folder goes at once, so
    // that no later solution finds it beside its own, and it is told.
    void Finished(std::size_t i) {
        Platform::RemoveTree(JoinPath(Root, std::to_string(i + 1)));
        if (Platform::InterruptSignal() != 0) return;
        const TSolutionReport& s = Results[i];
        std::lock_guard<std::mutex> lock(Output);
        std::fprintf(Err, "[%zu/%zu] %s: %s\n", ++Done, Entries.size(), s.Source.c_str(),
                     s.Status == TSolutionStatus::Checked
                         ? (std::to_string(s.Correct()) + " из " + std::to_string(s.Tests.size())).c_str()
                         : s.StatusText().c_str());
        std::fflush(Err);
        TellSolutionDone(s, Done, Entries.size());
    }

    // Runs a helper to its end; false when an interrupt came first (the
    // helper is then stopped, given time to put its files back).
    static bool RunToEnd(Platform::THelperProcess& helper, int boundMs, bool& timedOut) {
        timedOut = false;
        // A false here means either that the bound passed or that an interrupt came.
        // InterruptSignal tells the two apart below.
        if (helper.WaitForEnd(boundMs)) return true;
        // With no signal it was the time limit. The helper is killed at once and the result is
        // true, so a caller with a bound has to look at timedOut before the exit code.
        if (Platform::InterruptSignal() == 0) {
            timedOut = true;
            helper.Kill();
            return true;
        }
        // The gentle stop comes first because a check may have files to put back. Killing it is
        // the last resort, after StopBoundMs.
        helper.Terminate();
        if (!helper.WaitForEnd(StopBoundMs, true)) helper.Kill();
        return false;
    }

    // Copies the solution into its working folder and compiles it there:
    // Programs[index] is then what its checks run.
    void Prepare(std::size_t index) {
        const TSolutionEntry& entry = Entries[index];
        TSolutionReport& s = Results[index];
        s.Name = entry.Name;
        s.Source = entry.Source;
        const std::string number = std::to_string(index + 1);
        const std::string work = JoinPath(Root, number);
        if (Platform::CreateFolders(work) != 0) {
            s.Status = TSolutionStatus::CheckFailed;
            s.Message = "Cannot create the working folder \"" + work + "\"";
            return;
        }
        const std::string fileName = FileNameOf(entry.Path);
        const std::string copy = JoinPath(work, fileName);
        const TCompiler* compiler = CompilerFor(Compilers, fileName);
        s.Language = compiler != nullptr ? compiler->Language : "программа";
        std::string bytes;
        if (int error = Platform::ReadWholeFile(entry.Path, bytes,
                                                (compiler != nullptr ? MaxSourceBytes : MaxProgramBytes) + 1);
            error != 0) {
            // Only a regular file is read: a FIFO could block the class for good.
            s.Status = TSolutionStatus::Unreadable;
            s.Message = "Cannot read \"" + entry.Source + "\". " +
                        (error == Platform::ErrorNoSuchFile ? std::string("It is not a regular file")
                                                            : Platform::ErrorText(error));
            return;
        }
        if (int error = Platform::WriteNewFile(copy, bytes, compiler == nullptr); error != 0) {
            s.Status = TSolutionStatus::CheckFailed;
            s.Message = "Cannot copy \"" + entry.Source + "\" into its working folder. " + Platform::ErrorText(error);
            return;
        }
        bytes.clear();
        std::string program = copy;
        if (compiler != nullptr) {
            TRunning running(*this);
            if (!Compile(*compiler, work, copy, s, program)) return;
            if (compiler->Run.size() > 1) Launched[index] = {compiler, fileName};
        }
        Programs[index] = program;
    }

    // Compiles the source in the solution's working folder, in the sandbox
    // unless the check goes without one (engine/run/compile.h).
    bool Compile(const TCompiler& compiler, const std::string& work, const std::string& source, TSolutionReport& s,
                 std::string& program) {
        TCompileResult result;
        try {
            result = CompileSource(compiler, {source, work, CommandLine.CompileTimeLimitMs, CommandLine.Rules.Sandbox});
        } catch (const ECheckInterrupted&) {
            return false;
        }
        if (result.Status == TCompileStatus::Compiled) {
            program = result.Program;
            return true;
        }
        s.Status = result.Status == TCompileStatus::CompileError       ? TSolutionStatus::CompileError
                   : result.Status == TCompileStatus::CompileTimeLimit ? TSolutionStatus::CompileTimeLimit
                   : result.Status == TCompileStatus::NoCompiler       ? TSolutionStatus::NoCompiler
                                                                       : TSolutionStatus::CheckFailed;
        s.Message = result.Message;
        if (result.Status == TCompileStatus::CompileError || result.Status == TCompileStatus::CompileTimeLimit)
            s.CompilerOutput = FirstLines(result.Output, CompilerLines, CompilerBytes);
        return false;
    }

    // The solution's files for a slot: a folder of the slot's own with a
    // copy of every file of the solution's working folder, so that no two
    // of its tests that run at once share an input file. Returns the copy
    // of the program, or an empty string with the message.
    std::string CopyForSlot(std::size_t solution, const std::string& slot, std::string& message) {
        const std::string work = JoinPath(Root, std::to_string(solution + 1));
        if (int error = Platform::CreateFolders(slot); error != 0) {
            message = "Cannot create the working folder \"" + slot + "\". " + Platform::ErrorText(error);
            return "";
        }
        std::vector<std::string> names;
        Platform::ListFolder(work, names);
        for (const std::string& name : names) {
            const std::string path = JoinPath(work, name);
            if (IsFolder(path)) continue;
            std::string bytes;
            if (int error = Platform::ReadWholeFile(path, bytes, MaxProgramBytes + 1); error != 0) {
                message = "Cannot copy \"" + path + "\". " + Platform::ErrorText(error);
                return "";
            }
            const bool executable = Platform::ExecutableCheck(path) == 0;
            if (int error = Platform::WriteNewFile(JoinPath(slot, name), bytes, executable); error != 0) {
                message = "Cannot copy \"" + path + "\" into \"" + slot + "\". " + Platform::ErrorText(error);
                return "";
            }
        }
        const std::string program = JoinPath(slot, Programs[solution].substr(work.size() + 1));
        if (Launched[solution].first == nullptr) return program;
        // A launcher names the working folder's files: the slot's copy names
        // the slot's own instead.
        std::string launcher;
        if (int error = Platform::ReadWholeFile(program, launcher, MaxProgramBytes); error != 0) {
            message = "Cannot read the launcher \"" + program + "\". " + Platform::ErrorText(error);
            return "";
        }
        std::string rewritten;
        for (std::size_t at = 0;;) {
            const std::size_t found = launcher.find(work, at);
            if (found == std::string::npos) {
                rewritten.append(launcher, at);
                break;
            }
            const std::size_t after = found + work.size();
            // Only the folder itself, not a neighbour whose name it begins (1 of 10).
            const bool whole = after == launcher.size() || !std::isalnum(static_cast<unsigned char>(launcher[after]));
            rewritten.append(launcher, at, found - at);
            rewritten += whole ? slot : work;
            at = after;
        }
        Platform::DeleteFile(program);
        if (int error = Platform::WriteNewFile(program, rewritten, true); error != 0) {
            message = "Cannot write the launcher \"" + program + "\". " + Platform::ErrorText(error);
            return "";
        }
        return program;
    }

    // The rules of the class's checks, made whole as a single check makes
    // them for itself; they depend on no solution, so they are made once,
    // and every solution is checked by the same. An error is each
    // solution's, as its own check would have ended with it.
    void ResolveRules() {
        try {
            const bool juryGiven = !CommandLine.Checker.empty() || !CommandLine.InteractorPath.empty();
            const std::string currentDirectory = juryGiven ? Platform::CurrentDirectory() : "";
            if (juryGiven && currentDirectory.empty()) throw std::runtime_error("Cannot read the current directory");
            Rules = ResolveCheckRules(CommandLine, CommandLine.TestsFolder, currentDirectory).Rules;
            // The class reads the reasons of every verdict but OK.
            Rules.Explain = true;
        } catch (const std::exception& error) {
            RulesError = CheckErrorText(error, CommandLine.TestsFolder);
        }
    }

    // Checks a piece: the tests it names, each in a slot of its own, or the
    // whole solution in its working folder. Its check gets the class's
    // rules whole, in a file of the class's private folder.
    void RunPiece(const TPiece& piece, std::size_t number, TSolutionReport& s) {
        if (!RulesError.empty()) {
            s.Status = TSolutionStatus::CheckFailed;
            s.Message = RulesError;
            return;
        }
        const std::string name = "piece-" + std::to_string(number + 1);
        std::string program = Programs[piece.Solution];
        std::string slot;
        TCheckRules rules = Rules;
        if (!piece.Tests.empty()) {
            rules.OnlyTests = piece.Tests;
            slot = JoinPath(Root, name);
            program = CopyForSlot(piece.Solution, slot, s.Message);
            if (program.empty()) {
                s.Status = TSolutionStatus::CheckFailed;
                Platform::RemoveTree(slot);
                return;
            }
        }
        const std::string rulesPath = JoinPath(Root, name + ".rules");
        if (int error = WriteRulesFile(rulesPath, rules); error != 0) {
            s.Status = TSolutionStatus::CheckFailed;
            s.Message = "Cannot write the rules of the check \"" + rulesPath + "\". " + Platform::ErrorText(error);
        } else {
            std::vector<std::string> command = {Self, "--json", "--explain", "--shared-rules", rulesPath};
            if (CommandLine.Console.Stats) command.push_back("--stats");
            command.insert(command.end(), {"--", program, CommandLine.TestsFolder});
            RunCheck(command, name, s);
            Platform::DeleteFile(rulesPath);
        }
        if (!slot.empty()) Platform::RemoveTree(slot);
    }

    void RunCheck(const std::vector<std::string>& command, const std::string& name, TSolutionReport& s) {
        Platform::THelperProcess helper;
        const std::string outputPath = JoinPath(Root, name + ".json");
        const std::string errorPath = JoinPath(Root, name + ".err");
        TRunning running(*this);
        if (int error = helper.Start(command, "", outputPath, errorPath); error != 0) {
            s.Status = TSolutionStatus::CheckFailed;
            s.Message = "Cannot start the check. " + Platform::ErrorText(error);
            return;
        }
        bool timedOut = false;
        if (!RunToEnd(helper, -1, timedOut)) return;
        std::string output, errors;
        Platform::ReadWholeFile(outputPath, output, 256u << 20);
        Platform::ReadWholeFile(errorPath, errors, 4096);
        Platform::DeleteFile(outputPath);
        Platform::DeleteFile(errorPath);
        const int status = helper.ExitCode();
        TClassReport one;
        const std::string error = ReadReport(output, s.Name, one);
        if ((status == 0 || status == 1 || status == 3) && error.empty() && one.Solutions.size() == 1 &&
            one.Solutions[0].Status == TSolutionStatus::Checked) {
            s.Tests = std::move(one.Solutions[0].Tests);
            s.Summary = std::move(one.Solutions[0].Summary);
            return;
        }
        s.Status = TSolutionStatus::CheckFailed;
        // The check's own error object says it best; else its standard error.
        std::vector<std::string> lines;
        const std::string prefix = "otvetomer-cli: ";
        for (std::string line : FirstLines(errors, 5, 2048)) {
            if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
            if (line.rfind("Tests named by the layout", 0) != 0 && line.rfind("The sandbox goes without", 0) != 0)
                lines.push_back(line);
        }
        if (!one.Solutions.empty() && one.Solutions[0].Summary.is_null() &&
            one.Solutions[0].Message != "the check wrote no summary")
            s.Message = one.Solutions[0].Message;
        else
            s.Message = lines.empty() ? "the check ended with status " + std::to_string(status) : Joined(lines, " ");
        if (!one.Solutions.empty()) s.Tests = std::move(one.Solutions[0].Tests);
    }

    // The solution's report from its pieces: its tests in their order, the
    // sums of their summaries, and the first failure in test order.
    void Gather(std::size_t i) {
        TSolutionReport& s = Results[i];
        std::vector<std::pair<int32_t, TSolutionReport>>& parts = Parts[i];
        if (!DealtByTest) {
            TSolutionReport& whole = parts[0].second;
            s.Status = whole.Status;
            s.Message = whole.Message;
            s.Tests = std::move(whole.Tests);
            s.Summary = std::move(whole.Summary);
            return;
        }
        std::sort(parts.begin(), parts.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        nlohmann::ordered_json summary = {{"type", "summary"}, {"tests", 0}, {"correct", 0}};
        for (auto& [first, part] : parts) {
            // A check that failed ends the solution's check there, as it
            // ends a check in turn: the tests after it are not told.
            if (s.Status != TSolutionStatus::Checked) break;
            for (nlohmann::ordered_json& test : part.Tests) {
                // The figures a share gives its gatherer are no part of the report.
                test.erase("share");
                s.Tests.push_back(std::move(test));
            }
            if (part.Status != TSolutionStatus::Checked) {
                s.Status = part.Status;
                s.Message = part.Message;
            }
            if (!part.Summary.is_object()) continue;
            for (const char* sum : {"tests", "correct", "total_cpu_ms", "not_run"})
                if (part.Summary.contains(sum)) summary[sum] = summary.value(sum, int64_t {0}) + part.Summary.value(sum, int64_t {0});
            for (const char* most : {"longest_cpu_ms", "peak_memory_kib"})
                if (part.Summary.contains(most))
                    summary[most] = std::max(summary.value(most, int64_t {0}), part.Summary.value(most, int64_t {0}));
            if (part.Summary.contains("points")) {
                summary["points"] = summary.value("points", 0.0) + part.Summary.value("points", 0.0);
            }
        }
        const int64_t tests = summary["tests"].get<int64_t>();
        const int status = tests == 0 ? ExitNothingToCheck
                           : summary["correct"].get<int64_t>() == tests ? ExitAllCorrect
                                                                        : ExitNotAllCorrect;
        summary["cli_exit_status"] = status;
        summary["exit_status"] = status;
        if (s.Status == TSolutionStatus::Checked) s.Summary = std::move(summary);
    }

    bool DealtByTest = false;
};

// Looks at one folder only, not at the folders inside it. Files of kind Other are listed too, and
// the caller filters them out. Returns an empty string, or the reason the folder cannot be read.
std::string SolutionCandidates(const std::string& folder, const std::string& source,
                               const std::vector<TCompiler>& compilers,
                               std::vector<std::pair<std::string, TKind>>& candidates) {
    std::vector<std::string> names;
    if (int error = Platform::ListFolder(folder, names); error != 0)
        return "Cannot read the folder \"" + source + "\". " + Platform::ErrorText(error);
    // The order of a folder's listing is not fixed, so sorting keeps the entries and warnings the
    // same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') continue;
        const std::string path = JoinPath(folder, name);
        if (IsFolder(path)) continue;
        candidates.push_back({name, KindOf(path, name, compilers)});
    }
    return "";
}

}  // namespace

int CreateWorkFolder(std::string& root) {
    RemoveLeftWorkFolders();
    if (int error = Platform::CreatePrivateFolder(root); error != 0) return error;
    // The result is ignored: the check works without the mark, but if it is killed, the next one
    // will leave the folder alone.
    Platform::WriteNewFile(JoinPath(root, ClassMark), "", false);
    return 0;
}

std::string FindSolutions(const std::string& solutions, const std::vector<TCompiler>& compilers,
                          std::vector<TSolutionEntry>& found, std::vector<std::string>& warnings) {
    if (!IsFolder(solutions)) {
        bool present = false;
        if (int error = Platform::PresenceOf(solutions, present); error != 0 || !present)
            return "Cannot open the solutions \"" + solutions + "\". " +
                   Platform::ErrorText(error != 0 ? error : Platform::ErrorNoSuchFile);
        const std::string name = FileNameOf(solutions);
        if (KindOf(solutions, name, compilers) == TKind::Other) {
            warnings.push_back(NotASolution(name, compilers));
            return "";
        }
        found.push_back({WithoutExtension(name), name, solutions});
        return "";
    }
    std::vector<std::string> names;
    if (int error = Platform::ListFolder(solutions, names); error != 0)
        return "Cannot read the solutions folder \"" + solutions + "\". " + Platform::ErrorText(error);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') continue;
        const std::string path = JoinPath(solutions, name);
        if (!IsFolder(path)) {
            const TKind kind = KindOf(path, name, compilers);
            if (kind == TKind::Other)
                warnings.push_back(NotASolution(name, compilers));
            else
                found.push_back({kind == TKind::Source || LowerAscii(name).ends_with(".exe") ? WithoutExtension(name) : name,
                                 name, path});
            continue;
        }
        // A student's folder: the source in it, or the program when there is no source.
        std::vector<std::pair<std::string, TKind>> candidates;
        if (std::string error = SolutionCandidates(path, name, compilers, candidates); !error.empty()) {
            warnings.push_back(error + "; skipped.");
            continue;
        }
        const bool anySource =
            std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.second == TKind::Source; });
        std::vector<std::string> chosen;
        for (const auto& [file, kind] : candidates)
            if (kind == (anySource ? TKind::Source : TKind::Program)) chosen.push_back(file);
        if (chosen.empty()) {
            warnings.push_back("Skipped the folder \"" + name + "\": it holds no program and no source.");
            continue;
        }
        if (chosen.size() > 1)
            warnings.push_back("The folder \"" + name + "\" holds " + std::to_string(chosen.size()) + " solutions (" +
                               Joined(chosen, ", ") + "); each is checked.");
        for (const std::string& file : chosen) {
            const std::string source = name + Platform::PathSeparator + file;
            found.push_back({chosen.size() == 1 ? name : source, source, JoinPath(path, file)});
        }
    }
    // Two solutions of one student are both checked, each named by its file.
    std::map<std::string, std::vector<std::size_t>> byName;
    for (std::size_t i = 0; i < found.size(); ++i) byName[found[i].Name].push_back(i);
    for (const auto& [name, indexes] : byName) {
        if (indexes.size() < 2) continue;
        std::vector<std::string> sources;
        for (std::size_t i : indexes) {
            found[i].Name = found[i].Source;
            sources.push_back(found[i].Source);
        }
        warnings.push_back("Several solutions of \"" + name + "\" (" + Joined(sources, ", ") + "); each is checked.");
    }
    return "";
}

namespace {

// Writes the reports asked for; false when one could not be written.
bool WriteReports(const TCommandLine& commandLine, const TClassReport& report, std::FILE* err) {
    bool written = true;
    for (const bool testRows : {false, true})
        for (const std::string& path : testRows ? commandLine.TestReportPaths : commandLine.ReportPaths)
            if (std::string error = WriteReportFile(path, report, testRows); !error.empty()) {
                std::fprintf(err, "%s.\n", error.c_str());
                written = false;
            }
    return written;
}

int Merge(const TCommandLine& commandLine, std::FILE* out, std::FILE* err) {
    TClassReport report;
    int status = ExitAllCorrect;
    for (const std::string& file : commandLine.ReportFiles) {
        std::string text;
        if (int error = Platform::ReadWholeFile(file, text, 1u << 30); error != 0) {
            std::fprintf(err, "Cannot read the report \"%s\". %s.\n", file.c_str(), Platform::ErrorText(error).c_str());
            status = ExitCheckFailed;
            continue;
        }
        const std::string name = WithoutExtension(FileNameOf(file));
        if (std::string error = ReadReport(text, name, report); !error.empty()) {
            std::fprintf(err, "The report \"%s\" cannot be read: %s.\n", file.c_str(), error.c_str());
            status = ExitCheckFailed;
        }
    }
    SortForTable(report);
    std::fputs(TableText(report, commandLine.Console.Explain).c_str(), out);
    std::fflush(out);
    if (!WriteReports(commandLine, report, err)) status = ExitCheckFailed;
    return status;
}

}  // namespace

int RunClassCommandLine(const TCommandLine& commandLine, std::FILE* out, std::FILE* err) {
    if (commandLine.Action == TCommandLine::TAction::Merge) return Merge(commandLine, out, err);

    TClassRun run(commandLine);
    run.Err = err;
    run.Compilers = DefaultCompilers();
    if (!commandLine.CompilersFile.empty()) {
        std::string text;
        if (int error = Platform::ReadWholeFile(commandLine.CompilersFile, text, 1u << 20); error != 0) {
            std::fprintf(err, "Cannot read the compilers' table \"%s\". %s.\n", commandLine.CompilersFile.c_str(),
                         Platform::ErrorText(error).c_str());
            return ExitCheckFailed;
        }
        if (std::string error = ReadCompilerTable(text, run.Compilers); !error.empty()) {
            std::fprintf(err, "The compilers' table \"%s\", %s.\n", commandLine.CompilersFile.c_str(), error.c_str());
            return ExitCheckFailed;
        }
    }
    if (int error = Platform::FolderError(commandLine.TestsFolder); error != 0) {
        std::fprintf(err, "Cannot open the tests folder \"%s\". %s.\n", commandLine.TestsFolder.c_str(),
                     Platform::ErrorText(error).c_str());
        return ExitCheckFailed;
    }
    std::vector<std::string> warnings;
    if (std::string error = FindSolutions(commandLine.Solutions, run.Compilers, run.Entries, warnings);
        !error.empty()) {
        std::fprintf(err, "%s.\n", error.c_str());
        return ExitCheckFailed;
    }
    if (!commandLine.Only.empty()) {
        // One entry of the class, named as in the class: for one job of many.
        const std::string& only = commandLine.Only;
        std::erase_if(run.Entries, [&](const TSolutionEntry& e) {
            return e.Source != only && e.Source.rfind(only + Platform::PathSeparator, 0) != 0;
        });
        std::erase_if(warnings, [&](const std::string& w) { return w.find("\"" + only) == std::string::npos; });
    }
    for (const std::string& warning : warnings) std::fprintf(err, "%s\n", warning.c_str());
    if (run.Entries.empty()) {
        std::fprintf(err, "No solutions in \"%s\".\n", commandLine.Solutions.c_str());
        return ExitNothingToCheck;
    }
    run.Self = Platform::OwnExecutablePath();
    if (run.Self.empty()) {
        std::fputs("Cannot find the checker's own executable.\n", err);
        return ExitCheckFailed;
    }
    if (int error = CreateWorkFolder(run.Root); error != 0) {
        std::fprintf(err, "Cannot create a working folder. %s.\n", Platform::ErrorText(error).c_str());
        return ExitCheckFailed;
    }
    Platform::InstallInterruptHandlers();
    const std::size_t count = run.Entries.size();
    run.Results.resize(count);
    run.Programs.resize(count);
    run.Launched.assign(count, {nullptr, ""});
    run.Parts.resize(count);
    run.PiecesLeft.assign(count, 0);
    const int32_t jobs = JobsAtOnce(commandLine.Jobs);
    std::fputs(UnfairJobsLine(jobs).c_str(), err);
    const auto inThreads = [&](std::size_t work, void (TClassRun::*part)()) {
        run.Next = 0;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < std::min<std::size_t>(work, static_cast<std::size_t>(jobs)); ++i)
            threads.emplace_back([&run, part] { (run.*part)(); });
        for (std::thread& thread : threads) thread.join();
    };
    // Every solution compiled first, then the checks: the class's work is
    // its pairs of a solution and a test, dealt out to the jobs as they
    // free up, a solution's tests on several at once; a solution whose
    // every test runs out of time holds up one job, not the class.
    inThreads(count, &TClassRun::Compile);
    // The rules once every solution is compiled, as the checks would have
    // found them at their start; none when no solution is to be checked.
    std::vector<int32_t> tests;
    if (std::any_of(run.Programs.begin(), run.Programs.end(), [](const std::string& p) { return !p.empty(); })) {
        run.ResolveRules();
        run.DealtByTest = run.RulesError.empty() && TestsToDeal(run.Rules, commandLine.TestsFolder, tests);
    }
    // A few tests a piece, so that a check's start costs little beside its
    // tests, while the pieces stay many more than the jobs (a part of a
    // solution's tests for each job at most), so that the jobs end near
    // each other however long a solution's tests take.
    const std::size_t slots = static_cast<std::size_t>(jobs);
    const std::size_t pieceSize = std::max<std::size_t>(
        1, std::min((tests.size() + 2 * slots - 1) / (2 * slots), count * tests.size() / (16 * slots)));
    for (std::size_t i = 0; i < count; ++i) {
        if (run.Programs[i].empty()) continue;
        if (!run.DealtByTest) {
            run.Pieces.push_back({i, {}});
            ++run.PiecesLeft[i];
            continue;
        }
        for (std::size_t start = 0; start < tests.size(); start += pieceSize) {
            const std::size_t end = std::min(tests.size(), start + pieceSize);
            run.Pieces.push_back({i, std::vector<int32_t>(tests.begin() + static_cast<std::ptrdiff_t>(start),
                                                          tests.begin() + static_cast<std::ptrdiff_t>(end))});
            ++run.PiecesLeft[i];
        }
    }
    inThreads(run.Pieces.size(), &TClassRun::Check);
    Platform::RemoveTree(run.Root);
    if (commandLine.Console.Stats) std::fputs(JobsRanLine(run.RanAtOnce).c_str(), err);
    if (const int signal = Platform::InterruptSignal(); signal != 0) {
        std::fputs("The class check was interrupted.\n", err);
        return 128 + signal;
    }

    TClassReport report;
    report.Solutions = std::move(run.Results);
    report.TestsFolder = commandLine.TestsFolder;
    report.Jobs = static_cast<int32_t>(jobs);
    SortForTable(report);
    std::fputs(TableText(report, commandLine.Console.Explain).c_str(), out);
    std::fflush(out);
    int status = ExitAllCorrect;
    for (const TSolutionReport& s : report.Solutions)
        if (s.Status == TSolutionStatus::NoCompiler || s.Status == TSolutionStatus::Unreadable ||
            s.Status == TSolutionStatus::CheckFailed)
            status = ExitCheckFailed;
    if (!WriteReports(commandLine, report, err)) status = ExitCheckFailed;
    return status;
}
