#include "engine/check/check_run.h"
#include "engine/check/tests_guard.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/errors.h"
#include "engine/compare/file_comparison.h"
#include "engine/file_paths.h"
#include "engine/run/program_runner.h"
#include "engine/testset/folder.h"
#include "engine/run/program_command.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/placement_journal.h"
#include "platform/process.h"

namespace {

// The files of one test.
struct TTestFiles {
    std::string TestInput;
    std::string Answer;
    std::string SavedAnswer;
    std::string Input;   // input.txt in the program's folder
    std::string Output;  // output.txt in the program's folder
};

// How saving goes in this check: whether it was asked for, and why the
// saved-answers folder is not there when it could not be made.
struct TSaving {
    bool Asked = false;
    int FolderError = 0;
};

// Where the output's name stands after a test.
struct TPutAway {
    bool Free = false;  // nothing is left under it
    int Error = 0;      // what the program left there could not be removed
    int SaveError = 0;  // why the answer was not saved, when it was to be
};

// Puts the output away: a regular file into the saved answers when asked
// (never over an earlier one, and as a file of its own), otherwise, or
// when that move fails, deleted; anything else the program left there is
// removed, a folder with what it holds, a link itself, never what it
// points to, and never saved. What stood there before the test
// (outputBefore) and is not a file is the user's and stays.
TPutAway PutAwayOutput(const TTestFiles& files, const TSaving& saving, const Platform::TFileId& outputBefore) {
    // Without saving, a file, a link or nothing goes in one call, as it
    // does on most tests; only what that leaves is looked at.
    if (!saving.Asked && Platform::RemoveEntry(files.Output, false)) return {true, 0, 0};
    Platform::TEntryType type = Platform::TEntryType::Missing;
    if (int error = Platform::EntryTypeOf(files.Output, type); error != 0) return {false, error, 0};
    if (type == Platform::TEntryType::Missing) return {true, 0, 0};
    if (type == Platform::TEntryType::Folder && outputBefore.IsSet() &&
        Platform::FileIdOf(files.Output) == outputBefore)
        return {false, 0, 0};
    int saveError = 0;
    if (type == Platform::TEntryType::RegularFile && saving.Asked) {
        saveError =
            saving.FolderError != 0 ? saving.FolderError : Platform::MoveToOwnFile(files.Output, files.SavedAnswer);
        if (saveError == 0) return {true, 0, 0};
    }
    const int error = Platform::RemoveTree(files.Output);
    return {error == 0, error, saveError};
}

// Tells the observer of an answer that was not saved.
void TellNotSaved(TCheckObserver& observer, const TTestFiles& files, int32_t number, int error) {
    TUnsavedAnswer unsaved;
    unsaved.Number = number;
    unsaved.Folder = FolderOfFile(files.SavedAnswer);
    unsaved.SavedPath = files.SavedAnswer;
    unsaved.Error = error;
    unsaved.EarlierAnswerKept = error == Platform::ErrorFileExists;
    observer.AnswerNotSaved(unsaved);
}

// The error for a test input that could not be placed; both folders are
// as they were.
[[noreturn]] void ThrowPlacingError(const Platform::TPlacedCopy& copy) {
    using TStep = Platform::TPlacedCopy::TStep;
    switch (copy.FailedStep()) {
        case TStep::OpenSource:
            throw EFOpenError(copy.FailedPath(), copy.Error());
        case TStep::ReadSource:
            throw EReadError(copy.FailedPath(), copy.Error());
        case TStep::CreateTarget:
            throw EFCreateError(copy.FailedPath(), copy.Error());
        case TStep::WriteTarget:
            break;
    }
    throw EWriteError(copy.FailedPath(), copy.Error());
}

bool RegularFileAt(const std::string& path) {
    Platform::TEntryType type = Platform::TEntryType::Missing;
    return Platform::EntryTypeOf(path, type) == 0 && type == Platform::TEntryType::RegularFile;
}

// A private folder for the files of a check on standard input and output,
// removed with what is left in it.
class TPrivateFolder {
public:
    ~TPrivateFolder() {
        if (!Path.empty()) Platform::RemovePrivateFolder(Path);
    }
    std::string Path;
};

// A copy of source at target, or an empty file when there is no regular
// source to copy, for the checker to read.
void PlaceCopyOrEmpty(const std::string& source, const std::string& target, Platform::TPlacedCopy& copy) {
    const auto placed = copy.Place(source, target);
    if (placed == Platform::TPlacedCopy::TResult::Placed) return;
    if (placed == Platform::TPlacedCopy::TResult::Failed) ThrowPlacingError(copy);
    Platform::TFileDescriptor empty;
    if (int error = Platform::CreateNewFile(target, empty); error != 0) throw EFCreateError(target, error);
}

// The start of what the checker wrote: a few lines, at most a few KiB.
std::string FirstLinesOf(const std::string& path) {
    constexpr std::size_t MaxBytes = 2048;
    constexpr int MaxLines = 5;
    Platform::TFileDescriptor file;
    if (Platform::OpenRegularFile(path, file) != 0) return "";
    std::string text(MaxBytes, '\0');
    std::size_t length = 0;
    while (length < MaxBytes) {
        const ssize_t n = Platform::ReadSome(file, text.data() + length, MaxBytes - length);
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
    }
    text.resize(length);
    int lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && ++lines == MaxLines) {
            text.resize(i + 1);
            break;
        }
    }
    return text;
}

// Removes a folder the checker was given and what it left in it; what
// is left deeper goes with the check's private folder.
void RemoveFeedbackFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (Platform::ListFolder(folder, names) == 0)
        for (const std::string& name : names) Platform::RemoveEntry(folder + "/" + name);
    Platform::RemoveEntry(folder);
}

// The verdict of a checker or an interactor that has ended, by its
// convention, from its exit code and the first lines it wrote (and a
// Kattis one's score and judge message). Throws ECheckerFailed, its text
// starting with on, when it failed itself: it could not start, ran out
// of its boundMs, was ended by a signal or crashed.
TCheckerReport JuryVerdict(TCheckerKind kind, const TRunReport& run, int32_t boundMs, const std::string& firstLines,
                           const std::optional<std::string>& score, const std::optional<std::string>& judgeMessage,
                           const std::string& on) {
    if (run.StartError != 0) throw ECheckerFailed(on + ": it could not start. " + Platform::ErrorText(run.StartError));
    if (run.Result.TimedOut)
        throw ECheckerFailed(on + ": it ran out of its time limit of " + std::to_string(boundMs) + " ms" +
                             QuotedFirstLines(firstLines));
    if (run.End.BySignal)
        throw ECheckerFailed(on + ": it was ended by signal " + Platform::SignalName(run.End.Signal) +
                             QuotedFirstLines(firstLines));
    // A crash on Windows ends it with an exception code, which reads as
    // a negative status: that too is the jury's failure, never a verdict.
    if (run.End.ExitCode < 0)
        throw ECheckerFailed(on + ": it ended with exit status " + Platform::ExitCodeText(run.End.ExitCode) +
                             QuotedFirstLines(firstLines));
    TCheckerReport report = ReadCheckerVerdict(kind, run.End.ExitCode, firstLines, score, on);
    if (judgeMessage) report.Feedback = *judgeMessage;
    return report;
}

// What a checker or an interactor may reach in its sandbox: its folder of
// the check; its other words (a script an interpreter runs) and the
// folders its files lie in (a jury's own files beside it), read, never
// written.
// The hidden folder of its own that a version manager keeps an
// interpreter in (~/.pyenv/shims/python3: ~/.pyenv), which the interpreter
// reads; empty for the system's, which lie in the folders read anyway.
std::string HiddenInstallationOf(const std::string& executable) {
    const std::string bin = ProgramFolder(executable);
    const std::string installation = bin.size() > 1 ? ProgramFolder(bin.substr(0, bin.size() - 1)) : "";
    const std::string name = installation.size() > 1 ? installation.substr(0, installation.size() - 1) : "";
    const std::size_t slash = name.rfind('/');
    return slash != std::string::npos && slash + 1 < name.size() && name[slash + 1] == '.' ? name : "";
}

Platform::TSandboxProfile JuryProfile(const TChecker& jury, const std::string& folder) {
    Platform::TSandboxProfile profile {jury.Command.front(), folder, {}, {}};
    profile.OwnWorkFolder = true;
    profile.AlsoReadable.assign(jury.Command.begin() + 1, jury.Command.end());
    // A checker in a script runs by its interpreter, wherever that is kept.
    if (jury.Command.size() > 1)
        if (const std::string installation = HiddenInstallationOf(jury.Command.front()); !installation.empty())
            profile.ReadableFolders.push_back(installation);
    for (const std::string& word : jury.Command)
        if (RegularFileAt(word))
            profile.ReadableFolders.push_back(ProgramFolder(word).empty() ? "." : ProgramFolder(word));
    return profile;
}

// Runs the problem's checker on copies of the test's input, the program's
// output and the answer, in a folder of the check's own, by its
// convention, under the test's time limit and the program's address-space
// bound, with the test's number in its environment. Throws ECheckerFailed
// when the checker itself fails.
TCheckerReport RunChecker(const TTestFiles& files, const TCheckRules& options, const std::string& folder,
                          int32_t timeLimitMs, const TRunOptions& programRun, int32_t number) {
    const TChecker& checker = options.Checker;
    const bool kattis = checker.Kind == TCheckerKind::Kattis;
    const std::string input = folder + "/input", output = folder + "/output", answer = folder + "/answer",
                      log = folder + "/checker-output", feedback = folder + "/feedback-" + std::to_string(number);
    TRunReport run;
    std::string firstLines;
    std::optional<std::string> judgeMessage, score;
    {
        Platform::TPlacedCopy inputCopy, outputCopy, answerCopy;
        PlaceCopyOrEmpty(files.TestInput, input, inputCopy);
        // Only a regular file is an answer; anything else is an empty one.
        if (RegularFileAt(files.Output)) {
            PlaceCopyOrEmpty(files.Output, output, outputCopy);
        } else {
            PlaceCopyOrEmpty("", output, outputCopy);
        }
        PlaceCopyOrEmpty(files.Answer, answer, answerCopy);
        Platform::TFileDescriptor logFile, outputFile;
        if (int error = Platform::CreateNewFile(log, logFile); error != 0) throw EFCreateError(log, error);

        TRunOptions runOptions;
        runOptions.Start.Arguments.assign(checker.Command.begin() + 1, checker.Command.end());
        if (kattis) {
            if (int error = Platform::CreateFolders(feedback); error != 0) throw EFCreateError(feedback, error);
            if (int error = Platform::OpenForReading(output, outputFile); error != 0) throw EFOpenError(output, error);
            runOptions.Start.StandardInput = outputFile.Get();
            runOptions.Start.Arguments.insert(runOptions.Start.Arguments.end(), {input, answer, feedback + "/"});
        } else {
            runOptions.Start.Arguments.insert(runOptions.Start.Arguments.end(), {input, output, answer});
        }
        runOptions.Start.Arguments.insert(runOptions.Start.Arguments.end(), checker.ExtraArguments.begin(),
                                          checker.ExtraArguments.end());
        runOptions.WorkDir = folder;
        runOptions.Start.StandardOutput = logFile.Get();
        runOptions.Start.StandardError = logFile.Get();
        runOptions.Start.Limits.AddressSpaceLimit = programRun.Start.Limits.AddressSpaceLimit;
        runOptions.Start.Sandbox = programRun.Start.Sandbox;
        runOptions.Start.SandboxProfile = 1;
        runOptions.Start.KeptEnvironment = options.KeptEnvironment;
        runOptions.Start.KeptEnvironment.push_back(TestNumberVariable);
        TProgramRunner runner;
        // Only the checker is told the number; the program under test never is.
        Platform::SetEnvironmentValue(TestNumberVariable, std::to_string(number));
        try {
            run = runner.RunWith(checker.Command.front(), timeLimitMs, runOptions);
        } catch (...) {
            Platform::ClearEnvironmentValue(TestNumberVariable);
            throw;
        }
        Platform::ClearEnvironmentValue(TestNumberVariable);
        logFile.Reset();
        outputFile.Reset();
        firstLines = FirstLinesOf(log);
        if (kattis) {
            if (RegularFileAt(feedback + "/judgemessage.txt"))
                judgeMessage = FirstLinesOf(feedback + "/judgemessage.txt");
            if (RegularFileAt(feedback + "/score.txt")) score = FirstLinesOf(feedback + "/score.txt");
            RemoveFeedbackFolder(feedback);
        }
        for (const std::string& path : {input, output, answer}) Platform::RemoveEntry(path);
        inputCopy.Remove();
        outputCopy.Remove();
        answerCopy.Remove();
        Platform::RemoveEntry(log);
    }
    const std::string on = "The checker \"" + checker.Text() + "\" failed on test " + std::to_string(number);
    return JuryVerdict(checker.Kind, run, timeLimitMs, firstLines, score, judgeMessage, on);
}

// Runs one interactive test: the program under test against the
// interactor, which alone gets copies of the test's input and answer, in
// a folder of the test's own, removed with all the interactor left there.
// Fills in the program's run, what the interaction showed and what the
// interactor said, and returns whether the answer was accepted: by the
// interactor, and then by the checker on the interactor's output file
// when there is one (testlib only). A checker or interactor that fails
// throws ECheckerFailed.
bool RunInteractiveTest(const TTestFiles& files, const TCheckRules& options, const std::string& checkerFolder,
                        const std::string& interactorFolder, Platform::TSandbox* interactorSandbox,
                        const TProgramCommand& program, int32_t timeLimitMs, const TRunOptions& programRun,
                        int32_t number, TTestDetail& detail) {
    // Inside the interactor's own folder of the check, which its sandbox
    // lets it write in and the program's never lets the program see.
    TPrivateFolder testFolder;
    const std::string folder = interactorFolder + "/test-" + std::to_string(number);
    if (int error = Platform::CreateFolders(folder); error != 0) throw EFCreateError(folder, error);
    testFolder.Path = folder;
    const TChecker& interactor = options.Interactor;
    const bool kattis = interactor.Kind == TCheckerKind::Kattis;
    const std::string input = folder + "/input", answer = folder + "/answer", output = folder + "/output",
                      feedback = folder + "/feedback", log = folder + "/interactor-output";
    Platform::TPlacedCopy inputCopy, answerCopy, outputCopy;
    PlaceCopyOrEmpty(files.TestInput, input, inputCopy);
    PlaceCopyOrEmpty(files.Answer, answer, answerCopy);
    if (kattis) {
        if (int error = Platform::CreateFolders(feedback); error != 0) throw EFCreateError(feedback, error);
    } else {
        PlaceCopyOrEmpty("", output, outputCopy);
    }
    Platform::TFileDescriptor logFile;
    if (int error = Platform::CreateNewFile(log, logFile); error != 0) throw EFCreateError(log, error);

    TInteractionRun run;
    run.ProgramPath = program.Executable;
    run.Program.Start.Arguments = programRun.Start.Arguments;
    run.Program.Start.Limits = programRun.Start.Limits;
    run.Program.Start.Sandbox = programRun.Start.Sandbox;
    run.Program.Start.SandboxProfile = 0;
    run.Program.Start.KeptEnvironment = options.KeptEnvironment;
    run.TimeLimitMs = timeLimitMs;
    run.InteractorPath = interactor.Command.front();
    run.Interactor.Start.Arguments.assign(interactor.Command.begin() + 1, interactor.Command.end());
    if (kattis) {
        run.Interactor.Start.Arguments.insert(run.Interactor.Start.Arguments.end(), {input, answer, feedback + "/"});
    } else {
        run.Interactor.Start.Arguments.insert(run.Interactor.Start.Arguments.end(), {input, output, answer});
    }
    run.Interactor.Start.Arguments.insert(run.Interactor.Start.Arguments.end(), interactor.ExtraArguments.begin(),
                                          interactor.ExtraArguments.end());
    run.Interactor.WorkDir = folder;
    run.Interactor.Start.StandardError = static_cast<int>(logFile.Get());
    run.Interactor.Start.Limits.AddressSpaceLimit = programRun.Start.Limits.AddressSpaceLimit;
    run.Interactor.Start.Sandbox = interactorSandbox;
    run.Interactor.Start.SandboxProfile = 0;
    run.Interactor.Start.KeptEnvironment = options.KeptEnvironment;
    run.Interactor.Start.KeptEnvironment.push_back(TestNumberVariable);
    // Only the interactor is told the number; the program under test never is.
    run.InteractorEnvironment = {{TestNumberVariable, std::to_string(number)}};
    run.InteractorBoundMs = timeLimitMs > INT32_MAX - InteractorExtraMs ? INT32_MAX : timeLimitMs + InteractorExtraMs;
    TInteractionReport interaction = RunInteraction(run);
    logFile.Reset();
    const std::string firstLines = FirstLinesOf(log);
    std::optional<std::string> judgeMessage, score;
    if (kattis) {
        if (RegularFileAt(feedback + "/judgemessage.txt")) judgeMessage = FirstLinesOf(feedback + "/judgemessage.txt");
        if (RegularFileAt(feedback + "/score.txt")) score = FirstLinesOf(feedback + "/score.txt");
    }
    detail.Run = interaction.Program;
    const TRunReport ended = interaction.Interactor;
    detail.Interaction = std::move(interaction);

    const std::string on = "The interactor \"" + interactor.Text() + "\" failed on test " + std::to_string(number);
    detail.InteractorVerdict =
        JuryVerdict(interactor.Kind, ended, run.InteractorBoundMs, firstLines, score, judgeMessage, on);
    detail.Points = detail.InteractorVerdict->Points;
    const bool accepted = detail.InteractorVerdict->Outcome == TCheckerOutcome::Accepted;
    // The checker judges only an answer that the program gave in full and
    // the interactor took.
    const TRunReport& programEnd = detail.Run;
    const bool programEnded = !programEnd.Result.TimedOut && programEnd.Result.ExitCode == 0 &&
                              !OverMemoryLimit(programEnd.Usage.PeakRssKiB, options.MemoryLimitMiB);
    if (!accepted || kattis || options.Checker.Empty() || !programEnded) return accepted;
    TTestFiles judged = files;
    judged.Output = output;
    detail.Checker = RunChecker(judged, options, checkerFolder, timeLimitMs, programRun, number);
    detail.Points = detail.Checker->Points;
    return detail.Checker->Outcome == TCheckerOutcome::Accepted;
}

// Whether a checker's points for test n are all the test can have: the
// points its group gives it, a test by test (none: the checker's figure
// stays a partial verdict).
bool FullMarks(const std::vector<TTestGroup>& groups, int32_t n, double points) {
    for (const TTestGroup& group : groups) {
        if (group.Grading == TGroupGrading::Complete) continue;
        for (std::size_t i = 0; i < group.Tests.size() && i < group.TestPoints.size(); ++i)
            if (group.Tests[i] == n && group.TestPoints[i] > 0) return points >= group.TestPoints[i] - 1e-9;
    }
    return false;
}

// Whether the program's answer is accepted: by the checker when there is
// one, else by the comparison. Fills in what was found for the detail.
bool AnswerAccepted(const TTestFiles& files, const TCheckRules& options, const std::string& checkerFolder,
                    int32_t timeLimitMs, const TRunOptions& programRun, int32_t number, TTestDetail& detail) {
    if (!options.Checker.Empty()) {
        detail.Checker = RunChecker(files, options, checkerFolder, timeLimitMs, programRun, number);
        detail.Points = detail.Checker->Points;
        return detail.Checker->Outcome == TCheckerOutcome::Accepted;
    }
    if (options.Compare.Mode == TCompareMode::Lines) return AnswerMatches(files.Output, files.Answer);
    TTokenDifference difference = TokenDifferenceOfFiles(files.Output, files.Answer, options.Compare);
    const bool accepted = !difference.Found;
    if (!accepted && options.Explain) detail.TokenDifference = std::move(difference);
    return accepted;
}

// The groups of a check: which tests passed, which group has stopped at
// its first failure, and the score they make.
class TGroupStops {
public:
    TGroupStops(const TCheckRules& options, const TTestSet& testSet)
        : Groups(options.Groups),
          First(testSet.FirstNumber),
          Passed(static_cast<std::size_t>(testSet.TestCount), false),
          Failed(options.Groups.size(), 0) {
        std::vector<std::string> names;
        for (const TTestGroup& group : Groups) {
            for (int32_t n : group.Tests)
                if (n < First || n - First >= testSet.TestCount)
                    throw std::runtime_error("The problem package is not usable: " + options.GroupsOrigin +
                                             ": the group \"" + group.Name + "\" names test " + std::to_string(n) +
                                             ", which is not there");
            names.push_back(group.Name);
        }
        for (const TTestGroup& group : Groups)
            for (const std::string& dependency : group.DependsOn)
                if (std::find(names.begin(), names.end(), dependency) == names.end())
                    throw std::runtime_error("The problem package is not usable: " + options.GroupsOrigin +
                                             ": the group \"" + group.Name + "\" depends on \"" + dependency +
                                             "\", which is not a group");
    }

    // The group that stopped before test n, or none.
    const TTestGroup* StoppedGroupOf(int32_t n) const {
        for (std::size_t g = 0; g < Groups.size(); ++g)
            if (Groups[g].StopAtFailure && Failed[g] != 0 && Contains(Groups[g], n)) return &Groups[g];
        return nullptr;
    }

    void Judged(int32_t n, bool passed) {
        Passed[static_cast<std::size_t>(n - First)] = passed;
        if (passed) return;
        for (std::size_t g = 0; g < Groups.size(); ++g)
            if (Failed[g] == 0 && Contains(Groups[g], n)) Failed[g] = n;
    }

    TCheckScore Score() const {
        TCheckScore score;
        for (std::size_t g = 0; g < Groups.size(); ++g) {
            const TTestGroup& group = Groups[g];
            TGroupScore result;
            result.Name = group.Name;
            result.FirstFailed = Failed[g];
            // A test not run has not passed either.
            bool whole = true;
            double sum = 0, least = -1, max = 0;
            for (std::size_t i = 0; i < group.Tests.size(); ++i) {
                const double points = i < group.TestPoints.size() ? group.TestPoints[i] : 0;
                const bool passed = Passed[static_cast<std::size_t>(group.Tests[i] - First)];
                whole = whole && passed;
                if (passed) sum += points;
                const double earned = passed ? points : 0;
                least = least < 0 ? earned : std::min(least, earned);
                max = group.Grading == TGroupGrading::Min ? (i == 0 ? points : std::min(max, points)) : max + points;
            }
            switch (group.Grading) {
                case TGroupGrading::Complete:
                    result.MaxPoints = group.Points;
                    result.Points = whole ? group.Points : 0;
                    break;
                case TGroupGrading::Sum:
                    result.MaxPoints = max;
                    result.Points = sum;
                    break;
                case TGroupGrading::Min:
                    result.MaxPoints = max;
                    result.Points = least < 0 ? 0 : least;
                    break;
            }
            for (const std::string& dependency : group.DependsOn) {
                const auto other = std::find_if(Groups.begin(), Groups.end(), [&](const TTestGroup& candidate) {
                    return candidate.Name == dependency;
                });
                if (!WholeGroupPassed(*other)) {
                    result.FailedDependency = dependency;
                    result.Points = 0;
                    break;
                }
            }
            score.Points += result.Points;
            score.MaxPoints += result.MaxPoints;
            score.Groups.push_back(result);
        }
        return score;
    }

private:
    static bool Contains(const TTestGroup& group, int32_t n) {
        return std::find(group.Tests.begin(), group.Tests.end(), n) != group.Tests.end();
    }
    bool WholeGroupPassed(const TTestGroup& group) const {
        for (int32_t n : group.Tests)
            if (!Passed[static_cast<std::size_t>(n - First)]) return false;
        return true;
    }

    const std::vector<TTestGroup>& Groups;
    int32_t First;
    std::vector<bool> Passed;
    std::vector<int32_t> Failed;  // each group's first failed test; 0: none yet
};

// What every test of one check shares, made once before the first: the
// caller's settings and rules as they were at the start, the folders and
// files of the check, the tests, the program's command and its sandbox,
// and how the check has gone so far. Made in this order, gone in the
// reverse one.
struct TCheck {
    TCheck(const TCheckSettings& settings, const TCheckRules& options)
        : Settings(settings), Options(options), Interactive(!Options.Interactor.Empty()) {
        // In an interaction the program has no files: as on standard streams.
        if (Interactive) Options.StandardIo = true;
    }

    // Taken once: the caller's objects may change while observers run.
    const TCheckSettings Settings;
    TCheckRules Options;
    const bool Interactive;
    std::string ProgramFolderPath;
    Platform::TFolderLock FolderLock;
    TPrivateFolder PrivateFolder;       // the test's files on standard input and output
    std::string InputPath, OutputPath;  // where the program's input and output lie
    TPrivateFolder CheckerFolder, InteractorFolder;
    Platform::TPlacementJournal Journal;
    TTestSet TestSet;
    std::optional<TGroupStops> Stops;
    TRunOptions RunOptions;
    TSaving Saving;
    TProgramCommand Program;
    std::optional<Platform::TSandbox> Sandbox, InteractorSandbox;
    // Where the sandbox cannot keep the tests' files unchanged: their
    // copies, which the check reads, and the watch over the originals.
    TPrivateFolder GuardFolder;
    TTestsGuard Guard;
    TProgramRunner Runner;

    int32_t Correct = 0;
    // Set once a test has ended the check early: the rest are not run.
    bool Stopped = false;
    int32_t TimeLimitsHit = 0;
    // Whether the last test left the output's name free: then nothing is
    // there to record before the next one, and it is not looked at again.
    bool OutputNameFree = false;
};

// Whether test n is one of those the check runs.
bool Chosen(const TCheckRules& options, int32_t n) {
    return options.OnlyTests.empty() ||
           std::find(options.OnlyTests.begin(), options.OnlyTests.end(), n) != options.OnlyTests.end();
}

// Takes the program folder's lock and makes the folders the check keeps
// its files in, then opens the journal of what it places in the program's
// folder. Throws EFolderInUse when another check holds that folder, and
// the error of a folder or a file that cannot be made or cleared.
void OpenFolders(TCheck& check, TCheckObserver& observer) {
    const TCheckRules& options = check.Options;
    // Two checks in one program folder would take each other's input.txt
    // and output.txt. A folder that does not exist holds no program, and
    // nothing is placed there.
    const std::string& programFolder = check.ProgramFolderPath = ProgramFolder(check.Settings.ProgramPath);
    if (int error = check.FolderLock.TryLock(programFolder); error == Platform::ErrorLockHeld) {
        throw EFolderInUse(programFolder.empty() ? Platform::CurrentDirectory() : programFolder);
    } else if (error != 0 && error != Platform::ErrorNoSuchFile && error != Platform::ErrorNoSuchPath) {
        throw EFOpenError(programFolder, error);
    }
    // On standard input and output the test's files lie in a folder of the
    // check's own, which the program is never told of: it reads its
    // standard input, opened read-only, and writes its standard output.
    if (options.StandardIo) {
        if (int error = Platform::CreatePrivateFolder(check.PrivateFolder.Path); error != 0)
            throw EFCreateError("a temporary folder", error);
    }
    const std::string filesFolder = options.StandardIo ? check.PrivateFolder.Path + "/" : programFolder;
    check.InputPath = filesFolder + (options.StandardIo ? "input.txt" : options.InputName);
    check.OutputPath = filesFolder + (options.StandardIo ? "output.txt" : options.OutputName);
    if (!options.Checker.Empty()) {
        if (int error = Platform::CreatePrivateFolder(check.CheckerFolder.Path); error != 0)
            throw EFCreateError("a temporary folder", error);
    }
    if (check.Interactive) {
        if (int error = Platform::CreatePrivateFolder(check.InteractorFolder.Path); error != 0)
            throw EFCreateError("a temporary folder", error);
    }
    if (check.FolderLock.IsLocked() && !options.StandardIo) {
        const auto opening = check.Journal.Open(programFolder, check.InputPath, check.OutputPath);
        // What a check left that cannot be removed yet would be taken for the
        // user's own input.txt, or judged as the first test's output.
        if (opening.LeftoverError != 0) throw EFRemoveError(opening.LeftoverPath, opening.LeftoverError);
        if (opening.JournalError != 0) observer.JournalNotKept(opening.StateFolder, opening.JournalError);
    }
}

// Reads the tests, their groups and the limits they run under, tells the
// observer how many tests are checked, and makes the saved-answers folder
// when answers are saved (why it could not be made is kept for each
// answer). Throws the errors of the test set and of its groups.
void ReadTests(TCheck& check, TCheckObserver& observer) {
    const TCheckRules& options = check.Options;
    TTestSet& testSet = check.TestSet;
    testSet = options.Tests    ? *options.Tests
              : options.Layout ? LoadTestSet(check.Settings.TestsFolder, *options.Layout)
                               : LoadTestSet(check.Settings.TestsFolder);
    check.Stops.emplace(options, testSet);
    if (!testSet.MissingNumbers.empty()) {
        observer.AddLogLine("  Примечание: в номерах тестов пропуски (нет " + testSet.MissingNumbers +
                            "): тесты проверяются все, по порядку номеров, под номерами подряд, с именами их файлов");
        observer.AddLogLine("");
    }
    if (options.TimeLimitMs) testSet.TimeLimitMs = *options.TimeLimitMs;
    check.RunOptions.Start.Limits.AddressSpaceLimit = AddressSpaceFor(options.MemoryLimitMiB);
    check.RunOptions.Start.Limits.MemoryLimitKiB = options.MemoryLimitMiB * 1024;
    // As contest judges give it: the stack may take the whole memory limit.
    check.RunOptions.Start.Limits.StackLimitMiB = StackLimitFor(options.MemoryLimitMiB);
    // A share counts its own tests alone: all of them right is a success.
    int32_t testCount = testSet.TestCount;
    if (!options.OnlyTests.empty()) {
        testCount = 0;
        for (int32_t i = 0; i < testSet.TestCount; ++i)
            if (Chosen(options, testSet.FirstNumber + i)) ++testCount;
    }
    observer.SetTestCount(testCount);
    check.Saving.Asked = check.Settings.SaveAnswers;
    if (check.Settings.SaveAnswers)
        check.Saving.FolderError = Platform::CreateFolders(SavedAnswersFolder(testSet.Folder));
}

// Makes the program's command and, with the sandbox, the sandbox every run
// of the check uses (and the interactor's own), telling the observer
// what the machine's sandbox lacks. Throws EFCreateError when a sandbox
// cannot be made.
void PrepareProgram(TCheck& check, TCheckObserver& observer) {
    const TCheckRules& options = check.Options;
    const TTestSet& testSet = check.TestSet;
    const std::string& programFolder = check.ProgramFolderPath;
    // The test's number is the checker's alone, also when the checker's own
    // environment had one.
    Platform::ClearEnvironmentValue(TestNumberVariable);
    // A script or a Java program runs by its interpreter, in its own
    // folder; the JVM is bounded as judges bound it.
    const TProgramCommand& program = check.Program =
        CommandForProgram(check.Settings.ProgramPath, {options.Python, true, options.MemoryLimitMiB});
    check.RunOptions.Start.Arguments = program.Arguments;
    check.RunOptions.WorkDir = programFolder;
    check.RunOptions.Start.KeptEnvironment = options.KeptEnvironment;
    // One sandbox for the whole check: made once, used by every run.
    if (!options.Sandbox) return;
    Platform::TSandboxSettings sandboxSettings;
    // The program itself, or its interpreter and its file (a script, a jar).
    Platform::TSandboxProfile tested {program.Executable, programFolder.empty() ? "." : programFolder, {}, {}};
    tested.AlsoReadable = program.Arguments;
    tested.AlsoReadable.push_back(check.Settings.ProgramPath);
    if (program.Executable != check.Settings.ProgramPath) {
        const std::string installation = HiddenInstallationOf(program.Executable);
        if (!installation.empty()) tested.ReadableFolders.push_back(installation);
    }
    sandboxSettings.Profiles.push_back(tested);
    if (!options.Checker.Empty())
        sandboxSettings.Profiles.push_back(JuryProfile(options.Checker, check.CheckerFolder.Path));
    sandboxSettings.TestsFolder = testSet.Folder;
    for (int32_t i = 0; i < testSet.TestCount; ++i) {
        const int32_t n = testSet.FirstNumber + i;
        sandboxSettings.Inputs.push_back(testSet.Layout ? testSet.InputPaths[i] : TestFilePath(testSet.Folder, n));
        sandboxSettings.Answers.push_back(testSet.Layout ? testSet.AnswerPaths[i] : AnswerFilePath(testSet.Folder, n));
    }
    sandboxSettings.MinFileSize = MinFileSizeLimit;
    sandboxSettings.AnswerFactor = FileSizeLimitFactor;
    sandboxSettings.ProcessLimit = SandboxProcessLimit;
    if (!options.StandardIo) sandboxSettings.FolderFiles = {options.InputName, options.OutputName};
    check.Sandbox.emplace();
    if (int error = check.Sandbox->Open(sandboxSettings); error != 0) throw EFCreateError("the sandbox", error);
    // Where the program sees a private copy of its folder, its files are
    // placed and taken there, and its real folder is never written: the
    // journal has nothing to record.
    if (const std::string& copy = check.Sandbox->FilesFolder(); !copy.empty() && !options.StandardIo) {
        check.Journal.Close();
        check.InputPath = JoinPath(copy, options.InputName);
        check.OutputPath = JoinPath(copy, options.OutputName);
    }
    if (!check.Sandbox->Missing().empty()) observer.SandboxIncomplete(check.Sandbox->Missing());
    const auto& missing = check.Sandbox->Missing();
    if (std::any_of(missing.begin(), missing.end(), [](const auto& part) { return part.TestsChangeable; })) {
        if (int error = Platform::CreatePrivateFolder(check.GuardFolder.Path); error != 0)
            throw EFCreateError("a temporary folder", error);
        std::vector<std::string> watched = sandboxSettings.Inputs;
        watched.insert(watched.end(), sandboxSettings.Answers.begin(), sandboxSettings.Answers.end());
        watched.push_back(TestInfoPath(testSet.Folder));
        check.Guard.Open(watched, check.GuardFolder.Path);
    }
    check.RunOptions.Start.Sandbox = &*check.Sandbox;
    if (check.Interactive) {
        // The interactor runs while the program does: in a sandbox of
        // its own, as a checker may, in its own folder.
        sandboxSettings.Profiles = {JuryProfile(options.Interactor, check.InteractorFolder.Path)};
        check.InteractorSandbox.emplace();
        if (int error = check.InteractorSandbox->Open(sandboxSettings); error != 0)
            throw EFCreateError("the sandbox", error);
    }
}

// Logs test i as not run when the check has stopped, or its group has at
// its first failure; returns whether it did.
bool ReportedNotRun(const TCheck& check, int32_t i, TCheckObserver& observer) {
    const int32_t n = check.TestSet.FirstNumber + i;
    const TTestGroup* stoppedGroup = check.Stops->StoppedGroupOf(n);
    if (!check.Stopped && !stoppedGroup) return false;
    TTestDetail notRun;
    notRun.Number = n;
    notRun.Verdict = TVerdict::NotRun;
    notRun.VerdictText = check.Stopped ? VerdictNotRun : NotRunInGroupVerdictText(stoppedGroup->Name);
    if (!check.TestSet.TestNames.empty()) notRun.TestName = check.TestSet.TestNames[i];
    observer.TestJudged(notRun);
    observer.AddLogLine("  Тест " + std::to_string(n) + ": " + notRun.VerdictText);
    return true;
}

// The files of test i.
TTestFiles FilesOfTest(const TCheck& check, int32_t i) {
    const TTestSet& testSet = check.TestSet;
    const int32_t n = testSet.FirstNumber + i;
    // Where the tests are watched, the test is read from their copies.
    return {check.Guard.CopyOf(testSet.Layout ? testSet.InputPaths[i] : TestFilePath(testSet.Folder, n)),
            check.Guard.CopyOf(testSet.Layout ? testSet.AnswerPaths[i] : AnswerFilePath(testSet.Folder, n)),
            SavedAnswerPath(testSet.Folder, n), check.InputPath, check.OutputPath};
}

// Places the test's input for the program: a copy, so that the test input
// never leaves the tests folder. An input file already there is never
// replaced (every test then runs on it), a missing test input places
// nothing, and a program that is not there, or one that talks with an
// interactor, gets nothing placed. Returns whether the program is there.
// Throws the error of a copy that could not be placed; both folders are
// then as they were.
bool PlaceInput(TCheck& check, const TTestFiles& files, Platform::TPlacedCopy& input) {
    bool programPresent = false;
    if (Platform::PresenceOf(check.Settings.ProgramPath, programPresent) == 0 && programPresent && !check.Interactive) {
        const auto placed = input.Place(files.TestInput, files.Input,
                                        [&](const Platform::TFileId& id) { check.Journal.InputPlaced(id); });
        if (placed == Platform::TPlacedCopy::TResult::Failed) ThrowPlacingError(input);
    }
    return programPresent;
}

// What is known of test i before it runs.
TTestDetail DetailBeforeRun(const TCheck& check, int32_t i, bool programPresent) {
    TTestDetail detail;
    detail.Number = check.TestSet.FirstNumber + i;
    detail.TimeLimitMs = check.TestSet.TimeLimitMs;
    detail.MemoryLimitMiB = check.Options.MemoryLimitMiB;
    detail.ProgramPresent = programPresent;
    if (check.Sandbox) {
        detail.FileSizeLimit = check.Sandbox->FileSizeLimit();
        detail.FolderSizeLimit = check.Sandbox->FolderSizeLimit();
    }
    if (!check.TestSet.TestNames.empty()) detail.TestName = check.TestSet.TestNames[i];
    if (!check.Options.StandardIo) detail.InputName = check.Options.InputName;
    return detail;
}

// Runs the program on the test, on its standard streams when the check
// uses them (an empty input when the test has none), or against the
// interactor; a program that is not there fails to start as itself. Fills
// in detail.Run, and with an interactor what it and the checker said;
// returns whether the interaction's answer was accepted (false without
// one). Throws the errors of the test's files and ECheckerFailed.
bool RunProgram(TCheck& check, const TTestFiles& files, const Platform::TPlacedCopy& input, TTestDetail& detail) {
    const TCheckRules& options = check.Options;
    TRunOptions& runOptions = check.RunOptions;
    const int32_t n = detail.Number;
    bool interactionAccepted = false;
    // The descriptors are the program's: closed here once it has ended.
    Platform::TFileDescriptor standardInput, standardOutput;
    if (options.StandardIo && detail.ProgramPresent && !check.Interactive) {
        if (!input.IsPlaced()) {
            // No test input: the program reads an empty one.
            Platform::TFileDescriptor empty;
            if (int error = Platform::CreateNewFile(files.Input, empty); error != 0)
                throw EFCreateError(files.Input, error);
        }
        if (int error = Platform::OpenForReading(files.Input, standardInput); error != 0)
            throw EFOpenError(files.Input, error);
        if (int error = Platform::CreateNewFile(files.Output, standardOutput); error != 0)
            throw EFCreateError(files.Output, error);
        runOptions.Start.StandardInput = standardInput.Get();
        runOptions.Start.StandardOutput = standardOutput.Get();
    }
    if (check.Interactive) {
        interactionAccepted = RunInteractiveTest(files, options, check.CheckerFolder.Path, check.InteractorFolder.Path,
                                                 check.InteractorSandbox ? &*check.InteractorSandbox : nullptr,
                                                 check.Program, check.TestSet.TimeLimitMs, runOptions, n, detail);
    } else if (detail.ProgramPresent) {
        // A program that is not there fails to start as itself, never
        // as an interpreter that finds no script.
        detail.Run = check.Runner.RunWith(check.Program.Executable, check.TestSet.TimeLimitMs, runOptions);
    } else {
        TRunOptions missing = runOptions;
        missing.Start.Arguments.clear();
        detail.Run = check.Runner.RunWith(check.Settings.ProgramPath, check.TestSet.TimeLimitMs, missing);
    }
    runOptions.Start.StandardInput = runOptions.Start.StandardOutput = -1;
    return interactionAccepted;
}

// Counts a judged test: a correct one, the groups' results, and tells the
// observer of every test that ended within its time.
void CountJudged(TCheck& check, const TTestDetail& detail, TCheckObserver& observer) {
    if (detail.Verdict == TVerdict::Ok) ++check.Correct;
    if (detail.Verdict != TVerdict::TimeLimit) observer.TestFinished(detail.Number, check.Correct);
    check.Stops->Judged(detail.Number, detail.Verdict == TVerdict::Ok);
}

// Judges the run: a time-out, then the memory limit, the exit status, and
// the answer (by the interaction, the checker or the comparison), with
// its points or, with an explanation, where it differs. Fills in the
// verdict, counts a correct test, tells the observer of every test that
// ended within its time, and notes the result for the groups. Throws the
// comparison's errors and ECheckerFailed.
void Judge(TCheck& check, const TTestFiles& files, bool interactionAccepted, TTestDetail& detail,
           TCheckObserver& observer) {
    const TCheckRules& options = check.Options;
    const int32_t n = detail.Number;
    const TRunResult& result = detail.Run.Result;
    // Only an explanation tells of it: the plain check makes no extra call.
    if (options.Explain) detail.OutputPresent = RegularFileAt(files.Output);
    // An interactor that ended first with a wrong answer gives the verdict,
    // as judges take it, whatever the program did after (waiting for a
    // reply that never came, or failing).
    const bool rejectedFirst = check.Interactive && detail.Interaction &&
                               detail.Interaction->EndedFirst == TInteractionSide::Interactor &&
                               detail.InteractorVerdict &&
                               detail.InteractorVerdict->Outcome == TCheckerOutcome::WrongAnswer;
    if (result.TimedOut && !rejectedFirst) {
        detail.Verdict = TVerdict::TimeLimit;
        detail.VerdictText = VerdictTimeLimit;
    } else {
        if (rejectedFirst) {
            detail.Verdict = TVerdict::WrongAnswer;
            detail.VerdictText = VerdictWrongAnswer;
        } else if (OverMemoryLimit(detail.Run.Usage.PeakRssKiB, options.MemoryLimitMiB)) {
            detail.Verdict = TVerdict::MemoryLimit;
            detail.VerdictText = VerdictMemoryLimit;
        } else if (result.ExitCode != 0 || detail.Run.FolderOverLimit) {
            detail.Verdict = TVerdict::RunTimeError;
            detail.VerdictText = VerdictRunError;
        } else if (check.Interactive ? interactionAccepted
                                     : AnswerAccepted(files, options, check.CheckerFolder.Path,
                                                      check.TestSet.TimeLimitMs, check.RunOptions, n, detail)) {
            detail.Verdict = TVerdict::Ok;
            detail.VerdictText = OkVerdictText(result.ElapsedMs);
        } else if (const std::optional<TCheckerReport>& jury =
                       detail.Checker ? detail.Checker : detail.InteractorVerdict;
                   jury && jury->Outcome == TCheckerOutcome::Points) {
            if (FullMarks(options.Groups, n, *detail.Points)) {
                detail.Verdict = TVerdict::Ok;
                detail.VerdictText = OkVerdictText(result.ElapsedMs);
            } else {
                detail.Verdict = TVerdict::Points;
                detail.VerdictText = PointsVerdictText(*detail.Points);
            }
        } else {
            detail.Verdict = TVerdict::WrongAnswer;
            detail.VerdictText = VerdictWrongAnswer;
            if (options.Explain && !check.Interactive && options.Checker.Empty() &&
                options.Compare.Mode == TCompareMode::Lines)
                detail.Difference = LineDifferenceOfFiles(files.Output, files.Answer);
        }
    }
    CountJudged(check, detail, observer);
}

// A file of the test's that stayed in the program's folder, and why.
struct TRemoval {
    std::string Path;
    int Error = 0;
};

// Takes the input's copy away, and the empty input made on standard
// input. A copy that stays (the program made its folder read-only) would
// be the next test's input: it is returned, recorded in the journal, for
// the check to end once the test is logged and its output put away.
TRemoval RemoveInput(TCheck& check, const TTestFiles& files, Platform::TPlacedCopy& input) {
    TRemoval removal;
    if (input.Remove() != 0) {
        removal = {input.FailedPath(), input.Error()};
        check.Journal.KeepRecord();
    }
    if (check.Options.StandardIo && !input.IsPlaced()) Platform::DeleteFile(files.Input);
    return removal;
}

// Tells the observer of the judged test and logs its verdict line.
void ReportVerdict(const TTestDetail& detail, TCheckObserver& observer) {
    observer.TestJudged(detail);
    observer.AddLogLine("  Тест " + std::to_string(detail.Number) + ": " + detail.VerdictText);
}

// Puts the output away (saved when asked) and tells the observer of an
// answer that was not saved. Throws EFRemoveError when a file of the test
// stays, the input's (removal) before the output's, recorded in the
// journal: it would be judged as the next test's.
void PutAwayFiles(TCheck& check, const TTestFiles& files, const Platform::TFileId& outputBefore, int32_t n,
                  TRemoval removal, TCheckObserver& observer) {
    const TPutAway output = PutAwayOutput(files, check.Saving, outputBefore);
    check.OutputNameFree = output.Free;
    if (output.SaveError != 0) TellNotSaved(observer, files, n, output.SaveError);
    if (output.Error != 0 && removal.Error == 0) removal = {files.Output, output.Error};
    if (removal.Error != 0) {
        check.Journal.KeepRecord();
        throw EFRemoveError(removal.Path, removal.Error);
    }
}

// After an error that ends the check: leaves neither the input's copy nor
// the test's output in the program's folder, as far as they can go (what
// cannot is left to the journal), and says what was not saved; never
// throws, so that the error that ended the check goes on.
void PutAwayAfterError(TCheck& check, const TTestFiles& files, Platform::TPlacedCopy& input,
                       const Platform::TFileId& outputBefore, int32_t n, TCheckObserver& observer) {
    if (input.Remove() != 0) check.Journal.KeepRecord();
    const TPutAway output = PutAwayOutput(files, check.Saving, outputBefore);
    if (output.Error != 0) check.Journal.KeepRecord();
    if (output.SaveError != 0) {
        // Said too, but the error that ended the check goes on whatever the observer does.
        try {
            TellNotSaved(observer, files, n, output.SaveError);
        } catch (...) {}
    }
}

// Whether the test's verdict ends the check: at the first test that is not
// OK with FailFast, or at the MaxTimeLimits-th time-out.
void NoteStop(TCheck& check, TVerdict verdict) {
    if (verdict == TVerdict::TimeLimit) ++check.TimeLimitsHit;
    check.Stopped = (check.Options.FailFast && verdict != TVerdict::Ok) ||
                    (check.Options.MaxTimeLimits > 0 && check.TimeLimitsHit >= check.Options.MaxTimeLimits);
}

// An output the program made and then made unreadable is its own doing:
// it counts as none, and the test gets its verdict. One that lay there
// before the run and cannot be read stays, and fails the check.
void DropUnreadableOutput(const TTestFiles& files, const Platform::TFileId& outputBefore) {
    Platform::TFileDescriptor output;
    if (Platform::OpenRegularFile(files.Output, output) != Platform::ErrorAccessDenied) return;
    if (outputBefore.IsSet() && Platform::FileIdOf(files.Output) == outputBefore) return;
    Platform::RemoveTree(files.Output);
}

// Puts back the tests' files the program changed, where they are
// watched, and tells the observer of each.
void RestoreTests(TCheck& check, TCheckObserver& observer) {
    if (!check.Guard.IsOpen()) return;
    for (const TTestsGuard::TChange& change : check.Guard.RestoreChanged())
        observer.TestFileChanged(change.Path, change.Error);
}

// One test, in its steps: the input placed, the program run, its answer
// judged, the verdict reported, the files put away. An error ends the
// check and passes on, after the input and the output are put away as
// far as they can go.
void CheckTest(TCheck& check, int32_t i, TCheckObserver& observer) {
    const int32_t n = check.TestSet.FirstNumber + i;
    observer.TestStarting(n);
    const TTestFiles files = FilesOfTest(check, i);
    const Platform::TFileId outputBefore =
        check.OutputNameFree ? Platform::TFileId {} : Platform::FileIdOf(files.Output);
    check.Journal.TestStarting(outputBefore);
    Platform::TPlacedCopy input;
    const bool programPresent = PlaceInput(check, files, input);
    check.Journal.RunStarting();
    TRemoval removal;
    TVerdict verdict = TVerdict::Ok;
    try {
        TTestDetail detail = DetailBeforeRun(check, i, programPresent);
        const bool interactionAccepted = RunProgram(check, files, input, detail);
        DropUnreadableOutput(files, outputBefore);
        Judge(check, files, interactionAccepted, detail, observer);
        removal = RemoveInput(check, files, input);
        verdict = detail.Verdict;
        ReportVerdict(detail, observer);
        RestoreTests(check, observer);
    } catch (...) {
        PutAwayAfterError(check, files, input, outputBefore, n, observer);
        try {
            RestoreTests(check, observer);
        } catch (...) {}
        throw;
    }
    PutAwayFiles(check, files, outputBefore, n, removal, observer);
    NoteStop(check, verdict);
}

// With groups: tells the observer the score, then logs it a group a line
// and the sum.
void ReportScore(const TCheck& check, TCheckObserver& observer) {
    if (check.Options.Groups.empty()) return;
    const TCheckScore score = check.Stops->Score();
    observer.Scored(score);
    observer.AddLogLine("");
    for (const TGroupScore& group : score.Groups) {
        // A group that gives no points (a package's samples) has nothing to say.
        if (group.Name.empty() || group.MaxPoints <= 0) continue;
        std::string line =
            "  Группа " + group.Name + ": " + ScoreText(group.Points) + " из " + ScoreText(group.MaxPoints);
        if (!group.FailedDependency.empty()) {
            line += " (не пройдена группа " + group.FailedDependency + ")";
        } else if (group.FirstFailed != 0) {
            line += " (не пройден тест " + std::to_string(group.FirstFailed) + ")";
        }
        observer.AddLogLine(line);
    }
    observer.AddLogLine("Баллы: " + ScoreText(score.Points) + " из " + ScoreText(score.MaxPoints));
}

// A test that a source ran, as one run here goes on once judged.
void CheckTestOfSource(TCheck& check, int32_t i, TTestSource& source, TCheckObserver& observer) {
    const TTestDetail detail = source.Judged(i, observer);
    CountJudged(check, detail, observer);
    source.Report(detail, observer);
    NoteStop(check, detail.Verdict);
}

// The check from its header to its closing line: its tests here, or by
// the source when there is one.
void RunTests(TCheck& check, TTestSource* source, TCheckObserver& observer) {
    observer.AddLogLine("Результаты проверки:");
    for (const std::string& note : check.Options.LogNotes) observer.AddLogLine("  Примечание: " + note);
    observer.AddLogLine("");
    if (!source) OpenFolders(check, observer);
    ReadTests(check, observer);
    if (source) {
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < check.TestSet.TestCount; ++i)
            if (Chosen(check.Options, check.TestSet.FirstNumber + i)) indexes.push_back(i);
        source->Begin(check.TestSet, indexes);
    } else {
        PrepareProgram(check, observer);
    }
    for (int32_t i = 0; i < check.TestSet.TestCount; ++i) {
        if (!Chosen(check.Options, check.TestSet.FirstNumber + i)) continue;
        if (ReportedNotRun(check, i, observer)) {
            // What runs ahead is of no use once the check has stopped.
            if (source && check.Stopped) source->Stop();
            continue;
        }
        if (source)
            CheckTestOfSource(check, i, *source, observer);
        else
            CheckTest(check, i, observer);
    }
    if (source) source->Stop();
    ReportScore(check, observer);
    observer.AddLogLine("");
    observer.AddLogLine("...проверка завершена");
}

}  // namespace

std::string ScoreText(double points) {
    // Hundredths at most, with a decimal comma, no zeros at the end.
    const long long hundredths = std::llround(points * 100);
    std::string text = std::to_string(hundredths / 100);
    if (const long long rest = hundredths % 100; rest != 0) {
        text += ",";
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

void RunCheck(const TCheckSettings& settings, TCheckObserver& observer) {
    RunCheck(settings, TCheckRules {}, observer);
}

void TTestSource::Report(const TTestDetail& detail, TCheckObserver& observer) { ReportVerdict(detail, observer); }

namespace {

// A file of the program's that failed in the copy of its folder is named
// as the program sees it, in its own folder.
[[noreturn]] void ThrowAsInProgramFolder(const TCheck& check, const EFileError& error) {
    const std::string copy = check.Sandbox ? check.Sandbox->FilesFolder() + "/" : "";
    if (copy.size() < 2 || error.Path.rfind(copy, 0) != 0) throw;
    const std::string shown = check.ProgramFolderPath + error.Path.substr(copy.size());
    const int code = error.SystemError;
    if (dynamic_cast<const EFOpenError*>(&error)) throw EFOpenError(shown, code);
    if (dynamic_cast<const EReadError*>(&error)) throw EReadError(shown, code);
    if (dynamic_cast<const EFCreateError*>(&error)) throw EFCreateError(shown, code);
    if (dynamic_cast<const EWriteError*>(&error)) throw EWriteError(shown, code);
    if (dynamic_cast<const EFRemoveError*>(&error)) throw EFRemoveError(shown, code);
    throw;
}

}  // namespace

void RunCheck(const TCheckSettings& settings, const TCheckRules& options, TCheckObserver& observer) {
    TCheck check(settings, options);
    try {
        RunTests(check, nullptr, observer);
    } catch (const EFileError& error) {
        ThrowAsInProgramFolder(check, error);
    }
}

void RunCheck(const TCheckSettings& settings, const TCheckRules& options, TCheckObserver& observer,
              TTestSource& source) {
    TCheck check(settings, options);
    // Whatever ends the check, nothing of it runs on.
    struct TStopAtEnd {
        TTestSource& Source;
        ~TStopAtEnd() { Source.Stop(); }
    } stopAtEnd {source};
    RunTests(check, &source, observer);
}
