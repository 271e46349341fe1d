#include "win32/Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include "win32/Application.h"
#include "win32/Dpi.h"
#include "win32/Text.h"

TForm1* Form1 = nullptr;

namespace {

const wchar_t* const kSetupClass = L"OtvetomerSetupWindow";
const wchar_t* const kFolderPlaceholder = L"Папка с тестами";
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Files and folders can be dropped onto it (WS_EX_ACCEPTFILES; its look
// stays the same).
const DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;

enum : int { kEdit1 = 101, kButton1, kEdit2, kButton2, kButton4, kCheckBox1, kButton3 };

// Where each control stands at 96 DPI, in the order of creation, which is
// the tab order: Edit1, Button1, Edit2, Button2, (Button4: no tab stop),
// CheckBox1, Button3.
struct TPlace {
    int Id;
    RECT Bounds;  // left, top, width, height
};
const TPlace kPlaces[] = {
    {kEdit1, {8, 16, 225, 21}},   {kButton1, {240, 16, 121, 25}},  {kEdit2, {8, 48, 225, 21}},
    {kButton2, {240, 48, 121, 25}}, {kButton4, {112, 104, 121, 25}}, {kCheckBox1, {8, 80, 200, 17}},
    {kButton3, {240, 104, 121, 25}},
};

// The fields cannot be typed into, and Tab must not select their text:
// the edit control would ask the dialog manager for that.
LRESULT CALLBACK FieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        return result & ~LRESULT(DLGC_HASSETSEL);
    return result;
}

HWND MakeControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style)
{
    return CreateWindowExW(className == std::wstring(WC_EDITW) ? WS_EX_CLIENTEDGE : 0, className, text,
                           WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ModuleInstance(), nullptr);
}

void AddHint(HWND hints, HWND owner, HWND control, const wchar_t* text)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

int CALLBACK FolderDialogEvent(HWND dialog, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        SetWindowTextW(dialog, L"Select Directory");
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

TForm1::TForm1()
{
    RegisterWindowClass(kSetupClass, FormWindowProc<TForm1>, true, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    Handle = CreateWindowExW(kExStyle, kSetupClass, L"Ответомер", kStyle, 215, 261, 0, 0, Application.Handle(),
                             nullptr, ModuleInstance(), this);

    Edit1 = MakeControl(Handle, kEdit1, WC_EDITW, L"Имя программы", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP);
    Button1 = MakeControl(Handle, kButton1, WC_BUTTONW, L"Обзор...", BS_PUSHBUTTON | WS_TABSTOP);
    Edit2 = MakeControl(Handle, kEdit2, WC_EDITW, kFolderPlaceholder, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP);
    Button2 = MakeControl(Handle, kButton2, WC_BUTTONW, L"Обзор...", BS_PUSHBUTTON | WS_TABSTOP);
    // Never a tab stop, but it can be clicked.
    Button4 = MakeControl(Handle, kButton4, WC_BUTTONW, L"Отмена", BS_PUSHBUTTON);
    CheckBox1 = MakeControl(Handle, kCheckBox1, WC_BUTTONW, L"Сохранить ответы программы",
                            BS_AUTOCHECKBOX | WS_TABSTOP);
    // "ОК" in Cyrillic letters.
    Button3 = MakeControl(Handle, kButton3, WC_BUTTONW, L"ОК", BS_DEFPUSHBUTTON | WS_TABSTOP);
    SetWindowSubclass(Edit1, FieldProc, 1, 0);
    SetWindowSubclass(Edit2, FieldProc, 1, 0);

    Hints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                            0, 0, Handle, nullptr, ModuleInstance(), nullptr);
    // 500 ms of rest to show, 2500 ms shown; the check box's hint has lines.
    SendMessageW(Hints, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
    SendMessageW(Hints, TTM_SETDELAYTIME, TTDT_AUTOPOP, 2500);
    SendMessageW(Hints, TTM_SETMAXTIPWIDTH, 0, 1000);
    AddHint(Hints, Handle, Edit1, L"Введите имя программы, которую вы хотите проверить.");
    AddHint(Hints, Handle, Edit2, L"Введите имя папки, содержащей тесты.");
    AddHint(Hints, Handle, CheckBox1, L"");

    OpenDialog1.Title = L"Выберите файл программы";
    Layout(DpiOf(Handle));
    Application.RegisterForm(Handle);
    FormCreate();
}

TForm1::~TForm1()
{
    if (Handle && IsWindow(Handle)) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    if (FFont)
        DeleteObject(FFont);
}

void TForm1::Layout(UINT dpi)
{
    const SIZE outer = OuterSize(Scaled(372, dpi), Scaled(136, dpi), kStyle, kExStyle, dpi);
    SetWindowPos(Handle, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = CreateFormFont(dpi);
    for (const TPlace& place : kPlaces) {
        HWND control = GetDlgItem(Handle, place.Id);
        SetWindowPos(control, nullptr, Scaled(place.Bounds.left, dpi), Scaled(place.Bounds.top, dpi),
                     Scaled(place.Bounds.right, dpi), Scaled(place.Bounds.bottom, dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    SendMessageW(Hints, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (FFont)
        DeleteObject(FFont);
    FFont = font;
}

void TForm1::FormCreate()
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Handle;
    tool.uId = reinterpret_cast<UINT_PTR>(CheckBox1);
    tool.lpszText = const_cast<wchar_t*>(L" При установленном флажке,\r\n"
                                         L" результаты работы вашей программы\r\n"
                                         L" будут сохранены в папке: \\ВашиОтветы\\ ");
    SendMessageW(Hints, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::Button1Click()
{
    const std::wstring folder = WindowText(Edit2);
    if (folder != kFolderPlaceholder)
        OpenDialog1.InitialDir = folder;

    // Room for a long path; the last choice is offered again.
    std::wstring file(32768, L'\0');
    OpenDialog1.FileName.copy(file.data(), file.size() - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Handle;
    dialog.lpstrFilter = L"Программы (*.exe)\0*.exe\0Все файлы (*.*)\0*.*\0";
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
    if (!chosen)
        return;
    file.resize(wcslen(file.c_str()));
    OpenDialog1.FileName = file;
    SetWindowTextW(Edit1, file.c_str());
}

void TForm1::Button2Click()
{
    const std::wstring folder = WindowText(Edit2);
    // The classic folder dialog: a folder tree to open folders in, no field
    // to type a name, no button to make a folder; only existing folders.
    BROWSEINFOW browse{};
    browse.hwndOwner = Handle;
    browse.lpszTitle = L"Select Directory";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
    browse.lpfn = FolderDialogEvent;
    browse.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen) {
        // A drive root keeps its separator (C:\), other folders have none.
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW(chosen, path))
            SetWindowTextW(Edit2, path);
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    SetFocus(Button2);
}

void TForm1::FilesDropped(HDROP drop)
{
    bool programTaken = false, folderTaken = false;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // As the folder dialog gives it: a drive root keeps its separator.
            while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
                path.pop_back();
            if (!folderTaken)
                SetWindowTextW(Edit2, path.c_str());
            folderTaken = true;
        } else {
            if (!programTaken) {
                OpenDialog1.FileName = path;
                SetWindowTextW(Edit1, path.c_str());
            }
            programTaken = true;
        }
    }
    DragFinish(drop);
}

void TForm1::Button3Click()
{
    Tag = 1;
    Close();
}

void TForm1::Button4Click()
{
    Close();
}

void TForm1::Close()
{
    FClosed = true;
}

void TForm1::ShowModal()
{
    FClosed = false;
    ShowWindow(Handle, SW_SHOW);
    SetForegroundWindow(Handle);
    SetFocus(Edit1);
    MSG message;
    while (!FClosed) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // Passed on: the application's own loop ends on it too.
            PostQuitMessage(int(message.wParam));
            break;
        }
        if (got == -1)
            break;
        if (HandleKey(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    ShowWindow(Handle, SW_HIDE);
}

bool TForm1::HandleKey(MSG& message)
{
    if (message.hwnd != Handle && !IsChild(Handle, message.hwnd))
        return false;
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
    if (message.message == WM_CHAR && (message.wParam == L'\r' || message.wParam == 0x1B))
        return true;
    // Tab, Shift+Tab and the arrow keys between the controls.
    return IsDialogMessageW(Handle, &message) != FALSE;
}

LRESULT TForm1::Handle_(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            Application.Guarded([&] {
                switch (LOWORD(wParam)) {
                case kButton1: Button1Click(); break;
                case kButton2: Button2Click(); break;
                case kButton3: Button3Click(); break;
                case kButton4: Button4Click(); break;
                default: break;
                }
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
            if (focus && IsChild(Handle, focus))
                FLastFocus = focus;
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
        SetWindowPos(Handle, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}
