/*
 * A thread-local CBT hook spots dialogs of the system class as they are activated and hands each
 * to the current watch's callback, which usually calls Soon. That files the action under a fresh
 * timer id, and OnTimer runs it once from the dialog's own loop. The hook and timer callbacks
 * carry no context, so both find their state in file-level variables.
 */
#include "tests/win32/dialog_watch.h"

#include <map>

namespace {

TDialogWatch* Current = nullptr;
std::map<UINT_PTR, std::pair<HWND, std::function<void(HWND)>>> Pending;

void CALLBACK OnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    auto found = Pending.find(id);
    if (found == Pending.end()) return;
    auto [dialog, action] = found->second;
    // The entry is copied out and erased first, so an action that calls Soon again meets a
    // consistent map.
    Pending.erase(found);
    action(dialog);
}

}  // namespace

TDialogWatch::TDialogWatch(std::function<void(HWND)> onDialog) : FOnDialog(std::move(onDialog)) {
    Current = this;
    FHook = SetWindowsHookExW(WH_CBT, OnEvent, nullptr, GetCurrentThreadId());
}

TDialogWatch::~TDialogWatch() {
    UnhookWindowsHookEx(FHook);
    Current = nullptr;
}

LRESULT CALLBACK TDialogWatch::OnEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && Current) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        if (std::wstring(className) == L"#32770") {
            ++Current->FCount;
            Current->FOnDialog(window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

void Soon(HWND dialog, std::function<void(HWND)> action) {
    static UINT_PTR next = 0x5100;
    const UINT_PTR id = ++next;
    Pending[id] = {dialog, std::move(action)};
    SetTimer(dialog, id, 50, OnTimer);
}
