#include "cli/test_shares.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "cli/class_check.h"
#include "cli/report.h"
#include "platform/files.h"
#include "platform/helper_process.h"
#include "platform/paths.h"
#include "platform/placement_journal.h"
#include "platform/process.h"

namespace {

// How long a share that is asked to stop may take to put its files back.
constexpr int StopBoundMs = 10000;
// How often the shares' output is looked at while the next test runs.
constexpr int LookEveryMs = 5;
constexpr std::size_t MaxProgramBytes = 1024u << 20;
constexpr std::size_t MaxErrorBytes = 64u << 10;

std::string Inside(const std::string& folder, const std::string& name) {
    return folder + Platform::PathSeparator + name;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(std::string("/") + Platform::PathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithClass(const std::string& name) {
    if (name.size() <= 6) return false;
    std::string end = name.substr(name.size() - 6);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".class";
}

bool VerdictOfCode(const std::string& code, TVerdict& verdict) {
    for (TVerdict v : {TVerdict::Ok, TVerdict::WrongAnswer, TVerdict::RunTimeError, TVerdict::TimeLimit,
                       TVerdict::MemoryLimit, TVerdict::Points, TVerdict::NotRun}) {
        if (code != VerdictCode(v)) continue;
        verdict = v;
        return true;
    }
    return false;
}

// The files of the program that each share gets a copy of: the program's
// own, and for a Java class every class of its folder (its inner classes,
// the classes it uses).
struct TProgramFiles {
    std::vector<std::pair<std::string, std::string>> Files;   // name, bytes
    bool Executable = false;
};

TProgramFiles ReadProgram(const std::string& path, const std::string& given) {
    TProgramFiles program;
    program.Executable = Platform::ExecutableCheck(path) == 0;
    std::vector<std::string> names = {NameOf(path)};
    const std::string folder = path.substr(0, path.size() - names[0].size());
    if (EndsWithClass(names[0])) {
        std::vector<std::string> all;
        Platform::ListFolder(folder.empty() ? "." : folder, all);
        std::sort(all.begin(), all.end());
        for (const std::string& name : all)
            if (name != names[0] && EndsWithClass(name)) names.push_back(name);
    }
    for (const std::string& name : names) {
        std::string bytes;
        if (int error = Platform::ReadWholeFile(folder + name, bytes, MaxProgramBytes + 1); error != 0)
            throw std::runtime_error("Cannot copy the program \"" + given + "\" for --jobs. " + Platform::ErrorText(error));
        if (bytes.size() > MaxProgramBytes)
            throw std::runtime_error("Cannot copy the program \"" + given + "\" for --jobs: it is larger than 1 GiB");
        program.Files.emplace_back(name, std::move(bytes));
    }
    return program;
}

// One share: its tests, its folder, its check and what it has written.
struct TShare {
    std::vector<int32_t> Indexes;   // of the tests, in their order
    std::string Folder;
    std::string ErrorPath;
    Platform::THelperProcess Check;
    Platform::TFileDescriptor Output;
    std::string Unfinished;         // the start of a line still being written
    bool Started = false;
    bool Ended = false;
    bool Finished = false;          // ended, and its end looked at
};

// The shares, stopped and their folders removed however the check ends.
struct TShares {
    std::string Root;
    std::vector<std::unique_ptr<TShare>> Shares;

    ~TShares() { Stop(); }

    void Stop() {
        for (auto& share : Shares)
            if (share->Started && !share->Ended) share->Check.Terminate();
        for (auto& share : Shares) {
            if (!share->Started || share->Ended) continue;
            if (!share->Check.WaitForEnd(StopBoundMs, true)) share->Check.Kill();
            share->Ended = true;
        }
        for (auto& share : Shares) share->Output.Reset();
        if (!Root.empty()) Platform::RemovePrivateFolder(Root);
        Root.clear();
    }
};

// What the shares have said so far, and what ends the check.
struct TGathering {
    const TTestSet& Tests;
    std::vector<std::optional<nlohmann::ordered_json>> Results;   // until logged
    std::vector<bool> Received;
    // The first test (by its index) after which an error ends the check:
    // -1 before every test. None: no error yet.
    std::optional<int32_t> ErrorAt;
    std::string ErrorMessage;
    std::optional<int32_t> ErrorTest;   // the test the error ended in, by number
    std::set<std::string> Relayed;

    explicit TGathering(const TTestSet& tests) : Tests(tests), Results(static_cast<std::size_t>(tests.TestCount)),
          Received(static_cast<std::size_t>(tests.TestCount)) {}

    void Fail(int32_t index, const std::string& message, std::optional<int32_t> test) {
        if (ErrorAt && *ErrorAt <= index) return;
        ErrorAt = index;
        ErrorMessage = message;
        ErrorTest = test;
    }

    std::optional<int32_t> IndexOf(const nlohmann::ordered_json& object) const {
        if (!object.contains("test") || !object["test"].is_number_integer()) return std::nullopt;
        const int64_t index = object["test"].get<int64_t>() - Tests.FirstNumber;
        if (index < 0 || index >= Tests.TestCount) return std::nullopt;
        return static_cast<int32_t>(index);
    }

    void Take(TShare& share, const std::string& line) {
        nlohmann::ordered_json object;
        try {
            object = nlohmann::ordered_json::parse(line);
        } catch (const nlohmann::json::exception&) {
            return Fail(FirstMissing(share), "A share of the tests wrote what is no JSON: " + VisibleBytes(line), std::nullopt);
        }
        const std::string type = object.value("type", "");
        if (type == "test") {
            if (const auto index = IndexOf(object)) {
                Received[static_cast<std::size_t>(*index)] = true;
                Results[static_cast<std::size_t>(*index)] = std::move(object);
            }
        } else if (type == "error") {
            const auto index = IndexOf(object);
            std::optional<int32_t> test;
            if (index) test = Tests.FirstNumber + *index;
            Fail(index ? *index : -1, object.value("message", "A share of the tests failed"), test);
        }
    }

    void Read(TShare& share) {
        if (!share.Output.IsOpen()) return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = Platform::ReadSome(share.Output, buffer, sizeof buffer);
            if (n <= 0) break;
            share.Unfinished.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t start = 0;
        for (std::size_t end; (end = share.Unfinished.find('\n', start)) != std::string::npos; start = end + 1)
            Take(share, share.Unfinished.substr(start, end - start));
        share.Unfinished.erase(0, start);
    }

    int32_t FirstMissing(const TShare& share) const {
        for (int32_t index : share.Indexes)
            if (!Received[static_cast<std::size_t>(index)]) return index;
        return Tests.TestCount - 1;
    }

    // A share that has ended: every one of its tests judged, or an error.
    void Finish(TShare& share) {
        Read(share);
        share.Finished = true;
        std::string errors;
        Platform::ReadWholeFile(share.ErrorPath, errors, MaxErrorBytes);
        std::string lastError;
        const std::string prefix = "otvetomer-cli: ";
        for (std::size_t start = 0; start < errors.size();) {
            std::size_t end = errors.find('\n', start);
            if (end == std::string::npos) end = errors.size();
            const std::string line = errors.substr(start, end - start);
            start = end + 1;
            // What the check of all tests says once; the rest is the
            // share's own (the layout and the rules are said here already).
            if (line.rfind("The sandbox goes without ", 0) == 0 || line.rfind(prefix + "No journal is kept", 0) == 0) {
                if (Relayed.insert(line).second) std::fputs((line + "\n").c_str(), stderr);
            } else if (line.rfind(prefix, 0) == 0) {
                lastError = line.substr(prefix.size());
            }
        }
        const int status = share.Check.ExitStatus();
        const bool allReceived = std::all_of(share.Indexes.begin(), share.Indexes.end(),
                                             [&](int32_t i) { return Received[static_cast<std::size_t>(i)]; });
        if ((status == 0 || status == 1) && allReceived) return;
        const int32_t missing = FirstMissing(share);
        Fail(missing, lastError.empty() ? "A share of the tests ended with status " + std::to_string(status) : lastError,
             std::nullopt);
    }
};

}  // namespace

bool SharesTests(const TCommandLine& commandLine) {
    return commandLine.Jobs > 1 && commandLine.OnlyTests.empty();
}

std::string SharingRefusal(const TCommandLine& commandLine) {
    if (!SharesTests(commandLine)) return "";
    if (commandLine.SaveAnswers) return "--save-answers does not go with --jobs (save the answers without --jobs)";
    if (commandLine.FailFast) return "--fail-fast does not go with --jobs (the tests after a failure run at once)";
    if (commandLine.MaxTimeLimits > 0)
        return "--max-time-limits does not go with --jobs (the tests after a time-out run at once)";
    return "";
}

void RunCheckInShares(const TCheckSettings& settings, const TCheckRules& rules, TConsoleObserver& observer,
                      const TCommandLine& commandLine, const std::vector<std::string>& args) {
    if (!rules.Groups.empty())
        throw std::runtime_error("The tests in \"" + settings.TestsFolder + "\" are in groups (" + rules.GroupsOrigin +
                                 "), which are checked in order: check them without --jobs");
    TTestSet tests;
    try {
        tests = rules.Tests    ? *rules.Tests
                : rules.Layout ? LoadTestSet(settings.TestsFolder, *rules.Layout)
                               : LoadTestSet(settings.TestsFolder);
    } catch (const std::exception&) {
        // The check of all tests says what is wrong, as ever.
        return RunCheck(settings, rules, observer);
    }
    if (tests.TestCount <= 1) return RunCheck(settings, rules, observer);

    const std::string self = Platform::OwnExecutablePath();
    if (self.empty()) throw std::runtime_error("Cannot find the checker's own executable");
    const TProgramFiles program = ReadProgram(settings.ProgramPath, commandLine.ProgramPath);
    const std::size_t programIndex = ProgramArgumentIndex(args, commandLine.ProgramPath);

    observer.AddLogLine("Результаты проверки:");
    observer.AddLogLine("");
    observer.SetTestCount(tests.TestCount);

    TShares shares;
    if (int error = CreateWorkFolder(shares.Root); error != 0)
        throw std::runtime_error("Cannot create a working folder for --jobs. " + Platform::ErrorText(error));
    const int32_t count = std::min<int32_t>(commandLine.Jobs, tests.TestCount);
    std::vector<std::size_t> owner(static_cast<std::size_t>(tests.TestCount));
    for (int32_t k = 0; k < count; ++k) shares.Shares.push_back(std::make_unique<TShare>());
    // Dealt out in turn, so that every share runs its tests in their order
    // beside the others': the log goes on as the tests end.
    for (int32_t i = 0; i < tests.TestCount; ++i) {
        owner[static_cast<std::size_t>(i)] = static_cast<std::size_t>(i % count);
        shares.Shares[static_cast<std::size_t>(i % count)]->Indexes.push_back(i);
    }
    for (int32_t k = 0; k < count; ++k) {
        TShare& share = *shares.Shares[static_cast<std::size_t>(k)];
        share.Folder = Inside(shares.Root, std::to_string(k + 1));
        if (int error = Platform::CreateFolders(share.Folder); error != 0)
            throw std::runtime_error("Cannot create the working folder \"" + share.Folder + "\". " + Platform::ErrorText(error));
        for (const auto& [name, bytes] : program.Files)
            if (int error = Platform::WriteNewFile(Inside(share.Folder, name), bytes, program.Executable); error != 0)
                throw std::runtime_error("Cannot copy the program \"" + commandLine.ProgramPath + "\" into \"" +
                                         share.Folder + "\". " + Platform::ErrorText(error));
        std::string list;
        for (int32_t index : share.Indexes) list += (list.empty() ? "" : ",") + std::to_string(tests.FirstNumber + index);
        // Every option as given: the share's check is this one's, but for
        // its tests and its copy of the program.
        std::vector<std::string> command = {self, "--json", "--only-tests", list};
        for (std::size_t i = 0; i < args.size(); ++i)
            command.push_back(i == programIndex ? Inside(share.Folder, program.Files[0].first) : args[i]);
        const std::string outputPath = Inside(shares.Root, std::to_string(k + 1) + ".json");
        share.ErrorPath = Inside(shares.Root, std::to_string(k + 1) + ".err");
        if (int error = share.Check.Start(command, "", outputPath, share.ErrorPath); error != 0)
            throw std::runtime_error("Cannot start a share of the tests. " + Platform::ErrorText(error));
        share.Started = true;
        if (int error = Platform::OpenForReading(outputPath, share.Output); error != 0)
            throw std::runtime_error("Cannot read a share of the tests. " + Platform::ErrorText(error));
    }

    TGathering gathering(tests);
    int32_t next = 0;
    int32_t correct = 0;
    for (;;) {
        if (const int signal = Platform::InterruptSignal(); signal != 0) {
            shares.Stop();
            throw ECheckInterrupted(signal);
        }
        for (auto& share : shares.Shares) {
            if (!share->Ended && share->Check.WaitForEnd(0)) share->Ended = true;
            if (share->Ended && !share->Finished) {
                gathering.Finish(*share);
            } else {
                gathering.Read(*share);
            }
        }
        while (next < tests.TestCount && gathering.Results[static_cast<std::size_t>(next)] &&
               (!gathering.ErrorAt || next <= *gathering.ErrorAt)) {
            const nlohmann::ordered_json& object = *gathering.Results[static_cast<std::size_t>(next)];
            TTestDetail detail;
            detail.Number = tests.FirstNumber + next;
            VerdictOfCode(object.value("verdict", ""), detail.Verdict);
            detail.VerdictText = object.value("text", "");
            if (object.contains("points") && object["points"].is_number()) detail.Points = object["points"].get<double>();
            if (object.contains("share") && object["share"].is_object()) {
                const auto& figures = object["share"];
                detail.Run.UserUs = figures.value("user_us", uint64_t {0});
                detail.Run.SystemUs = figures.value("system_us", uint64_t {0});
                detail.Run.PeakRssKiB = figures.value("peak_memory_kib", uint64_t {0});
                detail.Run.PeakOfAllTogether = figures.value("all_processes", false);
            }
            observer.TestStarting(detail.Number);
            observer.TestOfShare(detail, object);
            if (detail.Verdict == TVerdict::Ok) ++correct;
            if (detail.Verdict != TVerdict::TimeLimit) observer.TestFinished(detail.Number, correct);
            gathering.Results[static_cast<std::size_t>(next)].reset();
            ++next;
        }
        if (gathering.ErrorAt && next >= *gathering.ErrorAt) {
            // As the check of all tests ends: after the tests before the
            // error, the others stopped.
            shares.Stop();
            if (gathering.ErrorTest) observer.TestStarting(*gathering.ErrorTest);
            throw std::runtime_error(gathering.ErrorMessage);
        }
        const bool allFinished = std::all_of(shares.Shares.begin(), shares.Shares.end(),
                                             [](const auto& share) { return share->Finished; });
        if (next == tests.TestCount && allFinished) break;
        TShare& waited = *shares.Shares[next < tests.TestCount ? owner[static_cast<std::size_t>(next)] : 0];
        if (!waited.Ended) {
            if (waited.Check.WaitForEnd(LookEveryMs)) waited.Ended = true;
        } else {
            for (auto& share : shares.Shares)
                if (!share->Ended) {
                    if (share->Check.WaitForEnd(LookEveryMs)) share->Ended = true;
                    break;
                }
        }
    }
    shares.Stop();
    observer.AddLogLine("");
    observer.AddLogLine("...проверка завершена");
}
