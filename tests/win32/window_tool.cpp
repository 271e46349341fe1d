// What an end-to-end test needs to see of a window of another program:
//   window_tool text CAPTION        the text of the window's edit control
//                                   (the results window's log), as UTF-8
//   window_tool shot CAPTION FILE   the window as it stands on the screen,
//                                   frame included, as a 24-bit BMP
// Exit status 0, or 1 when no visible window has that caption.

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

#include <windows.h>

namespace {

HWND FindEdit(HWND window) { return FindWindowExW(window, nullptr, L"Edit", nullptr); }

int PrintText(HWND window) {
    HWND edit = FindEdit(window);
    if (!edit) return 1;
    const LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(size_t(length) + 1, L'\0');
    SendMessageW(edit, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    // The text's own line ends, CR LF, not doubled by the text mode.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

int Shoot(HWND window, const wchar_t* file) {
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = DWORD((w * 3 + 3) & ~3);
    BITMAPFILEHEADER header {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + stride * DWORD(h);
    int status = 1;
    if (FILE* out = _wfopen(file, L"wb")) {
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, stride, size_t(h), out);
        std::fclose(out);
        status = 0;
    }
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring command = argv[1];
    HWND window = FindWindowW(nullptr, argv[2]);
    if (!window || !IsWindowVisible(window)) return 1;
    if (command == L"text") return PrintText(window);
    if (command == L"shot" && argc == 4) return Shoot(window, argv[3]);
    return 2;
}
