// otvetomer-cli [OPTION]... PROGRAM [TESTS_FOLDER]: one check, its log on
// standard output, its outcome in the exit status.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_observer.h"
#include "engine/engine.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

constexpr int ExitAllCorrect = 0;
constexpr int ExitNotAllCorrect = 1;
constexpr int ExitCheckFailed = 2;
constexpr int ExitNoTests = 3;
constexpr int ExitUsage = 64;   // EX_USAGE of sysexits.h

// The window hands over the full path its file dialog gives; a relative
// path from the command line is made full the same way, by putting the
// current directory in front and nothing else. Left relative, a path such
// as bin/solution would break: the program is started from inside its own
// folder, where the relative path no longer leads to it.
std::string FullProgramPath(const std::string& path, const std::string& currentDirectory) {
    if (Platform::IsFullPath(path)) return path;
    // A root ("/", "C:\") is the only folder that ends with its separator.
    if (Platform::EndsFolder(currentDirectory.back())) return currentDirectory + path;
    return currentDirectory + Platform::PathSeparator + path;
}

// The check itself takes a missing tests folder for one without tests, and
// with --save-answers even creates it. From a script that is a mistyped path
// passing as a success, so the command line refuses it first.
void RequireFolder(const std::string& folder) {
    if (int error = Platform::FolderError(folder); error != 0)
        throw std::runtime_error("Cannot open the tests folder \"" + folder + "\". " +
                                 Platform::ErrorText(error));
}

// Judged test by test, a program that cannot run would only fail every
// test; a script is better told at once.
void RequireExecutable(const char* what, const std::string& path) {
    const int error = Platform::ExecutableCheck(path);
    if (error == 0) return;
    // Windows' own text for a file that is no program has a "%1" in it.
    const std::string reason = error == Platform::ErrorNotExecutable ? "It is not executable"
                               : error == Platform::ErrorNotAProgram ? "It is not a program"
                                                                      : Platform::ErrorText(error);
    throw std::runtime_error(std::string("Cannot run the ") + what + " \"" + path + "\". " + reason);
}

int Check(const TCommandLine& commandLine) {
    std::string currentDirectory;
    if (!commandLine.TestsFolderGiven || !Platform::IsFullPath(commandLine.ProgramPath) ||
        (!commandLine.CheckerPath.empty() && !Platform::IsFullPath(commandLine.CheckerPath))) {
        currentDirectory = Platform::CurrentDirectory();
        if (currentDirectory.empty()) throw std::runtime_error("Cannot read the current directory");
    }
    TCheckSettings settings;
    settings.ProgramPath = FullProgramPath(commandLine.ProgramPath, currentDirectory);
    // The tests folder goes on exactly as given, as the window's field does.
    settings.TestsFolder = commandLine.TestsFolderGiven ? commandLine.TestsFolder : currentDirectory;
    settings.SaveAnswers = commandLine.SaveAnswers;
    RequireFolder(settings.TestsFolder);
    RequireExecutable("program", settings.ProgramPath);
    const std::string checkerPath =
        commandLine.CheckerPath.empty() ? "" : FullProgramPath(commandLine.CheckerPath, currentDirectory);
    if (!checkerPath.empty()) RequireExecutable("checker", checkerPath);

    TCheckOptions options;
    options.TimeLimitMs = commandLine.TimeLimitMs;
    options.MemoryLimitMiB = commandLine.MemoryLimitMiB;
    options.StandardIo = commandLine.StandardIo;
    options.Explain = commandLine.Explain;
    options.Compare = commandLine.Compare;
    options.InputName = commandLine.InputName;
    options.OutputName = commandLine.OutputName;
    options.CheckerPath = checkerPath;
    options.Layout = commandLine.Layout;
    // A problem package in the tests folder gives the rules that the
    // command line leaves open.
    const std::optional<TProblemPackage> package = LoadProblemPackage(settings.TestsFolder);
    if (package) {
        TGivenOptions given;
        given.TimeLimit = commandLine.TimeLimitMs.has_value();
        given.MemoryLimit = commandLine.MemoryLimitMiB != 0;
        given.StandardIo = commandLine.StandardIo;
        given.Compare = commandLine.CompareGiven;
        given.InputName = commandLine.InputNameGiven;
        given.OutputName = commandLine.OutputNameGiven;
        given.Checker = !commandLine.CheckerPath.empty();
        given.Layout = commandLine.Layout.has_value();
        std::vector<TRuleNote> notes;
        options = OptionsWithPackage(*package, options, given, &notes);
        if (commandLine.Explain) {
            std::string text = "The problem's rules (" + package->DescriptionPath + "):\n";
            for (const TRuleNote& note : notes) text += "  " + note.Rule + ": " + note.Origin + "\n";
            std::fputs(text.c_str(), stderr);
        }
    }
    if (!options.Layout && !options.Tests) {
        // Public archives name their tests in a few common ways.
        options.Layout = FindLayout(settings.TestsFolder);
        if (options.Layout)
            std::fputs(("Tests named by the layout \"" + options.Layout->Text() + "\".\n").c_str(), stderr);
    }
    TConsoleOptions consoleOptions;
    consoleOptions.Explain = commandLine.Explain;
    consoleOptions.Stats = commandLine.Stats;
    consoleOptions.Json = commandLine.Json;
    consoleOptions.StandardIo = options.StandardIo;
    consoleOptions.ProgramPath = settings.ProgramPath;
    consoleOptions.OutputName = options.OutputName;
    TConsoleObserver observer(stdout, consoleOptions);
    try {
        RunCheck(settings, options, observer);
    } catch (...) {
        // Before the error that ended the check.
        observer.WriteSavingReport();
        throw;
    }
    observer.WriteSavingReport();
    // A mistyped folder, or one of the wrong kind, must not pass in a script.
    const int status = observer.NoTests() ? ExitNoTests : observer.AllCorrect() ? ExitAllCorrect : ExitNotAllCorrect;
    observer.WriteSummary(status);
    return status;
}

int ReportError(const std::string& message) {
    std::fputs((WithFullStop(message) + "\n").c_str(), stderr);
    return ExitCheckFailed;
}

int PrintToStdout(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? ExitAllCorrect : ExitCheckFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Platform::PrepareStandardStreams();
    const TCommandLine commandLine = ParseCommandLine(Platform::CommandLineArguments(argc, argv));
    switch (commandLine.Action) {
    case TCommandLine::TAction::Help:
        return PrintToStdout(HelpText());
    case TCommandLine::TAction::Version:
        return PrintToStdout(VersionText());
    case TCommandLine::TAction::UsageError:
        std::fputs(("otvetomer-cli: " + commandLine.Error + "\n" + UsageText() +
                    "Try 'otvetomer-cli --help' for more information.\n").c_str(),
                   stderr);
        return ExitUsage;
    case TCommandLine::TAction::Check:
        break;
    }
    // Whatever ends the checker from here on, a guard process makes sure
    // that no program under test outlives it and no file of a test stays.
    Platform::RunUnderGuard();
    // Ctrl-C, a hang-up or a kill must not leave the program under test
    // running or a test input behind in its folder: the check stops at
    // once, puts the current test's files back and ends with the signal.
    Platform::InstallInterruptHandlers();
    // They ignore SIGPIPE too: a closed standard output (| head) cannot kill
    // the checker between a test's log line and putting its output away;
    // the write fails with EPIPE instead.
    // Errors end the check; the log keeps what was written, the message goes
    // to standard error as the window's error box would show it.
    try {
        return Check(commandLine);
    } catch (const EOutputClosed&) {
        // Quietly, once the check has put its files back.
        Platform::EndAsBrokenPipe();
    } catch (const ECheckInterrupted& interrupted) {
        ReportError(interrupted.what());
        return 128 + interrupted.Signal;
    } catch (const std::bad_alloc&) {
        return ReportError("Out of memory");
    } catch (const std::exception& error) {
        return ReportError(error.what());
    } catch (...) {
        return ReportError("Unknown error");
    }
}
