// The command line's parser in-process: long options and their beginnings,
// bundled short options, "--" and "=", the command lines an option goes
// with, and the man page's list of options against the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cli/command_line.h"

namespace {

using TAction = TCommandLine::TAction;

std::string ActionName(TAction action) {
    switch (action) {
        case TAction::Check:
            return "check";
        case TAction::Class:
            return "class";
        case TAction::Merge:
            return "merge";
        case TAction::Help:
            return "help";
        case TAction::Version:
            return "version";
        case TAction::UsageError:
            return "usage error";
    }
    return "?";
}

// What a command line read of the options below, written as the options
// that give it, in this order: what each abbreviation was taken for.
std::vector<std::string> OptionsRead(const TCommandLine& line) {
    std::vector<std::string> read;
    if (line.Rules.TimeLimitMs) read.push_back("--time-limit=" + std::to_string(*line.Rules.TimeLimitMs));
    if (!line.Rules.Sandbox) read.push_back("--no-sandbox");
    if (line.Console.Stats) read.push_back("--stats");
    if (line.Console.Json) read.push_back("--json");
    if (line.SaveAnswers) read.push_back("--save-answers");
    if (!line.Checker.empty()) read.push_back("--checker=" + line.Checker);
    if (line.CheckerKind == TCheckerKind::Kattis) read.push_back("--checker-kind=kattis");
    return read;
}

TEST(CommandLineParser, LongOptionsShortenedGivenWithEqualsOrAfterDoubleDash) {
    const struct {
        std::vector<std::string> Args;
        TAction Action;
        std::vector<std::string> Read;  // the options as read (OptionsRead)
        std::string Program;
    } cases[] = {
        // A beginning that no other option shares, with its value after
        // "=" or as the next argument.
        {{"--time=500", "p"}, TAction::Check, {"--time-limit=500"}, "p"},
        {{"--time-l", "500", "p"}, TAction::Check, {"--time-limit=500"}, "p"},
        {{"p", "--no", "--stat"}, TAction::Check, {"--no-sandbox", "--stats"}, "p"},
        {{"--save-answer", "p"}, TAction::Check, {"--save-answers"}, "p"},
        // A whole name is taken though longer names begin with it.
        {{"--checker", "c", "p"}, TAction::Check, {"--checker=c"}, "p"},
        {{"--checker-k", "kattis", "p"}, TAction::Check, {"--checker-kind=kattis"}, "p"},
        // The value is everything after the first "=", and a next argument
        // that looks like an option is still the value.
        {{"--checker=x=1 y", "p"}, TAction::Check, {"--checker=x=1 y"}, "p"},
        {{"--checker", "--stats", "p"}, TAction::Check, {"--checker=--stats"}, "p"},
        // After "--" every argument is a path; "-" alone always is.
        {{"--stats", "--", "--json", "-t"}, TAction::Check, {"--stats"}, "--json"},
        {{"-", "tests"}, TAction::Check, {}, "-"},
        // Bundled short options: the first that acts wins.
        {{"-hV"}, TAction::Help, {}, ""},
        {{"-Vh", "--bogus"}, TAction::Version, {}, ""},
        {{"--he"}, TAction::Help, {}, ""},
        {{"--vers", "p", "q", "r"}, TAction::Version, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TCommandLine line = ParseCommandLine(c.Args);
        EXPECT_EQ(ActionName(line.Action), ActionName(c.Action)) << line.Error;
        if (c.Action != TAction::Check) continue;
        EXPECT_EQ(OptionsRead(line), c.Read);
        EXPECT_EQ(line.ProgramPath, c.Program);
    }

    const TCommandLine shortened =
        ParseCommandLine({"--time=500", "--mem", "64", "--save-a", "--fail", "--inp=a.in", "p"});
    EXPECT_EQ(shortened.Rules.TimeLimitMs, 500);
    EXPECT_EQ(shortened.Rules.MemoryLimitMiB, 64u);
    EXPECT_TRUE(shortened.SaveAnswers);
    EXPECT_TRUE(shortened.Rules.FailFast);
    EXPECT_EQ(shortened.Rules.InputName, "a.in");
    EXPECT_TRUE(shortened.Given.TimeLimit && shortened.Given.MemoryLimit && shortened.Given.InputName);
    EXPECT_FALSE(shortened.Given.OutputName || shortened.Given.Checker || shortened.Given.Compare);
}

TEST(CommandLineParser, WrongOptionsAreNamedWhole) {
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } cases[] = {
        {{"--me", "5", "p"}, "option '--me' is ambiguous; possibilities: '--memory-limit' '--merge-reports'"},
        {{"--comp=x", "p"},
         "option '--comp' is ambiguous; possibilities: '--compare' '--compilers' '--compile-time-limit'"},
        {{"--only", "1", "p"}, "option '--only' goes only with --class or --merge-reports"},
        {{"--on=1", "p"}, "option '--on' is ambiguous; possibilities: '--only-tests' '--only'"},
        {{"--fail=yes", "p"}, "option '--fail-fast' takes no value"},
        {{"p", "--time"}, "option '--time-limit' needs a value"},
        {{"--bogus=3", "p"}, "unknown option '--bogus'"},
        {{"--=3", "p"}, "unknown option '--='"},
        {{"-Vx"}, ""},
        {{"-xV"}, "unknown option '-x'"},
        {{"-h=1"}, ""},
        // The first wrong option is the one told, and --help after it
        // does not hide it.
        {{"--time=0", "--mem=0", "--help"}, "invalid time limit '0' (whole milliseconds, 1 or more)"},
        {{"--report", "r.csv", "p", "t"}, "option '--report' goes only with --class or --merge-reports"},
        {{"--compilers=c.txt", "p"}, "option '--compilers' goes only with --class or --merge-reports"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TCommandLine line = ParseCommandLine(c.Args);
        EXPECT_EQ(line.Error, c.Error);
        if (!c.Error.empty()) {
            EXPECT_EQ(ActionName(line.Action), ActionName(TAction::UsageError));
        }
    }
}

TEST(CommandLineParser, ClassTakesTheSingleChecksOptions) {
    const TCommandLine line = ParseCommandLine({"--stat", "--cla", "pupils", "--time", "700", "--jo=3", "--expl",
                                                "--report", "a.csv", "--report-t", "t.csv", "--only-t", "2,3", "--only", "ivanov.cpp",
                                                "--report=b.html", "--checker", "java -jar c.jar", "--", "-tests"});
    ASSERT_EQ(ActionName(line.Action), ActionName(TAction::Class)) << line.Error;
    EXPECT_EQ(line.Solutions, "pupils");
    EXPECT_EQ(line.TestsFolder, "-tests");
    EXPECT_EQ(line.Jobs, 3);
    EXPECT_EQ(line.Only, "ivanov.cpp");
    EXPECT_TRUE(line.Console.Explain);
    EXPECT_EQ(line.ReportPaths, (std::vector<std::string> {"a.csv", "b.html"}));
    EXPECT_EQ(line.TestReportPaths, std::vector<std::string> {"t.csv"});
    // The single check's options, for the rules every check of the class
    // gets whole.
    EXPECT_EQ(OptionsRead(line), (std::vector<std::string> {"--time-limit=700", "--stats", "--checker=java -jar c.jar"}));
    EXPECT_TRUE(line.Console.Stats && line.Console.Explain && line.Rules.Explain);
    EXPECT_EQ(line.Rules.TimeLimitMs, 700);
    EXPECT_EQ(line.Rules.OnlyTests, (std::vector<int32_t> {2, 3}));
    EXPECT_EQ(line.Checker, "java -jar c.jar");

    const TCommandLine merge = ParseCommandLine({"--merge", "a.json", "--report", "c.html", "b.json", "--explain"});
    ASSERT_EQ(ActionName(merge.Action), ActionName(TAction::Merge)) << merge.Error;
    EXPECT_EQ(merge.ReportFiles, (std::vector<std::string> {"a.json", "b.json"}));
    EXPECT_EQ(merge.ReportPaths, (std::vector<std::string> {"c.html"}));

    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } wrong[] = {
        {{"--merge-reports", "a.json", "--class", "s"}, "--class and --merge-reports do not go together"},
        {{"--merge-reports", "a.json", "--fail"}, "option '--fail-fast' does not go with --merge-reports"},
        {{"--merge-reports", "a.json", "--save-a"},
         "option '--save-answers' does not go with --class or --merge-reports (see --report)"},
        {{"--class=s", "t", "--js"}, "option '--json' does not go with --class or --merge-reports (see --report)"},
        {{"--class=", "t"}, "SOLUTIONS is empty"},
        {{"--class", "s", "--", "--stats"}, ""},
        {{"--stats", "--class", "s"}, "no TESTS_FOLDER given"},
        {{"--class", "s", "t", "u"}, "too many arguments"},
        {{"--class", "s", "--stdio", "--input-name=a", "t"}, "--stdio makes no input or output file to name"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        EXPECT_EQ(ParseCommandLine(c.Args).Error, c.Error);
    }
}

// Short options with values, which the table of otvetomer-cli has none of yet.
TEST(CommandLineParser, BundledShortOptionsTakeTheirValueFromTheRestOrTheNextArgument) {
    const std::vector<TOption> options = {
        {.Name = "answers",
         .Short = 'a',
         .Read =
             [](TCommandLine& c, const std::string&) {
                 c.SaveAnswers = true;
                 return std::string();
             }},
        {.Name = "name",
         .Short = 'n',
         .Value = "NAME",
         .Read =
             [](TCommandLine& c, const std::string& value) {
                 c.Only += "[" + value + "]";
                 return std::string();
             }},
    };
    const struct {
        std::vector<std::string> Args;
        std::string Names;
        bool Answers;
        std::string Error;
    } cases[] = {
        {{"-anx", "p"}, "[x]", true, ""},
        {{"-an", "x", "p"}, "[x]", true, ""},
        {{"-na", "p"}, "[a]", false, ""},
        {{"-n", "-a", "-n=", "p"}, "[-a][=]", false, ""},
        {{"p", "-an"}, "", true, "option '-n' needs a value"},
        {{"-ab", "p"}, "", true, "unknown option '-b'"},
        {{"--answers=no", "p"}, "", false, "option '--answers' takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TCommandLine line = ParseCommandLine(c.Args, options);
        EXPECT_EQ(line.Error, c.Error);
        EXPECT_EQ(line.Only, c.Names);
        EXPECT_EQ(line.SaveAnswers, c.Answers);
        if (c.Error.empty()) {
            EXPECT_EQ(line.ProgramPath, "p");
        }
    }
}

// An option in the man page: its long and short names and its value.
using TManEntry = std::tuple<std::string, std::string, std::string>;

// The options the man page lists, each the tag of a .TP paragraph such as
// ".BI \-\-time\-limit " MS"" or ".BR \-h ", " \-\-help".
std::set<TManEntry> ManPageOptions(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::set<TManEntry> entries;
    std::string line, previous;
    for (; std::getline(file, line); previous = line) {
        if (previous != ".TP" || line.find(" \\-") == std::string::npos) continue;
        std::string text;
        for (std::size_t i = line.find(' ') + 1; i < line.size(); ++i)
            if (!(line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-')) text += line[i];
        // The words, a quoted one as one.
        std::vector<std::string> words;
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == ' ') {
                ++i;
            } else if (text[i] == '"') {
                const std::size_t end = text.find('"', i + 1);
                words.push_back(text.substr(i + 1, end - i - 1));
                i = end == std::string::npos ? text.size() : end + 1;
            } else {
                const std::size_t end = std::min(text.find(' ', i), text.size());
                words.push_back(text.substr(i, end - i));
                i = end;
            }
        }
        TManEntry entry;
        for (std::string word : words) {
            word.erase(0, word.find_first_not_of(' '));
            word.erase(word.find_last_not_of(' ') + 1);
            if (word.rfind("--", 0) == 0)
                std::get<0>(entry) = word;
            else if (word.size() == 2 && word[0] == '-')
                std::get<1>(entry) = word;
            else if (word != ",")
                std::get<2>(entry) = word;
        }
        entries.insert(entry);
    }
    return entries;
}

TEST(CommandLineOptions, ManPageListsEveryOptionOfTheTableAndNoOther) {
    std::set<TManEntry> table;
    for (const TOption& option : CommandLineOptions()) {
        if (option.Listing == TOptionListing::Internal) continue;
        const char* value = option.Value != nullptr ? option.Value : option.Operands;
        table.insert({std::string("--") + option.Name, option.Short != 0 ? std::string("-") + option.Short : "",
                      value != nullptr ? value : ""});
    }
    const std::set<TManEntry> man = ManPageOptions(OTVETOMER_CLI_MAN_PAGE);
    for (const TManEntry& entry : table)
        EXPECT_TRUE(man.count(entry)) << "not in the man page: " << std::get<0>(entry) << " " << std::get<2>(entry);
    for (const TManEntry& entry : man)
        EXPECT_TRUE(table.count(entry)) << "not in the table: " << std::get<0>(entry) << " " << std::get<2>(entry);
}

// A man page's sections each come once: a second ENVIRONMENT, say, would
// leave the reader with half of what the program reads.
TEST(CommandLineOptions, ManPagesHoldEachSectionOnce) {
    const std::string cli = OTVETOMER_CLI_MAN_PAGE;
    const std::string window = cli.substr(0, cli.rfind('/') + 1) + "otvetomer.1.in";
    for (const std::string& path : {cli, window}) {
        std::ifstream file(path);
        ASSERT_TRUE(file) << path;
        std::map<std::string, int> sections;
        for (std::string line; std::getline(file, line);)
            if (line.rfind(".SH ", 0) == 0) ++sections[line.substr(4)];
        EXPECT_GE(sections.size(), 5u) << path;
        for (const auto& [name, count] : sections) EXPECT_EQ(count, 1) << path << ": " << name;
    }
}

}  // namespace
