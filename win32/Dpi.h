#pragma once
// Per-monitor DPI: the windows are laid out in pixels of a 96-DPI screen
// and scaled to the DPI of the monitor they are on. The DPI functions of
// Windows 10 are looked up at run time; older systems give the system DPI.

#include <windows.h>

// The DPI of the monitor the window is on (96 on a plain screen).
UINT DpiOf(HWND window);
// A length of the 96-DPI design, at the given DPI.
inline int Scaled(int designPixels, UINT dpi) { return MulDiv(designPixels, int(dpi), 96); }
// The outer size of a window whose client area is width x height pixels.
SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi);
// The window font of the design: "MS Sans Serif", 11 pixels at 96 DPI.
// Where the system gives a bitmap font for it, which cannot grow, and the
// screen is not at 96 DPI, its TrueType successor is taken instead.
HFONT CreateFormFont(UINT dpi);
// A font of the given face, pixel height at 96 DPI and weight, scaled.
HFONT CreateScaledFont(const wchar_t* face, int designHeight, int weight, BYTE charset, UINT dpi,
                       BYTE quality = DEFAULT_QUALITY);
