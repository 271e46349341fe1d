// The check run end to end with real programs: the log and the observer's
// calls in their order, the moves of input and output, saved answers, and
// the clean-up when an error ends the run.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <sstream>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/engine.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_support.h"

using namespace TestSupport;

namespace {

const std::string Header = "Результаты проверки:";
const std::string Closing = "...проверка завершена";
const std::string TimeLimit = "Превышен лимит времени!";
const std::string Failed = "Ошибка в вашей программе!";
const std::string Wrong = "Программа выдаёт неправильный ответ!";
const std::string Ok = "OK (N мс)";  // the milliseconds replaced by N

std::string TestLine(int n, const std::string& verdict) { return "  Тест " + std::to_string(n) + ": " + verdict; }

// Replaces the milliseconds of every "OK (<digits> мс)" by N, so that the
// rest of each line is compared exactly.
std::string WithoutMs(const std::string& line) {
    const std::string open = "OK (", close = " мс)";
    const std::size_t at = line.find(open);
    if (at == std::string::npos) return line;
    std::size_t end = at + open.size();
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == at + open.size() || line.compare(end, std::string::npos, close) != 0) return line;
    return line.substr(0, at + open.size()) + "N" + close;
}

std::vector<std::string> WithoutMs(std::vector<std::string> lines) {
    for (auto& l : lines) l = WithoutMs(l);
    return lines;
}

// The lines of a text that ends each line with LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A program folder with one fixture in it and a separate tests folder.
struct TCheckFolders {
    explicit TCheckFolders(const std::string& fixture = "by_input")
        : Program(InstallFixture(fixture, ProgramDir.Path())) {}

    TCheckSettings Settings(bool save) const { return {Program, Tests.Path(), save}; }
    std::string InProgramDir(const std::string& name) const { return ProgramDir / name; }

    TTempDir ProgramDir;
    TTempDir Tests;
    std::string Program;
};

// A fresh folder on another file system than near (tmpfs at /dev/shm),
// removed with all it holds; Path is empty when there is none.
struct TOtherFileSystemDir {
    explicit TOtherFileSystemDir(const std::string& near) {
        struct stat shm {
        }, here {};
        if (OnWindows || stat("/dev/shm", &shm) != 0 || stat(near.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
            return;
        Path = MakeTempFolderIn("/dev/shm");
    }
    ~TOtherFileSystemDir() {
        if (!Path.empty()) std::filesystem::remove_all(Path);
    }
    std::string Path;
};

// ---------------------------------------------------------------- the log

// A check that stops early logs the rest as not run; they move neither
// gauge, and their programs never start (a loop would time out).
TEST(CheckRun, EarlyStopLogsTheRestWithoutRunningThem) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}, {"loop\n", "loop\n"}, {"loop\n", "loop\n"}, {"ok\n", "ok\n"}});
    // Room for a slow start (wine on a loaded machine) of the tests that end.
    WriteFile(f.Tests / "testinfo.txt", "4 1000");
    const struct {
        const char* Name;
        bool FailFast;
        int32_t MaxTimeLimits;
        std::vector<std::string> Calls;
    } cases[] = {
        {"fail fast",
         true,
         0,
         {"finished:1/1", "log:" + TestLine(1, Ok), "log:" + TestLine(2, TimeLimit),
          "log:" + TestLine(3, "Не проверялся"), "log:" + TestLine(4, "Не проверялся")}},
        {"two time-outs",
         false,
         2,
         {"finished:1/1", "log:" + TestLine(1, Ok), "log:" + TestLine(2, TimeLimit), "log:" + TestLine(3, TimeLimit),
          "log:" + TestLine(4, "Не проверялся")}},
        {"no stop",
         false,
         3,
         {"finished:1/1", "log:" + TestLine(1, Ok), "log:" + TestLine(2, TimeLimit), "log:" + TestLine(3, TimeLimit),
          "finished:4/2", "log:" + TestLine(4, Ok)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCheckRules options;
        options.FailFast = c.FailFast;
        options.MaxTimeLimits = c.MaxTimeLimits;
        TRecordingObserver observer;
        RunCheck(f.Settings(false), options, observer);
        std::vector<std::string> calls = {"log:" + Header, "log:", "count:4"};
        calls.insert(calls.end(), c.Calls.begin(), c.Calls.end());
        calls.insert(calls.end(), {"log:", "log:" + Closing});
        EXPECT_EQ(WithoutMs(observer.Calls), calls);
    }
}

// A share of the tests runs, logs and counts its own tests alone, in the
// folder's order whatever the order given; a test left out never starts
// (the loops would time out). A fail-fast stop within the share is the share's.
TEST(CheckRun, ShareOfTheTestsRunsOnlyItsOwn) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}, {"loop\n", "loop\n"}, {"loop\n", "loop\n"}, {"ok\n", "ok\n"}});
    WriteFile(f.Tests / "testinfo.txt", "4 1000");
    const struct {
        const char* Name;
        std::vector<int32_t> Only;
        bool FailFast;
        int Count;
        std::vector<std::string> Calls;
    } cases[] = {
        {"two of four",
         {4, 1},
         false,
         2,
         {"finished:1/1", "log:" + TestLine(1, Ok), "finished:4/2", "log:" + TestLine(4, Ok)}},
        {"one, and one that is no test", {4, 9}, false, 1, {"finished:4/1", "log:" + TestLine(4, Ok)}},
        {"fail fast in the share",
         {3, 4},
         true,
         2,
         {"log:" + TestLine(3, TimeLimit), "log:" + TestLine(4, "Не проверялся")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCheckRules options;
        options.OnlyTests = c.Only;
        options.FailFast = c.FailFast;
        TRecordingObserver observer;
        RunCheck(f.Settings(false), options, observer);
        std::vector<std::string> calls = {"log:" + Header, "log:", "count:" + std::to_string(c.Count)};
        calls.insert(calls.end(), c.Calls.begin(), c.Calls.end());
        calls.insert(calls.end(), {"log:", "log:" + Closing});
        EXPECT_EQ(WithoutMs(observer.Calls), calls);
    }
}

TEST(CheckRun, LogAndCallsForEveryVerdict) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok 1\n", "ok 1\r\n"},
                                {"wrong\n", "right\n"},
                                {"fail\n", "fail\n"},  // exits with 3: no comparison
                                {"loop\n", "loop\n"},
                                {"crash\n", "crash\n"},
                                {"ok 6", "ok 6"}});
    // Test 7 has neither input nor answer: the program writes nothing,
    // which matches the missing answer.
    WriteFile(f.Tests / "testinfo.txt", "7 400");
    const auto testsBefore = Snapshot(f.Tests.Path());
    const auto programBefore = Snapshot(f.ProgramDir.Path());

    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);

    const std::vector<std::string> calls = {
        "log:" + Header,
        "log:",
        "count:7",
        "finished:1/1",
        "log:" + TestLine(1, Ok),
        "finished:2/1",
        "log:" + TestLine(2, Wrong),
        "finished:3/1",
        "log:" + TestLine(3, Failed),
        "log:" + TestLine(4, TimeLimit),  // no TestFinished for a time-out
        "finished:5/1",
        "log:" + TestLine(5, Failed),
        "finished:6/2",
        "log:" + TestLine(6, Ok),
        "finished:7/3",
        "log:" + TestLine(7, Ok),
        "log:",
        "log:" + Closing,
    };
    EXPECT_EQ(WithoutMs(observer.Calls), calls);
    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Wrong), TestLine(3, Failed),
                                         TestLine(4, TimeLimit), TestLine(5, Failed), TestLine(6, Ok), TestLine(7, Ok),
                                         "", Closing}));
    // Every input went back; no test_7.txt appeared; every output is gone.
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
    EXPECT_EQ(Snapshot(f.ProgramDir.Path()), programBefore);
}

TEST(CheckRun, OkShowsTheMillisecondsInDecimal) {
    TCheckFolders f("sleep_ms");
    WriteTests(f.Tests.Path(), {{"120\n", "120\n"}});
    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);
    ASSERT_EQ(observer.Log.size(), 5u);
    const std::string& line = observer.Log[2];
    const std::string prefix = TestLine(1, "OK (");
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    const std::string ms = line.substr(prefix.size(), line.size() - prefix.size() - 6);
    ASSERT_EQ(line.substr(line.size() - 6), " мс)") << line;
    ASSERT_FALSE(ms.empty());
    ASSERT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_TRUE(ms == "0" || ms[0] != '0') << "no leading zeros: " << line;
    EXPECT_GE(std::stoul(ms), 110u);
    EXPECT_LT(std::stoul(ms), 5000u);
}

// The order inside one test: TestFinished sees the input still in the
// program's folder; the verdict line comes after the input went back and
// before the output is put away.
class TProbingObserver : public TRecordingObserver {
public:
    TProbingObserver(const TCheckFolders& f) : F(f) {}

    void TestFinished(int32_t number, int32_t correctSoFar) override {
        Probes.push_back("finished " + State(number));
        TRecordingObserver::TestFinished(number, correctSoFar);
    }
    void AddLogLine(const std::string& text) override {
        if (text.rfind("  Тест ", 0) == 0) Probes.push_back("line " + State(++LinesSeen));
        TRecordingObserver::AddLogLine(text);
    }

    std::vector<std::string> Probes;

private:
    std::string State(int n) const {
        return std::string("input:") + (Exists(F.InProgramDir("input.txt")) ? "1" : "0") +
               " test:" + (Exists(TestFilePath(F.Tests.Path(), n)) ? "1" : "0") +
               " output:" + (Exists(F.InProgramDir("output.txt")) ? "1" : "0");
    }

    const TCheckFolders& F;
    int LinesSeen = 0;
};

TEST(CheckRun, StepsOfOneTestInOrder) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}, {"loop\n", "loop\n"}});
    WriteFile(f.Tests / "testinfo.txt", "2 300");
    TProbingObserver observer(f);
    RunCheck(f.Settings(false), EngineTest::InProgramFolder(), observer);
    EXPECT_EQ(observer.Probes, (std::vector<std::string> {
                                   "finished input:1 test:1 output:1", "line input:0 test:1 output:1",
                                   "line input:0 test:1 output:1",  // the time-out
                               }));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
}

struct TNoTestsCase {
    const char* Name;
    bool Save;
    bool FolderExists;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TNoTestsCase& c, std::ostream* os) { *os << c.Name; }

class CheckRunNoTests : public ::testing::TestWithParam<TNoTestsCase> {};

TEST_P(CheckRunNoTests, OnlyOpeningAndClosingLines) {
    const TNoTestsCase& c = GetParam();
    TCheckFolders f;
    const std::string folder = c.FolderExists ? f.Tests.Path() : f.Tests / "not/there";
    TRecordingObserver observer;
    RunCheck(TCheckSettings {f.Program, folder, c.Save}, observer);
    EXPECT_EQ(observer.Calls,
              (std::vector<std::string> {"log:" + Header, "log:", "count:0", "log:", "log:" + Closing}));
    // The saved-answers folder is made, with its parents, whatever the count.
    EXPECT_EQ(IsFolder(SavedAnswersFolder(folder)), c.Save);
    if (!c.Save) {
        EXPECT_TRUE(Snapshot(f.Tests.Path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckRunNoTests,
                         ::testing::Values(TNoTestsCase {"NoSave", false, true}, TNoTestsCase {"Save", true, true},
                                           TNoTestsCase {"SaveInMissingFolder", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CheckRun, NegativeCountReachesTheObserverAndRunsNoTest) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}});
    WriteFile(f.Tests / "testinfo.txt", "-3");
    const auto before = Snapshot(f.Tests.Path());
    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);
    EXPECT_EQ(observer.Calls,
              (std::vector<std::string> {"log:" + Header, "log:", "count:-3", "log:", "log:" + Closing}));
    EXPECT_EQ(Snapshot(f.Tests.Path()), before);
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
}

// ---------------------------------------------------------------- saved answers

TEST(CheckRun, SavesEveryOutputButNeverReplacesOne) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok a\n", "ok a\n"}, {"wrong\n", "x\n"}, {"loop\n", "loop\n"}, {"fail\n", "fail\n"}});
    WriteFile(f.Tests / "testinfo.txt", "4 300");
    MakeFolder(SavedAnswersFolder(f.Tests.Path()));
    WriteFile(SavedAnswerPath(f.Tests.Path(), 2), "old\n");
    auto expected = Snapshot(f.Tests.Path());
    const auto programBefore = Snapshot(f.ProgramDir.Path());

    TRecordingObserver observer;
    RunCheck(f.Settings(true), observer);

    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Wrong), TestLine(3, TimeLimit),
                                         TestLine(4, Failed), "", Closing}));
    // Outputs of every verdict are kept, the time-out's and the failed
    // program's too; the earlier Ans_2.txt stays as it was.
    expected["ВашиОтветы/Ans_1.txt"] = "ok a\n";
    expected["ВашиОтветы/Ans_3.txt"] = "loop\n";
    expected["ВашиОтветы/Ans_4.txt"] = "fail\n";
    EXPECT_EQ(Snapshot(f.Tests.Path()), expected);
    EXPECT_EQ(Snapshot(f.ProgramDir.Path()), programBefore);
}

// ---------------------------------------------------------------- files already there

TEST(CheckRun, InputAlreadyPresentIsUsedForEveryTestAndKept) {
    TCheckFolders f;
    WriteFile(f.InProgramDir("input.txt"), "ok old\n");
    WriteTests(f.Tests.Path(), {{"ok a\n", "ok a\n"}, {"ok b\n", "ok old\n"}});
    const auto testsBefore = Snapshot(f.Tests.Path());
    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);
    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Wrong), TestLine(2, Ok), "", Closing}));
    EXPECT_EQ(ReadFile(f.InProgramDir("input.txt")), "ok old\n");
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
}

TEST(CheckRun, OutputAlreadyPresentIsJudgedThenRemoved) {
    TCheckFolders f("trivial");  // writes no output of its own
    WriteFile(f.InProgramDir("output.txt"), "x\n");
    WriteTests(f.Tests.Path(), {{"1\n", "x\n"}, {"2\n", "x\n"}});
    TRecordingObserver observer;
    RunCheck(f.Settings(false), EngineTest::InProgramFolder(), observer);
    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Wrong), "", Closing}));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
}

// A FIFO where a file is expected has no writer once the program's group
// is gone: it reads as empty instead of blocking the checker for ever.
TEST(CheckRun, FifoInsteadOfFilesReadsAsEmpty) {
    SKIP_ON_WINDOWS("FIFOs in the file system");
    TCheckFolders f("trivial");
    WriteTests(f.Tests.Path(), {{"1\n", ""}});
    MakeFifo(f.InProgramDir("output.txt"));
    TRecordingObserver observer;
    RunCheck(f.Settings(false), EngineTest::InProgramFolder(), observer);
    EXPECT_EQ(WithoutMs(observer.Log), (std::vector<std::string> {Header, "", TestLine(1, Ok), "", Closing}));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));

    MakeFifo(f.Tests / "testinfo.txt");
    EXPECT_EQ(LoadTestSet(f.Tests.Path()).TestCount, 0);
}

TEST(CheckRun, ChildLeftRunningWritesNoOutputAfterTheTest) {
    TCheckFolders f("child_outlives");
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    const auto testsBefore = Snapshot(f.Tests.Path());
    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);
    // The child appends "late" to output.txt every millisecond. Whether it
    // managed to before the program ended is a race, so the verdicts are
    // not fixed; but once the run is over, no child may be left to bring
    // output.txt back.
    ASSERT_EQ(observer.Log.size(), 6u);
    EXPECT_EQ(observer.Log.back(), Closing);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
    EXPECT_TRUE(ProcessesIn(f.ProgramDir.Path()).empty());
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
}

TEST(CheckRun, ProgramThatDeletesItsInputLosesNoTest) {
    TCheckFolders f("delete_input");
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    const auto expected = Snapshot(f.Tests.Path());
    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);
    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Ok), "", Closing}));
    // It deleted only its copy.
    EXPECT_EQ(Snapshot(f.Tests.Path()), expected);
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
}

// Tests on another file system than the program (another disk, a USB
// stick): the moves cannot rename and must copy, still never replacing.
TEST(CheckRun, TestsOnAnotherFileSystem) {
    TCheckFolders f;
    TOtherFileSystemDir other(f.ProgramDir.Path());
    if (other.Path.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string& tests = other.Path;
    WriteTests(tests, {{"ok 1\n", "ok 1\n"}, {"wrong\n", "ok\n"}, {"ok 3\n", "ok 3\n"}});
    MakeFolder(SavedAnswersFolder(tests));
    WriteFile(SavedAnswerPath(tests, 3), "old\n");
    auto expected = Snapshot(tests);
    const auto programBefore = Snapshot(f.ProgramDir.Path());

    TRecordingObserver observer;
    RunCheck(TCheckSettings {f.Program, tests, true}, observer);

    EXPECT_EQ(WithoutMs(observer.Log), (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Wrong),
                                                                  TestLine(3, Ok), "", Closing}));
    expected["ВашиОтветы/Ans_1.txt"] = "ok 1\n";
    expected["ВашиОтветы/Ans_2.txt"] = "wrong answer\n";
    EXPECT_EQ(Snapshot(tests), expected);
    EXPECT_EQ(Snapshot(f.ProgramDir.Path()), programBefore);
}

// A program path without a folder: input and output lie side by side in
// the checker's current directory, not at the file system's root.
TEST(CheckRun, ProgramPathWithoutFolderUsesTheCurrentDirectory) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}});
    const auto testsBefore = Snapshot(f.Tests.Path());
    const bool rootInputBefore = Exists(Sep + "input.txt");
    const auto oldCwd = std::filesystem::current_path();
    struct TRestore {
        std::filesystem::path Dir;
        ~TRestore() { std::filesystem::current_path(Dir); }
    } restore {oldCwd};
    std::filesystem::current_path(f.ProgramDir.Path());

    TRecordingObserver observer;
    RunCheck(TCheckSettings {ExeName("by_input"), f.Tests.Path(), false}, observer);

    EXPECT_EQ(WithoutMs(observer.Log), (std::vector<std::string> {Header, "", TestLine(1, Ok), "", Closing}));
    EXPECT_EQ(Exists(Sep + "input.txt"), rootInputBefore);
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
}

// ---------------------------------------------------------------- errors

TEST(CheckRunErrors, BadDescriptionFileEndsTheRunAfterTheHeader) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}});
    WriteFile(f.Tests / "testinfo.txt", "7 ms");
    TRecordingObserver observer;
    try {
        RunCheck(f.Settings(true), observer);
        FAIL() << "the run must end with the error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 106);
        EXPECT_STREQ(e.what(), "Invalid numeric input");
    }
    EXPECT_EQ(observer.Calls, (std::vector<std::string> {"log:" + Header, "log:"}));
    EXPECT_FALSE(Exists(SavedAnswersFolder(f.Tests.Path())));
}

// An error of the observer's own, to see it reach the caller unchanged.
struct TObserverStop : std::exception {
    explicit TObserverStop(int id) : Id(id) {}
    const char* what() const noexcept override { return "observer stop"; }
    int Id;
};

class TThrowingObserver : public TRecordingObserver {
public:
    explicit TThrowingObserver(std::string at) : At(std::move(at)) {}

    void SetTestCount(int32_t count) override {
        if (At == "count") throw TObserverStop(1);
        TRecordingObserver::SetTestCount(count);
    }
    void TestFinished(int32_t number, int32_t correctSoFar) override {
        if (At == "finished") throw TObserverStop(2);
        TRecordingObserver::TestFinished(number, correctSoFar);
    }
    void AddLogLine(const std::string& text) override {
        if (At == "verdict" && text.rfind("  Тест ", 0) == 0) throw TObserverStop(3);
        TRecordingObserver::AddLogLine(text);
    }

private:
    std::string At;
};

TEST(CheckRunErrors, ObserverRefusingTheCountEndsTheRunBeforeAnyTest) {
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok\n", "ok\n"}});
    const auto before = Snapshot(f.Tests.Path());
    TThrowingObserver observer("count");
    try {
        RunCheck(f.Settings(true), observer);
        FAIL() << "the observer's error must reach the caller";
    } catch (const TObserverStop& e) {
        EXPECT_EQ(e.Id, 1);
    }
    EXPECT_EQ(observer.Calls, (std::vector<std::string> {"log:" + Header, "log:"}));
    EXPECT_EQ(Snapshot(f.Tests.Path()), before);  // no ВашиОтветы either
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
}

struct TThrowCase {
    const char* Name;
    std::string At;
    int Id;
    bool Save;
    std::vector<std::string> Calls;
};
void PrintTo(const TThrowCase& c, std::ostream* os) { *os << c.Name; }

class CheckRunObserverThrows : public ::testing::TestWithParam<TThrowCase> {};

TEST_P(CheckRunObserverThrows, InputGoesBackOutputIsPutAwayErrorPassesOn) {
    const TThrowCase& c = GetParam();
    TCheckFolders f;
    WriteTests(f.Tests.Path(), {{"ok 1\n", "ok 1\n"}, {"ok 2\n", "ok 2\n"}});
    auto expected = Snapshot(f.Tests.Path());
    if (c.Save) {
        expected["ВашиОтветы"] = "<dir>";
        expected["ВашиОтветы/Ans_1.txt"] = "ok 1\n";
    }
    const auto programBefore = Snapshot(f.ProgramDir.Path());
    TThrowingObserver observer(c.At);
    try {
        RunCheck(f.Settings(c.Save), observer);
        FAIL() << "the observer's error must reach the caller";
    } catch (const TObserverStop& e) {
        EXPECT_EQ(e.Id, c.Id);
    }
    // Nothing after the throw: no verdict line, no second test, no closing.
    EXPECT_EQ(observer.Calls, c.Calls);
    EXPECT_EQ(Snapshot(f.Tests.Path()), expected);
    EXPECT_EQ(Snapshot(f.ProgramDir.Path()), programBefore);
}

const std::vector<std::string> UpToFirstFinished = {"log:" + Header, "log:", "count:2"};

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRunObserverThrows,
    ::testing::Values(
        TThrowCase {"InTestFinished", "finished", 2, false, UpToFirstFinished},
        TThrowCase {"InTestFinishedSaving", "finished", 2, true, UpToFirstFinished},
        TThrowCase {"InVerdictLine", "verdict", 3, false, {"log:" + Header, "log:", "count:2", "finished:1/1"}},
        TThrowCase {"InVerdictLineSaving", "verdict", 3, true, {"log:" + Header, "log:", "count:2", "finished:1/1"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Root opens every file, so the unopenable file is tried as user nobody,
// through the driver. Both folders are writable for everybody.
struct TUnopenableCase {
    const char* Name;
    const char* Fixture;
    bool OutputLocked;
    bool AnswerLocked;
    bool ErrorNamesOutput;
};
void PrintTo(const TUnopenableCase& c, std::ostream* os) { *os << c.Name; }

class CheckRunUnopenable : public ::testing::TestWithParam<TUnopenableCase> {};

TEST_P(CheckRunUnopenable, EndsWithCannotOpenFileAndCleansUp) {
    SKIP_ON_WINDOWS("file modes and user nobody");
    const TUnopenableCase& c = GetParam();
    TCheckFolders f(c.Fixture);
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    const std::string output = ProgramFolder(f.Program) + "output.txt";
    const std::string answer = AnswerFilePath(f.Tests.Path(), 1);
    if (c.OutputLocked) {
        // trivial writes nothing, so this earlier output is the one judged.
        WriteFile(output, "1\n");
        ASSERT_EQ(chmod(output.c_str(), 0), 0);
    }
    if (c.AnswerLocked) {
        ASSERT_EQ(chmod(answer.c_str(), 0), 0);
    }
    const auto testsBefore = Snapshot(f.Tests.Path());

    const std::string out =
        EngineTest::RunDriverUnprivileged({"check-in-folder", f.Program, f.Tests.Path(), "0"});

    const std::string named = c.ErrorNamesOutput ? output : answer;
    EXPECT_EQ(out, "log:" + Header + "\nlog:\nerror:Cannot open file \"" + named + "\". Permission denied\n");
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
    EXPECT_FALSE(Exists(output));
}

// On Windows another program that holds the file open for writing keeps
// the check from reading it (a sharing violation, error 32).
TEST_P(CheckRunUnopenable, HeldOpenForWritingEndsWithCannotOpenFileAndCleansUp) {
    SKIP_ON_POSIX("share modes");
    const TUnopenableCase& c = GetParam();
    TCheckFolders f(c.Fixture);
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    const std::string output = ProgramFolder(f.Program) + "output.txt";
    const std::string answer = AnswerFilePath(f.Tests.Path(), 1);
    // trivial writes nothing, so this earlier output is the one judged.
    if (c.OutputLocked) WriteFile(output, "1\n");
    const auto testsBefore = Snapshot(f.Tests.Path());
    std::string error;
    TRecordingObserver observer;
    {
        std::optional<THeldForWriting> heldOutput, heldAnswer;
        if (c.OutputLocked) heldOutput.emplace(output);
        if (c.AnswerLocked) heldAnswer.emplace(answer);
        try {
            RunCheck(f.Settings(false), observer);
        } catch (const EFOpenError& e) {
            error = e.what();
        }
    }
    const std::string named = c.ErrorNamesOutput ? output : answer;
    EXPECT_EQ(error, EFOpenError(named, 32).what());
    EXPECT_EQ(observer.Log, (std::vector<std::string> {Header, ""}));
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
    EXPECT_FALSE(Exists(output));
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckRunUnopenable,
                         ::testing::Values(TUnopenableCase {"Output", "trivial", true, false, true},
                                           TUnopenableCase {"Answer", "copy_input", false, true, false},
                                           TUnopenableCase {"BothOutputReadFirst", "trivial", true, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A tests folder the user may read but not change: the test inputs can be
// read, so the program gets its copies; the saved-answers folder cannot be
// made, so every output is deleted, and each is said not to be saved.
TEST(CheckRunUnprivileged, ReadOnlyTestsFolderRunsAndSavesNothing) {
    SKIP_ON_WINDOWS("file modes and user nobody");
    TCheckFolders f("copy_input");
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", ""}});
    ASSERT_EQ(chmod(f.Tests.Path().c_str(), 0755), 0);
    const auto testsBefore = Snapshot(f.Tests.Path());

    const std::string out = EngineTest::RunDriverUnprivileged({"check", f.Program, f.Tests.Path(), "1"});

    EXPECT_EQ(WithoutMs(Lines(out)),
              (std::vector<std::string> {"log:" + Header, "log:", "log:" + TestLine(1, Ok),
                                         "unsaved:1:Permission denied", "log:" + TestLine(2, Wrong),
                                         "unsaved:2:Permission denied", "log:", "log:" + Closing, "done"}));
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt")));
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
}

// A test input on another file system, in a folder the user may read but
// not change: the copy crosses file systems and the tests folder stays as
// it was.
TEST(CheckRunUnprivileged, ReadOnlyTestsOnAnotherFileSystemLeaveNoInputBehind) {
    SKIP_ON_WINDOWS("file modes and user nobody");
    TCheckFolders f("copy_input");
    TOtherFileSystemDir other(f.ProgramDir.Path());
    if (other.Path.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    WriteTests(other.Path, {{"1\n", "1\n"}, {"2\n", "2\n"}});
    ASSERT_EQ(chmod(other.Path.c_str(), 0755), 0);  // not writable for nobody
    const auto testsBefore = Snapshot(other.Path);

    const std::string out = EngineTest::RunDriverUnprivileged({"check", f.Program, other.Path, "0"});

    EXPECT_NE(out.find("\ndone\n"), std::string::npos) << out;
    EXPECT_FALSE(Exists(f.InProgramDir("input.txt"))) << out;
    EXPECT_FALSE(Exists(f.InProgramDir("output.txt")));
    EXPECT_EQ(Snapshot(other.Path), testsBefore);
}

// ------------------------------------------- the tests folder never changes

// Programs that do everything to the copy of their input: the tests folder
// stays as it was, and nothing the check put there is left in the
// program's folder, also what the program made of it.
class CheckRunMangledInput : public ::testing::TestWithParam<const char*> {};

TEST_P(CheckRunMangledInput, TestsFolderStaysAndCopiesGo) {
    if (OnWindows && std::string(GetParam()) == "symlink") GTEST_SKIP() << "POSIX only: a symbolic link";
    TTempDir programDir;
    TTempDir tests;
    const std::string program = InstallFixture("mangle_input", programDir.Path(), GetParam());
    WriteFile(programDir / "victim.txt", "the program's own file\n");
    WriteTests(tests.Path(), {{"1\n", "1\n"}, {"2 3\n", "2 3\n"}, {"4\n", "4\n"}});
    const auto testsBefore = Snapshot(tests.Path());
    const auto programBefore = Snapshot(programDir.Path());

    for (bool save : {false, true}) {
        TRecordingObserver observer;
        RunCheck({program, tests.Path(), save}, observer);
        EXPECT_EQ(WithoutMs(observer.Log), (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Ok),
                                                                      TestLine(3, Ok), "", Closing}))
            << "saving " << save;
        auto testsAfter = Snapshot(tests.Path());
        if (save) {
            EXPECT_EQ(testsAfter["ВашиОтветы/Ans_2.txt"], "2 3\n");
            for (const char* name :
                 {"ВашиОтветы", "ВашиОтветы/Ans_1.txt", "ВашиОтветы/Ans_2.txt", "ВашиОтветы/Ans_3.txt"})
                EXPECT_EQ(testsAfter.erase(name), 1u) << name;
        }
        EXPECT_EQ(testsAfter, testsBefore) << "saving " << save;
        EXPECT_EQ(Snapshot(programDir.Path()), programBefore) << "saving " << save;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CheckRunMangledInput,
                         ::testing::Values("rewrite", "truncate", "delete", "rename", "symlink", "folder"));

// The user's own input.txt is used for every test and kept, also when the
// program deletes what the check would have removed.
TEST(CheckRun, UsersOwnInputIsNeverRemoved) {
    TCheckFolders f("copy_input");
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    WriteFile(f.InProgramDir("input.txt"), "2\n");
    TRecordingObserver observer;
    RunCheck(f.Settings(false), observer);
    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Wrong), TestLine(2, Ok), "", Closing}));
    EXPECT_EQ(ReadFile(f.InProgramDir("input.txt")), "2\n");
}

// An output.txt that is no regular file is no answer: a link to the answer
// file does not pass, links to the checker's own descriptors and a FIFO
// held open cannot hold the check up; none is saved, and no target is
// touched.
struct TOddOutputCase {
    const char* Name;
    const char* Fixture;
    std::string (*Target)(const std::string& tests);
};
void PrintTo(const TOddOutputCase& c, std::ostream* os) { *os << c.Name; }

class CheckRunOddOutput : public ::testing::TestWithParam<TOddOutputCase> {};

TEST_P(CheckRunOddOutput, CountsAsNoOutput) {
    SKIP_ON_WINDOWS("links, FIFOs and /proc as output.txt");
#ifndef _WIN32
    TTempDir programDir;
    TTempDir tests;
    const std::string program = InstallFixture("odd_output", programDir.Path(), GetParam().Fixture);
    const std::string target = GetParam().Target(tests.Path());
    // The answer is the input itself, which a link to the answer would match.
    WriteTests(tests.Path(), {{target + "\n", target + "\n"}});
    const auto testsBefore = Snapshot(tests.Path());
    const auto programBefore = Snapshot(programDir.Path());

    // The checker's standard input is a pipe that is open and silent.
    int silent[2];
    ASSERT_EQ(pipe(silent), 0);
    const int savedStdin = dup(0);
    ASSERT_EQ(dup2(silent[0], 0), 0);
    TRecordingObserver observer;
    RunCheck({program, tests.Path(), true}, observer);
    dup2(savedStdin, 0);
    close(savedStdin);
    close(silent[0]);
    close(silent[1]);

    EXPECT_EQ(observer.Log, (std::vector<std::string> {Header, "", TestLine(1, Wrong), "", Closing}));
    auto testsAfter = Snapshot(tests.Path());
    EXPECT_EQ(testsAfter.erase("ВашиОтветы"), 1u);
    EXPECT_EQ(testsAfter, testsBefore);  // nothing saved, the answer untouched
    EXPECT_EQ(Snapshot(programDir.Path()), programBefore);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CheckRunOddOutput,
    ::testing::Values(
        TOddOutputCase {"LinkToAnswer", "link", [](const std::string& t) { return AnswerFilePath(t, 1); }},
        TOddOutputCase {"LinkToStdin", "link", [](const std::string&) { return std::string("/dev/stdin"); }},
        TOddOutputCase {"LinkToDescriptor", "link", [](const std::string&) { return std::string("/proc/self/fd/0"); }},
        TOddOutputCase {"FifoHeldOpen", "fifo", [](const std::string&) { return std::string("fifo"); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A test input that cannot be placed ends the check with an error that
// names the file and why; the tests folder and the program's folder are
// as they were.
TEST(CheckRunErrors, NameTooLongIsAnErrorNotAMissingTest) {
    SKIP_ON_WINDOWS("a 4096-byte path limit");
    TTempDir base;
    // A tests folder so deep that its file names pass the system's limit.
    std::string folder = base.Path();
    while (folder.size() < 4084 - 201) folder += "/" + std::string(200, 'd');
    folder += "/" + std::string(4084 - folder.size() - 1, 'e');
    ASSERT_EQ(folder.size(), 4084u);
    std::filesystem::create_directories(folder);
    TTempDir programDir;
    const std::string program = InstallFixture("copy_input", programDir.Path());

    TRecordingObserver observer;
    try {
        RunCheck({program, folder, false}, observer);
        FAIL() << "a check of a tests folder it cannot name ran to its end";
    } catch (const EFOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("File name too long"), std::string::npos) << error.what();
    }
    EXPECT_EQ(observer.Log, (std::vector<std::string> {Header, ""}));
}

// A tests folder on a file system of its own that is full: the copy cannot
// be written, the check ends with the reason, and nothing is left behind.
TEST(CheckRunErrors, FullProgramFolderEndsTheCheckAndLeavesBothFolders) {
    SKIP_ON_WINDOWS("mounting a small file system");
#ifndef _WIN32
    TTempDir mountPoint;
    if (geteuid() != 0 ||
        system(("mount -t tmpfs -o size=512k tmpfs '" + mountPoint.Path() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    struct TUnmount {
        std::string Path;
        // Nothing to do if it fails: the folder is removed with it mounted or not.
        ~TUnmount() {
            if (system(("umount '" + Path + "'").c_str()) != 0) return;
        }
    } unmount {mountPoint.Path()};
    const std::string program = InstallFixture("copy_input", mountPoint.Path());
    // Fill what is left of it.
    {
        std::string block(4096, 'f');
        FILE* filler = fopen((mountPoint / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {}
        fclose(filler);
    }
    TTempDir tests;
    WriteTests(tests.Path(), {{std::string(64 * 1024, 'x') + "\n", "x\n"}});
    const auto testsBefore = Snapshot(tests.Path());
    const auto programBefore = Snapshot(mountPoint.Path());

    TRecordingObserver observer;
    try {
        RunCheck({program, tests.Path(), false}, EngineTest::InProgramFolder(), observer);
        FAIL() << "a test without its input was judged";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(mountPoint / "input.txt"), std::string::npos) << text;
        EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    }
    EXPECT_EQ(observer.Log, (std::vector<std::string> {Header, ""}));
    EXPECT_EQ(Snapshot(tests.Path()), testsBefore);
    EXPECT_EQ(Snapshot(mountPoint.Path()), programBefore);
#endif
}

// Read-only program folder, as a user who may not write there.
TEST(CheckRunUnprivileged, ReadOnlyProgramFolderIsAnError) {
    SKIP_ON_WINDOWS("file modes and user nobody");
    TCheckFolders f("copy_input");
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}});
    ASSERT_EQ(chmod(f.ProgramDir.Path().c_str(), 0755), 0);
    const auto testsBefore = Snapshot(f.Tests.Path());
    const auto programBefore = Snapshot(f.ProgramDir.Path());

    const std::string out =
        EngineTest::RunDriverUnprivileged({"check-in-folder", f.Program, f.Tests.Path(), "0"});

    EXPECT_NE(out.find("Cannot create file \"" + f.InProgramDir("input.txt") + "\". Permission denied"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Тест 1"), std::string::npos) << out;
    EXPECT_EQ(Snapshot(f.Tests.Path()), testsBefore);
    EXPECT_EQ(Snapshot(f.ProgramDir.Path()), programBefore);

    // In the sandbox the program writes in a copy of its folder: the check
    // goes on, and the folder itself is never written.
    const std::string sandboxed = EngineTest::RunDriverUnprivileged({"check", f.Program, f.Tests.Path(), "0"});
    EXPECT_NE(sandboxed.find("Тест 1: OK"), std::string::npos) << sandboxed;
    EXPECT_EQ(Snapshot(f.ProgramDir.Path()), programBefore);
}

// The settings are taken once: an observer that changes the caller's
// object during the check changes nothing of it.
TEST(CheckRun, SettingsAreTakenAtTheStart) {
    TCheckFolders f("copy_input");
    WriteTests(f.Tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    TCheckSettings settings = f.Settings(false);
    struct TChanging : TRecordingObserver {
        TCheckSettings* Settings = nullptr;
        void TestFinished(int32_t number, int32_t correct) override {
            Settings->ProgramPath = "/nonexistent/program";
            Settings->SaveAnswers = true;
            TRecordingObserver::TestFinished(number, correct);
        }
    } observer;
    observer.Settings = &settings;
    RunCheck(settings, observer);
    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Ok), "", Closing}));
    EXPECT_FALSE(Exists(SavedAnswersFolder(f.Tests.Path())));
}

// ------------------------------------------------------ nothing outlives a test

// A checker started from a terminal: the program leads a process group of
// its own and can neither open that terminal nor type into it. The checker
// (the engine driver) either leads the terminal's session itself or, as
// under a shell, is one of its other members.
class CheckRunFromATerminal : public ::testing::TestWithParam<bool> {};

TEST_P(CheckRunFromATerminal, ProgramCannotReachIt) {
    SKIP_ON_WINDOWS("controlling terminals; on Windows the program gets a hidden console of its own");
#ifndef _WIN32
    const bool checkerLeadsSession = GetParam();
    TTempDir programDir;
    TTempDir tests;
    const std::string program = InstallFixture("reach_terminal", programDir.Path());
    WriteTests(tests.Path(), {{"1\n", "no terminal\nown group\n"}});
    const std::string report = programDir / "report.txt";
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // The child leads a new session whose controlling terminal is the new
    // one and says by its status how far it got.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(master);
        if (setsid() < 0 || open(terminal.c_str(), O_RDWR) < 0) _exit(10);
        // A program started plainly from here reaches the terminal, so the test shows something.
        const pid_t plain = fork();
        if (plain == 0) {
            setpgid(0, 0);
            if (chdir(programDir.Path().c_str()) == 0)
                execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(plain, &status, 0);
        if (ReadFile(programDir / "output.txt").rfind("terminal\n", 0) != 0) _exit(11);
        unlink((programDir / "output.txt").c_str());
        const int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0) _exit(12);
        const char* driver = OTVETOMER_ENGINE_DRIVER;
        if (!checkerLeadsSession && fork() != 0) {
            int driverStatus = 0;
            wait(&driverStatus);
            _exit(WIFEXITED(driverStatus) ? WEXITSTATUS(driverStatus) : 13);
        }
        execl(driver, driver, "check", program.c_str(), tests.Path().c_str(), "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 11)
        << "a plainly started program did not reach the terminal: the test shows nothing";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(WithoutMs(Lines(ReadFile(report))),
              (std::vector<std::string> {"log:" + Header, "log:", "log:" + TestLine(1, Ok), "log:", "log:" + Closing,
                                         "done"}));
#endif
}

INSTANTIATE_TEST_SUITE_P(Checkers, CheckRunFromATerminal, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LeadingTheSession" : "StartedByAShell"; });

// Processes that left the program's group or session are gone right after
// each test: none runs in the program's folder when the test is judged,
// none writes its late marker, and no zombie stays behind.
class CheckRunEscapes : public ::testing::TestWithParam<const char*> {};

TEST_P(CheckRunEscapes, NothingOutlivesItsTest) {
    TTempDir programDir;
    TTempDir tests;
    const std::string program = InstallFixture("escape", programDir.Path(), GetParam());
    WriteTests(tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}, {"3\n", "3\n"}});
    const auto programBefore = Snapshot(programDir.Path());
    const auto childrenBefore = OwnChildren();

    struct TWatching : TRecordingObserver {
        std::string Folder;
        std::vector<std::string> AliveAt;
        void TestFinished(int32_t number, int32_t correct) override {
            if (!ProcessesIn(Folder).empty()) AliveAt.push_back(std::to_string(number));
            TRecordingObserver::TestFinished(number, correct);
        }
    } observer;
    observer.Folder = programDir.Path();
    RunCheck({program, tests.Path(), false}, observer);

    EXPECT_EQ(WithoutMs(observer.Log),
              (std::vector<std::string> {Header, "", TestLine(1, Ok), TestLine(2, Ok), TestLine(3, Ok), "", Closing}));
    EXPECT_TRUE(observer.AliveAt.empty()) << "alive when test " << observer.AliveAt[0] << " was judged";
    EXPECT_EQ(OwnChildren(), childrenBefore);
    // Long enough for a survivor to write its marker.
    usleep(600 * 1000);
    EXPECT_EQ(Snapshot(programDir.Path()), programBefore);
}

INSTANTIATE_TEST_SUITE_P(Programs, CheckRunEscapes, ::testing::Values("setsid", "setpgid", "many"));

// Many tests, each leaving an escaped process: every one is reaped, so
// the checker does not fill up with zombies.
TEST(CheckRunEscapes, NoZombieAfterAThousandTests) {
    SKIP_ON_WINDOWS("zombies");
    TTempDir programDir;
    TTempDir tests;
    const std::string program = InstallFixture("escape", programDir.Path(), "setsid");
    WriteFile(tests / "test_1.txt", "1\n");
    WriteFile(tests / "ans_1.txt", "1\n");
    // Every test is test 1 again: a missing test_N.txt would place nothing.
    for (int n = 2; n <= 1000; ++n) {
        std::filesystem::create_symlink("test_1.txt", TestFilePath(tests.Path(), n));
        std::filesystem::create_symlink("ans_1.txt", AnswerFilePath(tests.Path(), n));
    }
    const auto childrenBefore = OwnChildren();
    TRecordingObserver observer;
    RunCheck({program, tests.Path(), false}, observer);
    ASSERT_EQ(observer.Log.size(), 1004u);
    EXPECT_EQ(std::count_if(observer.Log.begin(), observer.Log.end(),
                            [](const std::string& l) { return WithoutMs(l).find(Ok) != std::string::npos; }),
              1000);
    EXPECT_EQ(OwnChildren(), childrenBefore);
}

// Under a limit of 100 processes for the user, escaped processes that were
// never reaped would soon make every start fail.
TEST(CheckRunUnprivileged, ProcessLimitOfAHundredJudgesEveryTest) {
    SKIP_ON_WINDOWS("a process limit per user");
#ifndef _WIN32
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user of its own";
    TTempDir programDir;
    TTempDir tests;
    const std::string program = InstallFixture("escape", programDir.Path(), "setsid");
    WriteFile(tests / "test_1.txt", "1\n");
    WriteFile(tests / "ans_1.txt", "1\n");
    WriteFile(tests / "testinfo.txt", "300");
    for (int n = 2; n <= 300; ++n) {
        std::filesystem::create_symlink("test_1.txt", TestFilePath(tests.Path(), n));
        std::filesystem::create_symlink("ans_1.txt", AnswerFilePath(tests.Path(), n));
    }
    // A user id nobody else runs as, so the limit counts only this check.
    const std::string uid = std::to_string(42000 + getpid() % 1000);
    const std::string command = "setpriv --reuid=" + uid + " --regid=" + uid + " --clear-groups prlimit --nproc=100 " +
                                std::string(OTVETOMER_ENGINE_DRIVER) + " check '" + program + "' '" + tests.Path() +
                                "' 0";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    const auto lines = WithoutMs(Lines(out));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "log:" + TestLine(300, Ok)), 1) << out.substr(0, 2000);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(Ok) != std::string::npos; }),
        300)
        << out.substr(0, 2000);
#endif
}

}  // namespace
