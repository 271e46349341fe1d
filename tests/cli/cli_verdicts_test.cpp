// otvetomer-cli run as a process on small tests folders. Verdicts and the exit status they give.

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

// Verdicts and the exit status they give.

struct TVerdictCase {
    const char* Name;
    const char* Fixture;
    std::vector<std::pair<std::string, std::string>> Tests;
    const char* TestInfo;  // nullptr: no testinfo.txt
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
    // A check without tests says why on standard error (tested on its own).
    if (c.Status != 3) {
        EXPECT_EQ(r.Err, "");
    }
    EXPECT_EQ(r.Status, c.Status);
    // Every input went back, nothing was saved, no file stayed behind.
    EXPECT_EQ(Snapshot(f.Tests), testsBefore);
    EXPECT_EQ(Snapshot(f.Bin).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliVerdicts,
    ::testing::Values(
        TVerdictCase {"AllCorrect", "copy_input", {{"1 2\n", "1 2\n"}, {"x\n", "x\r\n"}}, nullptr, {Ok, Ok}, 0},
        // A mistyped or wrong folder must not pass in a script.
        TVerdictCase {"NoTests", "copy_input", {}, nullptr, {}, 3},
        TVerdictCase {"CountZero", "copy_input", {{"5\n", "5\n"}}, "0", {}, 3},
        TVerdictCase {"WrongAnswer", "wrong_answer", {{"5\n", "5\n"}}, nullptr, {WrongAnswer}, 1},
        TVerdictCase {"OneOfTwoWrong", "copy_input", {{"5\n", "5\n"}, {"6\n", "7\n"}}, nullptr, {Ok, WrongAnswer}, 1},
        TVerdictCase {"TimeOut", "loop_forever", {{"5\n", "5\n"}}, "1 200", {TimeLimit}, 1},
        // The last test calls no TestFinished: the last call seen says 1 of 1.
        TVerdictCase {
            "LastTestTimesOut", "sleep_ms", {{"0\n", "0\n"}, {"60000\n", "60000\n"}}, "2 300", {Ok, TimeLimit}, 1},
        // The output matches the answer, but the exit code decides first.
        TVerdictCase {"NonZeroExitCode", "exit_3", {{"5\n", "5\n"}}, nullptr, {RunTimeError}, 1},
        TVerdictCase {"Crash", "crash", {{"5\n", "5\n"}}, nullptr, {RunTimeError}, 1}),
    [](const ::testing::TestParamInfo<TVerdictCase>& info) { return info.param.Name; });

// Errors that end the check.

// An error that ends the check: the log so far on standard output, the
// message on standard error, named by the program and naming the file and
// folder it concerns, with paths as given; with --json, one error object
// after the objects so far, with the test it ended in.
struct TCheckErrorCase {
    const char* Name;
    // Sets up f, returns the arguments and fills the message and the log
    // so far (--json's objects as their "test" numbers).
    std::function<std::vector<std::string>(TCheckFolders& f, std::string& message)> Prepare;
    std::vector<int> JudgedBefore;  // the tests judged before the error
    std::optional<int> Test;        // the test the error ended in
};

void PrintTo(const TCheckErrorCase& c, std::ostream* os) { *os << c.Name; }

class CliCheckErrors : public ::testing::TestWithParam<TCheckErrorCase> {};

TEST_P(CliCheckErrors, PrefixedOnStderrAndOneJsonObject) {
    const TCheckErrorCase& c = GetParam();
    TCheckFolders f;
    std::string message;
    const std::vector<std::string> args = c.Prepare(f, message);
    const auto before = Snapshot(f.Root.Path());

    TProcessResult plain = RunCli(args, f.Root.Path());
    std::vector<std::string> jsonArgs = args;
    jsonArgs.insert(jsonArgs.begin(), "--json");
    TProcessResult json = RunCli(jsonArgs, f.Root.Path());

    EXPECT_EQ(plain.Err, Prefix + message + "\n");
    EXPECT_EQ(plain.Status, 2);
    EXPECT_EQ(json.Err, Prefix + message + "\n");
    EXPECT_EQ(json.Status, 2);
    std::vector<nlohmann::json> objects;
    ASSERT_NO_THROW(objects = JsonLines(json.Out)) << json.Out;
    ASSERT_EQ(objects.size(), c.JudgedBefore.size() + 1) << json.Out;
    for (std::size_t i = 0; i < c.JudgedBefore.size(); ++i) {
        EXPECT_EQ(objects[i]["type"], "test");
        EXPECT_EQ(objects[i]["test"], c.JudgedBefore[i]);
    }
    nlohmann::json error = {{"type", "error"}, {"message", message}};
    if (c.Test) error["test"] = *c.Test;
    EXPECT_EQ(objects.back(), error);
    EXPECT_EQ(Snapshot(f.Root.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliCheckErrors,
    ::testing::Values(
        // The window shows the description file's error alone; the command
        // line says which file it is.
        TCheckErrorCase {"DescriptionFile",
                         [](TCheckFolders& f, std::string& message) {
                             const std::string program = InstallFixture("copy_input", f.Bin);
                             WriteTests(f.Tests, {{"5\n", "5\n"}});
                             WriteFile(f.Tests + Sep + "testinfo.txt", "7 ms");
                             message = "testinfo.txt in \"tests\": Invalid numeric input.";
                             return std::vector<std::string> {program, "tests"};
                         },
                         {},
                         std::nullopt},
        // The path as given, not made full, and no "./" put into it.
        TCheckErrorCase {"MissingProgram",
                         [](TCheckFolders& f, std::string& message) {
                             WriteTests(f.Tests, {{"5\n", "5\n"}});
                             const std::string given = "./bin/" + ExeName("missing");
                             const std::string reason = OnWindows ? Platform::ErrorText(Platform::ErrorNoSuchFile)
                                                                  : "No such file or directory";
                             message = WithFullStop("Cannot run the program \"" + given + "\". " + reason);
                             return std::vector<std::string> {given, "tests"};
                         },
                         {},
                         std::nullopt},
        // Numbered from 0 under a layout: the error names test 0, not "none".
        TCheckErrorCase {"CheckerFailsOnTestZero",
                         [](TCheckFolders& f, std::string& message) {
                             const std::string program = InstallFixture("copy_input", f.Bin);
                             const std::string checker = InstallFixture("exit_3", f.Root.Path());
                             WriteFile(f.Tests + Sep + "0.in", "5\n");
                             WriteFile(f.Tests + Sep + "0.out", "5\n");
                             message = "The checker \"" + checker + "\" failed on test 0: it ended with exit status 3.";
                             return std::vector<std::string> {"--layout", "#.in:#.out", "--checker",
                                                              checker,    program,      "tests"};
                         },
                         {},
                         0},
        // sum_checker accepts "0 0" for the input 0 and fails (status 3) on an
        // input without a number: test 1 is judged, the error is test 2's.
        TCheckErrorCase {"CheckerFailsOnTestTwo",
                         [](TCheckFolders& f, std::string& message) {
                             const std::string program = InstallFixture("copy_input", f.Bin);
                             const std::string checker = InstallFixture("sum_checker", f.Root.Path());
                             WriteTests(f.Tests, {{"0 0\n", ""}, {"x\n", ""}});
                             message = "The checker \"" + checker + "\" failed on test 2: it ended with exit status 3.";
                             return std::vector<std::string> {"--checker", checker, program, "tests"};
                         },
                         {1},
                         2}),
    [](const ::testing::TestParamInfo<TCheckErrorCase>& info) { return info.param.Name; });

TEST(CliErrors, FilesOfARelativeProgramAreNamedWithoutDotSlash) {
    // A name too long to create; Windows gives it another error and text.
    SKIP_ON_WINDOWS("ENAMETOOLONG and its text");
    TCheckFolders f;
    InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}});
    const std::string name(300, 'x');

    TProcessResult r = RunCli({"--input-name", name, "././bin/copy_input", "tests"}, f.Root.Path());

    EXPECT_EQ(r.Out, Header);
    EXPECT_EQ(r.Err, Prefix + "Cannot create file \"" + f.Bin + "/" + name + "\". File name too long.\n");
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

    // And keep its journal.
    TTempDir state;

    TProcessResult r = RunProcess(
        {"/usr/sbin/runuser", "-u", "nobody", "--", "env", "XDG_STATE_HOME=" + state.Path(), Cli, program, f.Tests});

    EXPECT_EQ(r.Out, Header);
    EXPECT_EQ(r.Err, Prefix + "Cannot open file \"" + answer + "\". Permission denied.\n");
    EXPECT_EQ(r.Status, 2);
}

// The program makes its folder read-only: the check ends after test 1
// naming the copy it cannot remove, and the guard, which undoes what a
// check left, keeps the journal's record of it, so that the next check,
// once the folder is writable again, removes it instead of running every
// test on test 1's input.
TEST(CliErrors, CopyThatCannotBeRemovedEndsTheCheckAndTheNextRemovesIt) {
    SKIP_ON_WINDOWS("file modes and user nobody");
#ifndef _WIN32
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to the user nobody";
    TCheckFolders f;
    TTempDir state;
    const std::string locking = InstallFixture("spoil_folder", f.Bin, "lock");
    const std::string honest = InstallFixture("copy_input", f.Bin);
    WriteTests(f.Tests, {{"5\n", "5\n"}, {"6\n", "6\n"}});
    ASSERT_EQ(chown(f.Bin.c_str(), 65534, 65534), 0);
    const std::string input = f.Bin + "/input.txt";

    // In the sandbox it locks only its copy of its folder, which the check
    // opens again: both tests run.
    TProcessResult r = RunProcess(AsOrdinaryUser({locking, f.Tests}, state.Path()));
    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, Ok})) << r.Err;
    EXPECT_FALSE(Exists(input));

    // In its own folder, where it has no copy, the check cannot go on.
    r = RunProcess(AsOrdinaryUser({"--no-sandbox", locking, f.Tests}, state.Path()));

    EXPECT_EQ(MaskTimes(r.Out), Header + "  Тест 1: " + Ok + "\n");
    EXPECT_EQ(r.Err, Prefix + "Cannot remove file \"" + input + "\". Permission denied.\n");
    EXPECT_EQ(r.Status, 2);
    ASSERT_EQ(ReadFile(input), "5\n") << "the copy was removed: the test shows nothing";

    ASSERT_EQ(chmod(f.Bin.c_str(), 0777), 0);
    r = RunProcess(AsOrdinaryUser({honest, f.Tests}, state.Path()));

    EXPECT_EQ(MaskTimes(r.Out), FullLog({Ok, Ok}));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
    EXPECT_FALSE(Exists(input));
#endif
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
        EXPECT_EQ(r.Err,
                  Prefix + WithFullStop("Cannot open the tests folder \"" + c.Folder + "\". " + c.Reason) + "\n");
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

    EXPECT_EQ(r.Err, Prefix + "Cannot write to standard output. No space left on device.\n");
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
    TProcessResult r =
        RunProcess({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" \"$3\"", "sh", gone, Cli, program});

    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, Prefix + "Cannot read the current directory.\n");
    EXPECT_EQ(r.Status, 2);
}

}  // namespace
