#include "cli/command_line.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine result;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    // Left to right, as getopt does: --help or --version acts as soon as it
    // is met, and an unknown option before it is the error.
    for (const std::string& arg : args) {
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--save-answers") {
                result.SaveAnswers = true;
            } else if (arg == "--help") {
                result.Action = TCommandLine::TAction::Help;
                return result;
            } else if (arg == "--version") {
                result.Action = TCommandLine::TAction::Version;
                return result;
            } else {
                result.Error = "unknown option '" + arg + "'";
                return result;
            }
            continue;
        }
        positional.push_back(arg);
    }

    if (positional.empty()) {
        result.Error = "no PROGRAM given";
    } else if (positional.size() > 2) {
        result.Error = "too many arguments";
    } else if (positional[0].empty()) {
        result.Error = "PROGRAM is empty";
    } else if (positional.size() == 2 && positional[1].empty()) {
        // An empty folder string would put every test file at the root.
        result.Error = "TESTS_FOLDER is empty";
    } else {
        result.Action = TCommandLine::TAction::Check;
        result.ProgramPath = positional[0];
        result.TestsFolderGiven = positional.size() == 2;
        if (result.TestsFolderGiven) result.TestsFolder = positional[1];
    }
    return result;
}

std::string UsageText() {
    return "Usage: otvetomer-cli PROGRAM [TESTS_FOLDER] [--save-answers]\n";
}

std::string HelpText() {
    return UsageText() +
           "Checks PROGRAM on the numbered tests in TESTS_FOLDER (by default the current\n"
           "directory) and prints the log of the check, one line per test.\n"
           "\n"
           "  --save-answers  keep the program's answers in TESTS_FOLDER/ВашиОтветы\n"
           "  --help          show this help and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "Exit status: 0 when every test was answered correctly (also when there are\n"
           "no tests), 1 when any was not, 2 when an error ended the check, 64 for a\n"
           "wrong command line.\n";
}

std::string VersionText() { return std::string("otvetomer-cli ") + OTVETOMER_VERSION + "\n"; }
