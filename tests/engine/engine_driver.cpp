// Runs one engine operation and prints what came of it, so that a test can
// watch the engine work as an unprivileged user (started through runuser).
//
//   engine_driver check <program> <tests folder> <0|1 save answers>
//       prints "log:<line>" for every log line, "unsaved:<test>:<error
//       text>[:earlier]" for every answer not saved, "journal:<state
//       folder>:<error text>" for a journal not kept, then "done" or
//       "error:<what()>"
//   engine_driver check-in-folder <program> <tests folder> <0|1>
//       the same, with the program in its own folder, where the check
//       places its files (no sandbox, so no copy of that folder)
//   engine_driver load <folder>
//       prints "set:<count>:<limit>" or "error:<ErrorCode>:<what()>"

#include <cstdio>
#include <exception>
#include <string>

#include "engine/engine.h"

namespace {

class TPrintingObserver : public TCheckObserver {
public:
    void AddLogLine(const std::string& text) override { std::printf("log:%s\n", text.c_str()); }
    void SetTestCount(int32_t) override {}
    void TestFinished(int32_t, int32_t) override {}
    void AnswerNotSaved(const TUnsavedAnswer& answer) override {
        std::printf("unsaved:%d:%s%s\n", answer.Number, TrimmedErrorText(answer.Error).c_str(),
                    answer.EarlierAnswerKept ? ":earlier" : "");
    }
    void JournalNotKept(const std::string& folder, int error) override {
        std::printf("journal:%s:%s\n", folder.c_str(), TrimmedErrorText(error).c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "check" || mode == "check-in-folder") && argc == 5) {
        TPrintingObserver observer;
        TCheckRules rules;
        rules.Sandbox = mode == "check";
        try {
            RunCheck(TCheckSettings {argv[2], argv[3], std::string(argv[4]) == "1"}, rules, observer);
            std::printf("done\n");
        } catch (const std::exception& e) {
            std::printf("error:%s\n", e.what());
        }
        return 0;
    }
    if (mode == "load" && argc == 3) {
        try {
            TTestSet set = LoadTestSet(argv[2]);
            std::printf("set:%d:%d\n", set.TestCount, set.TimeLimitMs);
        } catch (const EInOutError& e) {
            std::printf("error:%d:%s\n", e.ErrorCode, e.what());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: engine_driver check[-in-folder] <program> <tests> <0|1> | load <folder>\n");
    return 2;
}
