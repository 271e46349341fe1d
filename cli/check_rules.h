#pragma once
// The rules a check runs by, made whole from its command line: the checker
// and the interactor found and made programs, a problem package's rules
// under the options given, the layout of the tests found. A single check
// resolves them for itself; a check that starts checks of its own (the
// shares of --jobs, the pieces of a class) resolves them once and hands
// them over as they are (shared_rules.h), so that every one of those runs
// by the same rules and none reads the package again.

#include <exception>
#include <string>

#include "cli/command_line.h"
#include "engine/engine.h"
#include "engine/run/program_command.h"

// The full path of a program given on the command line: a relative path
// with the current directory in front, its leading "./" left out.
std::string FullProgramPath(const std::string& path, const std::string& currentDirectory);

// Throws std::runtime_error naming the path as given (what: "program",
// "checker") when the file cannot run: it is missing or not executable,
// or its interpreter is not on PATH.
void RequireRunnable(const char* what, const std::string& path, const std::string& given,
                     const TRunChoice& choice = {});

// The message of an error that ended a check, as standard error and the
// JSON error object give it (testsFolder: the folder as given).
std::string CheckErrorText(const std::exception& error, const std::string& testsFolder);

struct TResolvedRules {
    TCheckRules Rules;
    // What the check tells of them on standard error, in its order and
    // with its line breaks: under --explain where each of a package's rules
    // came from, a package's warnings, the layout the tests were found by.
    std::string Said;
};

// The rules of the check that the command line gives, on the tests of
// testsFolder; relative paths of the checker and the interactor are taken
// from currentDirectory. Throws std::runtime_error (an EPackageError for
// a package that cannot be read) on what the check cannot run by.
TResolvedRules ResolveCheckRules(const TCommandLine& commandLine, const std::string& testsFolder,
                                 const std::string& currentDirectory);
