// otvetomer-cli run as a process on small tests folders. Real problem sets: the problem's own checker, lenient comparisons, other file names and layouts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"
#include "tests/cli/cli_check_support.h"

namespace {

using namespace TestSupport;
using namespace CliSupport;
using namespace CliChecks;
namespace fs = std::filesystem;

// Real problem sets: the problem's own checker, lenient comparisons, other
// file names and layouts.

// A solution that writes the words of its name to output.txt ("1 7" as
// say_1_7), installed in the program folder.
std::string InstallSaying(const std::string& folder, const std::string& as) {
    return InstallFixture("say", folder, as);
}

// One run of CliChecker. Name also becomes the suffix of the test's name, which GoogleTest wants
// unique and made only of letters, digits and underscores.
struct TCheckerCase {
    const char* Name;
    const char* Solution;  // say_... writes its words; trivial writes nothing
    std::string Log;       // after the header
    int Status;
};
// GoogleTest finds this overload by the argument's type. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const TCheckerCase& c, std::ostream* os) { *os << c.Name; }

class CliChecker : public ::testing::TestWithParam<TCheckerCase> {};

// Any two numbers whose sum is the input's are right; the answer file
// holds just one of them.
TEST_P(CliChecker, JudgesByTheProblemsOwnRules) {
    const TCheckerCase& c = GetParam();
    TCheckFolders f;
    const std::string solution = c.Solution;
    // The fixture "trivial" keeps its own name. Any other solution is the "say" fixture installed
    // under the name that holds its words.
    const std::string program =
        solution == "trivial" ? InstallFixture("trivial", f.Bin) : InstallSaying(f.Bin, solution);
    // The checker goes to the root, not next to the program, so that the count of entries in f.Bin
    // at the end sees the program alone.
    const std::string checker = InstallFixture("sum_checker", f.Root.Path());
    // The input asks for a sum of 8. "1 7" differs from the stored "3 5" but adds up to 8, so only
    // a verdict taken from the checker can accept it.
    WriteTests(f.Tests, {{"8\n", "3 5\n"}});
    const auto testsBefore = Snapshot(f.Tests);

    TProcessResult r = RunCli({"--checker", checker, "--explain", program, f.Tests});

    EXPECT_EQ(MaskTimes(r.Out), Header + c.Log);
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    // One entry means that the program is still there and that no input or output file of the run
    // was left beside it.
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
}

// The cases follow the checker's exit code: 1 + 7 = 8 passes, 2 + 5 = 7 gives code 1, and "five"
// is not two numbers and gives code 2. With no output file the checker's verdict is still logged,
// after the note that output.txt was not written. Each wrong answer makes the exit status 1.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliChecker,
    ::testing::Values(
        TCheckerCase {"OtherRightAnswer", "say_1_7", "  Тест 1: " + Ok + "\n\n...проверка завершена\n", 0},
        TCheckerCase {"WrongAnswer", "say_2_5",
                      "  Тест 1: " + WrongAnswer +
                          "\n      проверяющая программа: неправильный ответ (код 1)\n        2 + 5 is not 8\n"
                          "\n...проверка завершена\n",
                      1},
        TCheckerCase {"PresentationError", "say_five",
                      "  Тест 1: " + WrongAnswer +
                          "\n      проверяющая программа: ошибка представления (код 2)\n        two numbers expected\n"
                          "\n...проверка завершена\n",
                      1},
        TCheckerCase {
            "NoOutput", "trivial",
            "  Тест 1: " + WrongAnswer +
                "\n      файл output.txt не записан\n      проверяющая программа: ошибка представления (код 2)\n"
                "        two numbers expected\n\n...проверка завершена\n",
            1}),
    [](const ::testing::TestParamInfo<TCheckerCase>& info) { return info.param.Name; });

// A failing checker says nothing about the solution, so the run must end with status 2, not with
// the 1 of a wrong answer. The solution is right for test 1, and a second test is there to show
// that the run stops at the first failure.
TEST(CliCheckerFailure, EndsTheCheckAsAnErrorWithoutBlamingTheProgram) {
    TCheckFolders f;
    const std::string program = InstallSaying(f.Bin, "say_1_7");
    WriteTests(f.Tests, {{"8\n", "3 5\n"}, {"9\n", "4 5\n"}});
    const auto testsBefore = Snapshot(f.Tests);
    // Three ways for a checker to fail: a crash, an exit status that is no verdict, and running
    // too long. Why is the middle of the expected message and has no full stop of its own.
    const struct {
        const char* Name;
        std::string Checker;
        std::string Why;
    } cases[] = {
        // On Windows a crash is no signal but an exit with the exception's code.
        {"crash", InstallFixture("crash", f.Root.Path()),
         OnWindows ? "it ended with exit status 0xC0000005" : "it was ended by signal SIGSEGV"},
        {"status", InstallFixture("exit_3", f.Root.Path()), "it ended with exit status 3"},
        {"time", InstallFixture("loop_forever", f.Root.Path()), "it ran out of its time limit of 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The limit of 300 given here applies to the checker as well, and the "time" case expects
        // that number in its message, so the two must change together.
        TProcessResult r = RunCli({"--checker", c.Checker, "--time-limit", "300", program, f.Tests});

        // The header is out before the first test runs, but no line for test 1 may follow it: the
        // failure is told on stderr alone.
        EXPECT_EQ(r.Out, Header);
        EXPECT_EQ(r.Err, Prefix + "The checker \"" + c.Checker + "\" failed on test 1: " + c.Why + ".\n");
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(Snapshot(f.Tests), testsBefore);
        EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
    }
    // A checker that cannot run is refused before any test.
    const std::string none = f.Root / ExeName("none");
    // On Windows the reason is the system's own text, so it is asked for at run time and not
    // written out here.
    const std::string missing =
        OnWindows ? Platform::ErrorText(Platform::ErrorNoSuchFile) : "No such file or directory";
    TProcessResult r = RunCli({"--checker", none, program, f.Tests});
    // Not even the header is printed, unlike a checker that starts and then fails.
    EXPECT_EQ(r.Out, "");
    // The system's text may already end with a full stop, so one is added only when it is absent.
    EXPECT_EQ(r.Err,
              Prefix + "Cannot run the checker \"" + none + "\". " + missing + (missing.back() == '.' ? "\n" : ".\n"));
    EXPECT_EQ(r.Status, 2);
}

TEST(CliCheckerFailure, CheckerGetsCopiesOnly) {
    // It overwrites all three files it is given; the tests and the saved
    // answer stay as they were.
    TCheckFolders f;
    const std::string program = InstallSaying(f.Bin, "say_1_7");
    const std::string checker = InstallFixture("spoil_args", f.Root.Path());
    WriteTests(f.Tests, {{"8\n", "3 5\n"}});
    const auto testsBefore = Snapshot(f.Tests);

    TProcessResult r = RunCli({"--checker", checker, "--save-answers", program, f.Tests});

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok}));
    auto testsAfter = Snapshot(f.Tests);
    // The saved answer must be what the program wrote, "1 7", and not what the checker put into
    // the file it was given.
    EXPECT_EQ(testsAfter["ВашиОтветы/Ans_1.txt"], "1 7\n");
    // The snapshot lists a folder as an entry of its own, so both the saved file and its folder
    // are taken out. What remains must equal the snapshot from before the run.
    testsAfter.erase("ВашиОтветы/Ans_1.txt");
    testsAfter.erase("ВашиОтветы");
    EXPECT_EQ(testsAfter, testsBefore);
}

// Output is what the program is to write. It is stored as the test's input, since the program of
// these cases copies its input to its output.
struct TCompareCase {
    const char* Name;
    const char* Mode;
    std::string Output;
    std::string Answer;
    std::string Verdict;
};
void PrintTo(const TCompareCase& c, std::ostream* os) { *os << c.Name; }

class CliCompare : public ::testing::TestWithParam<TCompareCase> {};

TEST_P(CliCompare, ByTheMode) {
    const TCompareCase& c = GetParam();
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{c.Output, c.Answer}});

    TProcessResult r = RunCli({"--compare", c.Mode, program, f.Tests});

    EXPECT_EQ(MaskTimes(r.Out), FullLog({c.Verdict}));
    // The folder has a single test, so its verdict alone decides the exit status.
    EXPECT_EQ(r.Status, c.Verdict == Ok ? 0 : 1) << r.Err;
}

// The cases come in pairs around one boundary. The same three words on two lines fail under
// "lines" and pass under "tokens". The twelfth-digit numbers differ by 1e-12: as words they are
// unequal, but under float:1e-9 they are within the tolerance, while 0.1235 and 0.1234 differ by
// 1e-4 and are not.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliCompare,
    ::testing::Values(TCompareCase {"LayoutUnderLines", "lines", "1 2\n3\n", "1 2 3\n", WrongAnswer},
                      TCompareCase {"LayoutUnderTokens", "tokens", "1 2\n3\n", "1 2 3\n", Ok},
                      TCompareCase {"RealDifferenceUnderTokens", "tokens", "1 2\n4\n", "1 2 3\n", WrongAnswer},
                      TCompareCase {"TwelfthDigitUnderTokens", "tokens", "0.123456789012\n", "0.123456789013\n",
                                    WrongAnswer},
                      TCompareCase {"TwelfthDigitUnderFloat", "float:1e-9", "0.123456789012\n", "0.123456789013\n", Ok},
                      TCompareCase {"RealDifferenceUnderFloat", "float:1e-9", "0.1235\n", "0.1234\n", WrongAnswer}),
    [](const ::testing::TestParamInfo<TCompareCase>& info) { return info.param.Name; });

TEST(CliCompareExplain, FirstDifferingWord) {
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"1 2\n4\n", "1 2 3\n"}});

    TProcessResult r = RunCli({"--compare=tokens", "--explain", program, f.Tests});

    EXPECT_EQ(r.Out, ExplainedLog({{WrongAnswer,
                                    {"первое отличие: слово 3", "  ожидалось: \"3\" (строка 1)",
                                     "  получено:  \"4\" (строка 2)"}}}));
}

TEST(CliFileNames, ProgramReadsAndWritesNamesOfItsOwn) {
    TCheckFolders f;
    const std::string program = InstallFixture("copy_named", f.Bin, "frog");
    WriteTests(f.Tests, {{"5\n", "5\n"}, {"6\n", "7\n"}});
    const auto testsBefore = Snapshot(f.Tests);

    // One option takes its value as the next argument and the other after "=", so both spellings
    // are run.
    TProcessResult r = RunCli({"--input-name", "frog.in", "--output-name=frog.out", "--explain", program, f.Tests});

    EXPECT_EQ(MaskTimes(r.Out),
              ExplainedLog({{Ok, {}},
                            {WrongAnswer,
                             {"первое отличие: строка 1, байт 1", "  ожидалось: \"7\\n\"", "  получено:  \"6\\n\""}}}));
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    // Only the program remains: the frog.in and frog.out of the run are gone.
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);

    // A frog.in of the user's own is never replaced, and every test runs on it.
    WriteFile(f.Bin + Sep + "frog.in", "5\n");
    r = RunCli({"--input-name", "frog.in", "--output-name", "frog.out", program, f.Tests});
    // Both tests now read 5 from the user's file, so the program writes 5 twice: right against the
    // answer 5, wrong against 7.
    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, WrongAnswer}));
    EXPECT_EQ(ReadFile(f.Bin + Sep + "frog.in"), "5\n");
    // The two entries are the program and the user's frog.in. The frog.out of the run must not
    // stay.
    EXPECT_EQ(Snapshot(f.Bin).size(), 2u);
}

// One folder of tests and the log expected for it. Numbers are those printed in the log, which may
// differ from those in the file names: with files 1, 2 and 4 the log says 1, 2, 3 and Gap tells
// that 3 is missing.
struct TLayoutCase {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<std::pair<std::string, std::string>> Files;  // name, content
    const char* Found;                                       // the layout said on stderr, or nullptr
    std::vector<std::string> Numbers;
    std::string Gap = "";  // the numbers missing, as the log's note says them
};
void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

class CliLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(CliLayout, TestsNamedByPatterns) {
    const TLayoutCase& c = GetParam();
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    // Input and answer are equal in every pair that should be picked up, so the copying program
    // passes it. Pairs that should be ignored hold different texts, and picking one up would spoil
    // the log.
    for (const auto& [name, content] : c.Files) WriteFile(f.Tests + "/" + name, content);
    const auto testsBefore = Snapshot(f.Tests);
    std::vector<std::string> args = c.Options;
    args.insert(args.end(), {program, f.Tests});

    TProcessResult r = RunCli(args);

    std::string log = Header;
    // A gap in the numbers is said before the tests, and drops none of them.
    if (!c.Gap.empty())
        log += "  Примечание: в номерах тестов пропуски (" + c.Gap +
               "): тесты проверяются все, по порядку номеров, под номерами подряд, с именами их файлов\n\n";
    for (const std::string& n : c.Numbers) log += "  Тест " + n + ": " + Ok + "\n";
    EXPECT_EQ(MaskTimes(r.Out), log + "\n...проверка завершена\n");
    // A layout is announced only when the program had to find it itself. With a layout given in
    // the options, or with the folder's own names, Found is null and stderr must be empty.
    EXPECT_EQ(r.Err, c.Found ? std::string("Tests named by the layout \"") + c.Found + "\".\n" : "");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
}

// In "TwoDigits" the pair 1 and 1.a does not fit "##", which wants two digits. In
// "NamePartFromZero" the "*" stands for a different word in each test, and the numbering keeps its
// start at 0. The cases with empty options leave the layout to be found from the file names.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliLayout,
    ::testing::Values(
        TLayoutCase {
            "InOut",
            {"--layout", "#.in:#.out"},
            {{"1.in", "1\n"}, {"1.out", "1\n"}, {"2.in", "2\n"}, {"2.out", "2\n"}, {"4.in", "4\n"}, {"4.out", "4\n"}},
            nullptr,
            {"1", "2", "3"},
            "нет 3"},
        TLayoutCase {"TwoDigits",
                     {"--layout=##:##.a"},
                     {{"01", "1\n"}, {"01.a", "1\n"}, {"02", "2\n"}, {"02.a", "2\n"}, {"1", "x\n"}, {"1.a", "y\n"}},
                     nullptr,
                     {"1", "2"}},
        TLayoutCase {"NamePartFromZero",
                     {"--layout", "#-*.in:#-*.ok"},
                     {{"0-frog.in", "0\n"}, {"0-frog.ok", "0\n"}, {"1-toad.in", "1\n"}, {"1-toad.ok", "1\n"}},
                     nullptr,
                     {"0", "1"}},
        TLayoutCase {"InOutFound", {}, {{"1.in", "1\n"}, {"1.out", "1\n"}}, "#.in:#.out", {"1"}},
        TLayoutCase {"TwoDigitsFound",
                     {},
                     {{"01", "1\n"}, {"01.a", "1\n"}, {"02", "2\n"}, {"02.a", "2\n"}},
                     "##:##.a",
                     {"1", "2"}},
        TLayoutCase {"NamePartFound", {}, {{"0-frog.in", "0\n"}, {"0-frog.ok", "0\n"}}, "#-*.in:#-*.ok", {"0"}},
        // The folder's own test_N.txt come first.
        TLayoutCase {"OwnLayoutFirst",
                     {},
                     {{"test_1.txt", "1\n"}, {"ans_1.txt", "1\n"}, {"1.in", "x\n"}, {"1.out", "y\n"}},
                     nullptr,
                     {"1"}}),
    [](const ::testing::TestParamInfo<TLayoutCase>& info) { return info.param.Name; });

TEST(CliLayoutErrors, TwoInputsOfOneNumber) {
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    // Each input has its own answer, so the shared number 1 is the only thing wrong with the
    // folder.
    for (const char* name : {"1-a.in", "1-a.ok", "1-b.in", "1-b.ok"}) WriteFile(f.Tests + "/" + name, "1\n");

    TProcessResult r = RunCli({"--layout", "#-*.in:#-*.ok", program, f.Tests});

    EXPECT_EQ(r.Out, Header);
    EXPECT_EQ(r.Err, Prefix + "The test inputs \"1-a.in\" and \"1-b.in\" have the same number 1.\n");
    EXPECT_EQ(r.Status, 2);
}

// The private folders of --stdio and --checker go with the check, also
// when it is stopped or killed.
TEST(CliOptions, PrivateFoldersGoWithTheCheck) {
    SKIP_ON_WINDOWS("signals and the guard");
#ifndef _WIN32
    TCheckFolders f;
    TTempDir state, io;
    const std::string program = InstallFixture("stdin_to_stdout", f.Bin);
    const std::string looping = InstallFixture("loop_forever", f.Bin);
    // It accepts every answer.
    const std::string checker = InstallFixture("trivial", f.Root.Path(), "accept");
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    WriteFile(f.Tests + "/testinfo.txt", "1 60000");
    const std::string savedState = std::getenv("XDG_STATE_HOME");
    // The private folders are looked for under this variable's folder. A fresh temporary one keeps
    // the counts below free of anything left by other runs.
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    const std::string folders = state / "otvetomer";

    TProcessResult r = RunCli({"--stdio", "--checker", checker, program, f.Tests});
    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok})) << r.Err;
    EXPECT_TRUE(Snapshot(folders).empty());

    // Two ways to end a check midway: SIGTERM to the process that was started, and SIGKILL to the
    // process that CheckerOf finds for it. The latter is not the program given to --checker, which
    // has no answer to judge while the solution still loops.
    for (bool killChecker : {false, true}) {
        SCOPED_TRACE(killChecker ? "checker killed" : "terminated");
        const pid_t guard = StartCli({"--stdio", "--checker", checker, looping, f.Tests}, io);
        ASSERT_GT(guard, 0);
        // Waits up to about five seconds for the looping program to appear. A signal sent earlier
        // could come before there are any folders to remove.
        for (int i = 0; i < 5000 && ProcessesIn(f.Bin).empty(); ++i) usleep(1000);
        ASSERT_FALSE(ProcessesIn(f.Bin).empty());
        // Two folders for the files, the folder of the sandbox's own root
        // and that root in it, the copy of the input and the output; the
        // copy of the program's folder there, with the stand-ins of the two
        // programs that lie in it.
        EXPECT_EQ(Snapshot(folders).size(), 9u);
        ASSERT_EQ(killChecker ? kill(CheckerOf(guard), SIGKILL) : kill(guard, SIGTERM), 0);
        // The status follows the shell's rule of 128 plus the signal: 137 for SIGKILL, 143 for
        // SIGTERM. Waiting here also has to come before the checks below, which look at what is
        // left once the guard has ended.
        EXPECT_EQ(WaitStatus(guard), 128 + (killChecker ? SIGKILL : SIGTERM));
        // A process ended by SIGKILL cannot clean up after itself, so in that case the folders
        // must be removed by the guard that outlives it.
        EXPECT_TRUE(Snapshot(folders).empty());
        EXPECT_TRUE(ProcessesIn(f.Bin).empty());
        EXPECT_EQ(Snapshot(f.Bin).size(), 2u);
    }
    // The environment belongs to the whole test process, so later tests would otherwise get the
    // path of a temporary folder that is already gone.
    setenv("XDG_STATE_HOME", savedState.c_str(), 1);
#endif
}

}  // namespace
