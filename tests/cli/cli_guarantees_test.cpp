// otvetomer-cli run as a process on small tests folders. What no program and no second checker can do to a check.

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

// What no program and no second checker can do to a check.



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
    EXPECT_EQ(ReadFile(secondIo / "err"), Prefix + "The folder \"" + f.Bin + Sep + "\" is in use by another check.\n");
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
    // The output it compares is in the program's own folder, where the
    // sandbox gives the program no copy of it.
    const pid_t pid = StartCli({"--no-sandbox", program, tests}, io);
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
    EXPECT_EQ(ReadFile(io / "err"), Prefix + "The check was interrupted.\n");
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
    // While it compares, the output it compares is in the program's own
    // folder only where the sandbox gives the program no copy of it.
    std::vector<std::string> args = {program, tests};
    if (c.DuringComparison) args.insert(args.begin(), "--no-sandbox");
    const pid_t guard = StartCli(args, io, true);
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
        case TKillCase::UserStarted:
            ASSERT_EQ(kill(guard, c.Signal), 0);
            break;
        case TKillCase::Checker:
            ASSERT_EQ(kill(checker, c.Signal), 0);
            break;
        case TKillCase::WholeGroup:
            ASSERT_EQ(kill(-guard, c.Signal), 0);
            break;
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

INSTANTIATE_TEST_SUITE_P(Kills, CliKilled,
                         ::testing::Values(TKillCase {"KillUserStarted", TKillCase::UserStarted, SIGKILL, false},
                                           TKillCase {"KillChecker", TKillCase::Checker, SIGKILL, false},
                                           TKillCase {"QuitFromTheTerminal", TKillCase::WholeGroup, SIGQUIT, false},
                                           TKillCase {"User1ToChecker", TKillCase::Checker, SIGUSR1, false},
                                           TKillCase {"KillCheckerComparing", TKillCase::Checker, SIGKILL, true},
                                           TKillCase {"QuitFromTheTerminalComparing", TKillCase::WholeGroup, SIGQUIT,
                                                      true}),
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
    // The user's own input keeps the program running long enough to be
    // caught at it, and still ends well inside the next check's limit.
    if (GetParam().UsersInput) WriteFile(f.Bin + Sep + "input.txt", "2000\n");
    const auto binBefore = Snapshot(f.Bin);

    TTempDir io;
    // The dead check placed its copy in the program's own folder, as it
    // does where the sandbox gives the program no copy of that folder.
    const int guard = StartCli({"--no-sandbox", program, f.Tests}, io, true);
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
