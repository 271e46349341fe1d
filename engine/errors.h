#pragma once
// Errors that end a check run. Each one's what() is the text the user sees.

#include <stdexcept>
#include <string>

// A failure to open or read the test description file. ErrorCode is the
// number the message was chosen by (2, 3, 4, 5, 106 or the system's own
// error number: errno on POSIX, GetLastError() on Windows).
class EInOutError : public std::runtime_error {
public:
    EInOutError(int errorCode, const std::string& message);

    // The error for a failed system call on the description file.
    static EInOutError FromSystemError(int systemError);
    // A token of the description file that is not a number.
    static EInOutError InvalidNumber();

    int ErrorCode;
};

// An output or answer file that is present but cannot be opened:
// Cannot open file "<path>". <system text>
class EFOpenError : public std::runtime_error {
public:
    EFOpenError(const std::string& path, int systemError);
};

// A failure while reading an output or answer file that did open:
// Cannot read file "<path>". <system text>
class EReadError : public std::runtime_error {
public:
    EReadError(const std::string& path, int systemError);
};

// The checker was asked to stop (an interrupt signal) during a check. The
// program under test has been killed and the test's files put back.
class ECheckInterrupted : public std::runtime_error {
public:
    explicit ECheckInterrupted(int signal);
    int Signal;
};

// The text an error box or an error line shows for a message: a full stop
// is appended when the last byte is greater than that of ".", so that a
// message ending in a letter or digit gets one and one ending in ".", "!",
// ")" or a blank does not.
std::string WithFullStop(const std::string& message);
