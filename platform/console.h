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

}  // namespace Platform
