#include "platform/console.h"
#include "platform/windows/wide.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <cstdlib>

namespace Platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // argv holds the arguments in the ANSI code page, which loses every
    // letter it lacks; the wide command line has them all.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

void EndAsBrokenPipe() {
    // No signal to end by: the status a shell shows for SIGPIPE.
    std::_Exit(128 + 13);
}

void PrepareStandardStreams() {
    // The log goes out as the same bytes as on every platform: UTF-8, "\n".
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace Platform
