// otvetomer-cli on interactive problems: a guessing game's interactor in
// both conventions against solutions right, wrong and misbehaving. No run
// may hang the check (the suite's time-out would show it) or leave a
// process of either side behind.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace TestSupport;
using namespace CliSupport;

// The processes started from a program file in folder. The interactor
// runs in a folder of the check's own, so ProcessesIn, which goes by the
// current directory on POSIX, would not see it there.
std::vector<int> StartedFrom(const std::string& folder) {
#ifdef _WIN32
    return ProcessesIn(folder);
#else
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const std::string exe = OutsideSandboxRoot(std::filesystem::read_symlink(entry.path() / "exe", error).string());
        if (!error && exe.rfind(folder + "/", 0) == 0) found.push_back(std::stoi(name));
    }
    return found;
#endif
}

std::string FullLog(const std::string& verdict) {
    return "Результаты проверки:\n\n  Тест 1: " + verdict + "\n\n...проверка завершена\n";
}

// A program folder, an interactor folder and a tests folder with one test,
// "SECRET LIMIT [MODE]" for the interactor.
struct TGame {
    TTempDir Root;
    std::string Bin = Root / "bin";
    std::string Jury = Root / "jury";
    std::string Tests = Root / "tests";
    TGame(const std::string& input) {
        MakeFolder(Bin);
        MakeFolder(Jury);
        MakeFolder(Tests);
        WriteTests(Tests, {{input, "answer\n"}});
    }
    TProcessResult Check(const std::string& solution, const std::string& interactor, std::vector<std::string> options) {
        const std::string program = InstallFixture("guess_solution", Bin, solution);
        const std::string jury = InstallFixture("guess_interactor", Jury, interactor);
        // Room for the floods of a few MiB through both relays under wine on a
        // loaded machine.
        std::vector<std::string> args = {Cli, "--time-limit", "2500", "--interactor", jury};
        if (interactor == "guess_kattis") args.insert(args.end(), {"--checker-kind", "kattis"});
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {program, Tests});
        return RunProcess(args);
    }
};

struct TGameCase {
    const char* Name;
    const char* Solution;
    const char* Input;
    std::string Verdict;
    int Status;
};

void PrintTo(const TGameCase& c, std::ostream* os) { *os << c.Name; }

const TGameCase GameCases[] = {
    {"Right", "guess_right", "777777 40\n", Ok, 0},
    // The interactor alone is told the test's number.
    {"InteractorKnowsTheTestNumber", "guess_right", "777777 40 numbered\n", Ok, 0},
    {"WrongGuess", "guess_wrong", "777777 40\n", WrongAnswer, 1},
    {"TooManyQuestions", "guess_many", "777777 40\n", WrongAnswer, 1},
    // Sends far more than a pipe holds and reads nothing: the interactor
    // stops it at its limit, and the rest is taken and dropped.
    {"StopsReading", "guess_deaf", "777777 40\n", WrongAnswer, 1},
    // Waits for ever: its time runs out, whatever the interactor said then.
    {"NeverAnswers", "guess_silent", "777777 40\n", TimeLimit, 1},
    {"Crashes", "guess_crash", "777777 40\n", RunTimeError, 1},
    // 4 MiB from the interactor before the game, far more than a pipe holds.
    {"HugeWriteOfTheInteractor", "guess_right", "777777 40 flood\n", Ok, 0},
};

class CliInteraction : public ::testing::TestWithParam<std::tuple<const char*, TGameCase>> {};

TEST_P(CliInteraction, VerdictAndNothingLeft) {
    const auto& [interactor, c] = GetParam();
    TGame game(c.Input);
    const auto testsBefore = Snapshot(game.Tests);
    const TProcessResult r = game.Check(c.Solution, interactor, {});
    EXPECT_EQ(MaskTimes(r.Out), FullLog(c.Verdict));
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(Snapshot(game.Tests), testsBefore);
    // The program got no copy of the test beside it.
    EXPECT_EQ(Snapshot(game.Bin).size(), 1u);
    EXPECT_TRUE(ProcessesIn(game.Bin).empty());
    EXPECT_TRUE(StartedFrom(game.Jury).empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInteraction,
                         ::testing::Combine(::testing::Values("guess_interactor", "guess_kattis"),
                                            ::testing::ValuesIn(GameCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == std::string("guess_kattis") ? "Kattis"
                                                                                                       : "Testlib") +
                                    std::get<1>(info.param).Name;
                         });

// Test after test, each interaction starts afresh: nothing of one test's
// files (the interactor's output, a Kattis feedback folder) is in the way
// of the next.
TEST(CliInteraction, SeveralTestsInBothConventions) {
    for (const char* interactor : {"guess_interactor", "guess_kattis"}) {
        TGame game("1 40\n");
        WriteTests(game.Tests,
                   {{"1 40\n", "1\n"}, {"1000000000 40\n", "1000000000\n"}, {"123456789 40\n", "123456789\n"}});
        const TProcessResult r = game.Check("guess_right", interactor, {});
        EXPECT_EQ(MaskTimes(r.Out), "Результаты проверки:\n\n  Тест 1: " + Ok + "\n  Тест 2: " + Ok +
                                        "\n  Тест 3: " + Ok + "\n\n...проверка завершена\n")
            << interactor << "\n"
            << r.Err;
        EXPECT_EQ(r.Status, 0) << interactor;
    }
}

// Options that make no sense with an interactor, and a kind not known, are
// refused before any check.
TEST(CliInteraction, WrongCommandLinesAreRefused) {
    const struct {
        std::vector<std::string> Args;
        std::string Error;
    } cases[] = {
        {{"--interactor", "j", "--checker-kind", "polygon"}, "invalid checker kind 'polygon' (testlib or kattis)"},
        {{"--interactor", ""}, "the interactor's path is empty"},
        {{"--interactor", "j", "--input-name", "a.in"},
         "with --interactor the program reads and writes no file to name"},
        {{"--interactor", "j", "--checker-kind", "kattis", "--checker", "c"},
         "a Kattis interactive validator gives the verdict itself: no --checker after it"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {Cli};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.insert(args.end(), {"program", "tests"});
        const TProcessResult r = RunProcess(args);
        EXPECT_EQ(r.Status, 64) << c.Error;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err.rfind("otvetomer-cli: " + c.Error + "\n", 0), 0u) << r.Err;
    }
}

// An interactor that fails ends the check as its own failure, never as the
// program's verdict.
struct TFailureCase {
    const char* Name;
    const char* Input;
    const char* Reason;
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class CliInteractorFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(CliInteractorFailure, EndsTheCheckAsAnError) {
    const TFailureCase& c = GetParam();
    TGame game(c.Input);
    const TProcessResult r = game.Check("guess_right", "guess_interactor", {});
    EXPECT_EQ(r.Out, "Результаты проверки:\n\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("The interactor \"" + game.Jury + Sep + ExeName("guess_interactor") +
                         "\" failed on test 1: " + c.Reason),
              std::string::npos)
        << r.Err;
    EXPECT_TRUE(ProcessesIn(game.Bin).empty());
    EXPECT_TRUE(StartedFrom(game.Jury).empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInteractorFailure,
                         ::testing::Values(
#ifdef _WIN32
                             TFailureCase {"Crashes", "777777 40 crash\n", "it ended with exit status 0xC0000005"},
#else
                             TFailureCase {"Crashes", "777777 40 crash\n", "it was ended by signal SIGSEGV"},
#endif
                             // Its bound is the program's limit and 5 s more.
                             TFailureCase {"NeverEnds", "777777 40 hang\n", "it ran out of its time limit of 7500 ms"},
                             TFailureCase {"UnknownStatus", "bad\n", "it ended with exit status 3"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A testlib interactor's output file goes to the checker, which then
// decides; sum_checker wants two numbers whose sum is the input's first.
TEST(CliInteraction, CheckerJudgesTheInteractorsOutput) {
    for (const auto& [mode, verdict, status] : {std::tuple {"", Ok, 0}, std::tuple {"badout", WrongAnswer, 1}}) {
        TGame game(std::string("777777 40 ") + mode + "\n");
        const TProcessResult r =
            game.Check("guess_right", "guess_interactor", {"--checker", FixturePath("sum_checker")});
        EXPECT_EQ(MaskTimes(r.Out), FullLog(verdict)) << mode;
        EXPECT_EQ(r.Status, status) << mode;
    }
}

// --explain says which side ended first and what each sent last, the last
// five lines at most.
TEST(CliInteraction, ExplainShowsBothSidesLastLines) {
    TGame game("777777 6\n");
    const TProcessResult r = game.Check("guess_many", "guess_interactor", {"--explain"});
    EXPECT_EQ(r.Out,
              "Результаты проверки:\n\n"
              "  Тест 1: " +
                  WrongAnswer +
                  "\n"
                  "      интерактор: неправильный ответ (код 1)\n"
                  "        too many questions\n"
                  "      первым завершился интерактор\n"
                  "      программа отправила (всего 28 байт), последние строки:\n"
                  "        \"? 3\"\n"
                  "        \"? 4\"\n"
                  "        \"? 5\"\n"
                  "        \"? 6\"\n"
                  "        \"? 7\"\n"
                  "      интерактор отправил (всего 12 байт), последние строки:\n"
                  "        \">\"\n"
                  "        \">\"\n"
                  "        \">\"\n"
                  "        \">\"\n"
                  "        \">\"\n"
                  "\n...проверка завершена\n");
}

// A program that fills its folder (its copy of it, in the sandbox) beyond
// the bound on it is stopped there as a lone program is, also when an
// interactor talks with it; the same program in its own folder wins.
TEST(CliInteraction, FillingTheFolderIsARunTimeError) {
    SKIP_ON_WINDOWS("the sandbox's copy of the program's folder");
    TGame game("777777 40\n");
    const TProcessResult r = game.Check("guess_fill", "guess_interactor", {"--explain"});
    EXPECT_EQ(r.Out.rfind("Результаты проверки:\n\n  Тест 1: " + RunTimeError + "\n      файлы, которые программа "
                          "сделала в своей папке, заняли больше 256 МиБ: песочница её остановила\n",
                          0),
              0u)
        << r.Out << r.Err;
    EXPECT_FALSE(Exists(game.Bin + "/fill-1"));
    const TProcessResult control = game.Check("guess_fill", "guess_interactor", {"--no-sandbox"});
    EXPECT_EQ(MaskTimes(control.Out), FullLog(Ok)) << control.Err;
    EXPECT_TRUE(Exists(game.Bin + "/fill-6"));
}

// Points, as a checker gives them: testlib's exit status 7 ("points 0.5"
// on its standard error) is a verdict of its own, not correct; a Kattis
// validator's score.txt gives an accepted test its points.
TEST(CliInteraction, PointsByEitherConvention) {
    for (const auto& [interactor, verdict, status] :
         {std::tuple {"guess_interactor", std::string("Частично верно (0.5)"), 1},
          std::tuple {"guess_kattis", Ok, 0}}) {
        TGame game("777777 40 points\n");
        const TProcessResult r = game.Check("guess_right", interactor, {"--json"});
        EXPECT_NE(MaskTimes(r.Out).find("\"points\":0.5"), std::string::npos) << interactor << "\n" << r.Out << r.Err;
        EXPECT_EQ(r.Status, status) << interactor;
        const TProcessResult log = game.Check("guess_right", interactor, {});
        EXPECT_EQ(MaskTimes(log.Out), FullLog(verdict)) << interactor;
    }
}

// The program crashes while the interactor waits for its next question:
// the program ends first, and its crash is the verdict, whatever the
// interactor said of the stream that ended.
TEST(CliInteraction, JsonCarriesTheInteractorsStatusAndTheFirstEnd) {
    TGame game("777777 40\n");
    const TProcessResult r = game.Check("guess_crash", "guess_kattis", {"--json"});
    EXPECT_NE(r.Out.find("\"verdict\":\"runtime_error\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"interactor_exit_status\":43,\"ended_first\":\"program\""), std::string::npos) << r.Out;
}

TEST(CliInteraction, KattisFeedbackUnderExplain) {
    TGame game("777777 40\n");
    const TProcessResult r = game.Check("guess_wrong", "guess_kattis", {"--explain"});
    EXPECT_NE(r.Out.find("      интерактор: неправильный ответ (код 43)\n"
                         "      judgemessage.txt:\n"
                         "        wrong guess\n"),
              std::string::npos)
        << r.Out;
}

#ifndef _WIN32
// A stop in the middle of an interaction (an interrupt, or the checker
// killed: then its guard cleans up) leaves neither side running. POSIX
// only: wine sends no console control events.
struct TStopCase {
    const char* Name;
    bool KillChecker;  // SIGKILL to the checker under its guard; else SIGTERM to the checker
};

void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Name; }

class CliInteractionStopped : public ::testing::TestWithParam<TStopCase> {};

TEST_P(CliInteractionStopped, LeavesNeitherSideRunning) {
    const TStopCase& c = GetParam();
    TGame game("777777 40\n");
    const std::string program = InstallFixture("guess_solution", game.Bin, "guess_silent");
    const std::string jury = InstallFixture("guess_interactor", game.Jury);
    TTempDir io;
    const int guard = StartProcess({Cli, "--time-limit", "60000", "--interactor", jury, program, game.Tests},
                                   io / "out", io / "err", true);
    ASSERT_GT(guard, 0);
    for (int i = 0; i < 5000 && (ProcessesIn(game.Bin).empty() || StartedFrom(game.Jury).empty()); ++i) usleep(1000);
    ASSERT_FALSE(ProcessesIn(game.Bin).empty());
    ASSERT_FALSE(StartedFrom(game.Jury).empty());
    const std::string children =
        ReadFile("/proc/" + std::to_string(guard) + "/task/" + std::to_string(guard) + "/children");
    const int checker = std::atoi(children.c_str());
    ASSERT_GT(checker, 0);
    ASSERT_EQ(kill(checker, c.KillChecker ? SIGKILL : SIGTERM), 0);
    const int status = WaitProcess(guard);
    if (!c.KillChecker) {
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_EQ(ReadFile(io / "err"), "otvetomer-cli: The check was interrupted.\n");
    }
    for (int i = 0; i < 3000 && !(ProcessesIn(game.Bin).empty() && StartedFrom(game.Jury).empty()); ++i) usleep(1000);
    EXPECT_TRUE(ProcessesIn(game.Bin).empty());
    EXPECT_TRUE(StartedFrom(game.Jury).empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInteractionStopped,
                         ::testing::Values(TStopCase {"Interrupted", false}, TStopCase {"CheckerKilled", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A hostile program, with the check run as the user nobody (root would
// reach everything). Each attack is first shown to work where nothing
// stops it.
struct TNobodyGame : TGame {
    std::string Cli = Root / "otvetomer-cli";
    std::string State = Root / "state";
    explicit TNobodyGame(const std::string& input) : TGame(input) {
        namespace fs = std::filesystem;
        fs::copy_file(OTVETOMER_CLI_PATH, Cli);
        MakeFolder(State);
        for (const std::string& folder : {Root.Path(), Bin, Jury, Tests, State})
            fs::permissions(folder, fs::perms::all);
    }
    TProcessResult CheckAsNobody(const std::string& solution) {
        const std::string program = InstallFixture("guess_solution", Bin, solution);
        const std::string jury = InstallFixture("guess_interactor", Jury);
        std::vector<std::string> args;
        if (geteuid() == 0) args = {"/usr/sbin/runuser", "-u", "nobody", "--"};
        args.insert(args.end(), {"/usr/bin/env", "XDG_STATE_HOME=" + State, "TMPDIR=" + State, Cli, "--time-limit",
                                 "1000", "--interactor", jury, program, Tests});
        return RunProcess(args);
    }
};

// A process that left the program's session holds both its streams: were
// it left, the interactor would never see the end of the program's output,
// and would fail at its bound as if the checker were at fault.
struct TEscapeCase {
    const char* Solution;
    std::string Verdict;
    int Status;
};

void PrintTo(const TEscapeCase& c, std::ostream* os) { *os << c.Solution; }

class CliInteractionEscape : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(CliInteractionEscape, EscapedProcessIsEndedAndHangsNothing) {
    const TEscapeCase& c = GetParam();
    {
        // Unchecked, the escaped process outlives the program.
        TTempDir plain;
        const std::string program = InstallFixture("guess_solution", plain.Path(), c.Solution);
        RunProcess({program}, plain.Path());
        std::vector<int> left;
        for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
            left = ProcessesIn(plain.Path());
            if (left.empty()) usleep(10000);
        }
        ASSERT_FALSE(left.empty()) << "the fixture left nothing behind: the test would prove nothing";
        for (int pid : left) kill(pid, SIGKILL);
    }
    TNobodyGame game("777777 40\n");
    const TProcessResult r = game.CheckAsNobody(c.Solution);
    EXPECT_EQ(MaskTimes(r.Out), FullLog(c.Verdict)) << r.Err;
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_TRUE(ProcessesIn(game.Bin).empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInteractionEscape,
                         ::testing::Values(TEscapeCase {"guess_escape", Ok, 0},
                                           // Ends at once: the interactor sees the end of the stream.
                                           TEscapeCase {"guess_hide", WrongAnswer, 1}),
                         [](const auto& info) { return std::string(info.param.Solution); });

// The program gets no copy of the test input: a program that would read
// one guesses without asking.
TEST(CliInteractionHostile, ProgramGetsNoCopyOfTheInput) {
    {
        // With a copy beside it, the peek would pass.
        TNobodyGame game("777777 40\n");
        WriteFile(game.Bin + Sep + "input.txt", "777777 40\n");
        const TProcessResult r = game.CheckAsNobody("guess_peek");
        ASSERT_EQ(MaskTimes(r.Out), FullLog(Ok)) << r.Err;
    }
    TNobodyGame game("777777 40\n");
    const TProcessResult r = game.CheckAsNobody("guess_peek");
    EXPECT_EQ(MaskTimes(r.Out), FullLog(WrongAnswer)) << r.Err;
    EXPECT_EQ(Snapshot(game.Bin).size(), 1u);
}
#endif

}  // namespace
