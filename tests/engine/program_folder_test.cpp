// What a tested program does to its own folder, run as an ordinary user
// (root may remove anything): a folder made read-only, a folder made under
// the output's name, an output that is a second name of another file; and
// the answers that saving could not save, each told with its reason.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/files.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_support.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

const std::string Header = "log:Результаты проверки:";
const std::string Closing = "log:...проверка завершена";
const std::string Ok = "OK (N мс)";
const std::string Wrong = "Программа выдаёт неправильный ответ!";
const std::string Failed = "Ошибка в вашей программе!";

std::string TestLine(int n, const std::string& verdict) { return "log:  Тест " + std::to_string(n) + ": " + verdict; }

// The driver's lines, with the milliseconds of every OK as N.
std::vector<std::string> Lines(const std::string& text) {
    static const std::regex ms("OK \\([0-9]+ мс\\)");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(std::regex_replace(text.substr(start, end - start), ms, Ok));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "[" + line + "]\n";
    return text;
}

// A state folder of the test's own that nobody may write in.
struct TStateFolder {
    TTempDir Dir;
};

// The check as an ordinary user, its lines as the engine driver prints
// them: on POSIX the driver run as nobody; on Windows, which has no user
// to switch to, the check in this process. In folder: the program writes
// in its own folder itself, as where the sandbox gives it no copy of it.
std::string RunAsNobody(const std::string& program, const std::string& tests, bool save, const TStateFolder& state,
                        bool inFolder = false) {
#ifdef _WIN32
    (void)state;
    (void)inFolder;
    struct TPrinting : TCheckObserver {
        std::string Out;
        void AddLogLine(const std::string& text) override { Out += "log:" + text + "\n"; }
        void SetTestCount(int32_t) override {}
        void TestFinished(int32_t, int32_t) override {}
        void AnswerNotSaved(const TUnsavedAnswer& answer) override {
            Out += "unsaved:" + std::to_string(answer.Number) + ":" + TrimmedErrorText(answer.Error) +
                   (answer.EarlierAnswerKept ? ":earlier" : "") + "\n";
        }
    } observer;
    try {
        RunCheck({program, tests, save}, observer);
        observer.Out += "done\n";
    } catch (const std::exception& error) {
        observer.Out += std::string("error:") + error.what() + "\n";
    }
    return observer.Out;
#else
    return EngineTest::RunDriverUnprivileged({inFolder ? "check-in-folder" : "check", program, tests, save ? "1" : "0"},
                                             state.Dir.Path());
#endif
}

#ifndef _WIN32
// The user nobody owns path, so that its programs may change its mode.
void GiveToNobody(const std::string& path) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}
#endif

// ------------------------------------------------ a folder made read-only

// The program makes its folder read-only after test 1: neither the copy of
// test 1's input nor its output can be removed, and test 2 would run on
// test 1's input. The check ends after test 1 naming the copy; what a
// later check meets depends on what was done in between.
struct TLockedCase {
    const char* Name;
    bool WritableAgain;
    // The user puts an input.txt of their own, "2\n", in its place: 0 not,
    // 1 written beside it and renamed over it, 2 after deleting it (the file
    // system may give the new file the freed file number).
    int UserReplacesInput;
    std::vector<std::string> Later;
    const char* InputAfter;  // the content of input.txt after the later check; nullptr: none
    // Later empty: the later check ends with the first one's error.
};
void PrintTo(const TLockedCase& c, std::ostream* os) { *os << c.Name; }

class LockedFolder : public ::testing::TestWithParam<TLockedCase> {};

TEST_P(LockedFolder, EndsTheCheckAndTheJournalKnowsItsCopy) {
    SKIP_ON_WINDOWS("file modes and user nobody");
#ifndef _WIN32
    const TLockedCase& c = GetParam();
    TStateFolder state;
    TTempDir programDir, tests;
    const std::string locking = InstallFixture("spoil_folder", programDir.Path(), "lock");
    const std::string honest = InstallFixture("copy_input", programDir.Path());
    GiveToNobody(programDir.Path());
    WriteTests(tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    const std::string input = programDir / "input.txt";
    const auto testsBefore = Snapshot(tests.Path());

    // In the sandbox it locks its copy of its folder only, which is the
    // check's own: both tests run and its real folder stays as it was.
    const auto programBefore = Snapshot(programDir.Path());
    const mode_t modeBefore = StatOf(programDir.Path()).st_mode;
    const auto sandboxed = Lines(RunAsNobody(locking, tests.Path(), false, state));
    EXPECT_EQ(sandboxed, (std::vector<std::string> {Header, "log:", TestLine(1, Ok), TestLine(2, Ok), "log:", Closing,
                                                    "done"}))
        << Joined(sandboxed);
    EXPECT_EQ(Snapshot(programDir.Path()), programBefore);
    EXPECT_EQ(StatOf(programDir.Path()).st_mode, modeBefore);

    const auto first = Lines(RunAsNobody(locking, tests.Path(), false, state, true));

    EXPECT_EQ(first, (std::vector<std::string> {Header, "log:", TestLine(1, Ok),
                                                "error:Cannot remove file \"" + input + "\". Permission denied"}))
        << Joined(first);
    // The attack is real: the folder is read-only and the copy is still there.
    EXPECT_EQ(StatOf(programDir.Path()).st_mode & 0777, 0555u);
    ASSERT_EQ(ReadFile(input), "1\n");
    EXPECT_EQ(Snapshot(tests.Path()), testsBefore);

    if (c.WritableAgain) {
        ASSERT_EQ(chmod(programDir.Path().c_str(), 0777), 0);
    }
    if (c.UserReplacesInput == 1) {
        WriteFile(programDir / "mine.txt", "2\n");
        ASSERT_EQ(rename((programDir / "mine.txt").c_str(), input.c_str()), 0);
    } else if (c.UserReplacesInput == 2) {
        ASSERT_EQ(unlink(input.c_str()), 0);
        WriteFile(input, "2\n");
    }
    // Still read-only, it cannot be removed, and again the check ends, now
    // before its first test, as often as it is tried.
    const std::vector<std::string> expected =
        c.Later.empty() ? std::vector<std::string> {Header, "log:", first.back()} : c.Later;
    for (int check = 0; check < (c.Later.empty() ? 2 : 1); ++check) {
        const auto later = Lines(RunAsNobody(honest, tests.Path(), false, state, true));
        EXPECT_EQ(later, expected) << Joined(later);
    }
    if (c.InputAfter) {
        EXPECT_EQ(ReadFile(input), c.InputAfter);
    } else {
        EXPECT_FALSE(Exists(input));
    }
    EXPECT_EQ(Snapshot(tests.Path()), testsBefore);
    chmod(programDir.Path().c_str(), 0777);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedFolder,
    ::testing::Values(
        // Without the journal's record both tests would run on test 1's copy.
        TLockedCase {"WritableAgain",
                     true,
                     0,
                     {Header, "log:", TestLine(1, Ok), TestLine(2, Ok), "log:", Closing, "done"},
                     nullptr},
        TLockedCase {"ReplacedByTheUser",
                     true,
                     1,
                     {Header, "log:", TestLine(1, Wrong), TestLine(2, Ok), "log:", Closing, "done"},
                     "2\n"},
        TLockedCase {"WrittenAgainByTheUser",
                     true,
                     2,
                     {Header, "log:", TestLine(1, Wrong), TestLine(2, Ok), "log:", Closing, "done"},
                     "2\n"},
        TLockedCase {"StillReadOnly", false, 0, {}, "1\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------- a folder under the output's name

struct TOutputFolderCase {
    const char* Name;
    const char* Fixture;
    bool FolderBefore;  // the user's own folder output.txt is there before the check
    bool Save;
    std::vector<std::string> Lines;
};
void PrintTo(const TOutputFolderCase& c, std::ostream* os) { *os << c.Name; }

class OutputFolder : public ::testing::TestWithParam<TOutputFolderCase> {};

TEST_P(OutputFolder, MadeByTheProgramItGoesAndTheUsersStays) {
    const TOutputFolderCase& c = GetParam();
    TStateFolder state;
    TTempDir programDir, tests;
    const std::string program =
        InstallFixture(c.Fixture, programDir.Path(), c.Fixture == std::string("spoil_folder") ? "out_folder" : "");
    WriteFile(programDir / "victim.txt", "the user's\n");
    const std::string output = programDir / "output.txt";
    if (c.FolderBefore) {
        MakeFolder(output);
        WriteFile(output + "/mine.txt", "mine\n");
    }
    WriteTests(tests.Path(), {{"1\n", "1\n"}, {"2\n", "2\n"}});
    const auto programBefore = Snapshot(programDir.Path());

    const auto lines = Lines(RunAsNobody(program, tests.Path(), c.Save, state, true));

    // A folder left after test 1 would make the program fail on test 2
    // (it can no longer make its own): the same verdict twice shows it went.
    EXPECT_EQ(lines, c.Lines) << Joined(lines);
    EXPECT_EQ(Snapshot(programDir.Path()), programBefore);
    EXPECT_EQ(Snapshot(SavedAnswersFolder(tests.Path())).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFolder,
    ::testing::Values(
        TOutputFolderCase {"MadeByTheProgram",
                           "spoil_folder",
                           false,
                           false,
                           {Header, "log:", TestLine(1, Wrong), TestLine(2, Wrong), "log:", Closing, "done"}},
        TOutputFolderCase {"MadeByTheProgramSaving",
                           "spoil_folder",
                           false,
                           true,
                           {Header, "log:", TestLine(1, Wrong), TestLine(2, Wrong), "log:", Closing, "done"}},
        // The program cannot write its output there, and the folder stays.
        TOutputFolderCase {"TheUsersOwn",
                           "copy_input",
                           true,
                           true,
                           {Header, "log:", TestLine(1, Failed), TestLine(2, Failed), "log:", Closing, "done"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// What a program may leave under a name it made: a folder nested far
// deeper than the removal keeps folders open for, with files, links out of
// it and folders made read-only on every level. All of it goes; what the
// links point to stays.
TEST(RemoveTree, TakesEverythingAndNothingALinkPointsTo) {
    SKIP_ON_WINDOWS("links, and paths longer than Windows' limit");
#ifndef _WIN32
    TTempDir dir;
    const std::string victim = dir / "victim.txt";
    WriteFile(victim, "the user's\n");
    const std::string top = dir / "output.txt";
    std::string level = top;
    for (int depth = 0; depth < 100; ++depth) {
        MakeFolder(level);
        WriteFile(level + "/file.txt", "x");
        ASSERT_EQ(symlink(victim.c_str(), (level + "/link").c_str()), 0);
        ASSERT_EQ(symlink(dir.Path().c_str(), (level + "/folder-link").c_str()), 0);
        level += "/d";
    }
    for (std::string p = level.substr(0, level.size() - 2); p.size() > top.size(); p = p.substr(0, p.size() - 2))
        if (p.size() % 20 == 0) chmod(p.c_str(), 0555);
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Make;
    } simple[] = {
        {"nothing", [](const std::string&) {}},
        {"a file", [](const std::string& at) { WriteFile(at, "x"); }},
        {"a link", [&](const std::string& at) { ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); }},
        {"an empty folder", [](const std::string& at) { MakeFolder(at); }},
    };
    for (const auto& c : simple) {
        const std::string at = dir / "simple";
        c.Make(at);
        EXPECT_EQ(Platform::RemoveTree(at), 0) << c.Name;
        EXPECT_FALSE(Exists(at) || fs::is_symlink(at)) << c.Name;
    }

    EXPECT_EQ(Platform::RemoveTree(top), 0);

    EXPECT_FALSE(Exists(top));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> {"victim.txt"});
    EXPECT_EQ(ReadFile(victim), "the user's\n");
#endif
}

// --------------------------------- an output that is another file's name

// output.txt made a hard link to a file of the program's folder is judged
// by what it holds and saved as a file of its own: the saved answer and
// that file stay two files, and editing one leaves the other.
TEST(HardLinkedOutput, IsJudgedByItsContentAndSavedAsAFileOfItsOwn) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "saving" : "not saving");
        TStateFolder state;
        TTempDir programDir, tests;
        const std::string program = InstallFixture("spoil_folder", programDir.Path(), "hard_link");
        const std::string victim = programDir / "victim.txt";
        WriteFile(victim, "42\n");
#ifndef _WIN32
        // Linking a file of another owner is refused (protected_hardlinks).
        GiveToNobody(victim);
#endif
        WriteTests(tests.Path(), {{victim + "\n", "42\n"}});

        // OK: the program ended with 0, which it does only once it has made the link.
        // The sandbox's root of its own shows what lay in the folder
        // read-only, on a mount of its own that no link crosses: the
        // judging of such an output is tried where the folder is the
        // program's whole, without that root.
#ifndef _WIN32
        setenv("OTVETOMER_TEST_SANDBOX", "namespaces=off", 1);
#endif
        const auto lines = Lines(RunAsNobody(program, tests.Path(), save, state));
#ifndef _WIN32
        unsetenv("OTVETOMER_TEST_SANDBOX");
#endif
        EXPECT_EQ(lines, (std::vector<std::string> {Header, "log:", TestLine(1, Ok), "log:", Closing, "done"}));
        EXPECT_EQ(ReadFile(victim), "42\n");
#ifndef _WIN32
        EXPECT_EQ(StatOf(victim).st_nlink, 1u) << "the victim has another name still";
#endif
        EXPECT_FALSE(Exists(programDir / "output.txt"));
        const std::string saved = SavedAnswerPath(tests.Path(), 1);
        if (!save) {
            EXPECT_FALSE(Exists(saved));
            continue;
        }
        ASSERT_EQ(ReadFile(saved), "42\n");
        EXPECT_NE(Platform::FileIdOf(saved), Platform::FileIdOf(victim)) << "the saved answer is the victim";
        WriteFile(saved, "edited\n");
        EXPECT_EQ(ReadFile(victim), "42\n");
    }
}

// ------------------------------------------ what saving could not save

struct TUnsavedCase {
    const char* Name;
    // Prepares the tests folder (made with tests 1 and 2) and gives the
    // tests folder to check.
    std::function<std::string(const std::string& base)> Prepare;
    std::vector<std::string> Unsaved;     // the driver's lines, in order
    std::vector<std::string> SavedAfter;  // the saved-answers folder after the check
};
void PrintTo(const TUnsavedCase& c, std::ostream* os) { *os << c.Name; }

class UnsavedAnswers : public ::testing::TestWithParam<TUnsavedCase> {};

TEST_P(UnsavedAnswers, AreToldWithTheirReason) {
    SKIP_ON_WINDOWS("file modes and user nobody");
#ifndef _WIN32
    const TUnsavedCase& c = GetParam();
    TStateFolder state;
    TTempDir programDir, base;
    const std::string program = InstallFixture("copy_input", programDir.Path());
    const std::string tests = c.Prepare(base.Path());
    if (tests.empty()) GTEST_SKIP() << "cannot prepare the case here (a file system of its own needs root)";

    const auto lines = Lines(RunAsNobody(program, tests, true, state));

    std::vector<std::string> expected {Header, "log:", TestLine(1, Ok)};
    for (const std::string& line : c.Unsaved)
        if (line.rfind("unsaved:1:", 0) == 0) expected.push_back(line);
    expected.push_back(TestLine(2, Ok));
    for (const std::string& line : c.Unsaved)
        if (line.rfind("unsaved:2:", 0) == 0) expected.push_back(line);
    expected.insert(expected.end(), {"log:", Closing, "done"});
    EXPECT_EQ(lines, expected) << Joined(lines);
    std::vector<std::string> saved;
    for (const auto& [name, content] : Snapshot(SavedAnswersFolder(tests))) saved.push_back(name + "=" + content);
    EXPECT_EQ(saved, c.SavedAfter);
    EXPECT_FALSE(Exists(programDir / "output.txt"));
    umount2(base.Path().c_str(), MNT_DETACH);
#endif
}

// A tests folder writable by nobody in base, with tests 1 and 2.
std::string OpenTests(const std::string& base) {
    const std::string tests = base + "/tests";
    MakeFolder(tests);
    fs::permissions(tests, fs::perms::all);
    WriteTests(tests, {{"1\n", "1\n"}, {"2\n", "2\n"}});
    return tests;
}

// A small file system of its own, filled up once the tests are in it.
std::string PrepareFullDisk(const std::string& base) {
#ifdef _WIN32
    (void)base;
    return "";
#else
    if (geteuid() != 0 || mount("tmpfs", base.c_str(), "tmpfs", 0, "size=256k") != 0) return "";
    const std::string tests = OpenTests(base);
    MakeFolder(SavedAnswersFolder(tests));
    fs::permissions(SavedAnswersFolder(tests), fs::perms::all);
    FILE* filler = std::fopen((base + "/filler").c_str(), "wb");
    const std::string block(4096, 'f');
    while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {}
    if (filler) std::fclose(filler);
    return tests;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsavedAnswers,
    ::testing::Values(TUnsavedCase {"ReadOnlySavedFolder",
                                    [](const std::string& base) {
                                        const std::string tests = OpenTests(base);
                                        MakeFolder(SavedAnswersFolder(tests));
                                        fs::permissions(SavedAnswersFolder(tests),
                                                        fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec | fs::perms::others_read |
                                                            fs::perms::others_exec);
                                        return tests;
                                    },
                                    {"unsaved:1:Permission denied", "unsaved:2:Permission denied"},
                                    {}},
                      TUnsavedCase {"EarlierAnswer",
                                    [](const std::string& base) {
                                        const std::string tests = OpenTests(base);
                                        MakeFolder(SavedAnswersFolder(tests));
                                        fs::permissions(SavedAnswersFolder(tests), fs::perms::all);
                                        WriteFile(SavedAnswerPath(tests, 1), "earlier\n");
                                        return tests;
                                    },
                                    {"unsaved:1:File exists:earlier"},
                                    {"Ans_1.txt=earlier\n", "Ans_2.txt=2\n"}},
                      TUnsavedCase {"NameTooLong",
                                    [](const std::string& base) {
                                        // test_N.txt fits into the system's 4096 bytes, ВашиОтветы/Ans_N.txt does not.
                                        std::string tests = base;
                                        while (tests.size() < 4070 - 201) tests += "/" + std::string(200, 'd');
                                        tests += "/" + std::string(4070 - tests.size() - 1, 'e');
                                        fs::create_directories(tests);
                                        fs::permissions(tests, fs::perms::all);
                                        WriteTests(tests, {{"1\n", "1\n"}, {"2\n", "2\n"}});
                                        return tests;
                                    },
                                    {"unsaved:1:File name too long", "unsaved:2:File name too long"},
                                    {}},
                      TUnsavedCase {"FullDisk",
                                    PrepareFullDisk,
                                    {"unsaved:1:No space left on device", "unsaved:2:No space left on device"},
                                    {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------- a journal that is not kept

TEST(JournalNotKept, IsSaidBeforeTheFirstTest) {
    SKIP_ON_WINDOWS("file modes and user nobody");
#ifndef _WIN32
    TStateFolder state;
    ASSERT_EQ(chmod(state.Dir.Path().c_str(), 0555), 0);
    TTempDir programDir, tests;
    const std::string program = InstallFixture("copy_input", programDir.Path());
    WriteTests(tests.Path(), {{"1\n", "1\n"}});

    EXPECT_EQ(Lines(RunAsNobody(program, tests.Path(), false, state)),
              (std::vector<std::string> {Header, "log:", "journal:" + state.Dir.Path() + "/otvetomer:Permission denied",
                                         TestLine(1, Ok), "log:", Closing, "done"}));
    EXPECT_TRUE(Snapshot(state.Dir.Path()).empty());
#endif
}

// ------------------------------------------------ the report's sentences

TEST(SavingReport, NamesTheTestsByReasonAndCountsTheEarlierAnswers) {
    const std::string folder = "/t/ВашиОтветы";
    // The system's own texts (on Windows, for these numbers, others).
    auto R = [](int error) { return TrimmedErrorText(error) + "."; };
    auto unsaved = [&](int32_t number, int error) {
        TUnsavedAnswer answer;
        answer.Number = number;
        answer.Folder = folder;
        answer.SavedPath = folder + "/Ans_" + std::to_string(number) + ".txt";
        answer.Error = error;
        answer.EarlierAnswerKept = error == Platform::ErrorFileExists;
        return answer;
    };
    const struct {
        const char* Name;
        std::vector<std::pair<int32_t, int>> Answers;
        std::vector<std::string> Texts;
    } cases[] = {
        {"Nothing", {}, {}},
        {"OneAnswer",
         {{3, EACCES}},
         {"The answer to test 3 was not saved as \"/t/ВашиОтветы/Ans_3.txt\". " + R(EACCES)}},
        {"RunsByReason",
         {{1, EACCES}, {2, EACCES}, {3, ENOSPC}, {4, EACCES}, {6, EACCES}, {7, EACCES}},
         {"The answers to tests 1-2, 4, 6-7 were not saved in \"/t/ВашиОтветы\". " + R(EACCES),
          "The answer to test 3 was not saved as \"/t/ВашиОтветы/Ans_3.txt\". " + R(ENOSPC)}},
        {"OneEarlier",
         {{5, Platform::ErrorFileExists}},
         {"1 answer was not saved: \"/t/ВашиОтветы\" holds an earlier answer to test 5, which is kept as it was."}},
        {"EarlierCountedLast",
         {{1, Platform::ErrorFileExists},
          {2, Platform::ErrorFileExists},
          {3, ENAMETOOLONG},
          {4, Platform::ErrorFileExists}},
         {"The answer to test 3 was not saved as \"/t/ВашиОтветы/Ans_3.txt\". " + R(ENAMETOOLONG),
          "3 answers were not saved: \"/t/ВашиОтветы\" holds earlier answers to tests 1-2, 4, which are kept as "
          "they were."}},
    };
    for (const auto& c : cases) {
        TSavingReport report;
        for (const auto& [number, error] : c.Answers) report.AnswerNotSaved(unsaved(number, error));
        EXPECT_EQ(report.UnsavedTexts(), c.Texts) << c.Name;
        EXPECT_EQ(report.Empty(), c.Answers.empty()) << c.Name;
        EXPECT_EQ(report.JournalText(), "") << c.Name;
    }
    TSavingReport report;
    report.JournalNotKept("/home/u/.local/state/otvetomer", EACCES);
    report.AnswerNotSaved(unsaved(2, Platform::ErrorFileExists));
    EXPECT_EQ(
        report.Text(),
        "No journal is kept for this check: the folder \"/home/u/.local/state/otvetomer\" cannot be written (" +
            TrimmedErrorText(EACCES) +
            "). If the checker is killed, the next check cannot tell the files it left from "
            "your own.\n1 answer was not saved: \"/t/ВашиОтветы\" holds an earlier answer to test 2, which is kept "
            "as it was.");
    TSavingReport none;
    none.JournalNotKept("", ENOENT);
    EXPECT_FALSE(none.Empty());
    EXPECT_EQ(none.JournalText(),
              "No journal is kept for this check: there is no state folder. If the checker is killed, the next check "
              "cannot tell the files it left from your own.");
}

}  // namespace
