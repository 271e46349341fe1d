// Fuzzes the splitting of files into lines and their comparison:
// TLineNormalizer and LinesMatch, fed in chunks of every size, against the
// plain reference below, which follows the written rules of the answer
// comparison and nothing of the engine's code; and FindFirstDifference,
// whose line must be the first one the reference finds different.
//
// Input: one control byte, one split byte, then bytes. The control byte
// seeds the chunk sizes. With its top bit clear the bytes are cut in two at
// the split byte's share of their length: output, then answer. With it set
// the bytes are the output, and the answer is built from the output's own
// lines with other line breaks, so that matching pairs come up often too;
// bit 6 then changes one byte of that answer, for the near misses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// ---------------------------------------------------------------------------
// Reference.

// Only the bytes before the first NUL count. CR LF is one break, any other
// CR or LF a break of its own; every break ends the line before it, which
// may be empty; bytes after the last break form one more line.
std::vector<std::string> ReferenceLines(std::string_view bytes) {
    std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Canonical(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// ---------------------------------------------------------------------------
// Building the input pair.

std::string Rebroken(const std::vector<std::string>& lines, Fuzz::TRandom& random) {
    static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
    std::string text;
    for (const auto& line : lines) text += line + kBreaks[random.Below(3)];
    // A last line needs no break of its own.
    if (!lines.empty() && !lines.back().empty() && random.Below(2) == 0) {
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    }
    // Whatever follows a NUL does not count.
    if (random.Below(4) == 0) text += std::string("\0tail\r\n", 7);
    return text;
}

// ---------------------------------------------------------------------------
// The engine.

std::string EngineCanonical(std::string_view bytes, uint64_t seed) {
    TLineNormalizer normalizer;
    Fuzz::TRandom random(seed);
    std::string out;
    std::size_t pos = 0;
    bool sawNul = false;
    while (pos < bytes.size()) {
        std::size_t n = std::min<std::size_t>(bytes.size() - pos, 1 + random.Below(random.Below(2) ? 4 : 64));
        std::string_view chunk = bytes.substr(pos, n);
        normalizer.Feed(chunk, out);
        pos += n;
        sawNul = sawNul || chunk.find('\0') != std::string_view::npos;
        if (sawNul && !normalizer.Done()) Fuzz::Fail("a NUL was fed but the normalizer goes on");
        if (!sawNul && normalizer.Done()) Fuzz::Fail("the normalizer stopped before any NUL");
    }
    normalizer.Finish(out);
    if (!normalizer.Done()) Fuzz::Fail("the normalizer is not done after Finish");
    return out;
}

}  // namespace

// The reference is only worth something if it keeps the rules: check it
// on the worked examples of the comparison before fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using TLines = std::vector<std::string>;
    struct TExample {
        std::string_view Bytes;
        TLines Want;
    };
    const TExample examples[] = {
        {"", {}},
        {"\r\n", {""}},
        {"\n", {""}},
        {"5", {"5"}},
        {"5\r\n", {"5"}},
        {"5\n", {"5"}},
        {"5\r", {"5"}},
        {"5 ", {"5 "}},
        {"5\r\n\r\n", {"5", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb\n", {"a", "", "b"}},
        {std::string_view("x\0y\nz", 5), {"x"}},
        {std::string_view("\0abc", 4), {}},
    };
    for (const auto& example : examples)
        if (ReferenceLines(example.Bytes) != example.Want)
            Fuzz::Fail("the reference splits [" + Fuzz::Escaped(example.Bytes) + "] wrongly");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const uint8_t control = data[0];
    const uint8_t split = data[1];
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    Fuzz::TRandom random(control * 257u + split);

    std::string output, answer;
    if (control & 0x80) {
        output = std::string(bytes);
        answer = Rebroken(ReferenceLines(output), random);
        if ((control & 0x40) && !answer.empty())
            answer[random.Below(static_cast<uint32_t>(answer.size()))] ^= split | 1;
    } else {
        std::size_t cut = bytes.size() * split / 255;
        output = std::string(bytes.substr(0, cut));
        answer = std::string(bytes.substr(cut));
    }

    const auto outputLines = ReferenceLines(output);
    const auto answerLines = ReferenceLines(answer);
    for (const std::string* text : {&output, &answer}) {
        std::string got = EngineCanonical(*text, random.Next());
        std::string want = Canonical(ReferenceLines(*text));
        if (got != want)
            Fuzz::Fail("TLineNormalizer gave [" + Fuzz::Escaped(got) + "] for [" + Fuzz::Escaped(*text) +
                       "], the rules give [" + Fuzz::Escaped(want) + "]");
    }

    const bool want = outputLines == answerLines;
    for (int round = 0; round < 2; ++round) {
        Fuzz::TChunkedSource outputSource(output, random.Next());
        Fuzz::TChunkedSource answerSource(answer, random.Next());
        bool got = LinesMatch(outputSource, answerSource);
        if (got != want)
            Fuzz::Fail(std::string("LinesMatch gave ") + (got ? "a match" : "no match") + " for output [" +
                       Fuzz::Escaped(output) + "] and answer [" + Fuzz::Escaped(answer) + "]");
    }
    // The first differing line a reader is shown is the one the rules find.
    std::size_t firstDifferent = 0;
    while (firstDifferent < outputLines.size() && firstDifferent < answerLines.size() &&
           outputLines[firstDifferent] == answerLines[firstDifferent])
        ++firstDifferent;
    Fuzz::TChunkedSource outputSource(output, random.Next());
    Fuzz::TChunkedSource answerSource(answer, random.Next());
    const TLineDifference difference = FindFirstDifference(outputSource, answerSource);
    const auto fail = [&](const std::string& what) {
        Fuzz::Fail("FindFirstDifference: " + what + " for output [" + Fuzz::Escaped(output) + "] and answer [" +
                   Fuzz::Escaped(answer) + "]");
    };
    if (difference.Found == want) fail(difference.Found ? "a difference in equal lines" : "no difference found");
    if (difference.Found) {
        if (difference.Line != firstDifferent + 1) fail("line " + std::to_string(difference.Line));
        if (difference.Received.Present != (firstDifferent < outputLines.size())) fail("the output's line");
        if (difference.Expected.Present != (firstDifferent < answerLines.size())) fail("the answer's line");
        if (difference.Received.Present && difference.Received.Length != outputLines[firstDifferent].size())
            fail("the output line's length");
        if (difference.Expected.Present && difference.Expected.Length != answerLines[firstDifferent].size())
            fail("the answer line's length");
    }
    return 0;
}
