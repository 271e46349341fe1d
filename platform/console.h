#pragma once
// The checker's own command line and standard streams.

#include <string>
#include <vector>

namespace Platform {

// The arguments after the program's name, in UTF-8. On Windows they are
// read from the wide command line, so that names in any script reach the
// checker whatever the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Makes standard output and error take UTF-8 bytes as they are: on Windows
// no "\n" becomes "\r\n" and a console shows UTF-8; nothing on POSIX.
void PrepareStandardStreams();

// Ends the checker as a command-line tool ends whose reader has gone:
// quietly, by SIGPIPE (on Windows with status 141, as a shell shows it).
[[noreturn]] void EndAsBrokenPipe();

}  // namespace Platform
