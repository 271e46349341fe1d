#pragma once
// One check run: every test of a tests folder, judged and logged.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/compare/checker.h"
#include "engine/run/interaction.h"
#include "engine/compare/line_difference.h"
#include "engine/packages/problem_package.h"
#include "engine/run/program_runner.h"
#include "engine/testset/layout.h"
#include "engine/compare/token_compare.h"
#include "engine/check/verdicts.h"

// What the user chose: the program, the tests, whether to keep its
// answers. Every front end fills it the same way.
struct TCheckSettings {
    std::string ProgramPath;
    std::string TestsFolder;
    bool SaveAnswers;
};

// How the check is done: its limits, files, comparison, checker and
// stops, from the command line's options or a problem package. The
// defaults are the plain check, exactly.
struct TCheckRules {
    std::optional<int32_t> TimeLimitMs;  // in place of the test set's
    uint32_t MemoryLimitMiB = 0;         // 0: none
    // The test input is the program's standard input and its standard
    // output its answer; no input.txt or output.txt is made.
    bool StandardIo = false;
    // Find where every wrong answer first differs from the expected one.
    bool Explain = false;
    // How an output is compared with its answer.
    TCompareRule Compare;
    // The files the program reads and writes in its folder.
    std::string InputName = "input.txt";
    std::string OutputName = "output.txt";
    // Test files named by a layout; none: test_N.txt and ans_N.txt.
    std::optional<TTestLayout> Layout;
    // The problem's own checker, called by its convention on copies of the
    // input, the output and the answer; empty: the comparison above.
    TChecker Checker;
    // Stop at the first test that is not OK; the rest are not run.
    bool FailFast = false;
    // Stop after this many time-outs (0: never); the rest are not run.
    int32_t MaxTimeLimits = 0;
    // The program and the checker run in the sandbox (where the platform
    // has one): they can reach neither the tests folder nor the checker.
    bool Sandbox = true;
    // The names of the checker's environment variables that the program,
    // the checker and the interactor get in the sandbox besides the few
    // every program gets; without the sandbox they get the whole of it.
    std::vector<std::string> KeptEnvironment;
    // The problem's interactor, of its kind: the program talks with it on
    // its standard streams instead of reading a test and writing an
    // answer, and it gives the verdict; a testlib interactor's output file
    // then goes to the checker above, if there is one. Empty: none.
    TChecker Interactor;
    // The tests, where a problem package lists them, in place of the
    // folder's own files; numbered from 1.
    std::optional<TTestSet> Tests;
    // The numbers of the tests to run, in any order; the others are passed
    // over without a run or a line of the log, as a share of the tests
    // checked beside other shares. Empty: every test.
    std::vector<int32_t> OnlyTests;
    // Groups of tests with points: the log ends with the score.
    std::vector<TTestGroup> Groups;
    // Where the groups were written, for the error about a test that is not there.
    std::string GroupsOrigin;
    // The command a Python program runs by ("pypy3"); empty: python3.
    std::string Python;
    // Lines the log starts with: what a problem package left to defaults
    // or passed over.
    std::vector<std::string> LogNotes;
};

// What a group of tests earned.
struct TGroupScore {
    std::string Name;
    double Points = 0;
    double MaxPoints = 0;
    int32_t FirstFailed = 0;       // the number of its first test that failed; 0: none did
    std::string FailedDependency;  // a group it depends on that did not pass whole
};

struct TCheckScore {
    std::vector<TGroupScore> Groups;
    double Points = 0;
    double MaxPoints = 0;
};

// A score as the log writes it: "75", "12,5".
std::string ScoreText(double points);

// Everything known about one judged test.
struct TTestDetail {
    int32_t Number = 0;
    TVerdict Verdict = TVerdict::Ok;
    std::string VerdictText;
    int32_t TimeLimitMs = 0;
    uint32_t MemoryLimitMiB = 0;
    bool ProgramPresent = false;
    TRunReport Run;
    bool OutputPresent = false;                       // a regular output was left to judge (with Explain)
    std::string InputName;                            // the file the program reads, empty on standard input
    std::optional<TLineDifference> Difference;        // a wrong answer's, with TCheckRules::Explain
    std::optional<TTokenDifference> TokenDifference;  // the same under a comparison of words
    std::optional<TCheckerReport> Checker;            // when a checker judged the answer
    uint64_t FileSizeLimit = 0;                       // the sandbox's bound on a written file, 0: none
    uint64_t FolderSizeLimit = 0;                     // and on what it makes in its folder, 0: none
    std::optional<double> Points;                     // the points a checker gave
    std::string TestName;                             // the input's file name, for tests named without numbers
    std::optional<TInteractionReport> Interaction;    // an interactive test's two sides
    std::optional<TCheckerReport> InteractorVerdict;  // what the interactor said, by its convention
};

// An answer that was to be saved in the saved-answers folder and was not;
// the program's output was deleted instead.
struct TUnsavedAnswer {
    int32_t Number = 0;
    std::string Folder;     // the saved-answers folder
    std::string SavedPath;  // where it was to go
    int Error = 0;          // the system error
    // An earlier answer of that name is there and is kept as it was.
    bool EarlierAnswerKept = false;
};

// What the check reports to. An operation may throw; the error then ends
// the check run and reaches the caller of RunCheck.
class TCheckObserver {
public:
    virtual ~TCheckObserver() = default;
    virtual void AddLogLine(const std::string& text) = 0;
    virtual void SetTestCount(int32_t count) = 0;
    virtual void TestFinished(int32_t number, int32_t correctSoFar) = 0;
    // Called for every test right before its verdict line is logged.
    virtual void TestJudged(const TTestDetail&) {}
    // Called once before the first test when the sandbox lacks parts the
    // machine cannot give, with a phrase for each.
    virtual void SandboxIncomplete(const std::vector<Platform::TMissingPart>&) {}
    // Called as each test begins, before anything of it is placed: an
    // error from here on to the next call is the test's.
    virtual void TestStarting(int32_t) {}
    // With groups: called once the last test is judged, before the score lines.
    virtual void Scored(const TCheckScore&) {}
    // An answer that saving could not save, after its test's line.
    virtual void AnswerNotSaved(const TUnsavedAnswer&) {}
    // Before the first test: no journal is kept for this check, so a
    // checker killed outright leaves the next check unable to tell the
    // test's files from the user's own. stateFolder is where it would be
    // (empty when there is none), error the system error.
    virtual void JournalNotKept(const std::string& /*stateFolder*/, int /*error*/) {}
    // After a test whose program changed a file of the tests folder where
    // the sandbox could not keep it from that: error is 0 when the file
    // was put back as it was at the start of the check, else the system
    // error that kept it from that.
    virtual void TestFileChanged(const std::string& /*path*/, int /*error*/) {}
};

// Where a check's tests run when not here, one after another: in checks
// of their own, several at once. The check asks for its tests in their
// order and does the rest as ever (the header, which tests are run, the
// stops, the tests not run, the score, the closing lines); the source may
// run tests before they are asked for, and one asked for after a stop
// never is.
class TTestSource {
public:
    virtual ~TTestSource() = default;
    // Once, when the tests are read, before the first is asked for: the
    // indexes in the test set of the tests to run, in their order.
    virtual void Begin(const TTestSet& tests, const std::vector<int32_t>& indexes) = 0;
    // The test of that index, judged: waits until it is known. Tells the
    // observer when it starts (TestStarting), where an error is the
    // test's; throws the error that ended the check.
    virtual TTestDetail Judged(int32_t index, TCheckObserver& observer) = 0;
    // Tells the observer of the judged test and logs its line, then what
    // else of it is to be said (an answer not saved).
    virtual void Report(const TTestDetail& detail, TCheckObserver& observer);
    // No test is asked for any more: the check has stopped or ended.
    virtual void Stop() {}
};

// Runs the whole check. Errors (EInOutError, EFOpenError, EReadError,
// ECheckInterrupted and whatever the observer raises) end it and pass on unchanged, after the
// current test's input has been moved back and its output put away.
void RunCheck(const TCheckSettings& settings, TCheckObserver& observer);
// The same with options.
void RunCheck(const TCheckSettings& settings, const TCheckRules& options, TCheckObserver& observer);
// The same with the tests run by a source; the program runs nowhere here.
void RunCheck(const TCheckSettings& settings, const TCheckRules& options, TCheckObserver& observer,
              TTestSource& source);
