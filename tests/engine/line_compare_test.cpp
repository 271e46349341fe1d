// Line splitting and the comparison of an output with its answer: on files
// (AnswerMatches), on byte streams cut at every kind of chunk boundary
// (LinesMatch), and the canonical form the comparison rests on
// (TLineNormalizer).

#include <gtest/gtest.h>

#include <optional>

#include "engine/engine.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_support.h"

using namespace TestSupport;
using EngineTest::TFailingSource;
using EngineTest::TStringSource;

namespace {

const std::optional<std::string> Missing = std::nullopt;

struct TMatchCase {
    const char* Name;
    std::optional<std::string> Output;  // nullopt: the file is not there
    std::optional<std::string> Answer;
    bool Matches;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TMatchCase& c, std::ostream* os) { *os << c.Name; }

const TMatchCase MatchCases[] = {
    {"BothMissing", Missing, Missing, true},
    {"BothEmpty", "", "", true},
    {"OutputMissingAnswerEmpty", Missing, "", true},
    {"OutputEmptyAnswerMissing", "", Missing, true},
    {"OutputMissingAnswerWithContent", Missing, "5\n", false},
    {"OutputWithContentAnswerMissing", "5", Missing, false},
    {"OneBreakIsOneEmptyLine", Missing, "\r\n", false},
    {"OneBreakAgainstEmpty", "\n", "", false},
    {"OneBreakAgainstOtherBreak", "\n", "\r\n", true},
    {"NoFinalBreakAgainstCrLf", "5", "5\r\n", true},
    {"NoFinalBreakAgainstLf", "5", "5\n", true},
    {"NoFinalBreakAgainstCr", "5", "5\r", true},
    {"TrailingBlankCounts", "5", "5 ", false},
    {"LeadingBlankCounts", " 5", "5", false},
    {"TwoBreaksAtEndFormEmptyLine", "5\r\n\r\n", "5", false},
    {"TwoBreaksAtEndOnBothSides", "5\n\n", "5\r\n\r\n", true},
    {"LineEndingsMixed", "a\r\nb\nc\rd", "a\nb\nc\nd\n", true},
    {"LoneCrIsABreak", "a\rb\r", "a\r\nb\r\n", true},
    {"LfCrIsTwoBreaks", "a\n\rb", "a\n\nb", true},
    {"LfCrIsNotOneBreak", "a\n\rb", "a\nb", false},
    {"CrCrLfIsTwoBreaks", "a\r\r\nb", "a\n\nb", true},
    {"EmptyLineInsideCounts", "a\n\nb", "a\nb", false},
    {"CaseCounts", "Abc", "abc", false},
    {"NumbersNotRead", "05", "5", false},
    {"DifferentLengths", "abc", "ab", false},
    {"HighBytesCompared", "\xFF\xFE\x80\n", "\xFF\xFE\x80", true},
    {"HighBytesDiffer", "\xD0\x90", "\xD0\x91", false},
    {"NulEndsOutput", std::string("5\0garbage\n7", 11), "5", true},
    {"NulEndsAnswer", "5\n", std::string("5\n\0zzz", 6), true},
    {"NulAtStartIsEmpty", std::string("\0abc", 4), Missing, true},
    {"NulAfterCrIsABreak", std::string("5\r\0\n7", 5), "5\n", true},
    {"NulInsideLineCutsIt", std::string("ab\0c", 4), "a", false},
    {"MoreLinesInAnswer", "1\n2", "1\n2\n3", false},
};

class AnswerMatchesFiles : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(AnswerMatchesFiles, ComparesLineLists) {
    const TMatchCase& c = GetParam();
    TTempDir dir;
    if (c.Output) WriteFile(dir / "output.txt", *c.Output);
    if (c.Answer) WriteFile(dir / "ans_1.txt", *c.Answer);
    EXPECT_EQ(AnswerMatches(dir / "output.txt", dir / "ans_1.txt"), c.Matches);
    // The comparison is symmetric, and changes neither file.
    EXPECT_EQ(AnswerMatches(dir / "ans_1.txt", dir / "output.txt"), c.Matches);
    if (c.Output) {
        EXPECT_EQ(ReadFile(dir / "output.txt"), *c.Output);
    }
    if (c.Answer) {
        EXPECT_EQ(ReadFile(dir / "ans_1.txt"), *c.Answer);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerMatchesFiles, ::testing::ValuesIn(MatchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The same cases on streams: every chunk size must give the same result,
// also when a CR LF pair is split between two chunks.
class LinesMatchChunks : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(LinesMatchChunks, SameResultForEveryChunkSize) {
    const TMatchCase& c = GetParam();
    for (std::size_t outChunk : {1, 2, 3, 7, 1 << 16}) {
        for (std::size_t ansChunk : {1, 2, 5, 1 << 16}) {
            TStringSource output(c.Output.value_or(""), outChunk);
            TStringSource answer(c.Answer.value_or(""), ansChunk);
            EXPECT_EQ(LinesMatch(output, answer), c.Matches)
                << "output chunks " << outChunk << ", answer chunks " << ansChunk;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinesMatchChunks, ::testing::ValuesIn(MatchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LinesMatch, ReadsOutputFirstAndPassesItsErrorOn) {
    TFailingSource output("output broke");
    TFailingSource answer("answer broke");
    try {
        LinesMatch(output, answer);
        FAIL() << "a failing source must end the comparison";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "output broke");
    }
    TStringSource goodOutput("1\n2\n", 1);
    try {
        LinesMatch(goodOutput, answer);
        FAIL() << "a failing answer must end the comparison";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "answer broke");
    }
}

// ---------------------------------------------------------------- normalizer

struct TCanonicalCase {
    const char* Name;
    std::string Raw;
    std::string Canonical;
};
void PrintTo(const TCanonicalCase& c, std::ostream* os) { *os << c.Name; }

class LineNormalizer : public ::testing::TestWithParam<TCanonicalCase> {};

std::string Normalize(const std::vector<std::string_view>& chunks) {
    TLineNormalizer n;
    std::string out;
    for (auto chunk : chunks) n.Feed(chunk, out);
    n.Finish(out);
    EXPECT_TRUE(n.Done());
    return out;
}

TEST_P(LineNormalizer, CanonicalFormDoesNotDependOnChunkBoundaries) {
    const TCanonicalCase& c = GetParam();
    const std::string_view raw = c.Raw;
    EXPECT_EQ(Normalize({raw}), c.Canonical);
    // Every cut into two chunks, an empty chunk included.
    for (std::size_t cut = 0; cut <= raw.size(); ++cut)
        EXPECT_EQ(Normalize({raw.substr(0, cut), std::string_view(), raw.substr(cut)}), c.Canonical)
            << "cut at " << cut;
    // One byte per chunk.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < raw.size(); ++i) bytes.push_back(raw.substr(i, 1));
    EXPECT_EQ(Normalize(bytes), c.Canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineNormalizer,
    ::testing::Values(TCanonicalCase {"Empty", "", ""}, TCanonicalCase {"OneLf", "\n", "\n"},
                      TCanonicalCase {"OneCr", "\r", "\n"}, TCanonicalCase {"OneCrLf", "\r\n", "\n"},
                      TCanonicalCase {"NoFinalBreak", "abc", "abc\n"},
                      TCanonicalCase {"CrLfLines", "a\r\nbc\r\n", "a\nbc\n"},
                      TCanonicalCase {"CrLfWithoutFinal", "a\r\nbc", "a\nbc\n"},
                      TCanonicalCase {"LoneCrs", "a\rb\r\rc", "a\nb\n\nc\n"},
                      TCanonicalCase {"LfCr", "a\n\rb", "a\n\nb\n"}, TCanonicalCase {"CrCrLf", "a\r\r\n", "a\n\n"},
                      TCanonicalCase {"CrAtEnd", "a\r", "a\n"}, TCanonicalCase {"TwoBreaksAtEnd", "5\r\n\r\n", "5\n\n"},
                      TCanonicalCase {"BlanksKept", " a \t\r\n", " a \t\n"},
                      TCanonicalCase {"NulStops", std::string("ab\0c\r\nd", 7), "ab\n"},
                      TCanonicalCase {"NulAfterCr", std::string("ab\r\0\n", 5), "ab\n"},
                      TCanonicalCase {"NulAfterBreak", std::string("ab\n\0", 4), "ab\n"},
                      TCanonicalCase {"NulFirst", std::string("\0\n\n", 3), ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LineNormalizerState, DoneOnlyAfterNulOrFinish) {
    TLineNormalizer n;
    std::string out;
    n.Feed("a\r", out);
    EXPECT_FALSE(n.Done());
    n.Feed(std::string_view("\nb\0c", 4), out);
    EXPECT_TRUE(n.Done());
    const std::string afterNul = out;
    n.Feed("more\r\n", out);
    EXPECT_EQ(out, afterNul);
    n.Finish(out);
    EXPECT_EQ(out, "a\nb\n");

    TLineNormalizer plain;
    std::string text;
    plain.Feed("x", text);
    EXPECT_FALSE(plain.Done());
    plain.Finish(text);
    EXPECT_TRUE(plain.Done());
    EXPECT_EQ(text, "x\n");
}

// ---------------------------------------------------------------- large files

// Files larger than any read buffer, with a CR LF pair split at every
// power-of-two offset a reader might use as its chunk size.
TEST(AnswerMatchesLarge, CrLfAcrossReadBoundaries) {
    std::string crlf(3 << 20, 'x');
    for (std::size_t p = 256; p < crlf.size(); p *= 2) {
        crlf[p - 1] = '\r';
        crlf[p] = '\n';
    }
    std::string lf;
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) lf += crlf[i];
    std::string lfTwice = lf;  // one break doubled: an extra empty line
    lfTwice.insert(lfTwice.find('\n'), 1, '\n');
    std::string lastByteDiffers = lf;
    lastByteDiffers.back() = 'y';

    TTempDir dir;
    WriteFile(dir / "output.txt", crlf);
    WriteFile(dir / "same.txt", lf);
    WriteFile(dir / "extra.txt", lfTwice);
    WriteFile(dir / "last.txt", lastByteDiffers);
    EXPECT_TRUE(AnswerMatches(dir / "output.txt", dir / "same.txt"));
    EXPECT_FALSE(AnswerMatches(dir / "output.txt", dir / "extra.txt"));
    EXPECT_FALSE(AnswerMatches(dir / "output.txt", dir / "last.txt"));
    EXPECT_FALSE(AnswerMatches(dir / "last.txt", dir / "output.txt"));
}

// Two files whose first megabyte is the same byte for byte, ending in each
// of the line-end states, go on differently: what follows is judged with
// the state the common part left, read in chunks of any size.
TEST(LinesMatchCommonStart, StateOfTheSameBytesCarriesOn) {
    struct TCase {
        const char* Name;
        char Last;           // the last byte of the common part
        std::string Output;  // what follows in each file
        std::string Answer;
        bool Matches;
    };
    const TCase cases[] = {
        {"CrThenLfAgainstCrAlone", '\r', "\nx\n", "x\n", true},
        {"CrThenLfAgainstCrAndAnEmptyLine", '\r', "\nx\n", "\n\nx\n", false},
        {"OpenLineGoesOn", 'a', "bc\r\n", "bc\n", true},
        {"OpenLineEndsAgainstGoesOn", 'a', "\nbc", "bc", false},
        {"LfThenNothingAgainstLfThenCr", '\n', "", "\r", false},
        {"NulAfterTheCommonPart", 'a', std::string("\0zz", 3), "", true},
    };
    for (const TCase& c : cases) {
        std::string common(1 << 20, 'q');
        for (std::size_t i = 1000; i < common.size(); i += 999) common[i] = i % 2 ? '\n' : '\r';
        common.back() = c.Last;
        for (std::size_t chunk : {std::size_t(4096), std::size_t(1) << 20, std::size_t(3) << 20}) {
            TStringSource output(common + c.Output, chunk);
            TStringSource answer(common + c.Answer, chunk);
            EXPECT_EQ(LinesMatch(output, answer), c.Matches) << c.Name << ", chunks of " << chunk;
        }
    }
}

TEST(AnswerMatchesErrors, FolderCountsAsMissingFile) {
    TTempDir dir;
    MakeFolder(dir / "output.txt");
    WriteFile(dir / "empty.txt", "");
    WriteFile(dir / "full.txt", "1\n");
    EXPECT_TRUE(AnswerMatches(dir / "output.txt", dir / "empty.txt"));
    EXPECT_FALSE(AnswerMatches(dir / "output.txt", dir / "full.txt"));
}

TEST(AnswerMatchesErrors, ReadFailureRaisesEReadError) {
    SKIP_ON_WINDOWS("/proc/self/mem");
    // Opening this process's own memory works; reading it from offset 0,
    // which is never mapped, fails with EIO.
    TTempDir dir;
    WriteFile(dir / "ans.txt", "1\n");
    try {
        AnswerMatches("/proc/self/mem", dir / "ans.txt");
        FAIL() << "the read must fail";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Cannot read file \"/proc/self/mem\". Input/output error");
    }
}

}  // namespace
