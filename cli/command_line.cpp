/*
 * Turns the arguments of a checker of programming solutions into one TCommandLine and builds its
 * help text, both from a single table of options. Each row carries a small reader that writes its
 * value into the command line and returns an error text, empty on success. The parser walks the
 * arguments from left to right, runs the reader of each option it meets and remembers the rows,
 * and only after the last argument decides which kind of command line it has, whether the options
 * fit that kind and what the operands mean. Action starts as UsageError and changes only when help
 * or version is asked for or all checks have passed, so a caller looks at Action first and finds
 * the reason for a refusal in Error.
 */
#include "cli/command_line.h"

#include <charconv>

#include "cli/class_progress.h"
#include "cli/class_report.h"
#include "platform/paths.h"

namespace {

// A whole decimal number from 1 to max, nothing else.
bool ParsePositive(const std::string& text, uint64_t max, uint64_t& value) {
    // The first character has to be a digit, so "+5", "-5" and " 5" are refused, as is an empty
    // text.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const char* end = text.data() + text.size();
    // from_chars reads the longest run of digits, ignores the locale and throws nothing. For
    // "12ms" it stops at the "m", so ptr is not end and the text is refused. Twenty nines do not
    // fit 64 bits and give an error code instead of a wrapped number. Leading zeros are accepted:
    // "007" is 7.
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The range is tested after value has been written, so a number above max is left in value
    // although the result is false. Callers may use value only after true.
    return error == std::errc() && ptr == end && value >= 1 && value <= max;
}

// The same into an int32_t.
bool ParsePositive(const std::string& text, int32_t max, int32_t& value) {
    // The number is read in 64 bits and compared with max before it is narrowed, so the cast below
    // cannot change it: with a max of 1024, "4294967297" is refused and does not turn into 1. max
    // must not be negative, since it is cast to an unsigned type.
    uint64_t number = 0;
    if (!ParsePositive(text, static_cast<uint64_t>(max), number)) return false;
    // Written only on success, unlike in the 64-bit version. That lets readers pass a field of the
    // command line directly: a refused value leaves the field as it was.
    value = static_cast<int32_t>(number);
    return true;
}

// A name of a file in the program's folder, not a path.
bool IsPlainFileName(const std::string& name) {
    // "." and ".." name folders, a "/" would lead out of the program's folder or below it, and a
    // zero byte would end the name early once it is passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// --input-name and --output-name.
std::string ReadFileName(const char* option, const std::string& value, std::string& name, bool& given) {
    // On a bad name neither name nor given is touched. option is there for the message only,
    // because both file options share this function.
    if (!IsPlainFileName(value)) return "invalid file name '" + value + "' for " + option + " (a name without \"/\")";
    name = value;
    given = true;
    return "";
}

using TLine = TCommandLine;

// The help lists them in this order.
const std::vector<TOption> Options = {
    {.Name = "save-answers",
     .Lines = SingleCheckLine,
     .Help = "keep the program's answers in TESTS_FOLDER/ВашиОтветы",
     .Read =
         [](TLine& c, const std::string&) {
             c.SaveAnswers = true;
             // The empty string means that the option was accepted. The parser stops at the first
             // reader that returns anything else and shows that text as the error.
             return std::string();
         }},
    {.Name = "explain",
     .Lines = AnyLine,
     .Help = "under every verdict but OK, say why: the first line\n"
             "that differs (expected and received, with blanks at\n"
             "the end, tabs, CR and bytes that are not text shown),\n"
             "the exit status or signal, why the program could not\n"
             "start, the time limit",
     .Read =
         [](TLine& c, const std::string&) {
             // The flag is kept twice because the rules of the check and the options of the log
             // are separate structures; setting one alone would leave the two halves disagreeing.
             c.Rules.Explain = c.Console.Explain = true;
             return std::string();
         }},
    {.Name = "stats",
     .Help = "add the processor time (user + system) and the peak\n"
             "memory of every test to its line, and a summary line",
     .Read =
         [](TLine& c, const std::string&) {
             c.Console.Stats = true;
             return std::string();
         }},
    {.Name = "time-limit",
     .Value = "MS",
     .Help = "the time limit per test, in place of testinfo.txt's",
     .Read =
         [](TLine& c, const std::string& value) {
             int32_t ms = 0;
             // A failure returns before the limit and its Given flag are set. The flag is what
             // tells a limit typed by the user from one that merely has its initial value, so the
             // two assignments below belong together.
             if (!ParsePositive(value, INT32_MAX, ms))
                 return "invalid time limit '" + value + "' (whole milliseconds, 1 or more)";
             c.Rules.TimeLimitMs = ms;
             c.Given.TimeLimit = true;
             return std::string();
         }},
    {.Name = "memory-limit",
     .Value = "MIB",
     .Help = "the memory limit per test (see below)",
     .Read =
         [](TLine& c, const std::string& value) {
             uint64_t mib = 0;
             if (!ParsePositive(value, MaxMemoryLimitMiB, mib))
                 return "invalid memory limit '" + value + "' (whole MiB, 1 to " + std::to_string(MaxMemoryLimitMiB) +
                        ")";
             // The cast loses nothing: the parse above lets through at most 1024 * 1024 = 1048576,
             // far below the limit of 32 bits. "1048577" is refused.
             c.Rules.MemoryLimitMiB = static_cast<uint32_t>(mib);
             c.Given.MemoryLimit = true;
             return std::string();
         }},
    {.Name = "python",
     .Value = "CMD",
     .Help = "run a .py or .py3 program with CMD ('pypy3'), split as\n"
             "a shell does, in place of python3",
     .Read =
         [](TLine& c, const std::string& value) {
             // The literal is wrapped in std::string because the return type of the lambda is
             // deduced: all its returns must have the same type, and a bare literal next to
             // std::string() would not compile.
             if (value.empty()) return std::string("the Python command is empty");
             // The command is stored as one text, neither split nor looked up here; only an empty
             // one is an error at this stage.
             c.Rules.Python = value;
             c.Given.Python = true;
             return std::string();
         }},
    {.Name = "stdio",
     .Help = "the program reads the test on its standard input and\n"
             "writes its answer to standard output; no input.txt or\n"
             "output.txt is made",
     .Read =
         [](TLine& c, const std::string&) {
             // Three places need to know: the rules that run the program, the log, and the record
             // of what was given explicitly. ClashingRules later reads Rules.StandardIo to refuse
             // file names of the user's own next to it.
             c.Rules.StandardIo = c.Console.StandardIo = c.Given.StandardIo = true;
             return std::string();
         }},
    {.Name = "json",
     .Lines = SingleCheckLine,
     .Help = "print one JSON object per test and a summary object\n"
             "instead of the log, one per line",
     .Read =
         [](TLine& c, const std::string&) {
             c.Console.Json = true;
             return std::string();
         }},
    {.Name = "checker",
     .Value = "CHECKER",
     .Help = "judge each answer with the problem's own checker, a\n"
             "program or a command line ('java -jar check.jar'),\n"
             "split as a shell does, on copies of the files; its\n"
             "environment holds the test number in OTVETOMER_TEST",
     .Read =
         [](TLine& c, const std::string& value) {
             if (value.empty()) return std::string("the checker is empty");
             c.Checker = value;
             c.Given.Checker = true;
             return std::string();
         }},
    {.Name = "checker-kind",
     .Value = "KIND",
     .Help = "testlib (the default): CHECKER INPUT OUTPUT ANSWER,\n"
             "exit status 0 accepted, 1 wrong answer, 2 presentation\n"
             "error (wrong), 7 points (\"Частично верно (0.5)\");\n"
             "kattis: CHECKER INPUT ANSWER FEEDBACK_DIR with the\n"
             "output on standard input, 42 accepted, 43 wrong,\n"
             "score.txt as points. Any other status, or 3 for\n"
             "testlib, ends the check as the checker's error",
     .Read =
         [](TLine& c, const std::string& value) {
             // The kind applies to --checker and to --interactor alike. Whether it goes with them
             // cannot be judged here, as either may still follow on the command line, so that is
             // left to ClashingRules.
             if (!ParseCheckerKind(value, c.CheckerKind))
                 return "invalid checker kind '" + value + "' (testlib or kattis)";
             return std::string();
         }},
    {.Name = "fail-fast",
     .Help = "stop at the first test that is not OK; the rest are\n"
             "logged as \"Не проверялся\"",
     .Read =
         [](TLine& c, const std::string&) {
             c.Rules.FailFast = true;
             return std::string();
         }},
    {.Name = "max-time-limits",
     .Value = "N",
     .Help = "stop after N tests ran out of time",
     .Read =
         [](TLine& c, const std::string& value) {
             // The count goes straight into the rules; the 32-bit ParsePositive leaves it
             // unchanged when the text is refused.
             if (!ParsePositive(value, INT32_MAX, c.Rules.MaxTimeLimits))
                 return "invalid number of time-outs '" + value + "' (a whole number, 1 or more)";
             return std::string();
         }},
    {.Name = "interactor",
     .Value = "CMD",
     .Help = "an interactive problem: the program talks with the\n"
             "problem's interactor on its standard input and output\n"
             "(every byte passed on by the checker) and the\n"
             "interactor gives the verdict; only it gets the test's\n"
             "input and answer. testlib kind: CMD INPUT OUTPUT ANSWER,\n"
             "exit status as for a checker, and OUTPUT is then judged\n"
             "by --checker when given; kattis kind: CMD INPUT ANSWER\n"
             "FEEDBACK_DIR, 42 accepted, 43 wrong. The interactor may\n"
             "run 5000 ms past the program's time limit; past it, or\n"
             "with any other end, the check ends as its failure. A\n"
             "program that crashed or ran out of time gets that verdict\n"
             "whatever the interactor said",
     .Read =
         [](TLine& c, const std::string& value) {
             // ClashingRules takes a non-empty InteractorPath to mean that an interactor was
             // given, so an empty path has to be refused here or the option would vanish silently.
             if (value.empty()) return std::string("the interactor's path is empty");
             c.InteractorPath = value;
             // The program answers the interactor, never a file.
             c.Console.StandardIo = c.Given.Interactor = true;
             return std::string();
         }},
    {.Name = "compare",
     .Value = "MODE",
     .Help = "lines (the default: line by line, byte for byte),\n"
             "tokens (the same words; blanks and line breaks do not\n"
             "matter) or float:EPS (the same words, or numbers within\n"
             "an absolute or relative error of EPS)",
     .Read =
         [](TLine& c, const std::string& value) {
             // The comparison is parsed into the rules directly, and Given.Compare is set only
             // after it was understood.
             if (!ParseCompareRule(value, c.Rules.Compare))
                 return "invalid comparison '" + value + "' (lines, tokens or float:EPS)";
             c.Given.Compare = true;
             return std::string();
         }},
    {.Name = "input-name",
     .Value = "NAME",
     .Help = "the file the program reads in its folder (input.txt)",
     .Read =
         [](TLine& c, const std::string& value) {
             return ReadFileName("--input-name", value, c.Rules.InputName, c.Given.InputName);
         }},
    {.Name = "output-name",
     .Value = "NAME",
     .Help = "the file the program writes in its folder (output.txt)",
     .Read =
         [](TLine& c, const std::string& value) {
             // The error is held back so that the log's copy of the name can be made after
             // ReadFileName has stored the new one. If the name was refused, Rules.OutputName is
             // unchanged and the copy merely repeats it.
             const std::string error = ReadFileName("--output-name", value, c.Rules.OutputName, c.Given.OutputName);
             c.Console.OutputName = c.Rules.OutputName;
             return error;
         }},
    {.Name = "layout",
     .Value = "IN:ANS",
     .Help = "test files named by patterns: # for the number (##: two\n"
             "digits or more, with leading zeros), * for a name part\n"
             "before or after it; numbered from 0 or 1 as found, up\n"
             "to the first gap. Without #, as *.in:*.ans, every\n"
             "input in the natural order of the names. Without the\n"
             "option, a folder with neither test_1.txt nor\n"
             "testinfo.txt is looked at for a common layout, the\n"
             "Kattis (data/sample, data/secret) and Polygon (tests/)\n"
             "packages included",
     .Read =
         [](TLine& c, const std::string& value) {
             // Parsed into a local layout first, so that a pattern refused halfway never reaches
             // the rules.
             TTestLayout layout;
             if (!ParseTestLayout(value, layout))
                 return "invalid layout '" + value +
                        "' (IN:ANS, each a file name with one run of # and at most one *, both or neither)";
             c.Rules.Layout = layout;
             c.Given.Layout = true;
             return std::string();
         }},
    {.Name = "no-sandbox",
     .Help = "run the program (and the checker) with all the rights\n"
             "of the user, as before the sandbox (on Linux it can\n"
             "otherwise reach only the system's folders, its own\n"
             "folder and a temporary one: no tests folder, no\n"
             "network, no other process)",
     .Read =
         [](TLine& c, const std::string&) {
             c.Rules.Sandbox = false;
             return std::string();
         }},
    {.Name = "keep-env",
     .Value = "NAME",
     .Help = "in the sandbox, give the program, the checker and the\n"
             "interactor the environment variable NAME as well\n"
             "(again for more); otherwise they get only PATH, the\n"
             "locale, TERM, and HOME and TMPDIR of their own",
     .Read =
         [](TLine& c, const std::string& value) {
             // In an environment entry "=" parts the name from the value, so no name can hold one.
             // "--keep-env=LANG=C" is cut by the parser at its first "=", arrives here as "LANG=C"
             // and is refused: the option takes a name and not an assignment.
             if (value.empty() || value.find('=') != std::string::npos)
                 return "invalid variable name '" + value + "' for --keep-env";
             // Names are appended, so the option adds up when repeated, unlike those whose last
             // value replaces the earlier one.
             c.Rules.KeptEnvironment.push_back(value);
             return std::string();
         }},
    {.Name = "help",
     .Short = 'h',
     .Lines = AnyLine,
     .Help = "show this help and exit",
     .Read =
         [](TLine& c, const std::string&) {
             // The parser tests Action right after each reader and returns on Help or Version, so
             // nothing after this option is looked at, not even a missing PROGRAM.
             c.Action = TCommandLine::TAction::Help;
             return std::string();
         }},
    {.Name = "version",
     .Short = 'V',
     .Lines = AnyLine,
     .Help = "show the version and exit",
     .Read =
         [](TLine& c, const std::string&) {
             c.Action = TCommandLine::TAction::Version;
             return std::string();
         }},
    // A share of the tests, for the checks that a parallel check starts.
    {.Name = "only-tests",
     .Value = "N,M,...",
     .Listing = TOptionListing::Internal,
     .Read =
         [](TLine& c, const std::string& value) {
             // A repeated option replaces the earlier list instead of adding to it.
             c.Rules.OnlyTests.clear();
             // Each turn takes the text from start to the next comma. For "3,0,12" the parts begin
             // at 0, 2 and 4 and give 3, 0 and 12. An empty part, as in "1,,2", "1," or an empty
             // value, is refused by ParsePositive. Order and duplicates are kept.
             for (std::size_t start = 0;;) {
                 const std::size_t comma = value.find(',', start);
                 const std::string part =
                     value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                 // A layout may number its tests from 0.
                 int32_t number = 0;
                 // ParsePositive begins at 1, so a zero is let through by its exact spelling and
                 // number keeps the 0 it was set to. "00" is not that spelling and is refused.
                 if (part != "0" && !ParsePositive(part, INT32_MAX, number))
                     return "invalid list of tests '" + value + "' (test numbers split by commas)";
                 c.Rules.OnlyTests.push_back(number);
                 // The last part has no comma after it. Leaving here also keeps npos from being
                 // used in the sum below.
                 if (comma == std::string::npos) break;
                 start = comma + 1;
             }
             return std::string();
         }},
    // The rules of a share whole, as the check that deals it wrote them.
    {.Name = "shared-rules",
     .Value = "FILE",
     .Listing = TOptionListing::Internal,
     .Read =
         [](TLine& c, const std::string& value) {
             if (value.empty()) return std::string("FILE is empty");
             // Only the file's name is kept; reading the file is not the parser's work.
             c.SharedRules = value;
             return std::string();
         }},
    {.Name = "class",
     .Value = "SOLUTIONS",
     .Lines = ClassCheckLine,
     .Listing = TOptionListing::Described,
     .Read =
         [](TLine& c, const std::string& value) {
             // An empty folder is refused at once because the later checks for --class look only
             // at whether the option was met and at the operands, not at Solutions again.
             if (value.empty()) return std::string("SOLUTIONS is empty");
             c.Solutions = value;
             return std::string();
         }},
    // Checks at once: the tests of one program, or the solutions of a class.
    {.Name = "jobs",
     .Value = "N",
     .Lines = AnyLine,
     .Help = "run N tests at once, each on a copy of PROGRAM in a\n"
             "folder of its own, with the same log in test order;\n"
             "with --class N tests of the class at once, by\n"
             "default as many as the processors the checker may\n"
             "run on",
     .Read =
         [](TLine& c, const std::string& value) {
             // 0 is refused, which keeps it free to mean in Jobs that no number was given.
             if (!ParsePositive(value, 1024, c.Jobs)) return "invalid number of jobs '" + value + "' (1 to 1024)";
             return std::string();
         }},
    // The whole class's own options; --merge-reports takes them too.
    {.Name = "report",
     .Value = "FILE",
     .Lines = ClassCheckLine | MergeReportsLine,
     .Listing = TOptionListing::Class,
     .Help = "also write the results as FILE.csv (one row per\n"
             "student), .json or .html",
     .Read =
         [](TLine& c, const std::string& value) {
             if (!IsReportFileName(value))
                 return "invalid report file '" + value + "' (a name ending with .csv, .json or .html)";
             // Each --report adds a file, so one run can write several formats, for example
             // --report a.csv --report a.html.
             c.ReportPaths.push_back(value);
             return std::string();
         }},
    {.Name = "report-tests",
     .Value = "FILE",
     .Lines = ClassCheckLine | MergeReportsLine,
     .Listing = TOptionListing::Class,
     .Help = "also write FILE.csv with one row per solution and test",
     .Read =
         [](TLine& c, const std::string& value) {
             // The size is tested before substr, since size() - 4 would wrap round for a shorter
             // text and substr would throw. Being greater than 4 also demands something before the
             // ending: "a.csv" passes and ".csv" alone does not. Of the spellings only all small
             // or all capital letters are taken.
             if (!IsReportFileName(value) || !(value.size() > 4 && (value.substr(value.size() - 4) == ".csv" ||
                                                                    value.substr(value.size() - 4) == ".CSV")))
                 return "invalid report file '" + value + "' (a name ending with .csv)";
             c.TestReportPaths.push_back(value);
             return std::string();
         }},
    {.Name = "compilers",
     .Value = "FILE",
     .Lines = ClassCheckLine | MergeReportsLine,
     .Listing = TOptionListing::Class,
     .Help = "lines EXT LANGUAGE COMMAND [=> RUN COMMAND] that\n"
             "replace or add to the table of compilers",
     .Read =
         [](TLine& c, const std::string& value) {
             c.CompilersFile = value;
             return std::string();
         }},
    {.Name = "compile-time-limit",
     .Value = "MS",
     .Lines = AnyLine,
     .Listing = TOptionListing::Class,
     .Help = "stop a compiler (of a class, or of a source given\n"
             "as PROGRAM) after MS ms (default 60000)",
     .Read =
         [](TLine& c, const std::string& value) {
             // The upper bound is one day, 24 * 3600 * 1000 = 86400000 ms, which fits an int32_t.
             // The default of 60000 in the help above is written by hand and has to follow
             // CompileTimeLimitMs when that changes.
             if (!ParsePositive(value, 24 * 3600 * 1000, c.CompileTimeLimitMs))
                 return "invalid compile time limit '" + value + "' (whole milliseconds, 1 or more)";
             return std::string();
         }},
    // Each solution done, as a file of a folder, for the window that runs the class.
    {.Name = "progress-folder",
     .Value = "DIR",
     .Lines = ClassCheckLine,
     .Listing = TOptionListing::Internal,
     .Read = [](TLine&, const std::string& value) { return SetProgressFolder(value); }},
    {.Name = "only",
     .Value = "NAME",
     .Lines = ClassCheckLine | MergeReportsLine,
     .Listing = TOptionListing::Class,
     .Help = "check only the entry NAME of SOLUTIONS",
     .Read =
         [](TLine& c, const std::string& value) {
             // The value is to be matched with one entry of the folder, so anything with a
             // separator is refused: "/" on every platform, and the platform's own separator where
             // that is another character.
             if (value.empty() || value.find('/') != std::string::npos ||
                 value.find(Platform::PathSeparator) != std::string::npos)
                 return "invalid --only '" + value + "' (the name of a file or folder in SOLUTIONS)";
             c.Only = value;
             return std::string();
         }},
    {.Name = "merge-reports",
     .Operands = "REPORT...",
     .Lines = MergeReportsLine,
     .Listing = TOptionListing::Class,
     .Help = "the same table from the JSON reports of\n"
             "classes or single checks (--json)",
     .Read = [](TLine&, const std::string&) { return std::string(); }},
};

// Compares whole names, one row after another. The pointer returned leads into the caller's vector
// and stays valid only while that vector lives and is not changed; nullptr means there is no such
// row.
const TOption* FindOption(const std::vector<TOption>& options, const std::string& name) {
    for (const TOption& option : options)
        if (name == option.Name) return &option;
    return nullptr;
}

// A long option by its name or by a beginning of it that no other shares,
// as getopt_long finds it.
const TOption* FindLongOption(const std::vector<TOption>& options, const std::string& name, std::string& error) {
    // An exact name wins before beginnings are compared. Without this "--report" would be
    // ambiguous with report-tests, and "--checker" with checker-kind.
    if (const TOption* exact = FindOption(options, name)) return exact;
    std::vector<const TOption*> found;
    // Every name begins with the empty string, so an empty name, as in "--=x", must skip the
    // search or it would match the whole table. The rfind from position 0 can match only at the
    // start. Internal options count too: "--p" could be python or progress-folder and is
    // ambiguous, while "--py" finds python.
    if (!name.empty())
        for (const TOption& option : options)
            if (std::string(option.Name).rfind(name, 0) == 0) found.push_back(&option);
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        // The name can be empty only when "=" follows the dashes at once, since a bare "--" is
        // handled before the search; the "=" is shown so that the message is not left without a
        // name.
        error = "unknown option '--" + (name.empty() ? "=" : name) + "'";
    } else {
        error = "option '--" + name + "' is ambiguous; possibilities:";
        for (const TOption* option : found) error += std::string(" '--") + option->Name + "'";
    }
    return nullptr;
}

// Why an option met does not go with the kind of command line it is in;
// empty when it does.
std::string MisplacedOption(const TOption& option, TCommandLineKind line) {
    // Lines is a set of bits and line is a single one of them. For --report the set is 2 | 4 = 6:
    // with --class 6 & 2 is 2 and it fits, while for a single check 6 & 1 is 0 and it is
    // misplaced.
    if ((option.Lines & line) != 0) return "";
    const std::string name = std::string("'--") + option.Name + "'";
    // This case comes first because it names both other kinds: --json gets the same message with
    // --class and with --merge-reports. The next case then covers options such as --stats, which
    // fit a class but not a merge, and the last one covers class options given for a single check.
    if (option.Lines == SingleCheckLine)
        return "option " + name + " does not go with --class or --merge-reports (see --report)";
    if (line == MergeReportsLine) return "option " + name + " does not go with --merge-reports";
    return "option " + name + " goes only with --class" +
           ((option.Lines & MergeReportsLine) != 0 ? " or --merge-reports" : "");
}

// What the rules given cannot be together; empty when they can.
std::string ClashingRules(const TCommandLine& c) {
    // Run only after the last argument, because options come in any order and each of these rules
    // concerns two or more of them. The first clash found is the one reported.
    const TCheckRules& rules = c.Rules;
    // The names are compared with the defaults instead of asking whether the options were given,
    // so "--stdio --input-name input.txt" is accepted: it asks for nothing different.
    const bool ownNames = rules.InputName != "input.txt" || rules.OutputName != "output.txt";
    if (rules.InputName == rules.OutputName) return "the input and the output need different names";
    // This needs a test apart from the one for --stdio below, because --interactor sets StandardIo
    // for the log only and leaves Rules.StandardIo alone.
    if (!c.InteractorPath.empty() && ownNames) return "with --interactor the program reads and writes no file to name";
    // With the testlib kind the pair is allowed, as the checker then judges the file the
    // interactor wrote. Only the Kattis kind makes a second judge impossible.
    if (!c.InteractorPath.empty() && c.CheckerKind == TCheckerKind::Kattis && !c.Checker.empty())
        return "a Kattis interactive validator gives the verdict itself: no --checker after it";
    if (rules.StandardIo && ownNames) return "--stdio makes no input or output file to name";
    return "";
}

// The help's lines of the options listed in one place.
std::string HelpLines(TOptionListing listing) {
    // Every row starts with two spaces, then the names filled up to 20, so the help starts after
    // 22 characters. "--time-limit MS" has 15 characters and gets 5 spaces. "--compile-time-limit
    // MS" has 23, more than the column holds, so it gets just two spaces and its first help line
    // starts further right.
    constexpr std::size_t NamesWidth = 20;  // the help begins in the column after
    std::string text;
    for (const TOption& option : Options) {
        if (option.Listing != listing) continue;
        std::string names = option.Short != 0 ? std::string("-") + option.Short + ", --" : std::string("--");
        names += option.Name;
        if (option.Value != nullptr) names += std::string(" ") + option.Value;
        if (option.Operands != nullptr) names += std::string(" ") + option.Operands;
        names += names.size() < NamesWidth ? std::string(NamesWidth - names.size(), ' ') : std::string("  ");
        text += "  " + names;
        // A line break inside the help is followed by NamesWidth + 2 = 22 spaces, which puts the
        // next line under the first. Help has to be a real string, if only an empty one, because a
        // std::string cannot be made from nullptr.
        for (const char c : std::string(option.Help))
            text += c == '\n' ? "\n" + std::string(NamesWidth + 2, ' ') : std::string(1, c);
        text += "\n";
    }
    return text;
}

}  // namespace

// The table is made when the program's static objects are, so it must not be asked for from the
// static initializers of another source file, whose order against this one is not fixed. A new row
// must name its fields in the order TOption declares them, as designated initializers require.
const std::vector<TOption>& CommandLineOptions() { return Options; }

TCommandLine ParseCommandLine(const std::vector<std::string>& args) { return ParseCommandLine(args, Options); }

TCommandLine ParseCommandLine(const std::vector<std::string>& args, const std::vector<TOption>& options) {
    // Action is UsageError from the start, so each early return below only has to fill Error.
    // Fields set by readers before the failure stay set and mean nothing then.
    TCommandLine result;
    std::vector<std::string> positional;
    // Holds pointers into options, in the order met and with repeats. They are used only within
    // this call; nothing in the result refers to the table.
    std::vector<const TOption*> met;
    bool optionsEnded = false;
    // Left to right, as getopt does: --help or --version acts as soon as it
    // is met, and a wrong option before it is the error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are operands, not options. optionsEnded is tested
        // first, so after the first "--" a second one is an operand as well.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // One long option, or a bundle of short ones of which the last
        // may take a value: the rest of the bundle, or the next argument.
        const bool isLong = arg[1] == '-';
        // The loop has no step of its own: a long option moves at to the end and so runs once, a
        // short one moves it by a letter, or to the end when the rest is its value. In "-hV" the h
        // is handled first, and since it asks for the help the V is never reached.
        for (std::size_t at = 1; at < arg.size();) {
            const TOption* option = nullptr;
            std::optional<std::string> value;
            std::string shownName;
            if (isLong) {
                // In "--time-limit=500" the "=" is at 12, so the name is the 12 - 2 = 10
                // characters after the dashes and the value is "500". Only the first "=" divides,
                // and later ones belong to the value.
                const std::size_t equals = arg.find('=');
                option = FindLongOption(
                    options, arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), result.Error);
                if (option == nullptr) return result;
                // The full name is taken from the table, so messages show it even when the user
                // typed a shortened one.
                shownName = std::string("--") + option->Name;
                if (equals != std::string::npos) value = arg.substr(equals + 1);
                at = arg.size();
            } else {
                const char letter = arg[at++];
                for (const TOption& candidate : options)
                    if (candidate.Short == letter) option = &candidate;
                if (option == nullptr) {
                    result.Error = std::string("unknown option '-") + letter + "'";
                    return result;
                }
                shownName = std::string("-") + letter;
                // For a short option that takes a value, the rest of the bundle is the value as it
                // stands; a "=" at its start is not removed. When the letter is the last one,
                // value stays unset and the next argument is taken below.
                if (option->Value != nullptr && at < arg.size()) {
                    value = arg.substr(at);
                    at = arg.size();
                }
            }
            // This arises from "--name=value" alone, since letters after a short option without a
            // value are read as more options. "--json=" is refused too: the optional holds an
            // empty string, which differs from holding nothing.
            if (option->Value == nullptr && value) {
                result.Error = "option '" + shownName + "' takes no value";
                return result;
            }
            if (option->Value != nullptr && !value) {
                if (i + 1 == args.size()) {
                    result.Error = "option '" + shownName + "' needs a value";
                    return result;
                }
                // The next argument is the value whatever it looks like, so "--checker --json"
                // makes "--json" the checker. Advancing i keeps the outer loop from reading it
                // again. arg still refers to the option, and at is already at its end.
                value = args[++i];
            }
            result.Error = option->Read(result, value.value_or(""));
            if (!result.Error.empty()) return result;
            if (result.Action == TCommandLine::TAction::Help || result.Action == TCommandLine::TAction::Version)
                return result;
            met.push_back(option);
        }
    }

    // Asks the rows that were met, not the fields of result: the reader of --merge-reports stores
    // nothing, so this list is the only trace of it.
    const auto given = [&](const char* name) {
        for (const TOption* option : met)
            if (std::string(option->Name) == name) return true;
        return false;
    };
    const bool merge = given("merge-reports"), wholeClass = given("class");
    if (merge && wholeClass) {
        result.Error = "--class and --merge-reports do not go together";
        return result;
    }
    // The kind is settled after all arguments were read, so "--report a.csv --class work tests" is
    // as good as the same options in another order.
    const TCommandLineKind line = merge ? MergeReportsLine : wholeClass ? ClassCheckLine : SingleCheckLine;
    // Goes in the order of the command line, so the error names the first misplaced option typed.
    for (const TOption* option : met) {
        result.Error = MisplacedOption(*option, line);
        if (!result.Error.empty()) return result;
    }

    if (line == MergeReportsLine) {
        if (positional.empty()) {
            result.Error = "no report to merge";
        } else {
            result.Action = TCommandLine::TAction::Merge;
            // Here all operands are reports, whether they stood before or after the option.
            result.ReportFiles = positional;
        }
    } else if (line == ClassCheckLine) {
        // A class takes exactly one operand, the tests folder, because the solutions came as the
        // value of --class. The operands are checked before the clashes between rules, so a
        // missing folder is reported first.
        if (positional.empty()) {
            result.Error = "no TESTS_FOLDER given";
        } else if (positional.size() > 1) {
            result.Error = "too many arguments";
        } else if (positional[0].empty()) {
            result.Error = "TESTS_FOLDER is empty";
        } else {
            result.Error = ClashingRules(result);
            if (result.Error.empty()) {
                result.Action = TCommandLine::TAction::Class;
                result.TestsFolder = positional[0];
                result.TestsFolderGiven = true;
            }
        }
    } else if (positional.empty()) {
        result.Error = "no PROGRAM given";
    } else if (positional.size() > 2) {
        result.Error = "too many arguments";
    } else if (positional[0].empty()) {
        result.Error = "PROGRAM is empty";
    } else if (positional.size() == 2 && positional[1].empty()) {
        // An empty folder string would put every test file at the root.
        result.Error = "TESTS_FOLDER is empty";
    } else {
        result.Error = ClashingRules(result);
        if (result.Error.empty()) {
            // Set only after ClashingRules has found nothing, like the other successful actions: a
            // result with an Error must keep UsageError.
            result.Action = TCommandLine::TAction::Check;
            result.ProgramPath = positional[0];
            // With a single operand TestsFolder stays empty and this flag false, which lets the
            // caller tell a folder left out from one given. An empty string typed as the folder
            // was refused above.
            result.TestsFolderGiven = positional.size() == 2;
            if (result.TestsFolderGiven) result.TestsFolder = positional[1];
        }
    }
    return result;
}

std::string UsageText() { return "Usage: otvetomer-cli [OPTION]... PROGRAM [TESTS_FOLDER]\n"; }

// Joins fixed text with two lists made from the table, one for a check and one for a class.
// Options listed as Described or Internal are in neither: --class is told of by hand in the text,
// and a new Described option needs the same.
std::string HelpText() {
    // The chain starts with a std::string, so each + joins strings. Neighbouring literals join
    // without any operator, but a + is needed on both sides of a call to HelpLines.
    return UsageText() +
           "  or:  otvetomer-cli --class SOLUTIONS TESTS_FOLDER [OPTION]...\n"
           "  or:  otvetomer-cli --merge-reports REPORT... [--report FILE]\n"
           "Checks PROGRAM on the numbered tests in TESTS_FOLDER (by default the current\n"
           "directory) and prints the log of the check, one line per test. A source\n"
           "(.c, .cpp, .pas, .py, .java, ...: the class's compilers below) is compiled\n"
           "first, in the sandbox, and kept for later checks.\n"
           "\n" +
           HelpLines(TOptionListing::Check) +
           "\n"
           "Time and memory are the system's accounting of the program and of every\n"
           "process it started, once they have ended: processor time summed, memory as\n"
           "the largest resident set (RSS) of any one of them.\n"
           "\n"
           "Memory limit: a test whose peak resident set is above MIB mebibytes gets\n"
           "\"Превышен лимит памяти!\", whatever its exit status and answer; a process\n"
           "of the program that passes it is stopped at once (in the sandbox all of them\n"
           "together). The stack may grow to MIB (without a limit, without bound), a\n"
           "Java program gets -Xss and -Xmx of MIB, and each process may reserve\n"
           "at most 16 * MIB + 16384 MiB of address space.\n"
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
           "one row per solution.\n" +
           HelpLines(TOptionListing::Class) +
           "\n"
           "A PROGRAM or CHECKER that does not exist or cannot be executed is refused at\n"
           "once. A .py or .py3 file runs with python3 (or --python; a Kattis package's\n"
           "with pypy3 where it is installed), a .jar with java -jar, a .class with\n"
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
