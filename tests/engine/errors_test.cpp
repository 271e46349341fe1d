// The errors that end a check run: their numbers and texts, and the full
// stop an error box adds to a message.

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "engine/engine.h"
#include "tests/support/test_support.h"

namespace {

using TestSupport::OnWindows;

TEST(EInOutError, SystemErrorsMapToTheirNumbersAndTexts) {
    struct TCase {
        int Errno;
        int Code;
        std::string Message;
    };
    const std::vector<TCase> posix = {
        {ENOENT, 2, "File not found"},
        {ENOTDIR, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},
        {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},
        // Any other failure keeps the system's number, EIO's 5 included.
        {EIO, EIO, "I/O error " + std::to_string(EIO)},
        {EBUSY, EBUSY, "I/O error " + std::to_string(EBUSY)},
        {ELOOP, ELOOP, "I/O error " + std::to_string(ELOOP)},
    };
    // Windows' own numbers: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
    // ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED; any other keeps its
    // number, such as 32, the sharing violation of a file another program
    // holds open for writing.
    const std::vector<TCase> windows = {
        {2, 2, "File not found"},     {3, 3, "Invalid filename"}, {4, 4, "Too many open files"},
        {5, 5, "File access denied"}, {32, 32, "I/O error 32"},   {20, 20, "I/O error 20"},
        {267, 267, "I/O error 267"},
    };
    for (const TCase& c : OnWindows ? windows : posix) {
        const EInOutError e = EInOutError::FromSystemError(c.Errno);
        EXPECT_EQ(e.ErrorCode, c.Code) << c.Errno;
        EXPECT_EQ(std::string(e.what()), c.Message) << c.Errno;
    }
    const EInOutError bad = EInOutError::InvalidNumber();
    EXPECT_EQ(bad.ErrorCode, 106);
    EXPECT_STREQ(bad.what(), "Invalid numeric input");
}

TEST(EFOpenError, NamesThePathAndTheSystemsText) {
    SKIP_ON_WINDOWS("strerror's texts; Windows' own are checked below");
    EXPECT_STREQ(EFOpenError("/t/ans_1.txt", EACCES).what(), "Cannot open file \"/t/ans_1.txt\". Permission denied");
    EXPECT_STREQ(EFOpenError("/мои тесты/output.txt", ETXTBSY).what(),
                 "Cannot open file \"/мои тесты/output.txt\". Text file busy");
    // Caught as what it is meant to be caught as.
    try {
        throw EFOpenError("x", ENOENT);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open file \"x\". No such file or directory");
    }
}

TEST(EFOpenError, WindowsTextWithoutItsFullStopAndLineBreak) {
    SKIP_ON_POSIX("FormatMessage's texts");
    // ERROR_SHARING_VIOLATION: "The process cannot access the file ...".
    const std::string message = EFOpenError("C:\\т\\ans_1.txt", 32).what();
    const std::string prefix = "Cannot open file \"C:\\т\\ans_1.txt\". ";
    ASSERT_GT(message.size(), prefix.size());
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(message.back(), '.');
    EXPECT_NE(message.back(), ' ');
}

TEST(WithFullStop, AddsOneOnlyAfterBytesAboveTheFullStop) {
    struct TCase {
        std::string Message, Shown;
    };
    const TCase cases[] = {
        {"", ""},
        {"Invalid numeric input", "Invalid numeric input."},
        {"I/O error 32", "I/O error 32."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(x)", "(x)"},
        {"trailing blank ", "trailing blank "},
        {"dash -", "dash -"},     // 2D is below the full stop's 2E
        {"slash /", "slash /."},  // 2F is above it
        {"Тест", "Тест."},        // compared as unsigned bytes: D1 82 ends it
    };
    for (const TCase& c : cases) EXPECT_EQ(WithFullStop(c.Message), c.Shown) << c.Message;
}

}  // namespace
