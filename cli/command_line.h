#pragma once
// The command line of otvetomer-cli:
//   otvetomer-cli PROGRAM [TESTS_FOLDER] [--save-answers]
// Options may stand anywhere; "--" ends them, so that a path beginning
// with "-" can be given.

#include <string>
#include <vector>

struct TCommandLine {
    enum class TAction { Check, Help, Version, UsageError };

    TAction Action = TAction::UsageError;
    std::string ProgramPath;
    std::string TestsFolder;
    bool TestsFolderGiven = false;
    bool SaveAnswers = false;
    std::string Error;   // what was wrong, for TAction::UsageError
};

// Reads the arguments that follow the program name. Raises nothing.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The one-line synopsis, the full help and the version line, each ending
// with a line break.
std::string UsageText();
std::string HelpText();
std::string VersionText();
