// otvetomer-cli run as a separate process, the way a script runs it: its
// standard output, standard error and exit status on small tests folders.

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
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

using namespace TestSupport;

const std::string Cli = OTVETOMER_CLI_PATH;

const std::string Ok = "OK (# мс)";
const std::string WrongAnswer = "Программа выдаёт неправильный ответ!";
const std::string TimeLimit = "Превышен лимит времени!";
const std::string RunTimeError = "Ошибка в вашей программе!";
const std::string Header = "Результаты проверки:\n\n";
const std::string Usage = "Usage: otvetomer-cli PROGRAM [TESTS_FOLDER] [--save-answers]\n";

TProcessResult RunCli(std::vector<std::string> args, const std::string& workDir = "",
                      const std::string& stdoutPath = "") {
    args.insert(args.begin(), Cli);
    return RunProcess(args, workDir, stdoutPath);
}

// The milliseconds of an OK verdict differ from run to run.
std::string MaskTimes(const std::string& log) {
    static const std::regex okTime("OK \\([0-9]+ мс\\)");
    return std::regex_replace(log, okTime, Ok);
}

// The whole log of a check that ran to its end.
std::string FullLog(const std::vector<std::string>& verdicts) {
    std::string log = Header;
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        log += "  Тест " + std::to_string(i + 1) + ": " + verdicts[i] + "\n";
    return log + "\n...проверка завершена\n";
}

// A program folder "bin" beside a tests folder "tests", so that a mix-up
// of the two shows.
struct TCheckFolders {
    TTempDir Root;
    std::string Bin = Root / "bin";
    std::string Tests = Root / "tests";
    TCheckFolders() {
        MakeFolder(Bin);
        MakeFolder(Tests);
    }
};

// ---------------------------------------------------------------------------
// Verdicts and the exit status they give.

struct TVerdictCase {
    const char* Name;
    const char* Fixture;
    std::vector<std::pair<std::string, std::string>> Tests;
    const char* TestInfo;   // nullptr: no testinfo.txt
    std::vector<std::string> Verdicts;
    int Status;
};

void PrintTo(const TVerdictCase& c, std::ostream* os) { *os << c.Name; }

class CliVerdicts : public ::testing::TestWithParam<TVerdictCase> {};

TEST_P(CliVerdicts, LogOnStdoutAndStatus) {
    const TVerdictCase& c = GetParam();
    TCheckFolders f;
    const std::string program = InstallFixture(c.Fixture, f.Bin);
    WriteTests(f.Tests, c.Tests);
    if (c.TestInfo) WriteFile(f.Tests + Sep + "testinfo.txt", c.TestInfo);
    const auto testsBefore = Snapshot(f.Tests);

    TProcessResult r = RunCli({program, f.Tests});

    EXPECT_EQ(MaskTimes(r.Out), FullLog(c.Verdicts));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, c.Status);
    // Every input went back, nothing was saved, no file stayed behind.
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliVerdicts,
    ::testing::Values(
        TVerdictCase{"AllCorrect", "copy_input", {{"1 2\n", "1 2\n"}, {"x\n", "x\r\n"}}, nullptr, {Ok, Ok}, 0},
        TVerdictCase{"NoTests", "copy_input", {}, nullptr, {}, 0},
        TVerdictCase{"WrongAnswer", "wrong_answer", {{"5\n", "5\n"}}, nullptr, {WrongAnswer}, 1},
        TVerdictCase{"OneOfTwoWrong", "copy_input", {{"5\n", "5\n"}, {"6\n", "7\n"}}, nullptr,
                     {Ok, WrongAnswer}, 1},
        TVerdictCase{"TimeOut", "loop_forever", {{"5\n", "5\n"}}, "1 200", {TimeLimit}, 1},
        // The last test calls no TestFinished: the last call seen says 1 of 1.
        TVerdictCase{"LastTestTimesOut", "sleep_ms", {{"0\n", "0\n"}, {"60000\n", "60000\n"}}, "2 300",
                     {Ok, TimeLimit}, 1},
        // The output matches the answer, but the exit code decides first.
        TVerdictCase{"NonZeroExitCode", "exit_3", {{"5\n", "5\n"}}, nullptr, {RunTimeError}, 1},
        TVerdictCase{"Crash", "crash", {{"5\n", "5\n"}}, nullptr, {RunTimeError}, 1}),
    [](const ::testing::TestParamInfo<TVerdictCase>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Errors that end the check.

TEST(CliErrors, DescriptionFileErrorKeepsTheLogSoFarAndGoesToStderr) {
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    WriteFile(f.Tests + Sep + "testinfo.txt", "7 ms");

    TProcessResult r = RunCli({program, f.Tests});

    EXPECT_EQ(r.Out, Header);
    EXPECT_EQ(r.Err, "Invalid numeric input.\n");
    EXPECT_EQ(r.Status, 2);
}

TEST(CliErrors, UnreadableAnswerFileNamesTheFile) {
    // Root reads every file; the check runs as an unprivileged user.
    SKIP_ON_WINDOWS("file modes and user nobody");
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    const std::string answer = f.Tests + Sep + "ans_1.txt";
    ASSERT_EQ(chmod(answer.c_str(), 0), 0);
    // The unprivileged user must be able to move the input and write output.
    ASSERT_EQ(chmod(f.Bin.c_str(), 0777), 0);
    ASSERT_EQ(chmod(f.Tests.c_str(), 0777), 0);

    TProcessResult r = RunProcess({"/usr/sbin/runuser", "-u", "nobody", "--", Cli, program, f.Tests});

    EXPECT_EQ(r.Out, Header);
    EXPECT_EQ(r.Err, "Cannot open file \"" + answer + "\". Permission denied.\n");
    EXPECT_EQ(r.Status, 2);
}

TEST(CliErrors, TestsFolderThatIsNoFolderIsRefused) {
    // Left to the check, a mistyped folder would pass as "no tests".
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteFile(f.Root / "plain.txt", "5\n");
    const struct {
        std::string Folder;
        std::string Reason;
    } posix[] = {
        {f.Root / "typo", "No such file or directory"},
        {f.Root / "typo/deeper", "No such file or directory"},
        {f.Root / "plain.txt", "Not a directory"},
    };
    // The system's texts for ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and
    // ERROR_DIRECTORY, the errors of these three.
    const std::remove_reference_t<decltype(posix[0])> windows[] = {
        {f.Root / "typo", Platform::ErrorText(2)},
        {f.Root / "typo" + Sep + "deeper", Platform::ErrorText(3)},
        {f.Root / "plain.txt", Platform::ErrorText(267)},
    };
    const auto before = Snapshot(f.Root.Path());
    for (const auto& c : OnWindows ? windows : posix) {
        SCOPED_TRACE(c.Folder);
        TProcessResult r = RunCli({"--save-answers", program, c.Folder});

        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, WithFullStop("Cannot open the tests folder \"" + c.Folder + "\". " + c.Reason) + "\n");
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(Snapshot(f.Root.Path()), before);
    }
}

TEST(CliErrors, UnwritableStdoutEndsTheCheckAsAnError) {
    SKIP_ON_WINDOWS("/dev/full");
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    const auto testsBefore = Snapshot(f.Tests);

    TProcessResult r = RunCli({program, f.Tests}, "", "/dev/full");

    EXPECT_EQ(r.Err, "Cannot write to standard output. No space left on device.\n");
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
}

TEST(CliErrors, LostCurrentDirectoryWithoutTestsFolder) {
    // Windows removes no folder that is a process's current directory.
    SKIP_ON_WINDOWS("a current directory that was removed");
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    const std::string gone = f.Root / "gone";
    MakeFolder(gone);
    // The shell enters the folder and removes it, so the CLI starts in a
    // current directory that no longer has a name.
    TProcessResult r = RunProcess(
        {"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" \"$3\"", "sh", gone, Cli, program});

    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "Cannot read the current directory.\n");
    EXPECT_EQ(r.Status, 2);
}

// ---------------------------------------------------------------------------
// What the command line hands to the check.

TEST(CliCommandLine, SaveAnswersKeepsTheOutputs) {
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}, {"6\n", "7\n"}});

    // The option may stand before the paths.
    TProcessResult r = RunCli({"--save-answers", program, f.Tests});

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, WrongAnswer}));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(ReadFile(SavedAnswerPath(f.Tests, 1)), "5\n");
    EXPECT_EQ(ReadFile(SavedAnswerPath(f.Tests, 2)), "6\n");
}

TEST(CliCommandLine, TestsFolderDefaultsToTheCurrentDirectory) {
    TCheckFolders f;
    const std::string program = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}, {"6\n", "7\n"}});

    TProcessResult r = RunCli({program}, f.Tests);

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, WrongAnswer}));
    EXPECT_EQ(r.Status, 1);
}

TEST(CliCommandLine, TestsFolderWithCyrillicLettersAndBlanks) {
    TCheckFolders f;
    const std::string tests = f.Root / "Мои тесты №1";
    const std::string program = InstallFixture("copy_input", f.Root / "bin", "моя программа");
    MakeFolder(tests);
    WriteTests(tests, {{"5\n", "5\n"}, {"6\n", "7\n"}});

    TProcessResult r = RunCli({program, tests, "--save-answers"});

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, WrongAnswer}));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(ReadFile(SavedAnswerPath(tests, 1)), "5\n");
    EXPECT_EQ(ReadFile(SavedAnswerPath(tests, 2)), "6\n");
}

TEST(CliCommandLine, SampleProblemWithTheWrongSolution) {
    // The sample as it is handed out, with the solution built for this
    // platform: the log the README shows.
    TTempDir dir;
    const std::string sum = OTVETOMER_SUM_DIR;
    for (const std::string name : {"testinfo.txt", "test_1.txt", "ans_1.txt", "test_2.txt", "ans_2.txt",
                                   "test_3.txt", "ans_3.txt", "test_4.txt", "ans_4.txt", "test_5.txt",
                                   "ans_5.txt", "test_6.txt", "ans_6.txt"})
        WriteFile(dir / name, ReadFile(sum + Sep + name));
    WriteFile(dir / ExeName("sum_wrong"), ReadFile(sum + Sep + ExeName("sum_wrong")));
    if (!OnWindows) { ASSERT_EQ(chmod((dir / "sum_wrong").c_str(), 0755), 0); }

    TProcessResult r = RunCli({ExeName("sum_wrong")}, dir.Path());

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, WrongAnswer, Ok, Ok, WrongAnswer, WrongAnswer}));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 1);
}

struct TRelativeCase {
    const char* Name;
    const char* InstallAs;
    const char* WorkDir;   // inside the root folder
    std::vector<std::string> Args;
    std::size_t ProgramArg;   // the index of the program among Args
};

// The case's arguments as this platform writes them: on Windows "\\" for
// "/" and the program with ".exe".
std::vector<std::string> NativeArgs(const TRelativeCase& c) {
    std::vector<std::string> args = c.Args;
    if (!OnWindows) return args;
    for (std::string& a : args)
        for (char& ch : a)
            if (ch == '/') ch = '\\';
    args[c.ProgramArg] = ExeName(args[c.ProgramArg]);
    return args;
}

void PrintTo(const TRelativeCase& c, std::ostream* os) { *os << c.Name; }

class CliRelativePaths : public ::testing::TestWithParam<TRelativeCase> {};

TEST_P(CliRelativePaths, RunAgainstTheCurrentDirectory) {
    const TRelativeCase& c = GetParam();
    TCheckFolders f;
    InstallFixture("copy_input", f.Bin, c.InstallAs);
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    const auto testsBefore = Snapshot(f.Tests);

    TProcessResult r = RunCli(NativeArgs(c), f.Root / c.WorkDir);

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok}));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliRelativePaths,
    ::testing::Values(TRelativeCase{"ProgramInSubfolder", "", ".", {"bin/copy_input", "tests"}, 0},
                      TRelativeCase{"BareProgramName", "", "bin", {"copy_input", "../tests"}, 0},
                      TRelativeCase{"DotSlashProgram", "", "bin", {"./copy_input", "../tests"}, 0},
                      // "--" ends the options: a name beginning with "-" is a path.
                      TRelativeCase{"DashNameAfterDoubleDash", "-p", "bin", {"--", "-p", "../tests"}, 1}),
    [](const ::testing::TestParamInfo<TRelativeCase>& info) { return info.param.Name; });

struct TUsageCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Complaint;
};

void PrintTo(const TUsageCase& c, std::ostream* os) { *os << c.Name; }

class CliUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(CliUsage, RefusedWithUsageOnStderrAndNoCheck) {
    const TUsageCase& c = GetParam();
    TCheckFolders f;
    InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    const auto before = Snapshot(f.Root.Path());

    TProcessResult r = RunCli(c.Args, f.Root.Path());

    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, std::string("otvetomer-cli: ") + c.Complaint + "\n" + Usage +
                         "Try 'otvetomer-cli --help' for more information.\n");
    EXPECT_EQ(r.Status, 64);
    EXPECT_EQ(Snapshot(f.Root.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliUsage,
    ::testing::Values(
        TUsageCase{"NoArguments", {}, "no PROGRAM given"},
        TUsageCase{"OnlyAnOption", {"--save-answers"}, "no PROGRAM given"},
        TUsageCase{"OnlyDoubleDash", {"--"}, "no PROGRAM given"},
        TUsageCase{"ThreePaths", {"bin/copy_input", "tests", "more"}, "too many arguments"},
        TUsageCase{"MistypedOption", {"bin/copy_input", "tests", "--save-answer"},
                   "unknown option '--save-answer'"},
        TUsageCase{"ShortOption", {"-s", "bin/copy_input", "tests"}, "unknown option '-s'"},
        TUsageCase{"EmptyProgram", {"", "tests"}, "PROGRAM is empty"},
        TUsageCase{"EmptyTestsFolder", {"bin/copy_input", ""}, "TESTS_FOLDER is empty"}),
    [](const ::testing::TestParamInfo<TUsageCase>& info) { return info.param.Name; });

TEST(CliCommandLine, HelpGoesToStdout) {
    // --help wins over the paths around it.
    TProcessResult r = RunCli({"some", "--help", "more", "paths"});

    EXPECT_EQ(r.Out.rfind(Usage, 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("--save-answers"), std::string::npos);
    EXPECT_NE(r.Out.find("Exit status"), std::string::npos);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
}

TEST(CliCommandLine, Version) {
    TProcessResult r = RunCli({"--version"});

    EXPECT_EQ(r.Out, "otvetomer-cli 0.5\n");
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
}

// ---------------------------------------------------------------------------
// A piped run shows every line as soon as the check writes it.

TEST(CliOutput, PipedLogArrivesLineByLine) {
    SKIP_ON_WINDOWS("a pipe read while the checker runs");
#ifndef _WIN32
    TCheckFolders f;
    const std::string program = InstallFixture("sleep_ms", f.Bin);
    // Test 2 holds the check for its whole time limit after test 1's line.
    WriteTests(f.Tests, {{"0\n", "0\n"}, {"60000\n", "60000\n"}});
    WriteFile(f.Tests + Sep + "testinfo.txt", "2 3000");

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> argv = {Cli, program, f.Tests};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, Cli.c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    std::string out;
    bool stillRunningAfterFirstVerdict = false;
    bool sawFirstVerdict = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (!sawFirstVerdict && out.find("  Тест 1: OK") != std::string::npos &&
            out.back() == '\n') {
            sawFirstVerdict = true;
            int status = 0;
            stillRunningAfterFirstVerdict = waitpid(pid, &status, WNOHANG) == 0;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    EXPECT_TRUE(sawFirstVerdict);
    EXPECT_TRUE(stillRunningAfterFirstVerdict);
    EXPECT_EQ(MaskTimes(out), FullLog({Ok, TimeLimit}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
#endif
}

// The reader of the log goes away (otvetomer-cli ... | head -2) while test 1
// runs: at its log line the check stops, puts the test's output away as
// ever, says nothing and ends as SIGPIPE ends a command-line tool.
TEST(CliOutput, ClosedStdoutEndsTheCheckQuietlyAndCleanly) {
    SKIP_ON_WINDOWS("a pipe read while the checker runs, SIGPIPE");
#ifndef _WIN32
    TCheckFolders f;
    const std::string program = InstallFixture("sleep_ms", f.Bin);
    WriteTests(f.Tests, {{"300\n", "300\n"}, {"0\n", "0\n"}});
    const auto testsBefore = Snapshot(f.Tests);

    TTempDir io;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<std::string> argv = {Cli, program, f.Tests, "--save-answers"};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, Cli.c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    // The two header lines, as head -2 takes them, then the reader is gone.
    std::string out;
    char c;
    while (std::count(out.begin(), out.end(), '\n') < 2 && read(fds[0], &c, 1) == 1) out += c;
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    EXPECT_EQ(out, Header);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(ReadFile(io / "err"), "");
    // Test 1's output was saved as asked, nothing is left beside the
    // program, and test 2 never ran.
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
    auto testsAfter = Snapshot(f.Tests);
    EXPECT_EQ(testsAfter["ВашиОтветы/Ans_1.txt"], "300\n");
    testsAfter.erase("ВашиОтветы/Ans_1.txt");
    testsAfter.erase("ВашиОтветы");
    EXPECT_EQ(testsAfter, testsBefore);
#endif
}

// ---------------------------------------------------------------------------
// A signal to the checker stops the check without losing a file or leaving
// the program under test running.

struct TInterruptCase {
    const char* Name;
    int Signal;
};

void PrintTo(const TInterruptCase& c, std::ostream* os) { *os << c.Name; }

class CliInterrupt : public ::testing::TestWithParam<TInterruptCase> {};

TEST_P(CliInterrupt, KillsTheProgramAndPutsTheTestBack) {
    // Ctrl-C and Ctrl-Break are console control events there, which wine
    // does not send (GenerateConsoleCtrlEvent fails).
    SKIP_ON_WINDOWS("signals");
#ifndef _WIN32
    TCheckFolders f;
    const std::string program = InstallFixture("loop_forever", f.Bin);
    WriteTests(f.Tests, {{"1\n", "1\n"}, {"2\n", "2\n"}});
    WriteFile(f.Tests + Sep + "testinfo.txt", "2 60000");
    const auto testsBefore = Snapshot(f.Tests);

    TTempDir io;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io / "out").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<std::string> argv = {Cli, program, f.Tests};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, Cli.c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Wait until the program under test runs on the first test.
    for (int i = 0; i < 5000 && ProcessesIn(f.Bin).empty(); ++i) usleep(1000);
    ASSERT_FALSE(ProcessesIn(f.Bin).empty());
    ASSERT_EQ(kill(pid, GetParam().Signal), 0);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().Signal);
    EXPECT_EQ(ReadFile(io / "out"), Header);
    EXPECT_EQ(ReadFile(io / "err"), "The check was interrupted.\n");
    EXPECT_TRUE(ProcessesIn(f.Bin).empty());
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
#endif
}

#ifndef SIGHUP
#define SIGHUP 1   // the case skips itself where there are no signals
#endif
INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Values(TInterruptCase {"Interrupt", SIGINT},
                                           TInterruptCase {"Terminate", SIGTERM},
                                           TInterruptCase {"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.Name); });


// ---------------------------------------------------------------------------
// What no program and no second checker can do to a check.

// Starts the checker with stdout and stderr into io/out and io/err.
int StartCli(const std::vector<std::string>& cliArgs, const TTempDir& io, bool ownGroup = false) {
    std::vector<std::string> argv = cliArgs;
    argv.insert(argv.begin(), Cli);
    return StartProcess(argv, io / "out", io / "err", ownGroup);
}

int WaitStatus(int pid) { return WaitProcess(pid); }

// A second check of the same program folder would take the first one's
// input.txt and output.txt: it is refused at once, and the first runs on.
TEST(CliGuarantees, SecondCheckOfAProgramFolderIsRefused) {
    TCheckFolders f;
    const std::string program = InstallFixture("sleep_ms", f.Bin);
    WriteTests(f.Tests, {{"400\n", "400\n"}, {"400\n", "400\n"}, {"400\n", "400\n"}});
    const std::string otherTests = f.Root / "other";
    MakeFolder(otherTests);
    WriteTests(otherTests, {{"1\n", "1\n"}});

    TTempDir firstIo, secondIo;
    const int first = StartCli({program, f.Tests}, firstIo);
    ASSERT_GT(first, 0);
    for (int i = 0; i < 5000 && ProcessesIn(f.Bin).empty(); ++i) usleep(1000);
    ASSERT_FALSE(ProcessesIn(f.Bin).empty());

    const int second = StartCli({program, otherTests}, secondIo);
    ASSERT_GT(second, 0);
    const int secondStatus = WaitStatus(second);
    const bool firstStillRunning = IsRunning(first);
    const int firstStatus = WaitStatus(first);

    EXPECT_EQ(secondStatus, 2);
    EXPECT_TRUE(firstStillRunning) << "the second check waited for the first";
    EXPECT_EQ(ReadFile(secondIo / "out"), Header);
    EXPECT_EQ(ReadFile(secondIo / "err"), "The folder \"" + f.Bin + Sep + "\" is in use by another check.\n");
    EXPECT_EQ(firstStatus, 0) << ReadFile(firstIo / "err");
    EXPECT_EQ(MaskTimes(ReadFile(firstIo / "out")), FullLog({Ok, Ok, Ok}));
}

// SIGTERM while a large answer is being compared ends the check at once,
// with everything put away.
TEST(CliGuarantees, TerminateDuringALongComparison) {
    SKIP_ON_WINDOWS("signals");
#ifndef _WIN32
    // In memory, so that writing the large files takes little time.
    struct TShmDir {
        std::string Path;
        TShmDir() {
            char pattern[] = "/dev/shm/otvetomer-cli-XXXXXX";
            if (mkdtemp(pattern)) Path = pattern;
        }
        ~TShmDir() {
            if (!Path.empty()) std::filesystem::remove_all(Path);
        }
    } shm;
    if (shm.Path.empty()) GTEST_SKIP() << "no /dev/shm";
    const std::string bin = shm.Path + "/bin", tests = shm.Path + "/tests";
    MakeFolder(bin);
    MakeFolder(tests);
    const std::string program = InstallFixture("copy_input", bin);
    const std::string big(256 << 20, 'a');
    WriteFile(tests + "/test_1.txt", big);
    WriteFile(tests + "/ans_1.txt", big);
    WriteFile(tests + "/test_2.txt", "2\n");
    WriteFile(tests + "/ans_2.txt", "2\n");
    const auto testsBefore = Snapshot(tests);

    TTempDir io;
    const pid_t pid = StartCli({program, tests}, io);
    ASSERT_GT(pid, 0);
    // The program has ended and its whole answer is there: the checker compares.
    struct stat info {};
    bool comparing = false;
    for (int i = 0; i < 20000 && !comparing; ++i) {
        comparing = ProcessesIn(bin).empty() && stat((bin + "/output.txt").c_str(), &info) == 0 &&
                    info.st_size == static_cast<off_t>(big.size());
        if (!comparing) usleep(500);
    }
    ASSERT_TRUE(comparing);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitStatus(pid), 143);
    EXPECT_EQ(ReadFile(io / "out"), Header);
    EXPECT_EQ(ReadFile(io / "err"), "The check was interrupted.\n");
    EXPECT_EQ(Snapshot(bin).size(), 1u);
    EXPECT_EQ(Snapshot(tests), testsBefore);
#endif
}


// The guard process and the signals that end a checker are POSIX's; on
// Windows the job objects stand for the guard (see NextCheckRecovers).
#ifndef _WIN32

// A folder in memory, so that large files are written quickly.
struct TShmDir {
    std::string Path;
    TShmDir() {
        char pattern[] = "/dev/shm/otvetomer-cli-XXXXXX";
        if (mkdtemp(pattern)) Path = pattern;
    }
    ~TShmDir() {
        if (!Path.empty()) std::filesystem::remove_all(Path);
    }
};

// The checker a guard started: the guard's only child.
pid_t CheckerOf(pid_t guard) {
    const std::string children =
        ReadFile("/proc/" + std::to_string(guard) + "/task/" + std::to_string(guard) + "/children");
    return static_cast<pid_t>(std::atol(children.c_str()));
}

// However the checker is killed, and whichever of its processes: soon after,
// no program under test runs, the tests folder is as it was, the program's
// folder holds nothing of the check, and the next check judges right.
struct TKillCase {
    const char* Name;
    enum TWhom { UserStarted, Checker, WholeGroup } Whom;
    int Signal;
    bool DuringComparison;
};
void PrintTo(const TKillCase& c, std::ostream* os) { *os << c.Name; }

class CliKilled : public ::testing::TestWithParam<TKillCase> {};

TEST_P(CliKilled, LeavesNothingBehind) {
    const TKillCase& c = GetParam();
    TShmDir shm;
    if (shm.Path.empty()) GTEST_SKIP() << "no /dev/shm";
    const std::string bin = shm.Path + "/bin", tests = shm.Path + "/tests", next = shm.Path + "/next";
    for (const std::string& d : {bin, tests, next}) MakeFolder(d);
    // Both programs answer the next check's test right.
    const std::string program = InstallFixture(c.DuringComparison ? "copy_input" : "sleep_ms", bin);
    std::string big;
    if (c.DuringComparison) {
        big.assign(256 << 20, 'a');
        WriteTests(tests, {{big, big}});
    } else {
        WriteTests(tests, {{"60000\n", "60000\n"}});
        WriteFile(tests + "/testinfo.txt", "1 60000");
    }
    WriteTests(next, {{"5\n", "5\n"}});
    const auto testsBefore = Snapshot(tests);
    const auto binBefore = Snapshot(bin);

    TTempDir io;
    const pid_t guard = StartCli({program, tests}, io, true);
    ASSERT_GT(guard, 0);
    bool ready = false;
    struct stat info {};
    for (int i = 0; i < 20000 && !ready; ++i) {
        ready = c.DuringComparison ? ProcessesIn(bin).empty() && stat((bin + "/output.txt").c_str(), &info) == 0 &&
                                         info.st_size == static_cast<off_t>(big.size())
                                   : !ProcessesIn(bin).empty();
        if (!ready) usleep(500);
    }
    ASSERT_TRUE(ready);
    const pid_t checker = CheckerOf(guard);
    ASSERT_GT(checker, 0);
    switch (c.Whom) {
    case TKillCase::UserStarted: ASSERT_EQ(kill(guard, c.Signal), 0); break;
    case TKillCase::Checker: ASSERT_EQ(kill(checker, c.Signal), 0); break;
    case TKillCase::WholeGroup: ASSERT_EQ(kill(-guard, c.Signal), 0); break;
    }
    WaitStatus(guard);
    // The checker may outlive a killed guard by the time its clean-up takes.
    for (int i = 0; i < 3000 && (kill(checker, 0) == 0 || !ProcessesIn(bin).empty()); ++i) usleep(1000);
    EXPECT_TRUE(ProcessesIn(bin).empty());
    EXPECT_EQ(Snapshot(bin).size(), 1u) << "left in the program's folder";
    EXPECT_EQ(Snapshot(tests), testsBefore);

    const TProcessResult again = RunCli({program, next});
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(MaskTimes(again.Out), FullLog({Ok}));
    EXPECT_EQ(Snapshot(bin), binBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Kills, CliKilled,
    ::testing::Values(TKillCase {"KillUserStarted", TKillCase::UserStarted, SIGKILL, false},
                      TKillCase {"KillChecker", TKillCase::Checker, SIGKILL, false},
                      TKillCase {"QuitFromTheTerminal", TKillCase::WholeGroup, SIGQUIT, false},
                      TKillCase {"User1ToChecker", TKillCase::Checker, SIGUSR1, false},
                      TKillCase {"KillCheckerComparing", TKillCase::Checker, SIGKILL, true},
                      TKillCase {"QuitFromTheTerminalComparing", TKillCase::WholeGroup, SIGQUIT, true}),
    [](const auto& info) { return std::string(info.param.Name); });

#endif

// Even when the guard could not finish (both processes killed at once), the
// next check of the folder removes the copy the dead one left, and never an
// input.txt that the user put there.
struct TDeadCheckCase {
    const char* Name;
    bool UsersInput;
};
void PrintTo(const TDeadCheckCase& c, std::ostream* os) { *os << c.Name; }

class CliAfterDeadCheck : public ::testing::TestWithParam<TDeadCheckCase> {};

TEST_P(CliAfterDeadCheck, NextCheckRecovers) {
    TCheckFolders f;
    const std::string program = InstallFixture("sleep_ms", f.Bin);
    WriteTests(f.Tests, {{"60000\n", "60000\n"}});
    WriteFile(f.Tests + "/testinfo.txt", "1 60000");
    const std::string next = f.Root / "next";
    MakeFolder(next);
    WriteTests(next, {{"5\n", "5\n"}});
    if (GetParam().UsersInput) WriteFile(f.Bin + Sep + "input.txt", "7\n");
    const auto binBefore = Snapshot(f.Bin);

    TTempDir io;
    const int guard = StartCli({program, f.Tests}, io, true);
    ASSERT_GT(guard, 0);
    for (int i = 0; i < 5000 && ProcessesIn(f.Bin).empty(); ++i) usleep(1000);
    ASSERT_FALSE(ProcessesIn(f.Bin).empty());
#ifdef _WIN32
    // No guard: the checker itself is killed. The last handle of the run's
    // job object goes with it and takes the program under test along.
    KillProcess(guard);
    WaitStatus(guard);
    for (int i = 0; i < 3000 && !ProcessesIn(f.Bin).empty(); ++i) usleep(1000);
    ASSERT_TRUE(ProcessesIn(f.Bin).empty()) << "the program under test outlived its checker";
#else
    const pid_t checker = CheckerOf(guard);
    // Both at once: nobody is left to clean up. The program under test
    // itself lives on and is ended here, as a reboot would.
    kill(checker, SIGKILL);
    kill(guard, SIGKILL);
    WaitStatus(guard);
    for (int i = 0; i < 3000 && kill(checker, 0) == 0; ++i) usleep(1000);
    for (int pid : ProcessesIn(f.Bin)) kill(pid, SIGKILL);
    for (int i = 0; i < 3000 && !ProcessesIn(f.Bin).empty(); ++i) usleep(1000);
#endif
    ASSERT_EQ(Exists(f.Bin + Sep + "input.txt"), true) << "the dead check left its copy";

    const TProcessResult again = RunCli({program, next});
    EXPECT_EQ(again.Status, GetParam().UsersInput ? 1 : 0) << again.Err;
    EXPECT_EQ(MaskTimes(again.Out), FullLog({GetParam().UsersInput ? WrongAnswer : Ok}));
    EXPECT_EQ(Snapshot(f.Bin), binBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliAfterDeadCheck,
                         ::testing::Values(TDeadCheckCase {"CopyLeftBehind", false},
                                           TDeadCheckCase {"UsersOwnInputKept", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
