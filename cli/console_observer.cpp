#include "cli/console_observer.h"

#include <cerrno>
#include <stdexcept>

#include "platform/files.h"

void TConsoleObserver::AddLogLine(const std::string& text) {
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), Out) == text.size() &&
                   std::fputc('\n', Out) != EOF && std::fflush(Out) == 0;
    if (!written) {
        if (errno == EPIPE) throw EOutputClosed();
        std::string message = "Cannot write to standard output";
        if (errno != 0) message += ". " + Platform::ErrorText(errno);
        throw std::runtime_error(message);
    }
}

void TConsoleObserver::SetTestCount(int32_t count) { TestCount = count; }

void TConsoleObserver::TestFinished(int32_t, int32_t correctSoFar) { CorrectSoFar = correctSoFar; }

bool TConsoleObserver::AllCorrect() const {
    // A count of 0 or below runs no test: nothing was answered wrongly.
    return TestCount <= 0 || CorrectSoFar == TestCount;
}
