#pragma once
// The application object of the Windows program: its title on the task
// bar, its main window, the message loop and the processing of pending
// messages, and the standard error box for an error that escapes a handler.
//
// The task-bar entry belongs to a window of the application's own that is
// never seen (it has no size); both forms are owned by it, so they have no
// entries of their own and the entry reads the application's title from
// the start, whichever form is on the screen.

#include <exception>
#include <functional>
#include <string>

#include <windows.h>

class TApplication {
public:
    // Registers the window classes and makes the application's window.
    void Initialize();

    const std::wstring& Title() const { return FTitle; }
    // The task-bar entry's text and the caption of the error box.
    void SetTitle(const std::wstring& title);

    // The window that owns every form; its caption is the title.
    HWND Handle() const { return FHandle; }
    // The first form made through RegisterForm: showing it is what Run
    // does, and its end ends the message loop.
    HWND MainForm() const { return FMainForm; }
    void RegisterForm(HWND form);
    // A form that goes before Run: the next one registered is the main form.
    void UnregisterForm(HWND form) {
        if (FMainForm == form) FMainForm = nullptr;
    }

    // Shows the main form (which activates it) and serves messages until
    // Terminate; returns the exit status.
    int Run();
    // Takes the pending messages from the queue and dispatches them until
    // it is empty. A quit message met there ends Run at once afterwards.
    void ProcessMessages();
    // Ends the message loop with the given status.
    void Terminate(int exitCode = 0);
    bool Terminated() const { return FTerminated; }

    // Runs a handler; an error that leaves it is shown in the error box
    // (its message with a full stop where one is missing). An interrupted
    // check shows no box: the program ends with 128 + the signal.
    template <class THandler>
    void Guarded(THandler&& handler) {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    // The error box: the text under the application's title, the stop icon
    // and one OK button, modal for every window of the application; the
    // window that was active and the focus come back afterwards.
    void ShowErrorBox(const std::string& text);

private:
    void HandleException(std::exception_ptr error);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::wstring FTitle;
    HWND FHandle = nullptr;
    HWND FMainForm = nullptr;
    bool FTerminated = false;
    int FExitCode = 0;
};

extern TApplication Application;

// The module the windows' classes belong to.
HINSTANCE ModuleInstance();

// Answers WM_CTLCOLORSTATIC for a read-only edit control that keeps the
// look of a field: the system's window colours.
LRESULT FieldColours(HDC dc);

// Shows a form, focused on focus, and serves its messages until closed is
// set; handled takes each message first (a form's own keys) and tells
// whether it was dealt with. A quit message ends the loop and is passed
// on, so the application's own loop ends on it too. The form is hidden
// again afterwards.
void ShowModalLoop(HWND form, HWND focus, const bool& closed, const std::function<bool(MSG&)>& handled);

// Registers a window class of this module with the arrow cursor; withIcon
// gives it the program's icon. A class already registered stays as it is.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, bool withIcon, HBRUSH background = nullptr);

// The window procedure of a form: the form comes as the window's creation
// parameter and is kept in its user data; from then on the form's Handle_
// takes every message but minimizing, which takes the application to the
// task bar with all its windows.
template <class TFormClass>
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TFormClass*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form || !form->Handle) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(Application.Handle(), SW_MINIMIZE);
        return 0;
    }
    return form->Handle_(message, wParam, lParam);
}
