#include "engine/check_run.h"

#include <optional>

#include "engine/errors.h"
#include "engine/line_compare.h"
#include "engine/program_runner.h"
#include "engine/test_folder.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/placement_journal.h"
#include "platform/process.h"

namespace {

const char* const VerdictTimeLimit = "Превышен лимит времени!";
const char* const VerdictRunError = "Ошибка в вашей программе!";
const char* const VerdictWrongAnswer = "Программа выдаёт неправильный ответ!";

// A file being compared, read in chunks. An interrupt ends the comparison
// of even the largest file at once.
class TFileSource : public TByteSource {
public:
    TFileSource(const std::string& path, Platform::TFileDescriptor file) : Path(path), File(std::move(file)) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
        if (int signal = Platform::InterruptSignal(); signal != 0) throw ECheckInterrupted(signal);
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

// The program's output: only a regular file is one. A link (to the answer,
// to a descriptor of the checker's), a FIFO or a device counts as none,
// so nothing can hand the answer back or hold the check up.
std::optional<TFileSource> OpenOutput(const std::string& path) {
    Platform::TFileDescriptor file;
    const int error = Platform::OpenRegularFile(path, file);
    if (error == Platform::ErrorNoSuchFile) return std::nullopt;
    if (error != 0) throw EFOpenError(path, error);
    return std::optional<TFileSource>(std::in_place, path, std::move(file));
}

// The expected answer: a missing one, or a folder of that name, is empty.
std::optional<TFileSource> OpenAnswer(const std::string& path) {
    Platform::TFileDescriptor file;
    bool folder = false;
    if (int error = Platform::OpenExisting(path, file, folder); error != 0) {
        if (error == Platform::ErrorNoSuchFile || error == Platform::ErrorNoSuchPath) return std::nullopt;
        throw EFOpenError(path, error);
    }
    if (folder) return std::nullopt;
    return std::optional<TFileSource>(std::in_place, path, std::move(file));
}

// The files of one test.
struct TTestFiles {
    std::string TestInput;
    std::string Answer;
    std::string SavedAnswer;
    std::string Input;   // input.txt in the program's folder
    std::string Output;  // output.txt in the program's folder
};

// Puts the output away: a regular file into the saved answers when asked
// (never over an earlier one), otherwise, or when that move fails,
// deleted; anything else the program left there is removed (a link itself,
// never what it points to) and never saved.
void PutAwayOutput(const TTestFiles& files, bool saveAnswers) {
    // Without saving, whatever is there but a folder simply goes.
    if (!saveAnswers) {
        Platform::RemoveEntry(files.Output, false);
        return;
    }
    Platform::TEntryType type = Platform::TEntryType::Missing;
    if (Platform::EntryTypeOf(files.Output, type) != 0 || type == Platform::TEntryType::Missing ||
        type == Platform::TEntryType::Folder)
        return;
    if (type == Platform::TEntryType::RegularFile && saveAnswers &&
        Platform::MoveFileNoReplace(files.Output, files.SavedAnswer))
        return;
    Platform::RemoveEntry(files.Output);
}

// The error for a test input that could not be placed; both folders are
// as they were.
[[noreturn]] void ThrowPlacingError(const Platform::TPlacedCopy& copy) {
    using TStep = Platform::TPlacedCopy::TStep;
    switch (copy.FailedStep()) {
    case TStep::OpenSource:
        throw EFOpenError(copy.FailedPath(), copy.Error());
    case TStep::ReadSource:
        throw EReadError(copy.FailedPath(), copy.Error());
    case TStep::CreateTarget:
        throw EFCreateError(copy.FailedPath(), copy.Error());
    case TStep::WriteTarget:
        break;
    }
    throw EWriteError(copy.FailedPath(), copy.Error());
}

}  // namespace

std::string ProgramFolder(const std::string& programPath) {
    for (std::size_t i = programPath.size(); i > 0; --i)
        if (Platform::EndsFolder(programPath[i - 1])) return programPath.substr(0, i);
    return std::string();
}

bool AnswerMatches(const std::string& outputPath, const std::string& answerPath) {
    // The output is opened first, so its error is the one reported.
    std::optional<TFileSource> output = OpenOutput(outputPath);
    std::optional<TFileSource> answer = OpenAnswer(answerPath);
    TEmptySource empty;
    return LinesMatch(output ? static_cast<TByteSource&>(*output) : empty,
                      answer ? static_cast<TByteSource&>(*answer) : empty);
}

void RunCheck(const TCheckSettings& givenSettings, TCheckObserver& observer) {
    // Taken once: the caller's object may change while observers run.
    const TCheckSettings settings = givenSettings;
    observer.AddLogLine("Результаты проверки:");
    observer.AddLogLine("");

    // Two checks in one program folder would take each other's input.txt
    // and output.txt. A folder that does not exist holds no program, and
    // nothing is placed there.
    const std::string programFolder = ProgramFolder(settings.ProgramPath);
    Platform::TFolderLock folderLock;
    if (int error = folderLock.TryLock(programFolder); error == Platform::ErrorLockHeld) {
        throw EFolderInUse(programFolder.empty() ? Platform::CurrentDirectory() : programFolder);
    } else if (error != 0 && error != Platform::ErrorNoSuchFile && error != Platform::ErrorNoSuchPath) {
        throw EFOpenError(programFolder, error);
    }
    const std::string inputPath = programFolder + "input.txt";
    const std::string outputPath = programFolder + "output.txt";
    Platform::TPlacementJournal journal;
    if (folderLock.IsLocked()) journal.Open(programFolder, inputPath, outputPath);

    const TTestSet testSet = LoadTestSet(settings.TestsFolder);
    observer.SetTestCount(testSet.TestCount);
    if (settings.SaveAnswers) Platform::CreateFolders(SavedAnswersFolder(testSet.Folder));

    TProgramRunner runner;
    int32_t correct = 0;
    for (int32_t n = 1; n <= testSet.TestCount; ++n) {
        const TTestFiles files {TestFilePath(testSet.Folder, n), AnswerFilePath(testSet.Folder, n),
                                SavedAnswerPath(testSet.Folder, n), inputPath, outputPath};
        journal.TestStarting(Platform::FileIdOf(files.Output));
        // The program gets a copy; the test input never leaves the tests
        // folder. An input.txt already there is never replaced (every test
        // then runs on it), a missing test input places nothing, and a
        // program that is not there gets nothing placed for it.
        Platform::TPlacedCopy input;
        bool programPresent = false;
        if (Platform::PresenceOf(settings.ProgramPath, programPresent) == 0 && programPresent) {
            const auto placed = input.Place(files.TestInput, files.Input,
                                            [&](const Platform::TFileId& id) { journal.InputPlaced(id); });
            if (placed == Platform::TPlacedCopy::TResult::Failed) ThrowPlacingError(input);
        }
        journal.RunStarting();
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
            input.Remove();
            observer.AddLogLine("  Тест " + std::to_string(n) + ": " + verdict);
        } catch (...) {
            // An error ends the check, but leaves neither the copy nor the
            // test's output in the program's folder.
            input.Remove();
            PutAwayOutput(files, settings.SaveAnswers);
            throw;
        }
        PutAwayOutput(files, settings.SaveAnswers);
    }
    observer.AddLogLine("");
    observer.AddLogLine("...проверка завершена");
}
