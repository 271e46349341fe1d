#include "engine/check_run.h"

#include <optional>

#include "engine/errors.h"
#include "engine/line_compare.h"
#include "engine/program_runner.h"
#include "engine/test_folder.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

const char* const VerdictTimeLimit = "Превышен лимит времени!";
const char* const VerdictRunError = "Ошибка в вашей программе!";
const char* const VerdictWrongAnswer = "Программа выдаёт неправильный ответ!";

// An output or answer file, read in chunks.
class TFileSource : public TByteSource {
public:
    explicit TFileSource(const std::string& path) : Path(path) {
        if (int error = Platform::OpenForReading(path, File); error != 0) throw EFOpenError(path, error);
    }
    std::size_t Read(char* buffer, std::size_t capacity) override {
        ssize_t n = Platform::ReadSome(File, buffer, capacity);
        if (n < 0) throw EReadError(Path, static_cast<int>(-n));
        return static_cast<std::size_t>(n);
    }

private:
    std::string Path;
    Platform::TFileDescriptor File;
};

class TEmptySource : public TByteSource {
public:
    std::size_t Read(char*, std::size_t) override { return 0; }
};

// The files one test moves around.
struct TTestFiles {
    std::string TestInput;
    std::string Answer;
    std::string SavedAnswer;
    std::string Input;   // input.txt in the program's folder
    std::string Output;  // output.txt in the program's folder
};

// Puts the output away: into the saved answers when asked (never over an
// earlier one), otherwise, or when that move fails, deleted.
void PutAwayOutput(const TTestFiles& files, bool saveAnswers) {
    if (saveAnswers && FileIsPresent(files.Output)) Platform::MoveFileNoReplace(files.Output, files.SavedAnswer);
    if (FileIsPresent(files.Output)) Platform::DeleteFile(files.Output);
}

}  // namespace

std::string ProgramFolder(const std::string& programPath) {
    for (std::size_t i = programPath.size(); i > 0; --i)
        if (Platform::EndsFolder(programPath[i - 1])) return programPath.substr(0, i);
    return std::string();
}

bool AnswerMatches(const std::string& outputPath, const std::string& answerPath) {
    // The output is opened first, so its error is the one reported.
    std::optional<TFileSource> output;
    if (FileIsPresent(outputPath)) output.emplace(outputPath);
    std::optional<TFileSource> answer;
    if (FileIsPresent(answerPath)) answer.emplace(answerPath);
    TEmptySource empty;
    return LinesMatch(output ? static_cast<TByteSource&>(*output) : empty,
                      answer ? static_cast<TByteSource&>(*answer) : empty);
}

void RunCheck(const TCheckSettings& settings, TCheckObserver& observer) {
    observer.AddLogLine("Результаты проверки:");
    observer.AddLogLine("");
    const TTestSet testSet = LoadTestSet(settings.TestsFolder);
    observer.SetTestCount(testSet.TestCount);
    if (settings.SaveAnswers) Platform::CreateFolders(SavedAnswersFolder(testSet.Folder));

    const std::string programFolder = ProgramFolder(settings.ProgramPath);
    TProgramRunner runner;
    int32_t correct = 0;
    for (int32_t n = 1; n <= testSet.TestCount; ++n) {
        const TTestFiles files {TestFilePath(testSet.Folder, n), AnswerFilePath(testSet.Folder, n),
                                SavedAnswerPath(testSet.Folder, n), programFolder + "input.txt",
                                programFolder + "output.txt"};
        // Moves never replace: an input.txt that was there before the check
        // stays, and so does the test input it blocks.
        Platform::MoveFileNoReplace(files.TestInput, files.Input);
        bool inputMovedBack = false;
        try {
            const TRunResult result = runner.Run(settings.ProgramPath, testSet.TimeLimitMs);
            std::string verdict;
            if (result.TimedOut) {
                verdict = VerdictTimeLimit;
            } else {
                if (result.ExitCode != 0) {
                    verdict = VerdictRunError;
                } else if (AnswerMatches(files.Output, files.Answer)) {
                    verdict = "OK (" + std::to_string(result.ElapsedMs) + " мс)";
                    ++correct;
                } else {
                    verdict = VerdictWrongAnswer;
                }
                observer.TestFinished(n, correct);
            }
            Platform::MoveFileNoReplace(files.Input, files.TestInput);
            inputMovedBack = true;
            observer.AddLogLine("  Тест " + std::to_string(n) + ": " + verdict);
        } catch (...) {
            // An error ends the check, but never leaves a test input behind
            // as input.txt nor the test's output in the program's folder.
            if (!inputMovedBack) Platform::MoveFileNoReplace(files.Input, files.TestInput);
            PutAwayOutput(files, settings.SaveAnswers);
            throw;
        }
        PutAwayOutput(files, settings.SaveAnswers);
    }
    observer.AddLogLine("");
    observer.AddLogLine("...проверка завершена");
}
