#pragma once
// Prints the log of a check to a stream and keeps what the exit status is
// decided by.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/engine.h"

// Standard output was closed by its reader (otvetomer-cli ... | head): the
// check ends, but that is no error to report.
class EOutputClosed : public std::runtime_error {
public:
    EOutputClosed() : std::runtime_error("Standard output is closed") {}
};

class TConsoleObserver : public TCheckObserver {
public:
    explicit TConsoleObserver(std::FILE* out) : Out(out) {}

    // Writes the line and flushes it, so that a piped run shows each test
    // as it ends. Throws std::runtime_error when the stream refuses it: a
    // log that cannot be written must not end in a success. EOutputClosed
    // when nobody reads it any more (EPIPE; SIGPIPE must be caught).
    void AddLogLine(const std::string& text) override;
    void SetTestCount(int32_t count) override;
    void TestFinished(int32_t number, int32_t correctSoFar) override;

    // True when every test of a finished check was answered correctly, or
    // when there was no test to answer.
    bool AllCorrect() const;

private:
    std::FILE* Out;
    int32_t TestCount = 0;
    // The count of correct answers as the last TestFinished gave it. A test
    // that timed out calls no TestFinished and is never counted correct.
    int32_t CorrectSoFar = 0;
};
