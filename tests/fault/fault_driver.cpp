// Runs one check and prints what it reported, one record per line, so that
// a test can run the check as another (unprivileged) user and read the
// outcome back:
//   log:<text>            every log line, in order
//   count:<n>             the test count
//   finished:<n>/<c>      a finished test and the correct answers so far
//   error:<what()>        the error that ended the check, if any
//   code:<n>              its ErrorCode, when it is an EInOutError
// Exit status: 0 when the check ran to its end, 1 when an error ended it,
// 2 on a usage error.
//
// Usage: fault_driver <program path> <tests folder> <save answers: 0|1> [in-folder]
// With in-folder the program writes in its own folder itself (no sandbox,
// so no copy of that folder).

#include <cstdio>
#include <exception>
#include <string>

#include "engine/engine.h"

namespace {

class TPrintingObserver : public TCheckObserver {
public:
    void AddLogLine(const std::string& text) override { Print("log:" + text); }
    void SetTestCount(int32_t count) override { Print("count:" + std::to_string(count)); }
    void TestFinished(int32_t number, int32_t correctSoFar) override {
        Print("finished:" + std::to_string(number) + "/" + std::to_string(correctSoFar));
    }

    static void Print(const std::string& line) {
        // Flushed at once: if the checker dies, what it reported so far is
        // still there for the test to see.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "in-folder")) {
        std::fprintf(stderr, "usage: %s <program> <tests folder> <0|1> [in-folder]\n", argv[0]);
        return 2;
    }
    TCheckSettings settings {argv[1], argv[2], std::string(argv[3]) == "1"};
    TCheckRules rules;
    rules.Sandbox = argc == 4;
    TPrintingObserver observer;
    try {
        RunCheck(settings, rules, observer);
    } catch (const EInOutError& error) {
        TPrintingObserver::Print(std::string("error:") + error.what());
        TPrintingObserver::Print("code:" + std::to_string(error.ErrorCode));
        return 1;
    } catch (const std::exception& error) {
        TPrintingObserver::Print(std::string("error:") + error.what());
        return 1;
    }
    return 0;
}
