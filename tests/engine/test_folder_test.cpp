// The test folder: file names, presence, counting of test files, the
// description file testinfo.txt and its number syntax.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>

#include "engine/engine.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_support.h"

using namespace TestSupport;
using EngineTest::TStringSource;

namespace {

// ---------------------------------------------------------------- names

struct TNameCase {
    const char* Name;
    // The folder goes to the path functions as it stands. The expected paths are spelled out in
    // full instead of being put together from it, so the table does not repeat the rule it checks.
    std::string Folder;
    int32_t Number;
    std::string Info, Test, Answer, SavedFolder, Saved;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TNameCase& c, std::ostream* os) { *os << c.Name; }

class TestFolderNames : public ::testing::TestWithParam<TNameCase> {};

// The cases are written with "/"; on Windows every "/" stands for "\\".
std::string Native(std::string path) {
    // Replacing single bytes is enough even for the Cyrillic names: in UTF-8 the bytes of a
    // multi-byte character are all 0x80 or above, so none of them can be mistaken for "/".
    if (OnWindows)
        for (char& c : path)
            if (c == '/') c = '\\';
    return path;
}

TEST_P(TestFolderNames, AppendFixedPiecesToTheFolderExactlyAsGiven) {
    // A copy, because GetParam() gives a const reference and the paths are rewritten in place for
    // Windows.
    TNameCase c = GetParam();
    // The list holds pointers so that the assignment reaches the fields of c; a list of strings
    // would change temporary copies and leave c with "/".
    for (std::string* s : {&c.Folder, &c.Info, &c.Test, &c.Answer, &c.SavedFolder, &c.Saved}) *s = Native(*s);
    EXPECT_EQ(TestInfoPath(c.Folder), c.Info);
    EXPECT_EQ(TestFilePath(c.Folder, c.Number), c.Test);
    EXPECT_EQ(AnswerFilePath(c.Folder, c.Number), c.Answer);
    EXPECT_EQ(SavedAnswersFolder(c.Folder), c.SavedFolder);
    // The saved answer's file begins with a capital "Ans_", the reference answer's with "ans_".
    // Where file names are case-sensitive these are different names, so the two prefixes cannot be
    // swapped.
    EXPECT_EQ(SavedAnswerPath(c.Folder, c.Number), c.Saved);
}

// The separator is put in without a look at the folder's last character: "/" gives
// "//testinfo.txt" and "/t/" gives "/t//test_3.txt". Blanks around the folder's name are part of
// it and are not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestFolderNames,
    ::testing::Values(TNameCase {"Test1", "/t", 1, "/t/testinfo.txt", "/t/test_1.txt", "/t/ans_1.txt", "/t/ВашиОтветы",
                                 "/t/ВашиОтветы/Ans_1.txt"},
                      TNameCase {"Test10NoLeadingZeros", "/home/u/tests", 10, "/home/u/tests/testinfo.txt",
                                 "/home/u/tests/test_10.txt", "/home/u/tests/ans_10.txt", "/home/u/tests/ВашиОтветы",
                                 "/home/u/tests/ВашиОтветы/Ans_10.txt"},
                      TNameCase {"LargestNumber", "/t", 2147483647, "/t/testinfo.txt", "/t/test_2147483647.txt",
                                 "/t/ans_2147483647.txt", "/t/ВашиОтветы", "/t/ВашиОтветы/Ans_2147483647.txt"},
                      TNameCase {"RootGivesDoubledSeparator", "/", 1, "//testinfo.txt", "//test_1.txt", "//ans_1.txt",
                                 "//ВашиОтветы", "//ВашиОтветы/Ans_1.txt"},
                      TNameCase {"TrailingSeparatorKept", "/t/", 3, "/t//testinfo.txt", "/t//test_3.txt",
                                 "/t//ans_3.txt", "/t//ВашиОтветы", "/t//ВашиОтветы/Ans_3.txt"},
                      TNameCase {"BlanksAndCyrillicKept", " /мои тесты ", 2, " /мои тесты /testinfo.txt",
                                 " /мои тесты /test_2.txt", " /мои тесты /ans_2.txt", " /мои тесты /ВашиОтветы",
                                 " /мои тесты /ВашиОтветы/Ans_2.txt"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- presence

TEST(FileIsPresent, OnlyExistingEntriesThatAreNotFolders) {
    TTempDir dir;
    WriteFile(dir / "file", "x");
    // An empty file counts as present: its size plays no part.
    WriteFile(dir / "empty", "");
    MakeFolder(dir / "folder");
    EXPECT_TRUE(FileIsPresent(dir / "file"));
    EXPECT_TRUE(FileIsPresent(dir / "empty"));
    EXPECT_TRUE(FileIsPresent(dir.Path() + Sep + Sep + "file"));
    EXPECT_FALSE(FileIsPresent(dir / "folder"));
    EXPECT_FALSE(FileIsPresent(dir.Path()));
    EXPECT_FALSE(FileIsPresent(dir / "missing"));
    // The path goes on below something that is a file and not a folder; the answer must be a plain
    // false, as for a missing name.
    EXPECT_FALSE(FileIsPresent(dir / "file" + Sep + "below"));
    EXPECT_FALSE(FileIsPresent(""));
    // A wildcard would let the search find some other file.
    EXPECT_FALSE(FileIsPresent(dir / "fil?"));
    EXPECT_FALSE(FileIsPresent(dir / "*"));
    if (OnWindows) return;  // links and FIFOs below: POSIX only

    // Links are judged by what they lead to: "link" reaches a file and is present, "dangling"
    // reaches nothing and is not. create_symlink takes the target first and the new link second.
    std::filesystem::create_symlink(dir / "file", dir / "link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    MakeFifo(dir / "fifo");
    EXPECT_TRUE(FileIsPresent(dir / "link"));
    // A FIFO is no regular file but still counts. Nothing writes to this one, so a check that used
    // an ordinary blocking open for reading would hang here.
    EXPECT_TRUE(FileIsPresent(dir / "fifo"));
    EXPECT_FALSE(FileIsPresent(dir / "dangling"));
}

// ---------------------------------------------------------------- number syntax

struct TTokenCase {
    const char* Name;
    // A std::string and not a char pointer, because one token contains a zero byte and needs its
    // length kept.
    std::string Token;
    std::optional<int32_t> Value;  // nullopt: the token is rejected
};
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << c.Name; }

class NumberToken : public ::testing::TestWithParam<TTokenCase> {};

TEST_P(NumberToken, ParsesOrRejects) {
    const TTokenCase& c = GetParam();
    // No case expects 12345, so a parse that returns true without storing a number fails the
    // comparison below.
    int32_t value = 12345;
    const bool ok = ParseNumberToken(c.Token, value);
    if (c.Value) {
        // ASSERT ends the test here on a rejected token, as comparing the value would then say
        // nothing.
        ASSERT_TRUE(ok) << "token \"" << c.Token << "\"";
        EXPECT_EQ(value, *c.Value);
    } else {
        // After a rejection the value is printed but not compared, so these cases do not settle
        // what it holds then.
        EXPECT_FALSE(ok) << "token \"" << c.Token << "\" gave " << value;
    }
}

// Has the type of the Value column, so that numbers and refusals can stand side by side in the
// table.
const std::optional<int32_t> Rejected = std::nullopt;

// Decimals must fit the signed range, while hex digits give the 32 bits themselves: "$FFFFFFFF" is
// -1, and a minus then negates with wrap-around, so "-$FFFFFFFF" is 1 and "-0x80000000" stays
// INT32_MIN. Leading zeros do not count towards the eight hex digits: "$000000001" passes,
// "$100000000" does not. Some literals are split because an escape would swallow the digit after
// it: "\xBF7" would be one escape, and "\02" a single byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberToken,
    ::testing::Values(
        TTokenCase {"Zero", "0", 0}, TTokenCase {"Seven", "7", 7}, TTokenCase {"LeadingZeros", "007", 7},
        TTokenCase {"Plus", "+8", 8}, TTokenCase {"Minus", "-3", -3}, TTokenCase {"MinusZero", "-0", 0},
        TTokenCase {"ManyLeadingZeros", "0000000000000000000000000001500", 1500},
        TTokenCase {"Max", "2147483647", INT32_MAX}, TTokenCase {"MaxPlusOne", "2147483648", Rejected},
        TTokenCase {"Min", "-2147483648", INT32_MIN}, TTokenCase {"MinMinusOne", "-2147483649", Rejected},
        TTokenCase {"Beyond64Bits", "99999999999999999999999", Rejected}, TTokenCase {"Dollar", "$10", 16},
        TTokenCase {"SmallX", "x10", 16}, TTokenCase {"CapitalX", "X10", 16}, TTokenCase {"ZeroX", "0x10", 16},
        TTokenCase {"ZeroCapitalX", "0X10", 16}, TTokenCase {"HexLetters", "$aBcD", 0xABCD},
        TTokenCase {"HexMaxPositive", "0x7FFFFFFF", INT32_MAX}, TTokenCase {"HexAllOnesIsMinusOne", "$FFFFFFFF", -1},
        TTokenCase {"HexTopBitIsMin", "$80000000", INT32_MIN}, TTokenCase {"HexLeadingZerosAllowed", "$000000001", 1},
        TTokenCase {"HexNineSignificantDigits", "$100000000", Rejected},
        TTokenCase {"HexBeyond64Bits", "$FFFFFFFFFFFFFFFFF", Rejected}, TTokenCase {"MinusHex", "-$1", -1},
        TTokenCase {"PlusHex", "+x10", 16}, TTokenCase {"MinusHexWraps", "-$FFFFFFFF", 1},
        TTokenCase {"MinusHexMin", "-0x80000000", INT32_MIN}, TTokenCase {"Empty", "", Rejected},
        TTokenCase {"PlusAlone", "+", Rejected}, TTokenCase {"MinusAlone", "-", Rejected},
        TTokenCase {"TwoSigns", "--1", Rejected}, TTokenCase {"MixedSigns", "+-1", Rejected},
        TTokenCase {"SignAfterPrefix", "$-1", Rejected}, TTokenCase {"PlusAfterPrefix", "0x+1", Rejected},
        TTokenCase {"DollarAlone", "$", Rejected}, TTokenCase {"XAlone", "x", Rejected},
        TTokenCase {"ZeroXAlone", "0x", Rejected}, TTokenCase {"SecondZeroBeforeX", "00x10", Rejected},
        TTokenCase {"TwoPrefixes", "$0x1", Rejected}, TTokenCase {"DecimalPoint", "1.5", Rejected},
        TTokenCase {"Comma", "7,2000", Rejected}, TTokenCase {"Exponent", "1e3", Rejected},
        TTokenCase {"Word", "ms", Rejected}, TTokenCase {"TrailingLetter", "2s", Rejected},
        TTokenCase {"BadHexDigit", "$1G", Rejected}, TTokenCase {"HexDigitsWithoutPrefix", "FF", Rejected},
        TTokenCase {"LeadingBlank", " 1", Rejected}, TTokenCase {"TrailingBlank", "1 ", Rejected},
        TTokenCase {"Utf8ByteOrderMark",
                    "\xEF\xBB\xBF"
                    "7",
                    Rejected},
        TTokenCase {"ByteAbove7F", "7\x80", Rejected},
        TTokenCase {"EmbeddedNul",
                    std::string("1\0"
                                "2",
                                3),
                    Rejected}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- the reader

TEST(TestInfoReader, ReadsTokensAcrossChunksAndStopsAtCtrlZ) {
    // A token that straddles the reader's own buffer and a source that
    // hands out one byte at a time must read the same as one big chunk.
    const std::string text = std::string(4094, ' ') +
                             "12345\r\n\t$10 \x1A"
                             "99";
    // The 4094 blanks put "12" just before offset 4096 and "345" after it. With chunks of 3 the
    // number is also cut by the source: offsets 4092 to 4094 hold two blanks and the "1", and the
    // next chunk is "234". 100000 is more than the whole text, which then can come in one piece.
    for (std::size_t chunk : {std::size_t {1}, std::size_t {3}, std::size_t {100000}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        TStringSource source(text, chunk);
        TTestInfoReader reader(source);
        // AtEnd has to look past the blanks to find the next token, yet must not use up its first
        // byte: the read that follows still gives all of 12345.
        EXPECT_FALSE(reader.AtEnd());
        EXPECT_EQ(reader.ReadNumber(), 12345);
        EXPECT_FALSE(reader.AtEnd());
        EXPECT_EQ(reader.ReadNumber(), 16);
        // The blank after "$10" is skipped and Ctrl-Z ends the input, although "99" follows it.
        EXPECT_TRUE(reader.AtEnd());
        // Reading at the end gives 0 and no error, and may be repeated. A 99 here would mean that
        // the reader went on past Ctrl-Z.
        EXPECT_EQ(reader.ReadNumber(), 0);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(TestInfoReader, CutsALongRunAfter32Bytes) {
    // The first 32 zeros are one token, value 0, with no blank needed after it. A chunk size of 5
    // does not divide 32, so the cut falls inside a chunk: six chunks make 30 bytes and two more
    // come from the seventh.
    TStringSource source(std::string(32, '0') + "1500" + std::string(32, '0') + "7x", 5);
    TTestInfoReader reader(source);
    EXPECT_EQ(reader.ReadNumber(), 0);
    EXPECT_FALSE(reader.AtEnd());
    // The rest of the first run is a token of its own: "1500" followed by
    // 28 zeros, 32 bytes in all.
    try {
        reader.ReadNumber();
        // FAIL() records the failure and returns, so a read that does not throw cannot pass
        // unnoticed. An exception of another type is not caught here and fails the test too.
        FAIL() << "a 32-byte token 1500000... is out of range";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 106);
    }
}

TEST(TestInfoReader, BadTokenRaisesInvalidNumericInput) {
    // Chunks of 4 split the bad token into "20" and "00ms". It must be refused as a whole, not
    // read as 2000 with "ms" left over.
    TStringSource source("7 2000ms", 4);
    TTestInfoReader reader(source);
    EXPECT_EQ(reader.ReadNumber(), 7);
    try {
        reader.ReadNumber();
        FAIL() << "2000ms is no number";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 106);
        EXPECT_STREQ(e.what(), "Invalid numeric input");
    }
}

// ---------------------------------------------------------------- counting

TEST(LoadTestSet, CountsTestFilesUpToTheFirstGap) {
    struct TCase {
        const char* Name;
        // Folders are made under names that the loader looks for as files, to show that a folder
        // neither counts as a test nor serves as the description.
        std::vector<std::string> Files, Folders;
        int32_t Count;
    };
    // Counting goes by number and ends at the first one missing: with 1 to 5 and 7 present the
    // result is 5. The case with eleven files guards against going by sorted names, where
    // test_10.txt comes before test_2.txt.
    const TCase cases[] = {
        {"gap after 5", {"test_1.txt", "test_2.txt", "test_3.txt", "test_4.txt", "test_5.txt", "test_7.txt"}, {}, 5},
        {"no test_1", {"test_2.txt", "ans_1.txt"}, {}, 0},
        {"answers play no part", {"test_1.txt", "test_2.txt", "ans_3.txt", "ans_4.txt"}, {}, 2},
        {"folder named test_1.txt", {"test_2.txt"}, {"test_1.txt"}, 0},
        {"folder named test_2.txt", {"test_1.txt", "test_3.txt"}, {"test_2.txt"}, 1},
        {"folder named testinfo.txt is no description",
         {"test_1.txt", "test_2.txt", "test_3.txt"},
         {"testinfo.txt"},
         3},
        {"leading zeros are other names", {"test_1.txt", "test_02.txt"}, {}, 1},
        {"test 10 after 9",
         {"test_1.txt", "test_2.txt", "test_3.txt", "test_4.txt", "test_5.txt", "test_6.txt", "test_7.txt",
          "test_8.txt", "test_9.txt", "test_10.txt", "test_11.txt"},
         {},
         11},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        for (const auto& f : c.Files) WriteFile(dir / f, "1\n");
        for (const auto& f : c.Folders) MakeFolder(dir / f);
        // Taken after the files are set up and compared after the load, which must leave the
        // folder as it was.
        const auto before = Snapshot(dir.Path());
        TTestSet set = LoadTestSet(dir.Path());
        EXPECT_EQ(set.Folder, dir.Path());
        EXPECT_EQ(set.TestCount, c.Count);
        EXPECT_EQ(set.TimeLimitMs, DefaultTimeLimitMs);
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST(LoadTestSet, MissingFolderHasNoTests) {
    TTempDir dir;
    // Neither this folder nor its parent exists. That is not an error: an exception from
    // LoadTestSet would fail the test.
    const std::string folder = dir / "missing" + Sep + "deeper";
    TTestSet set = LoadTestSet(folder);
    EXPECT_EQ(set.Folder, folder);
    EXPECT_EQ(set.TestCount, 0);
    // Written as a number, while the counting test compares with DefaultTimeLimitMs. Together with
    // the description cases that give no limit, this notices a change to the default itself.
    EXPECT_EQ(set.TimeLimitMs, 5000);
}

TEST(LoadTestSet, FolderWithTrailingSeparatorReachesTheSameFiles) {
    TTempDir dir;
    WriteTests(dir.Path(), {{"a", "a"}, {"b", "b"}});
    EXPECT_EQ(LoadTestSet(dir.Path() + Sep).TestCount, 2);
    // Added to a folder that has already been counted as two tests: the description now decides,
    // so the count becomes 9.
    WriteFile(dir / "testinfo.txt", "9 700");
    TTestSet set = LoadTestSet(dir.Path() + Sep);
    // The folder is handed back with its trailing separator, not tidied up.
    EXPECT_EQ(set.Folder, dir.Path() + Sep);
    EXPECT_EQ(set.TestCount, 9);
    EXPECT_EQ(set.TimeLimitMs, 700);
}

// ---------------------------------------------------------------- testinfo.txt

struct TInfoCase {
    const char* Name;
    std::string Content;
    // The count and limit are compared just for cases that load; failing cases put 0 in both.
    int32_t Count;
    int32_t LimitMs;
    int ErrorCode;  // 0: loads; else the EInOutError expected
};
void PrintTo(const TInfoCase& c, std::ostream* os) { *os << c.Name; }

// The cases run under the name "Cases/DescriptionFile", the plain tests further down under
// "DescriptionFile". A test filter of "DescriptionFile.*" therefore leaves the cases out.
class DescriptionFile : public ::testing::TestWithParam<TInfoCase> {};

TEST_P(DescriptionFile, GivesCountAndLimitOrInvalidNumericInput) {
    const TInfoCase& c = GetParam();
    TTempDir dir;
    // Three test files that must never be counted while testinfo.txt exists.
    WriteTests(dir.Path(), {{"1", "1"}, {"2", "2"}, {"3", "3"}});
    WriteFile(dir / "testinfo.txt", c.Content);
    const auto before = Snapshot(dir.Path());
    if (c.ErrorCode == 0) {
        TTestSet set = LoadTestSet(dir.Path());
        EXPECT_EQ(set.Folder, dir.Path());
        EXPECT_EQ(set.TestCount, c.Count);
        EXPECT_EQ(set.TimeLimitMs, c.LimitMs);
    } else {
        try {
            LoadTestSet(dir.Path());
            // Returns from the test at once, so the two checks at its end are skipped when a load
            // wrongly succeeds.
            FAIL() << "loading should fail";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, c.ErrorCode);
            // The same text is expected for every failing case, so a new case with a different
            // kind of error would need its own message.
            EXPECT_STREQ(e.what(), "Invalid numeric input");
        }
    }
    // The description file is closed on every way out, and nothing changed.
    EXPECT_FALSE(EngineTest::HeldOpen(dir / "testinfo.txt"));
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// At most two numbers are read, count and then limit; what follows is ignored, and a missing limit
// becomes 5000. Bytes below 0x20 separate tokens, zero bytes included, but Ctrl-Z ends the input:
// "12", Ctrl-Z, "345" gives count 12 and limit 5000. Byte 0x7F is no separator and spoils its
// token. The 32-byte cut shows here as well: 32 zeros are the count 0, and the "1500" right behind
// them is the limit. Strings with zero bytes carry an explicit length, which would otherwise end
// at the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionFile,
    ::testing::Values(
        TInfoCase {"Empty", "", 0, 5000, 0}, TInfoCase {"BlanksOnly", " \t\r\n\v\f", 0, 5000, 0},
        TInfoCase {"ControlBytesAreBlanks",
                   std::string("\0\x01\x1F 4\x00\x19"
                               "9",
                               8),
                   4, 9, 0},
        TInfoCase {"StartsWithCtrlZ",
                   "\x1A"
                   "7 100",
                   0, 5000, 0},
        TInfoCase {"CountOnly", "7", 7, 5000, 0}, TInfoCase {"CountAndBreak", "7\r\n", 7, 5000, 0},
        TInfoCase {"CountAndLimitOnTwoLines", "7\n2000", 7, 2000, 0},
        TInfoCase {"CountAndLimitOnOneLine", "  7   2000  \r\n", 7, 2000, 0},
        TInfoCase {"FurtherWordsIgnored", "7\r\n2000\r\nтесты для задачи 1,5 ms", 7, 2000, 0},
        TInfoCase {"CountMoreThanFiles", "10", 10, 5000, 0}, TInfoCase {"ZeroCountNotCounted", "0", 0, 5000, 0},
        TInfoCase {"NegativeCount", "-3", -3, 5000, 0}, TInfoCase {"HexNumbers", "$10 x10", 16, 16, 0},
        TInfoCase {"LimitZeroAndNegative", "2 -1", 2, -1, 0},
        TInfoCase {"CtrlZInsideNumber",
                   "12\x1A"
                   "345",
                   12, 5000, 0},
        TInfoCase {"CtrlZBeforeLimit", "12 \x1A 345", 12, 5000, 0},
        TInfoCase {"ThirtyTwoZerosThen1500", std::string(32, '0') + "1500", 0, 1500, 0},
        TInfoCase {"LimitNotANumber", "7 ms", 0, 0, 106}, TInfoCase {"LimitWithUnit", "7\n2s", 0, 0, 106},
        TInfoCase {"CommaMakesOneToken", "7,2000", 0, 0, 106}, TInfoCase {"CountNotANumber", "seven", 0, 0, 106},
        TInfoCase {"Byte7FInToken", "7 2000\x7F", 0, 0, 106}, TInfoCase {"CountOutOfRange", "2147483648", 0, 0, 106},
        TInfoCase {"Utf8ByteOrderMark",
                   "\xEF\xBB\xBF"
                   "7 2000",
                   0, 0, 106},
        TInfoCase {"Utf16ByteOrderMark",
                   std::string("\xFF\xFE"
                               "7\0",
                               4),
                   0, 0, 106}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DescriptionFile, ReadFailureIsIOErrorWithTheSystemsNumber) {
    // This process's own memory opens, but reading it from offset 0 fails
    // with EIO, which has no message of its own.
    SKIP_ON_WINDOWS("/proc/self/mem");
    TTempDir dir;
    // The link lets the loader meet this special file under the name it looks for.
    std::filesystem::create_symlink("/proc/self/mem", dir / "testinfo.txt");
    try {
        LoadTestSet(dir.Path());
        FAIL() << "loading should fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, EIO);
        // A system error without a text of its own is reported by its number, unlike a bad token,
        // which has a fixed message.
        EXPECT_EQ(std::string(e.what()), "I/O error " + std::to_string(EIO));
    }
    // The open succeeded before the read failed, so the error path has a descriptor to close.
    EXPECT_TRUE(EngineTest::DescriptorsTo("/proc/self/mem").empty());
}

TEST(DescriptionFile, NoDescriptorLeftIsTooManyOpenFiles) {
#ifdef OTVETOMER_SANITIZED
    // The sanitizers' own checks need free descriptors (they probe memory
    // through a pipe), so they cannot run while none is left.
    GTEST_SKIP() << "needs every descriptor taken; not under the sanitizers";
#endif
    // The skip acts when the test runs; the #ifndef is needed besides, as rlimit and its functions
    // are not there to compile against on Windows.
    SKIP_ON_WINDOWS("descriptor limits (RLIMIT_NOFILE)");
#ifndef _WIN32
    TTempDir dir;
    // Has to be written before the limit is lowered, since writing it takes a descriptor too.
    WriteFile(dir / "testinfo.txt", "3 1000");
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A new descriptor takes the lowest free number; with the limit there,
    // every number a new one could take is in use.
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    // The limit is one more than the highest number allowed: if 3 is the lowest free one, a limit
    // of 3 permits 0 to 2, all taken. The hard limit stays as it was, which lets the test raise
    // the soft one again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The outcome is kept in variables and checked after the limit is restored, because a failed
    // assertion or its report could need a descriptor. If nothing is thrown, code stays 0 and the
    // check for 4 fails.
    int code = 0;
    std::string message;
    try {
        LoadTestSet(dir.Path());
    } catch (const EInOutError& e) {
        code = e.ErrorCode;
        message = e.what();
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // This error gets a code of its own, not the system's number for it (24 on Linux), whereas EIO
    // above is passed on unchanged.
    EXPECT_EQ(code, 4);
    EXPECT_EQ(message, "Too many open files");
#endif
}

TEST(DescriptionFile, HeldOpenForWritingIsIOError32) {
    SKIP_ON_POSIX("share modes");
    TTempDir dir;
    WriteFile(dir / "testinfo.txt", "3 1000");
    {
        // The inner block ends the hold before the last check. The same file then loads, which
        // shows that the open handle caused the error and not the content.
        THeldForWriting held(dir / "testinfo.txt");
        try {
            LoadTestSet(dir.Path());
            FAIL() << "loading should fail";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, 32);
            EXPECT_STREQ(e.what(), "I/O error 32");
        }
    }
    EXPECT_EQ(LoadTestSet(dir.Path()).TestCount, 3);
}

TEST(DescriptionFile, UnreadableForTheUserIsFileAccessDenied) {
    SKIP_ON_WINDOWS("file modes and user nobody");
    TTempDir dir;
    WriteTests(dir.Path(), {{"1", "1"}});
    WriteFile(dir / "testinfo.txt", "1 1000");
    // Mode 0 does not stop root, who may be running the tests, so the load is done by the driver
    // as a user without privileges.
    ASSERT_EQ(chmod((dir / "testinfo.txt").c_str(), 0), 0);
    EXPECT_EQ(EngineTest::RunDriverUnprivileged({"load", dir.Path()}), "error:5:File access denied\n");
    // The driver itself works for that user when the file is readable.
    ASSERT_EQ(chmod((dir / "testinfo.txt").c_str(), 0644), 0);
    // The same command now prints the count and the limit. Without this check, a driver that could
    // not reach the folder at all might pass for a refused file.
    EXPECT_EQ(EngineTest::RunDriverUnprivileged({"load", dir.Path()}), "set:1:1000\n");
}

}  // namespace
