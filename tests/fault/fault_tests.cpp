// Fault tests: real checks against programs that misbehave and test sets
// that are broken. Whatever happens, a check must leave the tests folder as
// it found it (plus the saved answers when asked for), leave no input.txt or
// output.txt in the program's folder, leave no process of the program
// running, and log every line it owes.
//
// Cases about permissions run the check as the user nobody through
// fault_driver: we run as root here, and root would read any file.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

const std::string kHeader = "Результаты проверки:";
const std::string kClosing = "...проверка завершена";
const std::string kSavedFolder = "ВашиОтветы";

// Verdicts as regular expressions over the text after "  Тест N: ".
const std::string kOk = "OK \\([0-9]+ мс\\)";
const std::string kWrong = "Программа выдаёт неправильный ответ!";
const std::string kError = "Ошибка в вашей программе!";
const std::string kTimeout = "Превышен лимит времени!";

// What one check reported: the same records for a check run in this
// process and one run by fault_driver.
struct TOutcome {
    std::vector<std::string> Log;
    std::vector<std::string> Calls;  // "log:..", "count:N", "finished:N/C"
    bool Raised = false;
    std::string Error;
    int ErrorCode = -1;  // set for EInOutError only
};

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "[" + line + "]\n";
    return text;
}

TOutcome CheckHere(const TCheckSettings& settings) {
    TOutcome outcome;
    TRecordingObserver observer;
    try {
        RunCheck(settings, observer);
    } catch (const EInOutError& error) {
        outcome.Raised = true;
        outcome.Error = error.what();
        outcome.ErrorCode = error.ErrorCode;
    } catch (const std::exception& error) {
        outcome.Raised = true;
        outcome.Error = error.what();
    }
    outcome.Log = observer.Log;
    outcome.Calls = observer.Calls;
    return outcome;
}

// Runs argv with its standard output read back; returns the wait status.
int RunCapturing(const std::vector<std::string>& argv, std::string& output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// The check run by the user nobody (or, when we are not root, by us: then
// the permissions bind us already). The driver is copied into scratch
// first, since nobody may not be able to reach the build folder.
// In folder: the program writes in its own folder itself, as where the
// sandbox gives it no copy of that folder.
TOutcome CheckAsUnprivileged(const TCheckSettings& settings, const std::string& scratch, bool inFolder = false) {
    const std::string driver = scratch + "/fault_driver";
    fs::copy_file(OTVETOMER_FAULT_DRIVER, driver, fs::copy_options::overwrite_existing);
    fs::permissions(driver, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> argv;
    if (geteuid() == 0) {
        const char* runuser = access("/usr/sbin/runuser", X_OK) == 0 ? "/usr/sbin/runuser" : "runuser";
        argv = {runuser, "-u", "nobody", "--"};
    }
    argv.insert(argv.end(), {driver, settings.ProgramPath, settings.TestsFolder, settings.SaveAnswers ? "1" : "0"});
    if (inFolder) argv.push_back("in-folder");
    std::string output;
    int status = RunCapturing(argv, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "fault_driver ended with status " << status << ":\n"
                                                               << output;

    TOutcome outcome;
    outcome.Raised = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("log:", 0) == 0) {
            outcome.Log.push_back(line.substr(4));
            outcome.Calls.push_back(line);
        } else if (line.rfind("count:", 0) == 0 || line.rfind("finished:", 0) == 0) {
            outcome.Calls.push_back(line);
        } else if (line.rfind("error:", 0) == 0) {
            outcome.Error = line.substr(6);
        } else if (line.rfind("code:", 0) == 0) {
            outcome.ErrorCode = std::stoi(line.substr(5));
        } else {
            ADD_FAILURE() << "unexpected line from fault_driver: " << line;
        }
    }
    return outcome;
}

std::vector<std::string> FinishedCalls(const TOutcome& outcome) {
    std::vector<std::string> finished;
    for (const auto& call : outcome.Calls)
        if (call.rfind("finished:", 0) == 0) finished.push_back(call);
    return finished;
}

// Checks the whole log: the header, one line per test with the verdict
// pattern given for it, and the closing lines when the check ran to its end.
void ExpectLog(const TOutcome& outcome, const std::vector<std::string>& verdicts, bool complete) {
    const auto& log = outcome.Log;
    ASSERT_EQ(log.size(), 2 + verdicts.size() + (complete ? 2 : 0)) << Join(log);
    EXPECT_EQ(log[0], kHeader);
    EXPECT_EQ(log[1], "");
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const std::string prefix = "  Тест " + std::to_string(i + 1) + ": ";
        EXPECT_TRUE(std::regex_match(log[2 + i], std::regex(prefix + verdicts[i])))
            << "line " << 2 + i << ": [" << log[2 + i] << "] against /" << verdicts[i] << "/";
    }
    if (complete) {
        EXPECT_EQ(log[log.size() - 2], "");
        EXPECT_EQ(log.back(), kClosing);
    }
}

// A folder that the user nobody may write in.
std::string MakeOpenFolder(const std::string& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::all);
    return path;
}

// Processes killed at the end of a run may stay visible in /proc for a
// moment while the kernel tears them down; one still there after this
// grace period was left running. Our own process is never counted: the
// checker may keep the program's folder as its current directory.
std::vector<int> ProcessesLeftIn(const std::string& folder) {
    std::vector<int> left;
    for (int attempt = 0; attempt < 100; ++attempt) {
        left.clear();
        for (int pid : ProcessesIn(folder))
            if (pid != getpid()) left.push_back(pid);
        if (left.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return left;
}

void KillProcessesIn(const std::string& folder) {
    for (int pid : ProcessesIn(folder))
        if (pid != getpid()) kill(pid, SIGKILL);
}

// The state after a run must also hold a moment later: a program left
// running would go on writing output.txt.
void ExpectStable(const std::string& folder, const std::map<std::string, std::string>& after) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Snapshot(folder), after) << "the folder " << folder << " changed after the check";
}

// ---------------------------------------------------------------------------
// Programs that misbehave.

enum class TSaved {
    Nothing,        // the program writes no output.txt
    Input,          // output.txt is a copy of the test input
    InputThenLate,  // a copy of the input, then any number of "late\n"
};

struct TProgramCase {
    std::string Name;
    std::string Program;   // a fixture, or one of the made-up kinds below
    std::string TestInfo;  // testinfo.txt, none when empty
    std::vector<std::pair<std::string, std::string>> Tests;
    std::string Verdict;  // the same for every test
    TSaved Saved;
    bool Save;
};

void PrintTo(const TProgramCase& c, std::ostream* os) { *os << c.Name; }

const std::vector<std::pair<std::string, std::string>> kTwoTests = {
    {"1 2 3\n", "1 2 3\n"},
    {"4\r\n5\r\n", "4\n5\n"},
};

// The made-up programs: no such file; no such folder; a program without
// the execute bit; a text file with the execute bit but no interpreter line
// (only a shell would run it, and nothing may start the program through one).
const std::string kMissing = "missing";
const std::string kMissingFolder = "missing folder";
const std::string kNotExecutable = "not executable";
const std::string kNotAProgram = "not a program";

std::vector<TProgramCase> ProgramCases() {
    const std::vector<TProgramCase> base = {
        {"Crash", "crash", "", kTwoTests, kError, TSaved::Input, false},
        {"ExitCode3", "exit_3", "", kTwoTests, kError, TSaved::Input, false},
        {"NeverEnds", "loop_forever", "2 300", kTwoTests, kTimeout, TSaved::Nothing, false},
        {"WaitsOnConsole", "wait_console", "2 300", kTwoTests, kTimeout, TSaved::Nothing, false},
        // The child may or may not get a line in before the run ends.
        {"ChildKeepsWriting", "child_outlives", "", kTwoTests, "(" + kOk + "|" + kWrong + ")", TSaved::InputThenLate,
         false},
        {"NotExecutable", kNotExecutable, "", kTwoTests, kError, TSaved::Nothing, false},
        {"NotAProgram", kNotAProgram, "", kTwoTests, kError, TSaved::Nothing, false},
        {"MissingProgram", kMissing, "", kTwoTests, kError, TSaved::Nothing, false},
        {"MissingProgramFolder", kMissingFolder, "", kTwoTests, kError, TSaved::Nothing, false},
    };
    std::vector<TProgramCase> cases;
    for (auto c : base) {
        cases.push_back(c);
        c.Name += "_SaveAnswers";
        c.Save = true;
        cases.push_back(c);
    }
    // 1 GiB of output, compared and deleted; saving it would only rename it.
    // An answer of 17 MiB lets the sandbox allow a file of over 1 GiB.
    cases.push_back({"GiBOfOutput",
                     "write_huge",
                     "1 60000",
                     {{"x\n", std::string(17u << 20, 'y')}},
                     kWrong,
                     TSaved::Nothing,
                     false});
    return cases;
}

class ProgramFault : public ::testing::TestWithParam<TProgramCase> {
protected:
    void TearDown() override { KillProcessesIn(ProgramDir); }

    TTempDir Root;
    std::string ProgramDir = Root / "program";
    std::string TestsDir = Root / "tests";
};

TEST_P(ProgramFault, LeavesFoldersAsTheyWereAndNoProcess) {
    const TProgramCase& c = GetParam();
    MakeOpenFolder(TestsDir);
    WriteTests(TestsDir, c.Tests);
    if (!c.TestInfo.empty()) WriteFile(TestsDir + "/testinfo.txt", c.TestInfo);

    std::string program;
    if (c.Program == kMissingFolder) {
        ProgramDir = Root / "no such folder";
        program = ProgramDir + "/copy_input";
    } else {
        MakeOpenFolder(ProgramDir);
        if (c.Program == kMissing) {
            program = ProgramDir + "/copy_input";
        } else if (c.Program == kNotExecutable) {
            program = InstallFixture("copy_input", ProgramDir);
            fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);
        } else if (c.Program == kNotAProgram) {
            program = ProgramDir + "/script";
            WriteFile(program, "echo started > output.txt\n");
            fs::permissions(program, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
        } else {
            program = InstallFixture(c.Program, ProgramDir);
        }
    }
    const auto testsBefore = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckHere({program, TestsDir, c.Save});

    EXPECT_FALSE(outcome.Raised) << outcome.Error;
    ExpectLog(outcome, std::vector<std::string>(c.Tests.size(), c.Verdict), true);
    EXPECT_TRUE(ProcessesLeftIn(ProgramDir).empty()) << "a process of the program is still running";

    auto testsAfter = Snapshot(TestsDir);
    auto programAfter = Snapshot(ProgramDir);
    ExpectStable(TestsDir, testsAfter);
    ExpectStable(ProgramDir, programAfter);
    EXPECT_EQ(programAfter, programBefore) << "the program's folder holds what the check left";

    auto expected = testsBefore;
    if (c.Save) {
        expected[kSavedFolder] = "<dir>";
        for (std::size_t i = 0; i < c.Tests.size() && c.Saved != TSaved::Nothing; ++i) {
            const std::string name = kSavedFolder + "/Ans_" + std::to_string(i + 1) + ".txt";
            const std::string& input = c.Tests[i].first;
            if (c.Saved == TSaved::InputThenLate && testsAfter.count(name)) {
                const std::string& saved = testsAfter[name];
                ASSERT_EQ(saved.compare(0, input.size(), input), 0) << saved;
                std::string rest = saved.substr(input.size());
                EXPECT_TRUE(std::regex_match(rest, std::regex("(late\n)*"))) << saved;
                testsAfter[name] = input;  // the rest was checked above
            }
            expected[name] = input;
        }
    }
    EXPECT_EQ(testsAfter, expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramFault, ::testing::ValuesIn(ProgramCases()),
                         [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Test sets that are broken, and files the checker may not read.

class FolderFault : public ::testing::Test {
protected:
    void SetUp() override {
        MakeOpenFolder(ProgramDir);
        MakeOpenFolder(TestsDir);
    }
    void TearDown() override { KillProcessesIn(ProgramDir); }

    std::string SavedPath(int n) const { return kSavedFolder + "/Ans_" + std::to_string(n) + ".txt"; }

    TTempDir Root;
    std::string ProgramDir = Root / "program";
    std::string TestsDir = Root / "tests";
};

// A file stands where the saved-answers folder should be created.
TEST_F(FolderFault, SavedAnswersFolderCannotBeCreated) {
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, kTwoTests);
    WriteFile(TestsDir + "/" + kSavedFolder, "a file, not a folder\n");
    const auto testsBefore = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckHere({program, TestsDir, true});

    EXPECT_FALSE(outcome.Raised) << outcome.Error;
    ExpectLog(outcome, {kOk, kOk}, true);
    EXPECT_EQ(Snapshot(TestsDir), testsBefore);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore) << "outputs that could not be saved are deleted";
}

// A read-only tests folder: its inputs are copied out as always, but no
// answer can be saved in it, so every output is deleted.
TEST_F(FolderFault, ReadOnlyTestsFolderAsUnprivilegedUser) {
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, kTwoTests);
    fs::permissions(TestsDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto testsBefore = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckAsUnprivileged({program, TestsDir, true}, Root.Path());

    EXPECT_FALSE(outcome.Raised) << outcome.Error;
    ExpectLog(outcome, {kOk, kOk}, true);
    EXPECT_EQ(Snapshot(TestsDir), testsBefore);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
}

// An earlier saved answer is never replaced; the new output is deleted.
TEST_F(FolderFault, SavedAnswerAlreadyExists) {
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, kTwoTests);
    MakeOpenFolder(TestsDir + "/" + kSavedFolder);
    WriteFile(TestsDir + "/" + SavedPath(1), "earlier answer\n");
    auto expected = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckHere({program, TestsDir, true});

    EXPECT_FALSE(outcome.Raised) << outcome.Error;
    ExpectLog(outcome, {kOk, kOk}, true);
    expected[SavedPath(2)] = kTwoTests[1].first;
    EXPECT_EQ(Snapshot(TestsDir), expected);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
}

// Files the checker may not open, read as the user nobody. The error ends
// the check, but only after the current test's input went back and its
// output was put away; the log stops before the failing test's line.
class UnreadableFile : public FolderFault, public ::testing::WithParamInterface<bool> {};

TEST_P(UnreadableFile, AnswerFile) {
    const bool save = GetParam();
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, {{"1\n", "1\n"}, {"2\n", "2\n"}, {"3\n", "3\n"}});
    fs::permissions(TestsDir + "/ans_2.txt", fs::perms::none);
    auto expected = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckAsUnprivileged({program, TestsDir, save}, Root.Path());

    ASSERT_TRUE(outcome.Raised);
    EXPECT_EQ(outcome.Error, "Cannot open file \"" + TestsDir + "/ans_2.txt\". Permission denied");
    ExpectLog(outcome, {kOk}, false);
    EXPECT_EQ(FinishedCalls(outcome), std::vector<std::string> {"finished:1/1"}) << Join(outcome.Calls);
    if (save) {
        expected[kSavedFolder] = "<dir>";
        expected[SavedPath(1)] = "1\n";
        expected[SavedPath(2)] = "2\n";
    }
    EXPECT_EQ(Snapshot(TestsDir), expected);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
    EXPECT_TRUE(ProcessesLeftIn(ProgramDir).empty());
}

// An output.txt of another owner lies in the program's folder before the
// check; the program writes none, so the check must read that one.
TEST_P(UnreadableFile, OutputFile) {
    const bool save = GetParam();
    const std::string program = InstallFixture("trivial", ProgramDir);
    WriteTests(TestsDir, {{"1\n", "1\n"}, {"2\n", "2\n"}});
    auto expected = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);
    WriteFile(ProgramDir + "/output.txt", "stale\n");
    fs::permissions(ProgramDir + "/output.txt", fs::perms::none);

    TOutcome outcome = CheckAsUnprivileged({program, TestsDir, save}, Root.Path(), true);

    ASSERT_TRUE(outcome.Raised);
    EXPECT_EQ(outcome.Error, "Cannot open file \"" + ProgramDir + "/output.txt\". Permission denied");
    ExpectLog(outcome, {}, false);
    EXPECT_TRUE(FinishedCalls(outcome).empty()) << Join(outcome.Calls);
    if (save) {
        expected[kSavedFolder] = "<dir>";
        expected[SavedPath(1)] = "stale\n";
    }
    EXPECT_EQ(Snapshot(TestsDir), expected);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore) << "the output is put away before the error passes on";
}

TEST_P(UnreadableFile, DescriptionFile) {
    const bool save = GetParam();
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, kTwoTests);
    WriteFile(TestsDir + "/testinfo.txt", "2 1000\n");
    fs::permissions(TestsDir + "/testinfo.txt", fs::perms::none);
    const auto testsBefore = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckAsUnprivileged({program, TestsDir, save}, Root.Path());

    ASSERT_TRUE(outcome.Raised);
    EXPECT_EQ(outcome.Error, "File access denied");
    EXPECT_EQ(outcome.ErrorCode, 5);
    ExpectLog(outcome, {}, false);
    EXPECT_EQ(outcome.Calls.size(), 2u) << "no test count is reported: " << Join(outcome.Calls);
    EXPECT_EQ(Snapshot(TestsDir), testsBefore);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
}

INSTANTIATE_TEST_SUITE_P(Save, UnreadableFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SaveAnswers" : "NoSave"; });

// An observer that raises (as the results window's gauge does for a count
// it refuses) ends the check with its own error, after the current test's
// input went back and its output was put away.
class TFailingObserver : public TRecordingObserver {
public:
    explicit TFailingObserver(std::string failOn) : FailOn(std::move(failOn)) {}

    void AddLogLine(const std::string& text) override {
        TRecordingObserver::AddLogLine(text);
        MaybeFail();
    }
    void SetTestCount(int32_t count) override {
        TRecordingObserver::SetTestCount(count);
        MaybeFail();
    }
    void TestFinished(int32_t number, int32_t correctSoFar) override {
        TRecordingObserver::TestFinished(number, correctSoFar);
        MaybeFail();
    }

private:
    void MaybeFail() {
        if (Calls.back().rfind(FailOn, 0) == 0) throw std::runtime_error("observer refused " + Calls.back());
    }
    std::string FailOn;
};

struct TObserverFault {
    const char* Name;
    std::string FailOn;       // the first call that starts with this raises
    std::size_t LoggedTests;  // verdict lines in the log before the error
    int SavedAnswers;         // outputs saved by then, the failing test's included
};

void PrintTo(const TObserverFault& c, std::ostream* os) { *os << c.Name; }

class ObserverFault : public FolderFault, public ::testing::WithParamInterface<TObserverFault> {};

TEST_P(ObserverFault, ErrorPassesOnAfterCleanUp) {
    const TObserverFault& c = GetParam();
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, {{"1\n", "1\n"}, {"2\n", "2\n"}, {"3\n", "3\n"}});
    auto expected = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TFailingObserver observer(c.FailOn);
    try {
        RunCheck({program, TestsDir, true}, observer);
        FAIL() << "the observer's error did not reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("observer refused " + c.FailOn, 0), 0u) << error.what();
    }

    TOutcome outcome;
    outcome.Log = observer.Log;
    ExpectLog(outcome, std::vector<std::string>(c.LoggedTests, kOk), false);
    if (c.SavedAnswers > 0) expected[kSavedFolder] = "<dir>";
    for (int n = 1; n <= c.SavedAnswers; ++n) expected[SavedPath(n)] = std::to_string(n) + "\n";
    EXPECT_EQ(Snapshot(TestsDir), expected);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
}

INSTANTIATE_TEST_SUITE_P(Calls, ObserverFault,
                         ::testing::Values(
                             // Refused before the saved-answers folder is made and any test runs.
                             TObserverFault {"TestCount", "count:", 0, 0},
                             TObserverFault {"SecondTestFinished", "finished:2/", 1, 2},
                             TObserverFault {"SecondVerdictLine", "log:  Тест 2:", 2, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A description file that does not parse ends the check before anything is
// counted, moved or created.
struct TBadDescription {
    const char* Name;
    std::string Content;
};

void PrintTo(const TBadDescription& c, std::ostream* os) { *os << c.Name; }

class BadDescription : public FolderFault, public ::testing::WithParamInterface<TBadDescription> {};

TEST_P(BadDescription, EndsTheCheckAndChangesNothing) {
    const std::string program = InstallFixture("copy_input", ProgramDir);
    WriteTests(TestsDir, kTwoTests);
    WriteFile(TestsDir + "/testinfo.txt", GetParam().Content);
    const auto testsBefore = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckHere({program, TestsDir, true});

    ASSERT_TRUE(outcome.Raised);
    EXPECT_EQ(outcome.Error, "Invalid numeric input");
    EXPECT_EQ(outcome.ErrorCode, 106);
    ExpectLog(outcome, {}, false);
    EXPECT_EQ(outcome.Calls.size(), 2u) << Join(outcome.Calls);
    EXPECT_EQ(Snapshot(TestsDir), testsBefore) << "no saved-answers folder before the count is known";
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, BadDescription,
                         ::testing::Values(TBadDescription {"UnitAfterLimit", "2 300ms\n"},
                                           TBadDescription {"WordAsLimit", "2\nms\n"},
                                           TBadDescription {"CommaJoined", "2,300"},
                                           TBadDescription {"ByteOrderMark",
                                                            "\xEF\xBB\xBF"
                                                            "2\n"},
                                           TBadDescription {"CountOutOfRange", "2147483648\n"},
                                           TBadDescription {"BinaryGarbage", std::string("\x01\x02\xff\xfe\x00 7", 7)}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Folder and program names with blanks, quotes, shell syntax and Cyrillic
// letters reach the file system exactly as given.

struct TNames {
    const char* Name;
    std::string ProgramFolder;
    std::string Program;
    std::string TestsFolder;
};

void PrintTo(const TNames& c, std::ostream* os) { *os << c.Name; }

class OddNames : public ::testing::TestWithParam<TNames> {
protected:
    void TearDown() override { KillProcessesIn(ProgramDir); }

    TTempDir Root;
    std::string ProgramDir = Root / GetParam().ProgramFolder;
    std::string TestsDir = Root / GetParam().TestsFolder;
};

TEST_P(OddNames, CheckRunsAndSavesAnswers) {
    MakeOpenFolder(ProgramDir);
    MakeOpenFolder(TestsDir);
    const std::string program = InstallFixture("copy_input", ProgramDir, GetParam().Program);
    WriteTests(TestsDir, kTwoTests);
    auto expected = Snapshot(TestsDir);
    const auto programBefore = Snapshot(ProgramDir);

    TOutcome outcome = CheckHere({program, TestsDir, true});

    EXPECT_FALSE(outcome.Raised) << outcome.Error;
    ExpectLog(outcome, {kOk, kOk}, true);
    expected[kSavedFolder] = "<dir>";
    expected[kSavedFolder + "/Ans_1.txt"] = kTwoTests[0].first;
    expected[kSavedFolder + "/Ans_2.txt"] = kTwoTests[1].first;
    EXPECT_EQ(Snapshot(TestsDir), expected);
    EXPECT_EQ(Snapshot(ProgramDir), programBefore);
    EXPECT_TRUE(ProcessesLeftIn(ProgramDir).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, OddNames,
                         ::testing::Values(TNames {"BlanksQuotesCyrillic", "папка программы \"1\" 'a'",
                                                   "моя программа \"v2\" 'b'", "тесты с пробелами \"и\" 'кавычками'"},
                                           // Shell syntax in the names would run commands if anything passed
                                           // them through a shell; a trailing blank must not be trimmed.
                                           TNames {"ShellSyntaxTrailingBlank", "prog $(touch PWNED) `touch PWNED2`",
                                                   "run; touch PWNED3 &", "Тесты "},
                                           TNames {"LeadingDashNested", "-dir/ещё уровень", "-program",
                                                   "-tests/глубже"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
