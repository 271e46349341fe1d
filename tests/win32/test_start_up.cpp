// The start-up sequence shared by the window front ends, with a front end
// that records what it is asked to do; and the application's task-bar
// entry, which owns both windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "gui/start_up.h"
#include "win32/Application.h"
#include "win32/Text.h"
#include "win32/Unit1.h"
#include "win32/UnitMain.h"

namespace {

struct TRecordingFrontEnd {
    int Tag = 0;
    std::vector<std::string> Steps;
    void SetTitle() { Steps.push_back("title"); }
    void CreateResultsWindow() { Steps.push_back("results window"); }
    void CreateSetupWindow() { Steps.push_back("setup window"); }
    void SetTestsFolder(const std::string& folder) { Steps.push_back("folder " + folder); }
    void ShowSetupWindowModally() { Steps.push_back("modal"); }
    int SetupTag() const { return Tag; }
    void Terminate() { Steps.push_back("terminate"); }
    int RunMessageLoop()
    {
        Steps.push_back("loop");
        return 7;
    }
};

TEST(StartUp, ResultsWindowFirstThenTheSetupWindowThenItsOutcome)
{
    const std::vector<std::string> before = {"title", "results window", "setup window", "folder C:\\", "modal"};
    struct TCase {
        int Tag;
        const char* Last;
        int WantStatus;
    };
    for (const TCase c : {TCase{0, "terminate", 0}, TCase{1, "loop", 7}}) {
        TRecordingFrontEnd frontEnd;
        frontEnd.Tag = c.Tag;
        EXPECT_EQ(RunStartUp(frontEnd, "C:\\"), c.WantStatus);
        std::vector<std::string> want = before;
        want.push_back(c.Last);
        EXPECT_EQ(frontEnd.Steps, want) << "Tag " << c.Tag;
    }
}

TEST(StartUp, OneTaskBarEntryWithTheTitleOwnsBothWindows)
{
    Application.Initialize();
    Application.SetTitle(L"Ответомер v" OTVETOMER_VERSION);
    Form2 = new TForm2;
    Form1 = new TForm1;
    EXPECT_EQ(Utf8Text(WindowText(Application.Handle())), "Ответомер v" OTVETOMER_VERSION);
    EXPECT_TRUE(IsWindowVisible(Application.Handle())) << "an entry from the start";
    EXPECT_EQ(GetWindow(Application.Handle(), GW_OWNER), nullptr);
    for (HWND form : {Form1->Handle, Form2->Handle}) {
        EXPECT_EQ(GetWindow(form, GW_OWNER), Application.Handle()) << "no entry of its own";
        EXPECT_FALSE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    }
    EXPECT_FALSE(IsWindowVisible(Form2->Handle)) << "made, not shown";
    // Minimizing either window takes the one entry to the task bar.
    for (HWND form : {Form1->Handle, Form2->Handle}) {
        SendMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(IsIconic(Application.Handle()));
        EXPECT_FALSE(IsIconic(form)) << "the window itself is not minimized on its own";
        ShowWindow(Application.Handle(), SW_RESTORE);
        EXPECT_FALSE(IsIconic(Application.Handle()));
    }
    delete Form1;
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
}

}  // namespace
