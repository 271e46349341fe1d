#pragma once
// Catches the system dialogs (message box, file and folder dialogs) that
// the windows open on this thread, so that a test can look at one and
// answer it without a user. The callback runs when the dialog is
// activated, inside the dialog's own message loop; it must end the dialog
// (post a command or WM_CLOSE) or the test waits for ever. One watch at a
// time: end one before making the next.

#include <functional>
#include <string>

#include <windows.h>

class TDialogWatch {
public:
    explicit TDialogWatch(std::function<void(HWND)> onDialog);
    ~TDialogWatch();
    TDialogWatch(const TDialogWatch&) = delete;
    TDialogWatch& operator=(const TDialogWatch&) = delete;

    int Count() const { return FCount; }

private:
    static LRESULT CALLBACK OnEvent(int code, WPARAM wParam, LPARAM lParam);
    HHOOK FHook = nullptr;
    std::function<void(HWND)> FOnDialog;
    int FCount = 0;
};

// The text of a window or control.
std::wstring TextOf(HWND window);
// Runs action in the dialog's loop once it has settled (its first
// messages handled), as a timer of the dialog.
void Soon(HWND dialog, std::function<void(HWND)> action);
