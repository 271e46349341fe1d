// The application's task-bar entry, which owns both windows. The start-up
// sequence itself is the shared suite's (tests/gui).

#include <gtest/gtest.h>

#include <windows.h>

#include "gui/windows.h"
#include "win32/Application.h"
#include "win32/Text.h"
#include "win32/Unit1.h"
#include "win32/UnitMain.h"

namespace {

TEST(StartUp, OneTaskBarEntryWithTheTitleOwnsBothWindows) {
    Application.Initialize();
    Application.SetTitle(WideText(kApplicationTitle));
    Form2 = new TForm2;
    Form1 = new TForm1;
    EXPECT_EQ(Utf8Text(WindowText(Application.Handle())), kApplicationTitle);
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
