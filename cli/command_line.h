#pragma once
// The command line of otvetomer-cli:
//   otvetomer-cli [OPTION]... PROGRAM [TESTS_FOLDER]
//   otvetomer-cli --class SOLUTIONS TESTS_FOLDER [OPTION]...
//   otvetomer-cli --merge-reports REPORT... [--report FILE]
// Every option is one row of a table (command_line.cpp) that the parser,
// the help and the test of the man page read. As GNU programs read theirs:
// options may stand anywhere; "--" ends them, so that a path beginning
// with "-" can be given; an option's value follows it as the next argument
// or after "="; a long option may be shortened to any beginning that no
// other option shares; short options may be bundled ("-hV").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_observer.h"
#include "engine/engine.h"

struct TCommandLine {
    enum class TAction { Check, Class, Merge, Help, Version, UsageError };

    TAction Action = TAction::UsageError;
    std::string ProgramPath;
    std::string TestsFolder;  // for --class too
    bool TestsFolderGiven = false;
    bool SaveAnswers = false;
    // The rules of the check as given; the checker and the interactor are
    // the words below, made programs by the check.
    TCheckRules Rules;
    // Which of the rules were given, to stand over a problem package's.
    TGivenRules Given;
    // How the log is written; the program's path is the check's to fill.
    TConsoleOptions Console;
    std::string Checker;  // the checker's path or command line; empty: none
    TCheckerKind CheckerKind = TCheckerKind::Testlib;
    std::string InteractorPath;  // empty: none; the checker kind is its convention
    int32_t Jobs = 0;            // --jobs N; 0: the default
    std::string SharedRules;     // --shared-rules FILE: a share's rules whole

    // --class SOLUTIONS and --merge-reports REPORT...
    std::string Solutions;
    std::vector<std::string> ReportFiles;  // the reports to merge
    std::vector<std::string> ReportPaths;      // --report FILE, any number of them
    std::vector<std::string> TestReportPaths;  // --report-tests FILE.csv, any number of them
    int32_t CompileTimeLimitMs = 60000;
    std::string CompilersFile;  // --compilers FILE
    std::string Only;           // --only NAME: that entry of SOLUTIONS alone

    std::string Error;  // what was wrong, for TAction::UsageError
};

// The largest memory limit taken, in MiB.
constexpr uint32_t MaxMemoryLimitMiB = 1024 * 1024;

// The command lines an option goes with, as bits of TOption::Lines.
enum TCommandLineKind : unsigned {
    SingleCheckLine = 1,   // PROGRAM [TESTS_FOLDER]
    ClassCheckLine = 2,    // --class SOLUTIONS TESTS_FOLDER
    MergeReportsLine = 4,  // --merge-reports REPORT...
    AnyLine = 7,
};

// Where an option is told of.
enum class TOptionListing {
    Check,      // in the help's list of options
    Class,      // in the help's list for a whole class
    Described,  // in the help's text (--class), and in the man page's list
    Internal,   // for the checks that the checker starts itself: in no help
};

struct TOption {
    const char* Name;                // without its dashes: "time-limit"
    char Short = 0;                  // 'h' for -h; 0: none
    const char* Value = nullptr;     // the name of its value ("MS"); nullptr: it takes none
    const char* Operands = nullptr;  // what follows an option without a value, for the help ("REPORT...")
    unsigned Lines = SingleCheckLine | ClassCheckLine;
    TOptionListing Listing = TOptionListing::Check;
    // Its lines in the help, split by "\n", without the indentation.
    const char* Help = "";
    // Takes the value (empty for an option without one) into the command
    // line; returns what is wrong with it, or an empty string.
    std::string (*Read)(TCommandLine& commandLine, const std::string& value) = nullptr;
};

// The options in the order the help lists them.
const std::vector<TOption>& CommandLineOptions();

// Reads the arguments that follow the program name. Raises nothing.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
// The same by another table of options, for the tests of the parser.
TCommandLine ParseCommandLine(const std::vector<std::string>& args, const std::vector<TOption>& options);

// The one-line synopsis and the full help, each ending with a line break.
std::string UsageText();
std::string HelpText();
