// The program runner with real programs: exit codes, crashes, time-outs,
// failed starts, the program's folder as its current directory, and no
// process or zombie left behind.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <optional>
#include <thread>
#include <tuple>

#include "engine/engine.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_support.h"

using namespace TestSupport;
using Clock = std::chrono::steady_clock;

namespace {

long MsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(ProgramFolder, UpToAndIncludingTheLastSeparator) {
    struct TCase {
        std::string Path, Folder;
    };
    const std::vector<TCase> posix = {
        {"/home/u/prog", "/home/u/"},
        {"/prog", "/"},
        {"prog", ""},
        {"", ""},
        {"/a/b/", "/a/b/"},
        {"a/b", "a/"},
        {"C:prog", ""},
        {"/x:y/z", "/x:y/"},
        {"/мои программы/сумма", "/мои программы/"},
        {"//prog", "//"},
        {"a\\b", ""},
    };
    // On Windows a folder ends at the last "\", "/" or ":": Windows takes
    // either slash as a separator.
    const std::vector<TCase> windows = {
        {"C:\\u\\prog.exe", "C:\\u\\"},
        {"C:\\prog.exe", "C:\\"},
        {"prog.exe", ""},
        {"", ""},
        {"C:prog.exe", "C:"},
        {"C:\\a:b", "C:\\a:"},
        {"\\\\srv\\share\\p.exe", "\\\\srv\\share\\"},
        {"C:/a/b.exe", "C:/a/"},
        {"a/b", "a/"},
        {"C:\\мои программы\\сумма.exe", "C:\\мои программы\\"},
        {"p/prog.exe", "p/"},
        {"Z:/x\\y/p.exe", "Z:/x\\y/"},
        {"Z:\\x/y\\p.exe", "Z:\\x/y\\"},
        {"//srv/share/p.exe", "//srv/share/"},
    };
    for (const TCase& c : OnWindows ? windows : posix) EXPECT_EQ(ProgramFolder(c.Path), c.Folder) << c.Path;
}

// ---------------------------------------------------------------- normal ends

struct TEndCase {
    const char* Fixture;
    uint32_t ExitCode;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TEndCase& c, std::ostream* os) { *os << c.Fixture; }

class RunnerEnd : public ::testing::TestWithParam<TEndCase> {};

TEST_P(RunnerEnd, ReportsTheExitCode) {
    TTempDir dir;
    const std::string program = InstallFixture(GetParam().Fixture, dir.Path());
    WriteFile(dir / "input.txt", "42\n");
    TRunResult r = TProgramRunner().Run(program, 5000);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, GetParam().ExitCode);
    EXPECT_LT(r.ElapsedMs, 5000u);
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RunnerEnd,
                         ::testing::Values(TEndCase {"copy_input", 0}, TEndCase {"trivial", 0},
                                           TEndCase {"wrong_answer", 0}, TEndCase {"exit_3", 3},
                                           // SIGSEGV; on Windows the access violation's code
                                           TEndCase {"crash", OnWindows ? 0xC0000005u : 128 + 11}),
                         [](const auto& info) { return std::string(info.param.Fixture); });

// ---------------------------------------------------------------- the run's options and its report

TEST(RunnerWith, StartsWithTheArgumentsStreamsAndFolderItIsGiven) {
    // The checker fixture finds its three files only by the names given as
    // arguments, relative to the work folder (not the program's), and says
    // its verdict on its standard output, which goes to the file given.
    TTempDir dir, work;
    const std::string checker = InstallFixture("sum_checker", dir.Path());
    WriteFile(work / "in", "4\n");
    WriteFile(work / "ans", "\n");
    const std::string log = work / "log";
    for (const auto& [output, code, said] :
         {std::tuple {"1 3\n", 0u, "ok"}, std::tuple {"1 2\n", 1u, "1 + 2 is not 4"}}) {
        SCOPED_TRACE(output);
        WriteFile(work / "out", output);
        TRunReport report;
        {
            Platform::TFileDescriptor logFile;
            Platform::DeleteFile(log);
            ASSERT_EQ(Platform::CreateNewFile(log, logFile), 0);
            TRunOptions options;
            options.Start.Arguments = {"in", "out", "ans"};
            options.Start.StandardOutput = static_cast<int>(logFile.Get());
            options.WorkDir = work.Path();
            report = TProgramRunner().RunWith(checker, 5000, options);
        }
        EXPECT_EQ(report.StartError, 0);
        EXPECT_FALSE(report.Result.TimedOut);
        EXPECT_EQ(report.Result.ExitCode, code);
        EXPECT_EQ(ReadFile(log).rfind(said, 0), 0u) << ReadFile(log);
    }
}

TEST(RunnerWith, BoundsTheAddressSpaceAsItIsGiven) {
    SKIP_ON_WINDOWS("a job's memory limit (wine does not enforce JOB_OBJECT_LIMIT_PROCESS_MEMORY)");
    // 256 MiB touched: within no bound it succeeds, within 64 MiB of
    // address space its allocation fails (status 3).
    TTempDir dir;
    const std::string program = InstallFixture("touch_mib", dir.Path());
    WriteFile(dir / "input.txt", "256\n");
    TRunOptions options;
    EXPECT_EQ(TProgramRunner().RunWith(program, 10000, options).Result.ExitCode, 0u);
    options.Start.Limits.AddressSpaceLimit = uint64_t {64} << 20;
    const TRunReport bounded = TProgramRunner().RunWith(program, 10000, options);
    EXPECT_FALSE(bounded.Result.TimedOut);
    EXPECT_EQ(bounded.Result.ExitCode, 3u);
}

TEST(RunnerWith, ReportsHowTheProgramEnded) {
    TTempDir dir;
    const std::string exit3 = InstallFixture("exit_3", dir.Path());
    const TRunReport exited = TProgramRunner().RunWith(exit3, 5000, TRunOptions {});
    EXPECT_FALSE(exited.End.BySignal);
    EXPECT_EQ(exited.End.ExitCode, 3);

    const std::string crash = InstallFixture("crash", dir.Path());
    const TRunReport crashed = TProgramRunner().RunWith(crash, 5000, TRunOptions {});
    // A crash ends it by SIGSEGV; on Windows with the access violation's code.
    EXPECT_EQ(crashed.End.BySignal, !OnWindows);
    EXPECT_EQ(crashed.End.Signal, OnWindows ? 0 : SIGSEGV);
    EXPECT_EQ(crashed.End.ExitCode, OnWindows ? static_cast<int>(0xC0000005u) : 0);

    // Timed out: no end of its own; the kill is the checker's, not how the
    // program ended.
    const std::string loop = InstallFixture("loop_forever", dir.Path());
    const TRunReport stopped = TProgramRunner().RunWith(loop, 100, TRunOptions {});
    ASSERT_TRUE(stopped.Result.TimedOut);
    EXPECT_FALSE(stopped.End.BySignal);
    EXPECT_EQ(stopped.End.Signal, 0);
}

TEST(RunnerWith, ReportsWhatTheProgramUsed) {
    SKIP_ON_WINDOWS("a job's accounting (wine's job objects report 0 processor time and 0 peak memory)");
    TTempDir dir;
    const std::string spin = InstallFixture("spin_ms", dir.Path());
    // 100 ms of processor time spun, and counted.
    WriteFile(dir / "input.txt", "100\n");
    const TRunReport spun = TProgramRunner().RunWith(spin, 10000, TRunOptions {});
    ASSERT_FALSE(spun.Result.TimedOut);
    EXPECT_GE(spun.Usage.UserUs + spun.Usage.SystemUs, 50000u);
    EXPECT_GT(spun.Usage.PeakRssKiB, 0u);
    // Timed out: what it used until the kill is there all the same.
    WriteFile(dir / "input.txt", "100000\n");
    const TRunReport stopped = TProgramRunner().RunWith(spin, 200, TRunOptions {});
    ASSERT_TRUE(stopped.Result.TimedOut);
    EXPECT_GT(stopped.Usage.UserUs + stopped.Usage.SystemUs, 0u);
}

TEST(Runner, RunsInTheProgramsFolderWhateverItsName) {
    // Blanks and Cyrillic letters in the folder and in the file name.
    TTempDir dir("папка с тестами");
    const std::string program = InstallFixture("copy_input", dir.Path(), "моя программа");
    WriteFile(dir / "input.txt", "1 2\r\n3\n");
    TRunResult r = TProgramRunner().Run(program, 5000);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0u);
    // copy_input read input.txt and wrote output.txt in its current
    // directory: so that was the program's folder.
    ASSERT_TRUE(Exists(dir / "output.txt"));
    EXPECT_EQ(ReadFile(dir / "output.txt"), "1 2\r\n3\n");
}

TEST(Runner, ElapsedTimeIsPlausible) {
    TTempDir dir;
    const std::string program = InstallFixture("sleep_ms", dir.Path());
    WriteFile(dir / "input.txt", "200\n");
    const auto start = Clock::now();
    TRunResult r = TProgramRunner().Run(program, 5000);
    const long wall = MsSince(start);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_GE(r.ElapsedMs, 190u);
    EXPECT_LE(static_cast<long>(r.ElapsedMs), wall + 20);
}

TEST(Runner, LargestLimitStillSeesTheEnd) {
    TTempDir dir;
    const std::string program = InstallFixture("exit_3", dir.Path());
    const auto start = Clock::now();
    TRunResult r = TProgramRunner().Run(program, INT32_MAX);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 3u);
    EXPECT_LT(MsSince(start), 2000);
}

TEST(Runner, WaitsWithoutKeepingAProcessorBusy) {
    // While the program sleeps, the checker must sleep too: a busy wait
    // would cost about as much processor time as the program runs.
    TTempDir dir;
    const std::string program = InstallFixture("sleep_ms", dir.Path());
    WriteFile(dir / "input.txt", "400\n");
    const long before = CpuTimeMs();
    TRunResult r = TProgramRunner().Run(program, 5000);
    const long after = CpuTimeMs();
    ASSERT_FALSE(r.TimedOut);
    EXPECT_LT(after - before, 150L);
}

// ---------------------------------------------------------------- time-outs

struct TTimeoutCase {
    const char* Name;
    const char* Fixture;
    int32_t LimitMs;
};
void PrintTo(const TTimeoutCase& c, std::ostream* os) { *os << c.Name; }

class RunnerTimeout : public ::testing::TestWithParam<TTimeoutCase> {};

TEST_P(RunnerTimeout, KillsAndReapsBeforeReturning) {
    const TTimeoutCase& c = GetParam();
    TTempDir dir;
    const std::string program = InstallFixture(c.Fixture, dir.Path());
    WriteFile(dir / "input.txt", "1\n");
    const auto start = Clock::now();
    TRunResult r = TProgramRunner().Run(program, c.LimitMs);
    const long wall = MsSince(start);
    EXPECT_TRUE(r.TimedOut);
    // Coarse: the limit plus the bounded kill and reap.
    EXPECT_LT(wall, std::max<long>(c.LimitMs, 0) + 2000);
    if (c.LimitMs > 0) {
        EXPECT_GE(wall, c.LimitMs);
    }
    EXPECT_TRUE(ProcessesIn(dir.Path()).empty());
    EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Cases, RunnerTimeout,
                         ::testing::Values(TTimeoutCase {"LoopForever", "loop_forever", 300},
                                           // Its console never delivers a line: it waits until the limit.
                                           TTimeoutCase {"WaitConsole", "wait_console", 300},
                                           TTimeoutCase {"LimitZero", "loop_forever", 0},
                                           TTimeoutCase {"NegativeLimit", "loop_forever", -1},
                                           // A negative limit times out before any look at the program,
                                           // even one that ends at once.
                                           TTimeoutCase {"NegativeLimitFastProgram", "trivial", -1},
                                           TTimeoutCase {"MostNegativeLimit", "trivial", INT32_MIN}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Runner, ProgramGetsOnlyTheThreeStandardDescriptors) {
    // A descriptor without close-on-exec, as the checker may have inherited
    // from whatever started it, must not reach the program.
    SKIP_ON_WINDOWS("the list of descriptors in /proc; the inheritable-handle test below holds on both");
    TTempDir dir;
    const std::string program = InstallFixture("list_fds", dir.Path());
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    TRunResult r = TProgramRunner().Run(program, 5000);
    close(stray);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_EQ(ReadFile(dir / "output.txt"), "0\n1\n2\n");
}

TEST(Runner, ProgramCannotUseAnInheritableHandleOfTheChecker) {
    // A pipe the checker holds open and inheritable: a program started the
    // plain way can write to it, the program under test must not get it.
    TTempDir dir;
    const std::string program = InstallFixture("write_to_handle", dir.Path());
    TInheritablePipe pipe;
    WriteFile(dir / "input.txt", pipe.WriteEnd() + "\n");
    const TProcessResult plain = RunProcess({program}, dir.Path());
    ASSERT_EQ(plain.Status, 0);
    ASSERT_TRUE(pipe.Received()) << "a plainly started program did not get the handle: the test shows nothing";

    TRunResult r = TProgramRunner().Run(program, 5000);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_FALSE(pipe.Received());
}

// ---------------------------------------------------------------- left behind

TEST(Runner, ChildLeftRunningIsKilled) {
    TTempDir dir;
    const std::string program = InstallFixture("child_outlives", dir.Path());
    WriteFile(dir / "input.txt", "7\n");
    TRunResult r = TProgramRunner().Run(program, 5000);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_TRUE(ProcessesIn(dir.Path()).empty());
    EXPECT_TRUE(NoChildLeft());
    // The child appended "late" every millisecond while it lived; once it
    // is gone the output stays as it is.
    const std::string output = ReadFile(dir / "output.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(dir / "output.txt"), output);
}

TEST(Runner, TimeOutKillsTheWholeProcessGroup) {
    // A program that is still running when its time is up, with a child of
    // its own that would outlive it.
    SKIP_ON_WINDOWS("a shell script as the program under test");
    TTempDir dir;
    WriteFile(dir / "prog.sh", "#!/bin/sh\nsleep 30 &\nsleep 30\n");
    ASSERT_EQ(chmod((dir / "prog.sh").c_str(), 0755), 0);
    TRunResult r = TProgramRunner().Run(dir / "prog.sh", 300);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_TRUE(ProcessesIn(dir.Path()).empty());
    EXPECT_TRUE(NoChildLeft());
}

TEST(Runner, TimeOutKillsTheProgramWithTheChildItStarted) {
    TTempDir dir;
    const std::string program = InstallFixture("loop_with_child", dir.Path());
    TRunResult r = TProgramRunner().Run(program, 300);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_TRUE(ProcessesIn(dir.Path()).empty());
    EXPECT_TRUE(NoChildLeft());
}

TEST(Runner, ChildHoldingTheOutputIsKilled) {
    TTempDir dir;
    const std::string program = InstallFixture("hold_output", dir.Path());
    WriteFile(dir / "input.txt", "7\n");
    TRunResult r = TProgramRunner().Run(program, 5000);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, 0u);
    EXPECT_TRUE(ProcessesIn(dir.Path()).empty());
    EXPECT_TRUE(NoChildLeft());
}

TEST(Runner, RunsReleaseTheirDescriptors) {
    TTempDir dir;
    const std::string program = InstallFixture("copy_input", dir.Path());
    const std::string looping = InstallFixture("loop_forever", dir.Path());
    TProgramRunner runner;
    runner.Run(program, 5000);  // whatever the first run opens for good
    const int before = EngineTest::OpenDescriptorCount();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(runner.Run(program, 5000).TimedOut);
        EXPECT_TRUE(runner.Run(looping, 50).TimedOut);
        EXPECT_FALSE(runner.Run(dir / "missing", 5000).TimedOut);
    }
    EXPECT_EQ(EngineTest::OpenDescriptorCount(), before);
}

// ---------------------------------------------------------------- failed starts

TEST(Runner, FailedStartIsAnErrorNeverAnEarlierExitCode) {
    TTempDir dir;
    const std::string exit3 = InstallFixture("exit_3", dir.Path());
    const std::string notExecutable = InstallFixture("trivial", dir.Path(), "not_executable");
    MakeFolder(dir / "folder");
    WriteFile(dir / "text", "just words\n");
    if (!OnWindows) {
        ASSERT_EQ(chmod(notExecutable.c_str(), 0644), 0);
        ASSERT_EQ(chmod((dir / "text").c_str(), 0755), 0);
    }

    struct TCase {
        std::string Path;
        std::optional<uint32_t> Code;  // nullopt: any code but 0
    };
    std::vector<TCase> cases = {
        {dir / "missing", ExitCodeNotFound},
        {dir / "no such folder" + Sep + "prog", ExitCodeNotFound},
        {dir / "folder", std::nullopt},
        {dir / "text", std::nullopt},
    };
    // Windows has no execute permission: a program file always runs.
    if (!OnWindows) cases.push_back({notExecutable, ExitCodeCannotExecute});
    TProgramRunner runner;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        // A run that ended with 3 just before must not lend its code.
        ASSERT_EQ(runner.Run(exit3, 5000).ExitCode, 3u);
        const auto start = Clock::now();
        TRunResult r = runner.Run(c.Path, 5000);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_NE(r.ExitCode, 0u);
        EXPECT_NE(r.ExitCode, 3u);
        if (c.Code) {
            EXPECT_EQ(r.ExitCode, *c.Code);
        }
        EXPECT_LT(MsSince(start), 2000);
        EXPECT_TRUE(NoChildLeft());
    }
}

}  // namespace
