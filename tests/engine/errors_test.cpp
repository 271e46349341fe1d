// The errors that end a check run: their numbers and texts, and the full
// stop an error box adds to a message.

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/engine.h"

namespace {

TEST(EInOutError, SystemErrorsMapToTheirNumbersAndTexts) {
    struct TCase {
        int Errno;
        int Code;
        std::string Message;
    };
    const TCase cases[] = {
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
    for (const TCase& c : cases) {
        const EInOutError e = EInOutError::FromSystemError(c.Errno);
        EXPECT_EQ(e.ErrorCode, c.Code) << c.Errno;
        EXPECT_EQ(std::string(e.what()), c.Message) << c.Errno;
    }
    const EInOutError bad = EInOutError::InvalidNumber();
    EXPECT_EQ(bad.ErrorCode, 106);
    EXPECT_STREQ(bad.what(), "Invalid numeric input");
}

TEST(EFOpenError, NamesThePathAndTheSystemsText) {
    EXPECT_STREQ(EFOpenError("/t/ans_1.txt", EACCES).what(),
                 "Cannot open file \"/t/ans_1.txt\". Permission denied");
    EXPECT_STREQ(EFOpenError("/мои тесты/output.txt", ETXTBSY).what(),
                 "Cannot open file \"/мои тесты/output.txt\". Text file busy");
    // Caught as what it is meant to be caught as.
    try {
        throw EFOpenError("x", ENOENT);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open file \"x\". No such file or directory");
    }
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
        {"dash -", "dash -"},          // 2D is below the full stop's 2E
        {"slash /", "slash /."},       // 2F is above it
        {"Тест", "Тест."},             // compared as unsigned bytes: D1 82 ends it
    };
    for (const TCase& c : cases) EXPECT_EQ(WithFullStop(c.Message), c.Shown) << c.Message;
}

}  // namespace
