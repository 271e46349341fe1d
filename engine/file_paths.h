#pragma once
// Paths made of a folder and a name. One rule tells where a folder ends
// (Platform::EndsFolder: "/"; on Windows also "\" and ":") and one
// separator is written between a folder and a name (the platform's).

#include <string>

// The program's folder: the path up to and including its last separator
// ("/"; on Windows "\" or ":"), empty when it has none. input.txt and
// output.txt lie there.
std::string ProgramFolder(const std::string& programPath);

// The folder a file lies in, without the separator after it; empty when
// the path has none.
std::string FolderOfFile(const std::string& path);

// The name of the file at the end of a path: what follows its last
// separator, the whole path when it has none.
std::string FileNameOf(const std::string& path);

// A file name without its extension (".cpp"); a name that only begins
// with a dot (".profile") keeps it.
std::string WithoutExtension(const std::string& name);

// The text with its ASCII letters made small, as names and extensions are
// compared (".CPP" is ".cpp"); other bytes stay as they are.
std::string LowerAscii(std::string text);

// folder + the separator + name, with "/" in name made the platform's; a
// folder that already ends in a separator gets none more.
std::string JoinPath(const std::string& folder, const std::string& name);
