#pragma once
// The command line of otvetomer-cli:
//   otvetomer-cli [OPTION]... PROGRAM [TESTS_FOLDER]
// Options may stand anywhere; "--" ends them, so that a path beginning
// with "-" can be given. An option's value follows it as the next argument
// or after "=".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/checker.h"
#include "engine/test_layout.h"
#include "engine/token_compare.h"

struct TCommandLine {
    enum class TAction { Check, Help, Version, UsageError };

    TAction Action = TAction::UsageError;
    std::string ProgramPath;
    std::string TestsFolder;
    bool TestsFolderGiven = false;
    bool SaveAnswers = false;
    bool Explain = false;
    bool Stats = false;
    bool Json = false;
    bool StandardIo = false;
    bool Sandbox = true;           // --no-sandbox: the program runs with the user's rights
    std::optional<int32_t> TimeLimitMs;
    uint32_t MemoryLimitMiB = 0;   // 0: none
    std::string Checker;           // the checker's path or command line; empty: none
    TCheckerKind CheckerKind = TCheckerKind::Testlib;
    bool FailFast = false;
    int32_t MaxTimeLimits = 0;     // 0: no bound
    std::string InteractorPath;    // empty: none; the checker kind is its convention
    TCompareRule Compare;
    bool CompareGiven = false, InputNameGiven = false, OutputNameGiven = false;
    std::string InputName = "input.txt";
    std::string OutputName = "output.txt";
    std::optional<TTestLayout> Layout;
    // --only-tests N,M,...: a share of the tests, for the checks that a
    // parallel check starts; kept out of --help. Empty: every test.
    std::vector<int32_t> OnlyTests;   // none: test_N.txt, or a common layout found
    // --jobs N: the tests shared among N checks at once (test_shares.h); 0: one check.
    int32_t Jobs = 0;
    std::string Error;   // what was wrong, for TAction::UsageError
};

// The largest memory limit taken, in MiB.
constexpr uint32_t MaxMemoryLimitMiB = 1024 * 1024;

// Reads the arguments that follow the program name. Raises nothing.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The one-line synopsis and the full help, each ending with a line break.
std::string UsageText();
std::string HelpText();
