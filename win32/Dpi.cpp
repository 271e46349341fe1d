#include "win32/Dpi.h"

#include "gui/windows.h"
#include "win32/Text.h"

namespace {

template <class TFunction>
TFunction User32Function(const char* name) {
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

UINT DpiOf(HWND window) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
    if (getDpiForWindow && window)
        if (UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
    HDC screen = GetDC(nullptr);
    const UINT dpi = UINT(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return dpi ? dpi : 96;
}

SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<TAdjust>("AdjustWindowRectExForDpi");
    RECT rect {0, 0, width, height};
    if (adjustForDpi)
        adjustForDpi(&rect, style, FALSE, exStyle, dpi);
    else
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return SIZE {rect.right - rect.left, rect.bottom - rect.top};
}

HFONT CreateScaledFont(const wchar_t* face, int designHeight, int weight, BYTE charset, UINT dpi, BYTE quality) {
    LOGFONTW font {};
    font.lfHeight = -Scaled(designHeight, dpi);
    font.lfWeight = weight;
    font.lfCharSet = charset;
    font.lfQuality = quality;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

HFONT CreateFormFont(UINT dpi) {
    HFONT font = CreateScaledFont(WideText(kFormFontFace).c_str(), kFormFontPixels, FW_NORMAL, DEFAULT_CHARSET, dpi);
    if (dpi == 96) return font;
    HDC screen = GetDC(nullptr);
    HGDIOBJ before = SelectObject(screen, font);
    TEXTMETRICW metrics {};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    if (metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) return font;
    DeleteObject(font);
    return CreateScaledFont(L"Microsoft Sans Serif", kFormFontPixels, FW_NORMAL, DEFAULT_CHARSET, dpi);
}
