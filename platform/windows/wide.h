#pragma once
// UTF-8 (the engine's strings) to UTF-16 (the system's) and back.

#include <string>

namespace Platform {

// Bytes that are no UTF-8 become U+FFFD; such a name then names no file.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& utf16);

// One argument of a command line, quoted so that the started program's C
// runtime reads it back as it was.
std::wstring QuotedArgument(const std::wstring& arg);

}  // namespace Platform
