#include "win32/class_window.h"

#include <algorithm>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "win32/Application.h"
#include "win32/Dpi.h"
#include "win32/Text.h"
#include "win32/details_window.h"

namespace {

const wchar_t* const kSetupClass = L"OtvetomerClassSetupWindow";
const wchar_t* const kResultsClass = L"OtvetomerClassResultsWindow";
const DWORD kSetupStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
const DWORD kResultsStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
const UINT_PTR kPollTimer = 1;
const int kCopyId = 101, kSaveId = 102, kBrowseSolutionsId = 103, kBrowseTestsId = 104;

HWND Control(const wchar_t* kind, const std::string& text, DWORD style, HWND parent, int id = 0, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, kind, WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ModuleInstance(), nullptr);
}

void SetFontOfChildren(HWND window, HFONT font) {
    EnumChildWindows(
        window,
        [](HWND child, LPARAM font) {
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(font));
}

std::string FieldText(HWND field) { return Utf8Text(WindowText(field)); }

bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// --- the setup window -----------------------------------------------------------

TClassSetupWindow::TClassSetupWindow() {
    RegisterWindowClass(kSetupClass, FormWindowProc<TClassSetupWindow>, true,
                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    const TDesignBounds& b = kClassSetupWindow.Bounds;
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kSetupClass,
                             WideText(kClassSetupWindow.Caption).c_str(), kSetupStyle, b.Left, b.Top, 0, 0,
                             Application.Handle(), nullptr, ModuleInstance(), this);
    const UINT dpi = DpiOf(Handle);
    const auto S = [&](int pixels) { return Scaled(pixels, dpi); };
    const auto label = [&](const char* text, int top) {
        HWND h = Control(WC_STATICW, text, SS_LEFT, Handle);
        MoveWindow(h, S(8), S(top + 3), S(128), S(17), FALSE);
    };
    const auto field = [&](int top, int width) {
        HWND h = Control(WC_EDITW, "", WS_TABSTOP | ES_AUTOHSCROLL, Handle, 0, WS_EX_CLIENTEDGE);
        MoveWindow(h, S(138), S(top), S(width), S(21), FALSE);
        return h;
    };
    const auto button = [&](const char* text, int id, int left, int top, bool isDefault) {
        HWND h = Control(WC_BUTTONW, text, WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), Handle, id);
        MoveWindow(h, S(left), S(top), S(100), S(25), FALSE);
        return h;
    };
    label(kClassSetupWindow.SolutionsLabel, 12);
    Solutions = field(12, 200);
    SolutionsBrowse = button(kClassSetupWindow.BrowseCaption, kBrowseSolutionsId, 344, 10, false);
    label(kClassSetupWindow.TestsLabel, 42);
    Tests = field(42, 200);
    TestsBrowse = button(kClassSetupWindow.BrowseCaption, kBrowseTestsId, 344, 40, false);
    label(kClassSetupWindow.TimeLimitLabel, 72);
    TimeLimit = field(72, 90);
    Cancel = button(kClassSetupWindow.CancelCaption, IDCANCEL, 236, 112, false);
    Check = button(kClassSetupWindow.CheckCaption, IDOK, 344, 112, true);
    FFont = CreateFormFont(dpi);
    SetFontOfChildren(Handle, FFont);
    const SIZE outer = OuterSize(S(b.Width), S(b.Height), kSetupStyle, WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, dpi);
    SetWindowPos(Handle, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TClassSetupWindow::~TClassSetupWindow() {
    if (Handle && IsWindow(Handle)) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    if (FFont) DeleteObject(FFont);
}

bool TClassSetupWindow::ShowModal() {
    FClosed = false;
    // Tab, Enter ("Проверить") and Esc ("Отмена") as in a dialog.
    ShowModalLoop(Handle, Blank(FieldText(Solutions)) ? Solutions : Check, FClosed,
                  [this](MSG& message) { return IsDialogMessageW(Handle, &message) != FALSE; });
    return FAccepted;
}

TClassChoices TClassSetupWindow::Choices() const {
    TClassChoices choices;
    choices.Solutions = FieldText(Solutions);
    choices.TestsFolder = FieldText(Tests);
    ParseTimeLimitField(FieldText(TimeLimit), choices.TimeLimitMs);
    return choices;
}

void TClassSetupWindow::Refuse(HWND field, const char* text) {
    Refused = text;
    if (ShowBoxes)
        MessageBoxW(Handle, WideText(text).c_str(), Application.Title().c_str(), MB_OK | MB_ICONWARNING);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
}

void TClassSetupWindow::CheckClicked() {
    Refused.clear();
    if (Blank(FieldText(Solutions))) return Refuse(Solutions, kClassSetupWindow.NoSolutions);
    if (Blank(FieldText(Tests))) return Refuse(Tests, kClassSetupWindow.NoTests);
    std::optional<int32_t> limit;
    if (!ParseTimeLimitField(FieldText(TimeLimit), limit)) return Refuse(TimeLimit, kClassSetupWindow.BadTimeLimit);
    FAccepted = true;
    FClosed = true;
}

void TClassSetupWindow::Browse(HWND field, const char* title) {
    BROWSEINFOW browse {};
    browse.hwndOwner = Handle;
    const std::wstring wideTitle = WideText(title);
    browse.lpszTitle = wideTitle.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse)) {
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW(chosen, path)) SetWindowTextW(field, path);
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
}

void TClassSetupWindow::FilesDropped(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
        SetWindowTextW(Solutions, path.c_str());
        break;
    }
    DragFinish(drop);
}

LRESULT TClassSetupWindow::Handle_(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    CheckClicked();
                    return 0;
                case IDCANCEL:
                    FClosed = true;
                    return 0;
                case kBrowseSolutionsId:
                    Browse(Solutions, kClassSetupWindow.SolutionsDialogTitle);
                    return 0;
                case kBrowseTestsId:
                    Browse(Tests, kClassSetupWindow.TestsDialogTitle);
                    return 0;
                default:
                    break;
            }
            break;
        case WM_DROPFILES:
            FilesDropped(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_CLOSE:
            FClosed = true;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

// --- the results window ------------------------------------------------------

TClassResultsWindow::TClassResultsWindow() {
    RegisterWindowClass(kResultsClass, FormWindowProc<TClassResultsWindow>, true,
                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    const TDesignBounds& b = kClassResultsWindow.Bounds;
    Handle = CreateWindowExW(0, kResultsClass, WideText(kClassResultsWindow.Caption).c_str(), kResultsStyle, b.Left,
                             b.Top, 0, 0, Application.Handle(), nullptr, ModuleInstance(), this);
    FDpi = DpiOf(Handle);
    Table = Control(WC_LISTVIEWW, "", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, Handle, 0,
                    WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(Table, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    for (int i = 0; i < 4; ++i) {
        const std::wstring title = WideText(kClassResultsWindow.Columns[i]);
        LVCOLUMNW column {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = i >= 2 ? LVCFMT_CENTER : LVCFMT_LEFT;
        column.cx = Scaled(kClassResultsWindow.ColumnWidths[i], FDpi);
        column.pszText = const_cast<wchar_t*>(title.c_str());
        ListView_InsertColumn(Table, i, &column);
    }
    FColumns = 4;
    Status = Control(WC_STATICW, ClassStatusText(0, 0, true, 0), SS_LEFT | SS_CENTERIMAGE, Handle);
    Copy = Control(WC_BUTTONW, kClassResultsWindow.CopyCaption, WS_TABSTOP | BS_PUSHBUTTON, Handle, kCopyId);
    Save = Control(WC_BUTTONW, kClassResultsWindow.SaveCaption, WS_TABSTOP | BS_PUSHBUTTON, Handle, kSaveId);
    EnableWindow(Save, FALSE);
    FFont = CreateFormFont(FDpi);
    SetFontOfChildren(Handle, FFont);
    const SIZE outer = OuterSize(Scaled(b.Width, FDpi), Scaled(b.Height, FDpi), kResultsStyle, 0, FDpi);
    SetWindowPos(Handle, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

TClassResultsWindow::~TClassResultsWindow() {
    FRun.Stop();
    if (Handle && IsWindow(Handle)) {
        KillTimer(Handle, kPollTimer);
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
    if (FFont) DeleteObject(FFont);
}

void TClassResultsWindow::Layout() {
    RECT client;
    GetClientRect(Handle, &client);
    const auto S = [&](int pixels) { return Scaled(pixels, FDpi); };
    const int bottom = client.bottom - S(4) - S(25);
    MoveWindow(Table, S(4), S(4), std::max(0L, client.right - S(8)), std::max(0, bottom - S(8)), TRUE);
    MoveWindow(Save, client.right - S(4) - S(130), bottom, S(130), S(25), TRUE);
    MoveWindow(Copy, client.right - S(8) - S(260), bottom, S(130), S(25), TRUE);
    MoveWindow(Status, S(4), bottom, std::max(0L, client.right - S(280)), S(25), TRUE);
}

std::string TClassResultsWindow::Start(const TClassChoices& choices, const std::string& cli) {
    std::string error = FRun.Start(choices, cli);
    if (error.empty())
        SetTimer(Handle, kPollTimer, 150, nullptr);
    else
        SetWindowTextW(Status, WideText(error).c_str());
    return error;
}

void TClassResultsWindow::PollNow() {
    for (std::size_t solution : FRun.Poll()) AddRow(solution);
    EnableWindow(Save, FRun.Solutions().empty() ? FALSE : TRUE);
    if (FRun.Running()) {
        SetWindowTextW(Status, WideText(ClassStatusText(FRun.Solutions().size(), FRun.Total(), true, 0)).c_str());
        return;
    }
    KillTimer(Handle, kPollTimer);
    SetWindowTextW(Status,
                   WideText(ClassStatusText(FRun.Solutions().size(), FRun.Total(), false, FRun.ExitCode())).c_str());
    if (const auto failure = FRun.Failure()) Application.ShowErrorBox(*failure);
}

void TClassResultsWindow::AddRow(std::size_t solution) {
    const TClassRow row = RowOf(FRun.Solutions()[solution]);
    const int needed = 4 + static_cast<int>(row.Marks.size());
    for (; FColumns < needed; ++FColumns) {
        const std::wstring title = std::to_wstring(FColumns - 3);
        LVCOLUMNW column {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = LVCFMT_CENTER;
        column.cx = Scaled(kClassResultsWindow.TestColumnWidth, FDpi);
        column.pszText = const_cast<wchar_t*>(title.c_str());
        ListView_InsertColumn(Table, FColumns, &column);
    }
    const int at = ListView_GetItemCount(Table);
    std::wstring name = WideText(row.Name);
    LVITEMW item {};
    item.mask = LVIF_TEXT;
    item.iItem = at;
    item.pszText = name.data();
    ListView_InsertItem(Table, &item);
    FRows.push_back(solution);
    const auto set = [&](int column, const std::string& text) {
        std::wstring wide = WideText(text);
        ListView_SetItemText(Table, at, column, wide.data());
    };
    set(1, row.Language);
    if (row.Marks.empty() && !row.Status.empty()) {
        set(2, row.Status);
        return;
    }
    set(2, row.Correct);
    set(3, row.Points);
    for (std::size_t t = 0; t < row.Marks.size(); ++t) set(4 + static_cast<int>(t), std::string(1, row.Marks[t]));
}

int TClassResultsWindow::RowCount() const { return ListView_GetItemCount(Table); }

std::wstring TClassResultsWindow::CellText(int row, int column) const {
    wchar_t text[512] = L"";
    ListView_GetItemText(Table, row, column, text, 512);
    return text;
}

std::optional<uint32_t> TClassResultsWindow::CellColour(int row, int column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= FRows.size()) return std::nullopt;
    const TClassRow cells = RowOf(FRun.Solutions()[FRows[static_cast<std::size_t>(row)]]);
    if (cells.Marks.empty() && !cells.Status.empty()) {
        if (column >= 2) return kStatusRowColour;
        return std::nullopt;
    }
    if (column < 4 || static_cast<std::size_t>(column - 4) >= cells.Marks.size()) return std::nullopt;
    return MarkColour(cells.Marks[static_cast<std::size_t>(column - 4)]);
}

void TClassResultsWindow::OpenDetails(int row, int column) {
    if (row < 0 || static_cast<std::size_t>(row) >= FRows.size()) return;
    const std::size_t solution = FRows[static_cast<std::size_t>(row)];
    const std::optional<TTestFacts> facts =
        column >= 4 ? FRun.Facts(solution, static_cast<std::size_t>(column - 4)) : FRun.RowFacts(solution);
    if (!facts) return;
    new TDetailsWindow(*facts, Handle, FRun.Solutions()[solution].Name + ": ");
}

void TClassResultsWindow::CopyTable() {
    std::vector<TSolutionReport> rows;
    for (std::size_t solution : FRows) rows.push_back(FRun.Solutions()[solution]);
    std::wstring text;
    for (const wchar_t c : WideText(ClassTableText(rows))) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    if (!OpenClipboard(Handle)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

void TClassResultsWindow::SaveReport() {
    std::wstring filters = WideText(kClassResultsWindow.HtmlFilter) + L" (*.html)" + L'\0' + L"*.html" + L'\0' +
                           WideText(kClassResultsWindow.CsvFilter) + L" (*.csv)" + L'\0' + L"*.csv" + L'\0' +
                           WideText(kClassResultsWindow.JsonFilter) + L" (*.json)" + L'\0' + L"*.json" + L'\0' + L'\0';
    wchar_t path[4096] = L"";
    const std::wstring title = WideText(kClassResultsWindow.SaveDialogTitle);
    const std::wstring folder = WideText(FRun.Choices().TestsFolder);
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Handle;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = 4096;
    dialog.lpstrInitialDir = folder.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"html";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return;
    if (const std::string error = FRun.SaveReport(Utf8Text(path)); !error.empty())
        Application.ShowErrorBox(WithFullStop(error));
}

LRESULT TClassResultsWindow::TableNotice(NMHDR* notice) {
    switch (notice->code) {
        case NM_CLICK:
        case NM_DBLCLK: {
            LVHITTESTINFO hit {};
            hit.pt = reinterpret_cast<NMITEMACTIVATE*>(notice)->ptAction;
            if (ListView_SubItemHitTest(Table, &hit) >= 0) CurrentColumn = hit.iSubItem;
            if (notice->code == NM_DBLCLK && hit.iItem >= 0) OpenDetails(hit.iItem, hit.iSubItem);
            return 0;
        }
        case LVN_KEYDOWN: {
            const WORD key = reinterpret_cast<NMLVKEYDOWN*>(notice)->wVKey;
            const bool control = GetKeyState(VK_CONTROL) & 0x8000;
            if (key == VK_LEFT) CurrentColumn = std::max(0, CurrentColumn - 1);
            if (key == VK_RIGHT) CurrentColumn = std::min(FColumns - 1, CurrentColumn + 1);
            if (key == VK_RETURN) OpenDetails(ListView_GetNextItem(Table, -1, LVNI_SELECTED), CurrentColumn);
            if (control && key == 'C') CopyTable();
            return 0;
        }
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(notice);
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
            if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
                const int row = static_cast<int>(draw->nmcd.dwItemSpec);
                if (row >= 0 && static_cast<std::size_t>(row) < FRows.size() && draw->iSubItem >= 2) {
                    const TClassRow cells = RowOf(FRun.Solutions()[FRows[static_cast<std::size_t>(row)]]);
                    if (cells.Marks.empty() && !cells.Status.empty()) {
                        // A row without tests: its text over every column from "Верно" on.
                        if (draw->iSubItem > 2) return CDRF_SKIPDEFAULT;
                        RECT first {}, last {};
                        ListView_GetSubItemRect(Table, row, 2, LVIR_BOUNDS, &first);
                        ListView_GetSubItemRect(Table, row, FColumns - 1, LVIR_BOUNDS, &last);
                        RECT span = {first.left, first.top, std::max(first.right, last.right), first.bottom};
                        HBRUSH brush = CreateSolidBrush(RGB((kStatusRowColour >> 16) & 0xFF,
                                                            (kStatusRowColour >> 8) & 0xFF, kStatusRowColour & 0xFF));
                        FillRect(draw->nmcd.hdc, &span, brush);
                        DeleteObject(brush);
                        SetBkMode(draw->nmcd.hdc, TRANSPARENT);
                        SetTextColor(draw->nmcd.hdc, GetSysColor(COLOR_WINDOWTEXT));
                        const std::wstring text = WideText(cells.Status);
                        DrawTextW(draw->nmcd.hdc, text.c_str(), -1, &span,
                                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
                        return CDRF_SKIPDEFAULT;
                    }
                }
                const auto colour = CellColour(row, draw->iSubItem);
                draw->clrTextBk = colour ? RGB((*colour >> 16) & 0xFF, (*colour >> 8) & 0xFF, *colour & 0xFF)
                                         : GetSysColor(COLOR_WINDOW);
                draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
                return CDRF_NEWFONT;
            }
            return CDRF_DODEFAULT;
        }
        default:
            return 0;
    }
}

LRESULT TClassResultsWindow::Handle_(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kPollTimer) PollNow();
            return 0;
        case WM_NOTIFY:
            if (reinterpret_cast<NMHDR*>(lParam)->hwndFrom == Table) return TableNotice(reinterpret_cast<NMHDR*>(lParam));
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == kCopyId) CopyTable();
            if (LOWORD(wParam) == kSaveId) SaveReport();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) SetFocus(Table);
            return 0;
        case WM_SIZE:
            Layout();
            break;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize.x = Scaled(kClassResultsWindow.MinWidth, FDpi);
            limits->ptMinTrackSize.y = Scaled(kClassResultsWindow.MinHeight, FDpi);
            return 0;
        }
        case WM_CLOSE:
            // A check still running stops, its files put back, before the window goes.
            KillTimer(Handle, kPollTimer);
            FRun.Stop();
            ShowWindow(Handle, SW_HIDE);
            if (Application.MainForm() == Handle) Application.Terminate(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

int RunClassWindows(const std::string& solutions, const std::string& tests) {
    TClassSetupWindow setup;
    SetWindowTextW(setup.Solutions, WideText(solutions).c_str());
    SetWindowTextW(setup.Tests, WideText(tests).c_str());
    if (!setup.ShowModal()) return 0;
    TClassResultsWindow results;
    Application.RegisterForm(results.Handle);
    if (const std::string error = results.Start(setup.Choices()); !error.empty()) {
        ShowWindow(results.Handle, SW_SHOW);
        Application.ShowErrorBox(error);
        return 1;
    }
    return Application.Run();
}
