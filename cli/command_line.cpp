#include "cli/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// A whole decimal number from 1 to max, nothing else.
bool ParsePositive(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && value >= 1 && value <= max;
}

// A name of a file in the program's folder, not a path.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine result;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    // Left to right, as getopt does: --help or --version acts as soon as it
    // is met, and an unknown option before it is the error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The options that take a value: --name VALUE or --name=VALUE.
        std::string name = arg;
        std::optional<std::string> value;
        if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name == "--time-limit" || name == "--memory-limit" || name == "--checker" || name == "--compare" ||
            name == "--input-name" || name == "--output-name" || name == "--layout" || name == "--checker-kind" ||
            name == "--max-time-limits" || name == "--interactor" || name == "--only-tests" || name == "--jobs") {
            if (!value) {
                if (i + 1 == args.size()) {
                    result.Error = "option '" + name + "' needs a value";
                    return result;
                }
                value = args[++i];
            }
            uint64_t number = 0;
            if (name == "--checker") {
                if (value->empty()) {
                    result.Error = "the checker is empty";
                    return result;
                }
                result.Checker = *value;
            } else if (name == "--checker-kind") {
                if (!ParseCheckerKind(*value, result.CheckerKind)) {
                    result.Error = "invalid checker kind '" + *value + "' (testlib or kattis)";
                    return result;
                }
            } else if (name == "--max-time-limits") {
                if (!ParsePositive(*value, INT32_MAX, number)) {
                    result.Error = "invalid number of time-outs '" + *value + "' (a whole number, 1 or more)";
                    return result;
                }
                result.MaxTimeLimits = static_cast<int32_t>(number);
            } else if (name == "--jobs") {
                if (!ParsePositive(*value, 1024, number)) {
                    result.Error = "invalid number of jobs '" + *value + "' (1 to 1024)";
                    return result;
                }
                result.Jobs = static_cast<int32_t>(number);
            } else if (name == "--only-tests") {
                result.OnlyTests.clear();
                std::size_t start = 0;
                for (;;) {
                    const std::size_t comma = value->find(',', start);
                    const std::string part = value->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                    // A layout may number its tests from 0.
                    number = 0;
                    if (part != "0" && !ParsePositive(part, INT32_MAX, number)) {
                        result.Error = "invalid list of tests '" + *value + "' (test numbers split by commas)";
                        return result;
                    }
                    result.OnlyTests.push_back(static_cast<int32_t>(number));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            } else if (name == "--interactor") {
                if (value->empty()) {
                    result.Error = "the interactor's path is empty";
                    return result;
                }
                result.InteractorPath = *value;
            } else if (name == "--compare") {
                if (!ParseCompareRule(*value, result.Compare)) {
                    result.Error = "invalid comparison '" + *value + "' (lines, tokens or float:EPS)";
                    return result;
                }
                result.CompareGiven = true;
            } else if (name == "--input-name" || name == "--output-name") {
                if (!IsPlainFileName(*value)) {
                    result.Error = "invalid file name '" + *value + "' for " + name + " (a name without \"/\")";
                    return result;
                }
                (name == "--input-name" ? result.InputName : result.OutputName) = *value;
                (name == "--input-name" ? result.InputNameGiven : result.OutputNameGiven) = true;
            } else if (name == "--layout") {
                TTestLayout layout;
                if (!ParseTestLayout(*value, layout)) {
                    result.Error = "invalid layout '" + *value +
                                   "' (IN:ANS, each a file name with one run of # and at most one *, both or neither)";
                    return result;
                }
                result.Layout = layout;
            } else if (name == "--time-limit") {
                if (!ParsePositive(*value, INT32_MAX, number)) {
                    result.Error = "invalid time limit '" + *value + "' (whole milliseconds, 1 or more)";
                    return result;
                }
                result.TimeLimitMs = static_cast<int32_t>(number);
            } else {
                if (!ParsePositive(*value, MaxMemoryLimitMiB, number)) {
                    result.Error = "invalid memory limit '" + *value + "' (whole MiB, 1 to " +
                                   std::to_string(MaxMemoryLimitMiB) + ")";
                    return result;
                }
                result.MemoryLimitMiB = static_cast<uint32_t>(number);
            }
            continue;
        }
        if (value) {
            result.Error = "option '" + name + "' takes no value";
            return result;
        }
        if (arg == "--save-answers") {
            result.SaveAnswers = true;
        } else if (arg == "--explain") {
            result.Explain = true;
        } else if (arg == "--stats") {
            result.Stats = true;
        } else if (arg == "--json") {
            result.Json = true;
        } else if (arg == "--fail-fast") {
            result.FailFast = true;
        } else if (arg == "--stdio") {
            result.StandardIo = true;
        } else if (arg == "--no-sandbox") {
            result.Sandbox = false;
        } else if (arg == "--help" || arg == "-h") {
            result.Action = TCommandLine::TAction::Help;
            return result;
        } else if (arg == "--version" || arg == "-V") {
            result.Action = TCommandLine::TAction::Version;
            return result;
        } else {
            result.Error = "unknown option '" + arg + "'";
            return result;
        }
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
    } else if (result.InputName == result.OutputName) {
        result.Error = "the input and the output need different names";
    } else if (!result.InteractorPath.empty() && (result.InputName != "input.txt" || result.OutputName != "output.txt")) {
        result.Error = "with --interactor the program reads and writes no file to name";
    } else if (!result.InteractorPath.empty() && result.CheckerKind == TCheckerKind::Kattis && !result.Checker.empty()) {
        result.Error = "a Kattis interactive validator gives the verdict itself: no --checker after it";
    } else if (result.StandardIo && (result.InputName != "input.txt" || result.OutputName != "output.txt")) {
        result.Error = "--stdio makes no input or output file to name";
    } else {
        result.Action = TCommandLine::TAction::Check;
        result.ProgramPath = positional[0];
        result.TestsFolderGiven = positional.size() == 2;
        if (result.TestsFolderGiven) result.TestsFolder = positional[1];
    }
    return result;
}

std::string UsageText() {
    return "Usage: otvetomer-cli [OPTION]... PROGRAM [TESTS_FOLDER]\n";
}

std::string HelpText() {
    return UsageText() +
           "  or:  otvetomer-cli --class SOLUTIONS TESTS_FOLDER [OPTION]...\n"
           "  or:  otvetomer-cli --merge-reports REPORT... [--report FILE]\n"
           "Checks PROGRAM on the numbered tests in TESTS_FOLDER (by default the current\n"
           "directory) and prints the log of the check, one line per test.\n"
           "\n"
           "  --save-answers      keep the program's answers in TESTS_FOLDER/ВашиОтветы\n"
           "  --explain           under every verdict but OK, say why: the first line\n"
           "                      that differs (expected and received, with blanks at\n"
           "                      the end, tabs, CR and bytes that are not text shown),\n"
           "                      the exit status or signal, why the program could not\n"
           "                      start, the time limit\n"
           "  --stats             add the processor time (user + system) and the peak\n"
           "                      memory of every test to its line, and a summary line\n"
           "  --time-limit MS     the time limit per test, in place of testinfo.txt's\n"
           "  --memory-limit MIB  the memory limit per test (see below)\n"
           "  --stdio             the program reads the test on its standard input and\n"
           "                      writes its answer to standard output; no input.txt or\n"
           "                      output.txt is made\n"
           "  --json              print one JSON object per test and a summary object\n"
           "                      instead of the log, one per line\n"
           "  --checker CHECKER   judge each answer with the problem's own checker, a\n"
           "                      program or a command line ('java -jar check.jar'),\n"
           "                      split as a shell does, on copies of the files; its\n"
           "                      environment holds the test number in OTVETOMER_TEST\n"
           "  --checker-kind KIND testlib (the default): CHECKER INPUT OUTPUT ANSWER,\n"
           "                      exit status 0 accepted, 1 wrong answer, 2 presentation\n"
           "                      error (wrong), 7 points (\"Частично верно (0.5)\");\n"
           "                      kattis: CHECKER INPUT ANSWER FEEDBACK_DIR with the\n"
           "                      output on standard input, 42 accepted, 43 wrong,\n"
           "                      score.txt as points. Any other status, or 3 for\n"
           "                      testlib, ends the check as the checker's error\n"
           "  --fail-fast         stop at the first test that is not OK; the rest are\n"
           "                      logged as \"Не проверялся\"\n"
           "  --max-time-limits N stop after N tests ran out of time\n"
           "  --jobs N            run N tests at once, each on a copy of PROGRAM in a\n"
           "                      folder of its own (the same log, in test order)\n"
           "  --interactor CMD    an interactive problem: the program talks with the\n"
           "                      problem's interactor on its standard input and output\n"
           "                      (every byte passed on by the checker) and the\n"
           "                      interactor gives the verdict; only it gets the test's\n"
           "                      input and answer. testlib kind: CMD INPUT OUTPUT ANSWER,\n"
           "                      exit status as for a checker, and OUTPUT is then judged\n"
           "                      by --checker when given; kattis kind: CMD INPUT ANSWER\n"
           "                      FEEDBACK_DIR, 42 accepted, 43 wrong. The interactor may\n"
           "                      run 5000 ms past the program's time limit; past it, or\n"
           "                      with any other end, the check ends as its failure. A\n"
           "                      program that crashed or ran out of time gets that verdict\n"
           "                      whatever the interactor said\n"
           "  --compare MODE      lines (the default: line by line, byte for byte),\n"
           "                      tokens (the same words; blanks and line breaks do not\n"
           "                      matter) or float:EPS (the same words, or numbers within\n"
           "                      an absolute or relative error of EPS)\n"
           "  --input-name NAME   the file the program reads in its folder (input.txt)\n"
           "  --output-name NAME  the file the program writes in its folder (output.txt)\n"
           "  --layout IN:ANS     test files named by patterns: # for the number (##: two\n"
           "                      digits or more, with leading zeros), * for a name part\n"
           "                      before or after it; numbered from 0 or 1 as found, up\n"
           "                      to the first gap. Without #, as *.in:*.ans, every\n"
           "                      input in the natural order of the names. Without the\n"
           "                      option, a folder with neither test_1.txt nor\n"
           "                      testinfo.txt is looked at for a common layout, the\n"
           "                      Kattis (data/sample, data/secret) and Polygon (tests/)\n"
           "                      packages included\n"
           "  --no-sandbox        run the program (and the checker) with all the rights\n"
           "                      of the user, as before the sandbox (on Linux it can\n"
           "                      otherwise reach only the system's folders, its own\n"
           "                      folder and a temporary one: no tests folder, no\n"
           "                      network, no other process)\n"
           "  -h, --help          show this help and exit\n"
           "  -V, --version       show the version and exit\n"
           "\n"
           "Time and memory are the system's accounting of the program and of every\n"
           "process it started, once they have ended: processor time summed, memory as\n"
           "the largest resident set (RSS) of any one of them.\n"
           "\n"
           "Memory limit: a test whose peak resident set is above MIB mebibytes gets\n"
           "\"Превышен лимит памяти!\", whatever its exit status and answer. Each process\n"
           "of the program may also take at most 2 * MIB + 64 MiB of address space: an\n"
           "allocation beyond that fails, so that a runaway is stopped before it takes\n"
           "the machine's memory.\n"
           "\n"
           "Examples:\n"
           "  otvetomer-cli --explain --stats ./sum tests\n"
           "  otvetomer-cli --stdio --memory-limit 256 --time-limit 1000 ./sum tests\n"
           "  otvetomer-cli --json ./sum tests > results.jsonl\n"
           "  otvetomer-cli --checker ./check --explain ./sum tests\n"
           "  otvetomer-cli --compare float:1e-6 ./geometry tests\n"
           "  otvetomer-cli --interactor ./interactor --explain ./guess tests\n"
           "  otvetomer-cli --input-name frog.in --output-name frog.out ./frog tests\n"
           "  otvetomer-cli --layout '#-*.in:#-*.ok' ./frog tests\n"
           "  otvetomer-cli --checker 'java -jar check.jar' ./Main.class tests\n"
           "  otvetomer-cli --checker-kind kattis --checker ./validate --fail-fast \\\n"
           "                ./solution.py problem\n"
           "\n"
           "A whole class: --class SOLUTIONS compiles every solution in the folder\n"
           "SOLUTIONS (a source, a program, or a student's subfolder holding one) and\n"
           "checks each with the options above, in a process of its own, then prints\n"
           "one row per solution.\n"
           "  --jobs N            check N solutions at once (default: half the cores)\n"
           "  --report FILE       also write the results as FILE.csv, .json or .html\n"
           "  --compilers FILE    lines EXT LANGUAGE COMMAND [=> RUN COMMAND] that\n"
           "                      replace or add to the table of compilers\n"
           "  --compile-time-limit MS  stop a compiler after MS ms (default 60000)\n"
           "  --only NAME         check only the entry NAME of SOLUTIONS\n"
           "  --merge-reports REPORT...  the same table from the JSON reports of\n"
           "                      classes or single checks (--json)\n"
           "\n"
           "A PROGRAM or CHECKER that does not exist or cannot be executed is refused at\n"
           "once. A .py file runs with python3, a .jar with java -jar, a .class with\n"
           "java -cp, a script by the interpreter its #! line names; each is looked up\n"
           "on PATH.\n"
           "\n"
           "A TESTS_FOLDER with problem.xml (Polygon), problem.yaml (Kattis) or\n"
           "otvetomer.toml is checked by that package's rules, its groups and points\n"
           "included; the options given stand over them, and --explain says on standard\n"
           "error where each rule came from.\n"
           "\n"
           "Exit status: 0 when every test was answered correctly, 1 when any was not,\n"
           "2 when an error ended the check, 3 when there were no tests, 64 for a wrong\n"
           "command line, 128 + N when signal N ended the check.\n";
}

