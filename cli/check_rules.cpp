#include "cli/check_rules.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

// Judged test by test, a program that cannot run would only fail every
// test; a script is better told at once. The message names the path as
// the user gave it.
void RequireExecutable(const char* what, const std::string& path, const std::string& given) {
    const int error = Platform::ExecutableCheck(path);
    if (error == 0) return;
    // Windows' own text for a file that is no program has a "%1" in it.
    const std::string reason = error == Platform::ErrorNotExecutable ? "It is not executable"
                               : error == Platform::ErrorNotAProgram ? "It is not a program"
                                                                     : Platform::ErrorText(error);
    throw std::runtime_error(std::string("Cannot run the ") + what + " \"" + given + "\". " + reason);
}

// The checker or the interactor (what) as given: the path of one file, or
// a command line split as a shell splits it. Its program is a path, or a
// name found on PATH; a later word that names a file from the current
// directory is made full, since it runs in a folder of its own.
TChecker JuryProgramFor(const char* what, const std::string& given, TCheckerKind kind,
                        const std::string& currentDirectory) {
    if (given.empty()) return TChecker {kind, {}, {}};
    const auto presentFile = [&](const std::string& word) {
        bool present = false;
        return Platform::PresenceOf(FullProgramPath(word, currentDirectory), present) == 0 && present;
    };
    std::vector<std::string> words;
    if (presentFile(given)) {
        words = {given};
    } else if (!SplitCommandLine(given, words, !Platform::EndsFolder('\\')) || words.empty()) {
        throw std::runtime_error(std::string("Cannot read the ") + what + "'s command line \"" + given +
                                 "\": a quote is not closed");
    }
    std::string program = FullProgramPath(words[0], currentDirectory);
    const bool bareName = words[0].find('/') == std::string::npos
#ifdef _WIN32
                          && words[0].find_first_of("\\:") == std::string::npos
#endif
        ;
    if (bareName && !presentFile(words[0])) {
        const std::string found = Platform::FindOnPath(words[0]);
        if (!found.empty()) program = found;
    }
    RequireRunnable(what, program, program == FullProgramPath(words[0], currentDirectory) ? words[0] : program);
    TChecker checker = CheckerOfFile(program, kind);
    for (std::size_t i = 1; i < words.size(); ++i)
        checker.Command.push_back(words[i].empty() || !presentFile(words[i]) || Platform::IsFullPath(words[i])
                                      ? words[i]
                                      : FullProgramPath(words[i], currentDirectory));
    return checker;
}

}  // namespace

// The window hands over the full path its file dialog gives; a relative
// path from the command line is made full the same way, by putting the
// current directory in front and nothing else. Left relative, a path such
// as bin/solution would break: the program is started from inside its own
// folder, where the relative path no longer leads to it. A leading "./"
// says only that the path is relative: it is left out rather than put in
// the middle of the full path, where every message would show it.
std::string FullProgramPath(const std::string& path, const std::string& currentDirectory) {
    if (Platform::IsFullPath(path)) return path;
    std::size_t start = 0;
    while (path.size() > start + 2 && path[start] == '.' && Platform::EndsFolder(path[start + 1]) &&
           path[start + 1] != ':') {
        start += 2;
        while (start < path.size() && path[start] != ':' && Platform::EndsFolder(path[start])) ++start;
    }
    const std::string rest = path.substr(start);
    // A root ("/", "C:\") is the only folder that ends with its separator.
    if (Platform::EndsFolder(currentDirectory.back())) return currentDirectory + rest;
    return currentDirectory + Platform::PathSeparator + rest;
}

// A program that runs by an interpreter needs the interpreter on PATH and
// the file itself; any other needs to be executable.
void RequireRunnable(const char* what, const std::string& path, const std::string& given, const TRunChoice& choice) {
    const TProgramCommand command = CommandForProgram(path, choice);
    if (!command.MissingInterpreter.empty())
        throw std::runtime_error(std::string("Cannot run the ") + what + " \"" + given + "\". Its interpreter \"" +
                                 command.MissingInterpreter + "\" is not on PATH");
    if (command.Executable == path) return RequireExecutable(what, path, given);
    Platform::TEntryType type = Platform::TEntryType::Missing;
    int error = Platform::EntryTypeOf(path, type);
    if (error == 0 && type == Platform::TEntryType::Missing) error = Platform::ErrorNoSuchFile;
    if (error != 0)
        throw std::runtime_error(std::string("Cannot run the ") + what + " \"" + given + "\". " +
                                 Platform::ErrorText(error));
}

TResolvedRules ResolveCheckRules(const TCommandLine& commandLine, const std::string& testsFolder,
                                 const std::string& currentDirectory) {
    TResolvedRules resolved;
    TCheckRules& rules = resolved.Rules;
    rules = commandLine.Rules;
    rules.Checker = JuryProgramFor("checker", commandLine.Checker, commandLine.CheckerKind, currentDirectory);
    rules.Interactor =
        JuryProgramFor("interactor", commandLine.InteractorPath, commandLine.CheckerKind, currentDirectory);
    // A problem package in the tests folder gives the rules that the
    // command line leaves open.
    if (const std::optional<TProblemPackage> package = LoadProblemPackage(testsFolder)) {
        std::vector<TRuleNote> notes;
        rules = RulesWithPackage(*package, rules, commandLine.Given, &notes);
        // A Kattis interactive validator is the judge itself: a checker
        // given beside it would be passed over without a word.
        if (commandLine.Given.Checker && !commandLine.Given.Interactor && package->InteractorPath &&
            rules.Interactor.Kind == TCheckerKind::Kattis)
            throw std::runtime_error("The problem's interactive validator (" + package->InteractorPath.Origin +
                                     ") gives the verdict itself: check it without --checker");
        if (commandLine.Rules.Explain) {
            resolved.Said += "The problem's rules (" + package->DescriptionPath + "):\n";
            for (const TRuleNote& note : notes) resolved.Said += "  " + note.Rule + ": " + note.Origin + "\n";
            for (const TPackageNote& note : package->Notes)
                if (!note.Warning) resolved.Said += "  Note: " + note.Text + ".\n";
        }
        for (const TPackageNote& note : package->Notes)
            if (note.Warning) resolved.Said += "otvetomer-cli: " + note.Text + ".\n";
    }
    if (!rules.Layout && !rules.Tests) {
        // Public archives name their tests in a few common ways.
        rules.Layout = FindLayout(testsFolder);
        if (rules.Layout) resolved.Said += "Tests named by the layout " + rules.Layout->Description() + ".\n";
    }
    return resolved;
}

// The window shows a description file's error by its own text alone; here
// it also says which file it is.
std::string CheckErrorText(const std::exception& error, const std::string& testsFolder) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Out of memory.";
    if (dynamic_cast<const EInOutError*>(&error) != nullptr)
        return "testinfo.txt in \"" + testsFolder + "\": " + WithFullStop(error.what());
    return WithFullStop(error.what());
}
