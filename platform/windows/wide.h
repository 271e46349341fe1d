#pragma once
// UTF-8 (the engine's strings) to UTF-16 (the system's) and back.

#include <string>

namespace Platform {

// Bytes that are no UTF-8 become U+FFFD; such a name then names no file.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& utf16);

}  // namespace Platform
