// A few calls of testlib's checker interface, enough for the checkers of
// the test packages: the three streams, words and whole numbers, and
// quitf with testlib's exit codes.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

enum TResult { _ok = 0, _wa = 1, _pe = 2, _fail = 3 };

[[noreturn]] inline void quitf(TResult result, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(result);
}

struct InStream {
    std::ifstream File;
    TResult OnEnd = _fail;
    std::string readToken() {
        std::string word;
        if (!(File >> word)) quitf(OnEnd, "unexpected end of file");
        return word;
    }
    std::string readWord() { return readToken(); }
    long long readLong() {
        const std::string word = readToken();
        char* end = nullptr;
        const long long value = std::strtoll(word.c_str(), &end, 10);
        if (*end != '\0') quitf(OnEnd == _fail ? _fail : _pe, "\"%s\" is not a number", word.c_str());
        return value;
    }
    bool seekEof() {
        File >> std::ws;
        return File.peek() == std::char_traits<char>::eof();
    }
};

inline InStream inf, ouf, ans;

inline void registerTestlibCmd(int argc, char** argv) {
    if (argc < 4) quitf(_fail, "usage: check INPUT OUTPUT ANSWER");
    inf.File.open(argv[1]);
    ouf.File.open(argv[2]);
    ans.File.open(argv[3]);
    ouf.OnEnd = _pe;
    if (!inf.File || !ouf.File || !ans.File) quitf(_fail, "cannot open the files");
}
