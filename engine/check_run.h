#pragma once
// One check run: every test of a tests folder, judged and logged.

#include <cstdint>
#include <string>

struct TCheckSettings {
    std::string ProgramPath;
    std::string TestsFolder;
    bool SaveAnswers;
};

// What the check reports to. An operation may throw; the error then ends
// the check run and reaches the caller of RunCheck.
class TCheckObserver {
public:
    virtual ~TCheckObserver() = default;
    virtual void AddLogLine(const std::string& text) = 0;
    virtual void SetTestCount(int32_t count) = 0;
    virtual void TestFinished(int32_t number, int32_t correctSoFar) = 0;
};

// Runs the whole check. Errors (EInOutError, EFOpenError, EReadError,
// ECheckInterrupted and whatever the observer raises) end it and pass on unchanged, after the
// current test's input has been moved back and its output put away.
void RunCheck(const TCheckSettings& settings, TCheckObserver& observer);

// The program's folder: the path up to and including its last separator
// ("/"; on Windows "\" or ":"), empty when it has none. input.txt and
// output.txt lie there.
std::string ProgramFolder(const std::string& programPath);

// True when the output file holds the same lines as the answer file; a
// file that is not present counts as empty. Throws EFOpenError when a
// present file cannot be opened, EReadError when reading fails.
bool AnswerMatches(const std::string& outputPath, const std::string& answerPath);
