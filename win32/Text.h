#pragma once
// The engine speaks UTF-8, the windows UTF-16: the conversions, and the
// text of a control in either form.

#include <string>

#include <windows.h>

std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& utf16);

// The whole text of a window or control.
std::wstring WindowText(HWND window);
