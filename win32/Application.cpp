#include "win32/Application.h"

#include <commctrl.h>

#include "engine/errors.h"
#include "win32/Text.h"

TApplication Application;

namespace {

const wchar_t* const kApplicationClass = L"OtvetomerApplication";

}  // namespace

HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

LRESULT FieldColours(HDC dc) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, bool withIcon, HBRUSH background) {
    WNDCLASSEXW windowClass {};
    if (GetClassInfoExW(ModuleInstance(), name, &windowClass)) return;
    windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ModuleInstance();
    windowClass.hIcon = withIcon ? LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(1)) : nullptr;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void TApplication::Initialize() {
    if (FHandle) return;
    INITCOMMONCONTROLSEX controls {sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    RegisterWindowClass(kApplicationClass, WindowProc, true);
    // No size: it is never seen, only its task-bar entry is.
    FHandle = CreateWindowExW(0, kApplicationClass, FTitle.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, ModuleInstance(), nullptr);
    ShowWindow(FHandle, SW_SHOWNOACTIVATE);
}

void TApplication::SetTitle(const std::wstring& title) {
    FTitle = title;
    if (FHandle) SetWindowTextW(FHandle, FTitle.c_str());
}

void TApplication::RegisterForm(HWND form) {
    if (!FMainForm) FMainForm = form;
}

int TApplication::Run() {
    if (FTerminated) return FExitCode;
    // Showing the main form activates it; its first activation may run a
    // whole check before the loop below takes its first message.
    ShowWindow(FMainForm, SW_SHOW);
    SetForegroundWindow(FMainForm);
    MSG message;
    while (!FTerminated) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            FExitCode = got == 0 ? int(message.wParam) : 1;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return FExitCode;
}

void TApplication::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            FTerminated = true;
            FExitCode = int(message.wParam);
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ShowModalLoop(HWND form, HWND focus, const bool& closed, const std::function<bool(MSG&)>& handled) {
    ShowWindow(form, SW_SHOW);
    SetForegroundWindow(form);
    SetFocus(focus);
    MSG message;
    while (!closed) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(message.wParam));
            break;
        }
        if (got == -1) break;
        if (handled(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    ShowWindow(form, SW_HIDE);
}

void TApplication::Terminate(int exitCode) {
    FExitCode = exitCode;
    PostQuitMessage(exitCode);
}

void TApplication::HandleException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ECheckInterrupted& interrupted) {
        // The program under test is gone and its files are back in place.
        Terminate(128 + interrupted.Signal);
    } catch (const std::exception& failure) {
        ShowErrorBox(WithFullStop(failure.what()));
    } catch (...) {
        ShowErrorBox("Unknown error.");
    }
}

void TApplication::ShowErrorBox(const std::string& text) {
    const HWND active = GetActiveWindow();
    const HWND focus = GetFocus();
    // Task-modal: every window of the application is disabled while the
    // box is open, whichever of them failed.
    MessageBoxW(nullptr, WideText(text).c_str(), FTitle.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    if (active && IsWindow(active) && IsWindowVisible(active)) SetActiveWindow(active);
    if (focus && IsWindow(focus) && IsWindowVisible(focus)) SetFocus(focus);
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The form on the screen: the one the task-bar entry stands for.
    auto visibleForm = [window]() -> HWND {
        for (HWND form = GetWindow(GetDesktopWindow(), GW_CHILD); form; form = GetWindow(form, GW_HWNDNEXT))
            if (GetWindow(form, GW_OWNER) == window && IsWindowVisible(form) && IsWindowEnabled(form)) return form;
        return nullptr;
    };
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        if (HWND form = visibleForm()) {
            SetActiveWindow(form);
            return 0;
        }
    }
    if (message == WM_CLOSE) {
        if (HWND form = visibleForm()) PostMessageW(form, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
