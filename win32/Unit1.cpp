#include "win32/Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include "gui/windows.h"
#include "win32/Application.h"
#include "win32/Dpi.h"
#include "win32/Text.h"

TForm1* Form1 = nullptr;

namespace {

const wchar_t* const kSetupClass = L"OtvetomerSetupWindow";
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Files and folders can be dropped onto it (WS_EX_ACCEPTFILES; its look
// stays the same).
const DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;

// The controls' ids, in the window's order, which is the order of creation
// and so the tab order.
int IdOf(ESetupControl control) { return 101 + static_cast<int>(control); }

// The fields cannot be typed into, and Tab must not select their text:
// the edit control would ask the dialog manager for that.
LRESULT CALLBACK FieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) return result & ~LRESULT(DLGC_HASSETSEL);
    return result;
}

HWND MakeControl(HWND parent, const TSetupControlDesign& design) {
    const wchar_t* className = WC_BUTTONW;
    DWORD style = design.TabStop ? WS_TABSTOP : 0;
    switch (design.Id) {
        case ESetupControl::Edit1:
        case ESetupControl::Edit2:
            className = WC_EDITW;
            style |= ES_READONLY | ES_AUTOHSCROLL;
            break;
        case ESetupControl::CheckBox1:
            style |= BS_AUTOCHECKBOX;
            break;
        case ESetupControl::Button3:
            style |= BS_DEFPUSHBUTTON;
            break;
        default:
            style |= BS_PUSHBUTTON;
            break;
    }
    return CreateWindowExW(className == std::wstring(WC_EDITW) ? WS_EX_CLIENTEDGE : 0, className,
                           WideText(design.Text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(design.Id))), ModuleInstance(), nullptr);
}

void AddHint(HWND hints, HWND owner, HWND control, const std::wstring& text) {
    TTTOOLINFOW tool {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

int CALLBACK FolderDialogEvent(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        SetWindowTextW(dialog, WideText(kSetupWindow.FolderDialogTitle).c_str());
        // A folder that cannot be entered leaves the dialog where it starts.
        const auto* folder = reinterpret_cast<const wchar_t*>(data);
        if (GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES)
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
        else {
            wchar_t current[MAX_PATH];
            GetCurrentDirectoryW(MAX_PATH, current);
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(current));
        }
    }
    return 0;
}

}  // namespace

TForm1::TForm1() {
    RegisterWindowClass(kSetupClass, FormWindowProc<TForm1>, true, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    const TDesignBounds& bounds = kSetupWindow.Bounds;
    Handle = CreateWindowExW(kExStyle, kSetupClass, WideText(kSetupWindow.Caption).c_str(), kStyle, bounds.Left,
                             bounds.Top, 0, 0, Application.Handle(), nullptr, ModuleInstance(), this);

    HWND* const controls[] = {&Edit1, &Button1, &Edit2, &Button2, &Button4, &CheckBox1, &Button3};
    for (const TSetupControlDesign& design : kSetupControls)
        *controls[static_cast<int>(design.Id)] = MakeControl(Handle, design);
    SetWindowSubclass(Edit1, FieldProc, 1, 0);
    SetWindowSubclass(Edit2, FieldProc, 1, 0);

    Hints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                            0, Handle, nullptr, ModuleInstance(), nullptr);
    // The check box's hint has lines.
    SendMessageW(Hints, TTM_SETDELAYTIME, TTDT_INITIAL, kHintDelayMs);
    SendMessageW(Hints, TTM_SETDELAYTIME, TTDT_AUTOPOP, kHintShownMs);
    SendMessageW(Hints, TTM_SETMAXTIPWIDTH, 0, 1000);
    // The fields have hints, and the check box one that FormCreate gives.
    for (const TSetupControlDesign& design : kSetupControls)
        if (*design.Hint || design.Id == ESetupControl::CheckBox1)
            AddHint(Hints, Handle, *controls[static_cast<int>(design.Id)], WideText(design.Hint));

    OpenDialog1.Title = WideText(kSetupWindow.OpenDialogTitle);
    Layout(DpiOf(Handle));
    Application.RegisterForm(Handle);
    FormCreate();
}

TForm1::~TForm1() {
    if (Handle && IsWindow(Handle)) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    if (FFont) DeleteObject(FFont);
}

void TForm1::Layout(UINT dpi) {
    const SIZE outer = OuterSize(Scaled(kSetupWindow.Bounds.Width, dpi), Scaled(kSetupWindow.Bounds.Height, dpi),
                                 kStyle, kExStyle, dpi);
    SetWindowPos(Handle, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = CreateFormFont(dpi);
    for (const TSetupControlDesign& design : kSetupControls) {
        HWND control = GetDlgItem(Handle, IdOf(design.Id));
        const TDesignBounds& place = design.Bounds;
        SetWindowPos(control, nullptr, Scaled(place.Left, dpi), Scaled(place.Top, dpi), Scaled(place.Width, dpi),
                     Scaled(place.Height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    SendMessageW(Hints, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (FFont) DeleteObject(FFont);
    FFont = font;
}

void TForm1::FormCreate() {
    TTTOOLINFOW tool {};
    tool.cbSize = sizeof tool;
    tool.hwnd = Handle;
    tool.uId = reinterpret_cast<UINT_PTR>(CheckBox1);
    const std::wstring hint = WideText(kSetupWindow.CheckBox1Hint);
    tool.lpszText = const_cast<wchar_t*>(hint.c_str());
    SendMessageW(Hints, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::Button1Click() {
    const std::wstring folder = WindowText(Edit2);
    if (folder != WideText(SetupControl(ESetupControl::Edit2).Text)) OpenDialog1.InitialDir = folder;

    // Room for a long path; the last choice is offered again.
    std::wstring file(32768, L'\0');
    OpenDialog1.FileName.copy(file.data(), file.size() - 1);
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Handle;
    // Name, NUL, pattern, NUL, and one more NUL at the end.
    // Programs and the sources of programs under one name.
    std::wstring patterns = L"*.exe;*.com;*.bat;*.cmd";
    for (const char* suffix : kProgramSourceSuffixes) patterns += L";*." + WideText(suffix);
    std::wstring filter = WideText(kSetupWindow.ProgramsFilter) + L" (" + patterns + L")";
    filter.push_back(L'\0');
    filter += patterns;
    filter.push_back(L'\0');
    filter += WideText(kSetupWindow.AllFilesFilter) + L" (*.*)";
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    dialog.lpstrInitialDir = OpenDialog1.InitialDir.empty() ? nullptr : OpenDialog1.InitialDir.c_str();
    dialog.lpstrTitle = OpenDialog1.Title.c_str();
    // Neither the file nor its folder need exist; no read-only box.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    const BOOL chosen = GetOpenFileNameW(&dialog);
    // Windows leaves no control focused after the dialog; the button that
    // opened it gets the focus back, whatever the answer.
    SetFocus(Button1);
    if (!chosen) return;
    file.resize(wcslen(file.c_str()));
    OpenDialog1.FileName = file;
    SetFieldText(Edit1, file);
}

void TForm1::Button2Click() {
    const std::wstring folder = WindowText(Edit2);
    // The classic folder dialog: a folder tree to open folders in, no field
    // to type a name, no button to make a folder; only existing folders.
    BROWSEINFOW browse {};
    browse.hwndOwner = Handle;
    const std::wstring title = WideText(kSetupWindow.FolderDialogTitle);
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
    browse.lpfn = FolderDialogEvent;
    browse.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen) {
        // A drive root keeps its separator (C:\), other folders have none.
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW(chosen, path)) SetFieldText(Edit2, path);
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    SetFocus(Button2);
}

void TForm1::FilesDropped(HDROP drop) {
    bool programTaken = false, folderTaken = false;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    // A folder dropped onto the program field is a class of solutions.
    POINT point {};
    RECT field {};
    GetWindowRect(Edit1, &field);
    MapWindowPoints(HWND_DESKTOP, Handle, reinterpret_cast<POINT*>(&field), 2);
    if (DragQueryPoint(drop, &point) && PtInRect(&field, point)) {
        for (UINT i = 0; i < count; ++i) {
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
            DragFinish(drop);
            ClassFolderDropped(Utf8Text(path));
            return;
        }
    }
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // As the folder dialog gives it: a drive root keeps its separator.
            while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
            if (!folderTaken) SetFieldText(Edit2, path);
            folderTaken = true;
        } else {
            if (!programTaken) {
                OpenDialog1.FileName = path;
                SetFieldText(Edit1, path);
            }
            programTaken = true;
        }
    }
    DragFinish(drop);
}

std::string TForm1::FieldText(ESetupControl field) const {
    return Utf8Text(WindowText(field == ESetupControl::Edit1 ? Edit1 : Edit2));
}

void TForm1::RefuseOk(ESetupControl field, const char* message) {
    MessageBoxW(Handle, WideText(message).c_str(), WideText(kApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
    SetFocus(field == ESetupControl::Edit1 ? Edit1 : Edit2);
}

void TForm1::SetFieldText(HWND field, const std::wstring& text) {
    SetWindowTextW(field, text.c_str());
    // The caret after the last character, scrolled into view: the field
    // shows the path's end.
    const LRESULT end = GetWindowTextLengthW(field);
    SendMessageW(field, EM_SETSEL, end, end);
    SendMessageW(field, EM_SCROLLCARET, 0, 0);
}

void TForm1::Close() { FClosed = true; }

void TForm1::ShowModal() {
    FClosed = false;
    ShowModalLoop(Handle, Edit1, FClosed, [this](MSG& message) { return HandleKey(message); });
}

bool TForm1::HandleKey(MSG& message) {
    if (message.hwnd != Handle && !IsChild(Handle, message.hwnd)) return false;
    if (message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        // Enter and Esc act only while no Shift, Ctrl or Alt is held.
        const bool plain = GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
        if (plain) {
            HWND target = Button4;
            if (message.wParam == VK_RETURN) {
                const HWND focus = GetFocus();
                const bool onButton = focus == Button1 || focus == Button2 || focus == Button3 || focus == Button4;
                target = onButton ? focus : Button3;
            }
            SendMessageW(Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), BN_CLICKED),
                         reinterpret_cast<LPARAM>(target));
        }
        return true;
    }
    if (message.message == WM_CHAR && (message.wParam == L'\r' || message.wParam == 0x1B)) return true;
    // Tab, Shift+Tab and the arrow keys between the controls.
    return IsDialogMessageW(Handle, &message) != FALSE;
}

LRESULT TForm1::Handle_(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                Application.Guarded([&] {
                    const int id = LOWORD(wParam);
                    if (id == IdOf(ESetupControl::Button1))
                        Button1Click();
                    else if (id == IdOf(ESetupControl::Button2))
                        Button2Click();
                    else if (id == IdOf(ESetupControl::Button3))
                        Button3Click();
                    else if (id == IdOf(ESetupControl::Button4))
                        Button4Click();
                });
                return 0;
            }
            break;
        case WM_CLOSE:
            // The close box, Alt+F4 and the system menu: Tag stays as it is.
            Close();
            return 0;
        case WM_ACTIVATE:
            // As a dialog does: the focused control is kept when another window
            // takes over and given back when this one is active again (the
            // window itself would otherwise take the focus).
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus && IsChild(Handle, focus)) FLastFocus = focus;
                return 0;
            }
            if (FLastFocus && IsWindow(FLastFocus) && !HIWORD(wParam)) {
                SetFocus(FLastFocus);
                return 0;
            }
            break;
        case WM_DROPFILES:
            FilesDropped(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
            // The read-only fields keep the colours of a field.
            if (reinterpret_cast<HWND>(lParam) == Edit1 || reinterpret_cast<HWND>(lParam) == Edit2)
                return FieldColours(reinterpret_cast<HDC>(wParam));
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            Layout(HIWORD(wParam));
            SetWindowPos(Handle, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}
