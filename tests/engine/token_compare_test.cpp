// Comparisons that ignore layout: words equal byte for byte, or numbers
// within an error; and the patterns of test layouts.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/engine_test_util.h"

using EngineTest::TStringSource;

namespace {

// Runs pairs of texts through CompareTokens and checks the verdict and the number, counted from 1,
// of the first differing word. The table rows drive one parameterized test, while two separate
// tests check what a difference reports about very long words and line numbers. The last test
// passes pattern strings to ParseTestLayout and checks only whether each is accepted.
struct TTokenCase {
    const char* Name;
    std::string Output;
    std::string Answer;
    TCompareRule Rule;
    bool Accepted;
    uint64_t Index;  // of the first differing word, when not accepted
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TTokenCase.
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << c.Name; }

const TCompareRule Tokens {TCompareMode::Tokens, 0};
const TCompareRule Float9 {TCompareMode::Float, 1e-9};
const TCompareRule TokensAnyCase {TCompareMode::Tokens, 0, true};
const TCompareRule Float9AnyCase {TCompareMode::Float, 1e-9, true};

// The rows copy the rules above during initialization, so those must stay defined first. "[" and
// "{" are 0x5B and 0x7B, apart by the same bit 0x20 as the two cases of a letter, yet must differ.
// The last row gives its length, 6, because a plain literal would end at the NUL.
const TTokenCase TokenCases[] = {
    {"LayoutIgnored", "1 2\r\n\t3   \n\n", "1\n2\n3", Tokens, true, 0},
    {"BothEmpty", " \n", "", Tokens, true, 0},
    {"OtherWord", "1 2 4\n", "1 2 3\n", Tokens, false, 3},
    {"MissingWord", "1 2\n", "1 2 3\n", Tokens, false, 3},
    {"ExtraWord", "1 2 3 4\n", "1 2 3\n", Tokens, false, 4},
    {"GluedWordsDiffer", "12\n", "1 2\n", Tokens, false, 1},
    {"CaseCounts", "Yes\n", "YES\n", Tokens, false, 1},
    {"NumbersAsTextUnderTokens", "1.0\n", "1\n", Tokens, false, 1},
    {"TwelfthSignificantDigit", "0.123456789012 5\n", "0.123456789013 5\n", Float9, true, 0},
    {"RelativeErrorOfLargeNumbers", "123456789012345\n", "123456789012346\n", Float9, true, 0},
    {"OtherFormOfTheSameNumber", "1e3\n", "1000.000\n", Float9, true, 0},
    {"RealDifference", "0.1235\n", "0.1234\n", Float9, false, 1},
    {"WordsStillExact", "abc 1\n", "abd 1\n", Float9, false, 1},
    {"NotANumberIsNotClose", "nan\n", "nan1\n", Float9, false, 1},
    {"CaseAsideUnderAnyCase", "Yes nO\n", "YES no\n", TokensAnyCase, true, 0},
    {"AnyCaseStillLettersOnly", "Yes [\n", "YES {\n", TokensAnyCase, false, 2},
    {"AnyCaseWithNumbers", "Inf 1E3\n", "inf 1000.0000000001\n", Float9AnyCase, true, 0},
    {"AfterNulIgnored", std::string("1 2\0 9", 6), "1 2\n", Tokens, true, 0},
};

class TokenCompare : public ::testing::TestWithParam<TTokenCase> {};

TEST_P(TokenCompare, WordsInOrder) {
    const TTokenCase& c = GetParam();
    // Chunk 1 splits every longer word and "\r\n" pair; 4096 exceeds every row's text.
    for (std::size_t chunk : {1u, 3u, 4096u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        TStringSource output(c.Output, chunk), answer(c.Answer, chunk);
        const TTokenDifference d = CompareTokens(output, answer, c.Rule);
        EXPECT_EQ(!d.Found, c.Accepted);
        if (d.Found) {
            EXPECT_EQ(d.Index, c.Index);
        }
    }
}

// Each name becomes part of a test name, so it must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TokenCompare, ::testing::ValuesIn(TokenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The words differ only after 1048576 equal bytes, far beyond the start that is kept for display.
TEST(TokenCompareLong, LongWordsCompareWholeAndShowTheirStart) {
    const std::string word(1 << 20, 'a');
    TStringSource output(word + "b\n", 4096), answer(word + "c\n", 4096);
    const TTokenDifference d = CompareTokens(output, answer, Float9);
    ASSERT_TRUE(d.Found);
    EXPECT_EQ(d.Received, std::string(MaxNumberTokenBytes, 'a'));
    EXPECT_TRUE(d.ReceivedCut);
}

TEST(TokenCompareLong, WordLineIsCountedByEveryKindOfBreak) {
    TStringSource output("1\r\n2\r3\n9", 2), answer("1 2 3 4", 2);
    const TTokenDifference d = CompareTokens(output, answer, Tokens);
    ASSERT_TRUE(d.Found);
    EXPECT_EQ(d.Index, 4u);
    EXPECT_EQ(d.ReceivedLine, 4u);
    EXPECT_EQ(d.ExpectedLine, 1u);
}

TEST(TestLayoutPatterns, WhatIsALayout) {
    const struct {
        const char* Text;
        bool Valid;
    } cases[] = {
        {"#.in:#.out", true},     {"##:##.a", true},        {"#-*.in:#-*.ok", true}, {"#.in", false},
        {"in:out", false},        {"#.in:#.in", false},     {"#-*.in:#.ok", false},  {"#a#.in:#.out", false},
        {"#**.in:#**.ok", false}, {"d/#.in:#.out", false},  {"#.in:#.out:x", false}, {"*#.in:*#.ok", true},
        {"*.in:*.ans", true},     {"*-#.in:*-#.ans", true}, {"*.in:#.ans", false},   {"#.in:*.ans", false},
        {"#-*.in:*.ans", false},
    };
    for (const auto& c : cases) {
        // A fresh layout for each pattern keeps an earlier parse from affecting the next.
        TTestLayout layout;
        EXPECT_EQ(ParseTestLayout(c.Text, layout), c.Valid) << c.Text;
    }
}

}  // namespace
