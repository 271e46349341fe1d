// Where a wrong answer first differs: the line and byte, both lines with
// their breaks, trailing blanks, a missing line, and long lines cut around
// the difference, on byte streams cut into chunks of every size.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/engine/engine_test_util.h"

using EngineTest::TStringSource;

namespace {

struct TSideWant {
    bool Present;
    std::string Shown;  // Before + After
    TLineBreak Break;
    uint64_t TrailingBlanks;
};

struct TDifferenceCase {
    const char* Name;
    std::string Output;
    std::string Answer;
    uint64_t Line;
    uint64_t Column;
    TSideWant Received;
    TSideWant Expected;
};
void PrintTo(const TDifferenceCase& c, std::ostream* os) { *os << c.Name; }

const TDifferenceCase Cases[] = {
    {"TrailingBlank",
     "1 2\n3 4 \n",
     "1 2\n3 4\n",
     2,
     3,
     {true, "3 4 ", TLineBreak::Lf, 1},
     {true, "3 4", TLineBreak::Lf, 0}},
    // A lone CR breaks the line: the output's line 2 is empty.
    {"LoneCrSplitsTheLine",
     "5\r\r\n6\n",
     "5\n6\n",
     2,
     0,
     {true, "", TLineBreak::CrLf, 0},
     {true, "6", TLineBreak::Lf, 0}},
    {"MissingLastLine", "1\n2", "1\n2\n3\n", 3, 0, {false, "", TLineBreak::None, 0}, {true, "3", TLineBreak::Lf, 0}},
    {"ExtraEmptyLine", "5\n\n", "5\n", 2, 0, {true, "", TLineBreak::Lf, 0}, {false, "", TLineBreak::None, 0}},
    {"NoBreakAtTheEndOfADifferentLine",
     "1\n22",
     "1\n23\n",
     2,
     1,
     {true, "22", TLineBreak::None, 0},
     {true, "23", TLineBreak::Lf, 0}},
    {"EmptyOutput", "", "5\n", 1, 0, {false, "", TLineBreak::None, 0}, {true, "5", TLineBreak::Lf, 0}},
    // The difference inside a two-byte letter is shown from the letter on.
    {"InsideAUtf8Letter",
     "привет\n",
     "привод\n",
     1,
     8,
     {true, "привет", TLineBreak::Lf, 0},
     {true, "привод", TLineBreak::Lf, 0}},
    {"BytesAfterNulDoNotCount",
     std::string("1\n2\0zzz", 7),
     "1\n3\n",
     2,
     0,
     {true, "2", TLineBreak::None, 0},
     {true, "3", TLineBreak::Lf, 0}},
};

class LineDifference : public ::testing::TestWithParam<TDifferenceCase> {};

TEST_P(LineDifference, FirstDifferingLineWithBothSides) {
    const TDifferenceCase& c = GetParam();
    for (std::size_t chunk : {1u, 2u, 3u, 4096u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        TStringSource output(c.Output, chunk), answer(c.Answer, chunk);
        const TLineDifference d = FindFirstDifference(output, answer);
        ASSERT_TRUE(d.Found);
        EXPECT_EQ(d.Line, c.Line);
        EXPECT_EQ(d.Column, c.Column);
        for (const auto& [got, want] : {std::pair {&d.Received, &c.Received}, std::pair {&d.Expected, &c.Expected}}) {
            EXPECT_EQ(got->Present, want->Present);
            EXPECT_EQ(got->Before + got->After, want->Shown);
            EXPECT_EQ(got->Break, want->Break);
            EXPECT_EQ(got->TrailingBlanks, want->TrailingBlanks);
            EXPECT_FALSE(got->CutBefore || got->CutAfter);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineDifference, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LineDifferenceLong, LongLineIsCutAroundTheDifferenceAtWholeLetters) {
    // 100 000 letters "ж" (two bytes each), then a difference, then more.
    std::string same;
    for (int i = 0; i < 100000; ++i) same += "ж";
    TStringSource output(same + "A" + same + "\n", 4096), answer(same + "B" + same + "\n", 4096);
    const TLineDifference d = FindFirstDifference(output, answer);
    ASSERT_TRUE(d.Found);
    EXPECT_EQ(d.Line, 1u);
    EXPECT_EQ(d.Column, same.size());
    EXPECT_TRUE(d.Received.CutBefore);
    EXPECT_TRUE(d.Received.CutAfter);
    EXPECT_EQ(d.Received.Length, 2 * same.size() + 1);
    EXPECT_LE(d.Received.Before.size(), DifferenceContextBytes);
    EXPECT_EQ(d.Received.After[0], 'A');
    EXPECT_EQ(d.Expected.After[0], 'B');
    // No cut letter at either end.
    EXPECT_EQ(d.Received.Before.size() % 2, 0u);
    EXPECT_EQ((d.Received.After.size() - 1) % 2, 0u);
    EXPECT_EQ(d.Received.Before.substr(0, 2), "ж");
}

TEST(LineDifferenceLong, EqualLinesHaveNoDifference) {
    // Line ends of every kind are the same; only the lines count.
    TStringSource output("1\r\n2\r3", 2), answer("1\n2\n3\n", 5);
    EXPECT_FALSE(FindFirstDifference(output, answer).Found);
}

}  // namespace
