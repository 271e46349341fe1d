// The results window's part in the check, as both front ends run it: the
// once-only guard, the setup window's choices, the step after each test and
// a close while the check runs. A window of this test's own records what
// it is asked to do; the check itself is real.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/results_run.h"
#include "tests/support/test_support.h"

using namespace TestSupport;

namespace {

// The results window without a toolkit, and the check's observer.
struct TRecordingWindow : TCheckObserver {
    int Tag = 0;  // of Memo1
    TCheckSettings Choices {"", "", false};
    int ChoicesRead = 0;
    int TagWhenRead = 0;
    std::vector<std::string> Log;
    std::vector<std::string> Steps;
    int ClosesAfterTheCheck = 0;
    // Runs inside the processing of pending events, as a message would.
    std::function<void()> WhileServiced;
    TResultsRun Run;

    void calculate() { Run.Calculate(*this, *this); }

    // --- what TResultsRun asks of a window ---------------------------------
    int& Guard() { return Tag; }
    TCheckSettings SetupChoices() {
        ++ChoicesRead;
        TagWhenRead = Tag;
        return Choices;
    }
    void ShowCheckedTests(int32_t number) { Steps.push_back("sh1 " + std::to_string(number)); }
    void ShowCorrectAnswers(int32_t number, int32_t correct) {
        Steps.push_back("sh2 " + std::to_string(number) + " " + std::to_string(correct));
    }
    void ProcessPendingEvents() {
        Steps.push_back("events");
        if (WhileServiced) WhileServiced();
    }
    void CloseAfterTheCheck() { ++ClosesAfterTheCheck; }

    // --- TCheckObserver -------------------------------------------------------
    void AddLogLine(const std::string& text) override { Log.push_back(text); }
    void SetTestCount(int32_t) override {}
    void TestFinished(int32_t number, int32_t correctSoFar) override {
        TResultsRun::TestFinished(*this, number, correctSoFar);
    }
    void AnswerNotSaved(const TUnsavedAnswer& answer) override { Run.AnswerNotSaved(answer); }
    void JournalNotKept(const std::string& stateFolder, int error) override { Run.JournalNotKept(stateFolder, error); }
};

// The log with the times of OK verdicts as "N".
std::vector<std::string> Lines(const TRecordingWindow& window) {
    std::vector<std::string> lines;
    for (const std::string& line : window.Log)
        lines.push_back(std::regex_replace(line, std::regex("OK \\([0-9]+ мс\\)"), "OK (N мс)"));
    return lines;
}

class ResultsRun : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTests(Tests.Path(), {{"ok 1\n", "ok 1\n"}, {"wrong\n", "wrong\n"}, {"ok 3\n", "ok 3\n"}});
        Window.Choices = {InstallFixture("by_input", Program.Path()), Tests.Path(), false};
    }

    TTempDir Program {"программа"};
    TTempDir Tests {"тесты"};
    TRecordingWindow Window;
    const std::vector<std::string> Want = {
        "Результаты проверки:", "", "  Тест 1: OK (N мс)",  "  Тест 2: Программа выдаёт неправильный ответ!",
        "  Тест 3: OK (N мс)",  "", "...проверка завершена"};
};

TEST_F(ResultsRun, TheFirstActivationChecksWithTheSetupWindowsChoices) {
    Window.Choices.SaveAnswers = true;
    Window.calculate();
    EXPECT_EQ(Lines(Window), Want);
    EXPECT_EQ(Window.Tag, 1);
    EXPECT_EQ(Window.ChoicesRead, 1);
    EXPECT_EQ(Window.TagWhenRead, 1) << "the guard is set before anything else";
    EXPECT_EQ(ReadFile(SavedAnswerPath(Tests.Path(), 3)), "ok 3\n") << "the check box is read too";

    // Every later activation returns at once.
    Window.calculate();
    Window.calculate();
    EXPECT_EQ(Lines(Window), Want);
    EXPECT_EQ(Window.ChoicesRead, 1);
    EXPECT_EQ(Window.Tag, 1);
    EXPECT_EQ(Window.ClosesAfterTheCheck, 0);
}

TEST_F(ResultsRun, TheGuardIsASignedComparisonWithZero) {
    const struct {
        int Tag;
        bool Checks;
    } cases[] = {{0, true}, {-1, true}, {INT32_MIN, true}, {1, false}, {2, false}, {INT32_MAX, false}};
    for (const auto& c : cases) {
        TRecordingWindow window;
        window.Choices = {Window.Choices.ProgramPath, TTempDir().Path() + Sep + "нет", false};
        window.Tag = c.Tag;
        window.calculate();
        EXPECT_EQ(window.ChoicesRead, c.Checks ? 1 : 0) << c.Tag;
        EXPECT_EQ(window.Log.empty(), !c.Checks) << c.Tag;
        EXPECT_EQ(window.Tag, c.Checks ? 1 : c.Tag) << c.Tag;
    }
}

TEST_F(ResultsRun, AnActivationWhileTheWindowIsServicedReturnsAtOnce) {
    int inner = 0;
    Window.WhileServiced = [&] {
        ++inner;
        Window.calculate();
    };
    Window.calculate();
    EXPECT_EQ(inner, 3);
    EXPECT_EQ(Window.ChoicesRead, 1);
    EXPECT_EQ(Lines(Window), Want);
}

TEST_F(ResultsRun, AfterEachReportedTestTheGaugesThenTheWindow) {
    Window.calculate();
    EXPECT_EQ(Window.Steps, (std::vector<std::string> {"sh1 1", "sh2 1 1", "events", "sh1 2", "sh2 2 1", "events",
                                                       "sh1 3", "sh2 3 2", "events"}));
}

TEST_F(ResultsRun, ACloseDuringTheCheckIsCarriedOutAfterIt) {
    EXPECT_TRUE(Window.Run.MayClose()) << "before the check";
    std::vector<bool> mayClose, running;
    Window.WhileServiced = [&] {
        running.push_back(Window.Run.Running());
        mayClose.push_back(Window.Run.MayClose());
        EXPECT_EQ(Window.ClosesAfterTheCheck, 0) << "never inside the check";
    };
    Window.calculate();
    EXPECT_EQ(mayClose, std::vector<bool>(3, false));
    EXPECT_EQ(running, std::vector<bool>(3, true));
    EXPECT_EQ(Lines(Window), Want) << "the check ran on to its end";
    EXPECT_EQ(Window.ClosesAfterTheCheck, 1) << "once, for all three requests";
    EXPECT_FALSE(Window.Run.Running());
    EXPECT_TRUE(Window.Run.MayClose());
    EXPECT_EQ(Window.ClosesAfterTheCheck, 1);
}

TEST_F(ResultsRun, ACheckWithoutACloseRequestClosesNothing) {
    Window.calculate();
    EXPECT_EQ(Window.ClosesAfterTheCheck, 0);
    EXPECT_TRUE(Window.Run.MayClose());
}

TEST_F(ResultsRun, AnErrorPassesOnAndAPendingCloseStillFollows) {
    Window.WhileServiced = [&] {
        Window.Run.MayClose();
        throw std::runtime_error("Stopped");
    };
    try {
        Window.calculate();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Stopped");
    }
    EXPECT_EQ(Lines(Window), (std::vector<std::string> {"Результаты проверки:", ""}));
    EXPECT_FALSE(Window.Run.Running());
    EXPECT_EQ(Window.ClosesAfterTheCheck, 1);
    // The guard stays: the check never runs again.
    Window.WhileServiced = nullptr;
    Window.calculate();
    EXPECT_EQ(Window.ChoicesRead, 1);
}

}  // namespace
