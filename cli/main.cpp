// otvetomer-cli [OPTION]... PROGRAM [TESTS_FOLDER]: one check, its log on
// standard output, its outcome in the exit status.

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/check_rules.h"
#include "cli/class_check.h"
#include "cli/command_line.h"
#include "cli/console_observer.h"
#include "cli/exit_status.h"
#include "cli/report.h"
#include "cli/shared_rules.h"
#include "cli/shares.h"
#include "engine/run/compile.h"
#include "engine/engine.h"
#include "engine/run/program_command.h"
#include "engine/version.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

// The check itself takes a missing tests folder for one without tests, and
// with --save-answers even creates it. From a script that is a mistyped path
// passing as a success, so the command line refuses it first.
void RequireFolder(const std::string& folder) {
    if (int error = Platform::FolderError(folder); error != 0)
        throw std::runtime_error("Cannot open the tests folder \"" + folder + "\". " + Platform::ErrorText(error));
}

// Why a check found no tests, on standard error: what the folder was
// looked at for and the first few names it holds.
void SayNoTests(const std::string& folder, const std::optional<TTestLayout>& layout) {
    std::string message;
    if (!layout && FileIsPresent(TestInfoPath(folder))) {
        message = "No tests to check: testinfo.txt in \"" + folder + "\" gives no tests.";
    } else {
        message = "No tests were found in the folder \"" + folder + "\". Layouts looked for: ";
        if (layout) {
            message += layout->Description();
        } else {
            message += "\"test_#.txt:ans_#.txt\"";
            for (const TTestLayout& common : CommonLayouts()) message += "; " + common.Description();
        }
        message += ".";
        std::vector<std::string> names;
        Platform::ListFolder(folder, names);
        std::sort(names.begin(), names.end(), NaturalLess);
        constexpr std::size_t Shown = 5;
        if (names.empty()) {
            message += " The folder is empty.";
        } else {
            message += " The folder holds";
            for (std::size_t i = 0; i < names.size() && i < Shown; ++i)
                message += (i == 0 ? " \"" : ", \"") + VisibleBytes(names[i]) + "\"";
            if (names.size() > Shown) message += " and " + std::to_string(names.size() - Shown) + " more";
            message += ".";
        }
    }
    std::fputs(("otvetomer-cli: " + message + "\n").c_str(), stderr);
}

// An error that ended the check, already told to --json's reader; main
// puts its text on standard error.
class ECheckEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int CheckWith(const TCommandLine& commandLine, TCheckSettings& settings, std::optional<TConsoleObserver>& observer) {
    std::string currentDirectory;
    if (!commandLine.TestsFolderGiven || !Platform::IsFullPath(commandLine.ProgramPath) ||
        !commandLine.Checker.empty() || !commandLine.InteractorPath.empty()) {
        currentDirectory = Platform::CurrentDirectory();
        if (currentDirectory.empty()) throw std::runtime_error("Cannot read the current directory");
    }
    // The tests folder goes on exactly as given, as the window's field does.
    settings.TestsFolder = commandLine.TestsFolderGiven ? commandLine.TestsFolder : currentDirectory;
    settings.ProgramPath = FullProgramPath(commandLine.ProgramPath, currentDirectory);
    // A share of a check at once, or a piece of a class, takes the rules
    // of the check that started it whole.
    const bool shared = !commandLine.SharedRules.empty();
    const std::optional<TCheckRules> sharedRules =
        shared ? std::optional<TCheckRules>(ReadRulesFile(commandLine.SharedRules)) : std::nullopt;
    const TCheckRules& givenRules = shared ? *sharedRules : commandLine.Rules;
    // A source is compiled (once: it is kept in the state folder) and its
    // program checked from a folder of this check's own, removed at its
    // end; a compile error ends the check with the compiler's first lines.
    TSourceProgram source;
    settings.ProgramPath = source.Program(settings.ProgramPath, commandLine.ProgramPath, settings.TestsFolder,
                                          givenRules.Sandbox, commandLine.CompileTimeLimitMs);
    settings.SaveAnswers = commandLine.SaveAnswers;
    TConsoleOptions consoleOptions = commandLine.Console;
    consoleOptions.ProgramPath = settings.ProgramPath;
    consoleOptions.Share = !givenRules.OnlyTests.empty();
    observer.emplace(stdout, consoleOptions);

    RequireFolder(settings.TestsFolder);
    RequireRunnable("program", settings.ProgramPath, commandLine.ProgramPath, {givenRules.Python});

    TCheckRules options;
    if (shared) {
        options = *sharedRules;
    } else {
        TResolvedRules resolved = ResolveCheckRules(commandLine, settings.TestsFolder, currentDirectory);
        std::fputs(resolved.Said.c_str(), stderr);
        options = std::move(resolved.Rules);
    }
    // The explanations name the files the package gave.
    observer->FollowFiles(options.StandardIo, options.OutputName);
    try {
        if (SharesTests(commandLine))
            RunCheckInShares(settings, options, *observer, commandLine);
        else
            RunCheck(settings, options, *observer);
    } catch (...) {
        // Before the error that ended the check.
        observer->WriteSavingReport();
        throw;
    }
    observer->WriteSavingReport();
    if (observer->NoTests()) SayNoTests(settings.TestsFolder, givenRules.Layout);
    // A mistyped folder, or one of the wrong kind, must not pass in a script.
    const int status = observer->NoTests()      ? ExitNothingToCheck
                       : observer->AllCorrect() ? ExitAllCorrect
                                                : ExitNotAllCorrect;
    observer->WriteSummary(status);
    return status;
}

int Check(const TCommandLine& commandLine) {
    TCheckSettings settings;
    std::optional<TConsoleObserver> observer;
    try {
        return CheckWith(commandLine, settings, observer);
    } catch (const EOutputClosed&) {
        throw;
    } catch (const ECheckInterrupted&) {
        throw;
    } catch (const std::exception& error) {
        const std::string message = CheckErrorText(error, settings.TestsFolder);
        if (!observer) {
            TConsoleOptions jsonOnly;
            jsonOnly.Json = commandLine.Console.Json;
            observer.emplace(stdout, jsonOnly);
        }
        // A standard output that fails now must not hide the error itself,
        // which standard error still gets.
        try {
            observer->WriteError(message);
        } catch (const std::exception&) {}
        throw ECheckEnded(message);
    }
}

// An error on standard error, named by the program, as GNU programs do.
int ReportError(const std::string& message) {
    std::fputs(("otvetomer-cli: " + WithFullStop(message) + "\n").c_str(), stderr);
    return ExitCheckFailed;
}

int PrintToStdout(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? ExitAllCorrect : ExitCheckFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Platform::PrepareStandardStreams();
    const std::vector<std::string> args = Platform::CommandLineArguments(argc, argv);
    const TCommandLine commandLine = ParseCommandLine(args);
    switch (commandLine.Action) {
        case TCommandLine::TAction::Class:
        case TCommandLine::TAction::Merge:
            // A whole class: many checks, each a process of its own (class_check.h).
            return RunClassCommandLine(commandLine, stdout, stderr);
        case TCommandLine::TAction::Help:
            return PrintToStdout(HelpText());
        case TCommandLine::TAction::Version:
            return PrintToStdout(VersionText("otvetomer-cli"));
        case TCommandLine::TAction::UsageError:
            std::fputs(("otvetomer-cli: " + commandLine.Error + "\n" + UsageText() +
                        "Try 'otvetomer-cli --help' for more information.\n")
                           .c_str(),
                       stderr);
            return ExitUsage;
        case TCommandLine::TAction::Check:
            break;
    }
    // Whatever ends the checker from here on, a guard process makes sure
    // that no program under test outlives it and no file of a test stays.
    // A check shared among checks of their own (--jobs) runs no program
    // itself: each of those has its guard, and each is stopped as by
    // SIGTERM when this one ends, however it ends.
    if (!SharesTests(commandLine)) Platform::RunUnderGuard();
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
