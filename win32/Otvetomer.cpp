// The program's main routine: the results window first (so that it is the
// main window), then the setup window, shown modally with the current
// directory as the tests folder. OK runs the application's message loop,
// in which the results window shows itself and checks; anything else ends
// the program without ever showing the results window.

#include <windows.h>

#include "gui/start_up.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "win32/Application.h"
#include "win32/Text.h"
#include "win32/Unit1.h"
#include "win32/UnitMain.h"

namespace {

struct TWin32StartUp {
    void SetTitle() { Application.SetTitle(L"Ответомер v" OTVETOMER_VERSION); }
    void CreateResultsWindow() { Form2 = new TForm2; }
    void CreateSetupWindow() { Form1 = new TForm1; }
    void SetTestsFolder(const std::string& folder) { SetWindowTextW(Form1->Edit2, WideText(folder).c_str()); }
    void ShowSetupWindowModally() { Form1->ShowModal(); }
    int SetupTag() const { return Form1->Tag; }
    void Terminate() { Application.Terminate(0); }
    int RunMessageLoop() { return Application.Run(); }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // A run's job object kills whatever the program under test started,
    // however the checker ends.
    Platform::RunUnderGuard();
    Application.Initialize();
    TWin32StartUp frontEnd;
    const int exitCode = RunStartUp(frontEnd, Platform::CurrentDirectory());
    delete Form1;
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
    return exitCode;
}
