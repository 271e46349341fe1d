#include "engine/test_layout.h"

#include <algorithm>
#include <limits>

#include "engine/errors.h"
#include "platform/files.h"

namespace {

// A pattern cut at its number and its name part.
struct TPattern {
    std::string Prefix;       // before the number
    std::size_t Digits = 0;   // the length of the run of "#"
    std::string Middle;       // between the number and "*" (or the end)
    bool Wildcard = false;
    std::string Suffix;       // after "*"
};

bool Split(const std::string& text, TPattern& pattern) {
    if (text.empty() || text.find('/') != std::string::npos || text.find('\0') != std::string::npos) return false;
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) return false;
    std::size_t end = hash;
    while (end < text.size() && text[end] == '#') ++end;
    if (text.find('#', end) != std::string::npos) return false;
    pattern.Prefix = text.substr(0, hash);
    pattern.Digits = end - hash;
    if (pattern.Prefix.find('*') != std::string::npos) return false;
    const std::string rest = text.substr(end);
    const std::size_t star = rest.find('*');
    if (star == std::string::npos) {
        pattern.Middle = rest;
        return true;
    }
    if (rest.find('*', star + 1) != std::string::npos) return false;
    pattern.Wildcard = true;
    pattern.Middle = rest.substr(0, star);
    pattern.Suffix = rest.substr(star + 1);
    return true;
}

std::string Number(int64_t n, std::size_t digits) {
    std::string text = std::to_string(n);
    if (digits > 1 && text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

std::string NameOf(const TPattern& pattern, int64_t n, const std::string& part) {
    return pattern.Prefix + Number(n, pattern.Digits) + pattern.Middle + (pattern.Wildcard ? part + pattern.Suffix : "");
}

// The test files of one folder under one layout.
class TLayoutFolder {
public:
    TLayoutFolder(const std::string& folder, const TTestLayout& layout) : Folder(folder) {
        Split(layout.Input, Input);
        Split(layout.Answer, Answer);
        if (Input.Wildcard && Platform::ListFolder(folder, Names) != 0) Names.clear();
        std::sort(Names.begin(), Names.end());
    }

    // The input and answer paths of test n, when its input is there.
    bool Find(int64_t n, std::string& inputPath, std::string& answerPath) const {
        if (!Input.Wildcard) {
            inputPath = Folder + "/" + NameOf(Input, n, "");
            answerPath = Folder + "/" + NameOf(Answer, n, "");
            return FileIsPresent(inputPath);
        }
        const std::string head = Input.Prefix + Number(n, Input.Digits) + Input.Middle;
        std::optional<std::string> part;
        for (const std::string& name : Names) {
            if (name.size() < head.size() + Input.Suffix.size() || name.compare(0, head.size(), head) != 0 ||
                name.compare(name.size() - Input.Suffix.size(), Input.Suffix.size(), Input.Suffix) != 0)
                continue;
            std::string candidate = name.substr(head.size(), name.size() - head.size() - Input.Suffix.size());
            // A number run straight into the name part: "#*" must not read 10 as 1 and "0...".
            if (Input.Middle.empty() && !candidate.empty() && candidate[0] >= '0' && candidate[0] <= '9') continue;
            if (!FileIsPresent(Folder + "/" + name)) continue;
            if (part)
                throw ELayoutError("The test inputs \"" + NameOf(Input, n, *part) + "\" and \"" + name +
                                   "\" have the same number " + std::to_string(n));
            part = candidate;
        }
        if (!part) return false;
        inputPath = Folder + "/" + NameOf(Input, n, *part);
        answerPath = Folder + "/" + NameOf(Answer, n, *part);
        return true;
    }

private:
    std::string Folder;
    TPattern Input;
    TPattern Answer;
    std::vector<std::string> Names;
};

}  // namespace

bool ParseTestLayout(const std::string& text, TTestLayout& layout) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    TTestLayout candidate {text.substr(0, colon), text.substr(colon + 1)};
    TPattern input, answer;
    if (!Split(candidate.Input, input) || !Split(candidate.Answer, answer) || input.Wildcard != answer.Wildcard ||
        candidate.Input == candidate.Answer)
        return false;
    layout = candidate;
    return true;
}

const std::vector<TTestLayout>& CommonLayouts() {
    static const std::vector<TTestLayout> layouts = {
        {"#.in", "#.out"}, {"#.in", "#.ans"}, {"#.in", "#.a"},   {"#.in", "#.ok"},       {"##", "##.a"},
        {"###", "###.a"},  {"#", "#.a"},      {"#.dat", "#.ans"}, {"#-*.in", "#-*.ok"}, {"#-*.in", "#-*.out"},
    };
    return layouts;
}

std::optional<TTestLayout> FindLayout(const std::string& folder) {
    if (FileIsPresent(TestInfoPath(folder)) || FileIsPresent(TestFilePath(folder, 1))) return std::nullopt;
    for (const TTestLayout& layout : CommonLayouts()) {
        const TLayoutFolder files(folder, layout);
        for (int64_t first : {0, 1}) {
            std::string input, answer;
            if (files.Find(first, input, answer) && FileIsPresent(answer)) return layout;
        }
    }
    return std::nullopt;
}

TTestSet LoadTestSet(const std::string& folder, const TTestLayout& layout) {
    TTestSet set = LoadTestSet(folder);
    set.TestCount = 0;
    const TLayoutFolder files(folder, layout);
    std::string input, answer;
    set.FirstNumber = files.Find(0, input, answer) ? 0 : 1;
    for (int64_t n = set.FirstNumber; n < std::numeric_limits<int32_t>::max() && files.Find(n, input, answer); ++n) {
        set.InputPaths.push_back(input);
        set.AnswerPaths.push_back(answer);
    }
    set.TestCount = static_cast<int32_t>(set.InputPaths.size());
    set.Layout = true;
    return set;
}
