#pragma once
// How paths are spelled on this platform.

#include <string>

namespace Platform {

// The separator that begins every fixed piece of a test set's file names:
// "/" on POSIX, "\" on Windows.
extern const char PathSeparator;

// True for a character that ends a program's folder: "/" on POSIX; "\",
// "/" or ":" on Windows (a drive-relative "C:prog" lies in drive C's folder).
bool EndsFolder(char c);

// True when path names its file from a root rather than from the current
// directory ("/..." on POSIX; "C:...", "\\server\..." or "\..." on Windows).
bool IsFullPath(const std::string& path);

}  // namespace Platform
