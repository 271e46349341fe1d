#include "engine/errors.h"

#include <cerrno>

#include "platform/files.h"

EInOutError::EInOutError(int errorCode, const std::string& message)
    : std::runtime_error(message), ErrorCode(errorCode) {}

EInOutError EInOutError::FromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
        return EInOutError(2, "File not found");
    case ENOTDIR:
        return EInOutError(3, "Invalid filename");
    case EMFILE:
    case ENFILE:
        return EInOutError(4, "Too many open files");
    case EACCES:
    case EPERM:
        return EInOutError(5, "File access denied");
    default:
        return EInOutError(errnoValue, "I/O error " + std::to_string(errnoValue));
    }
}

EInOutError EInOutError::InvalidNumber() { return EInOutError(106, "Invalid numeric input"); }

namespace {

// The system's text for an error, without trailing blanks, line breaks
// and periods, so that it fits into a sentence of ours.
std::string TrimmedErrorText(int errnoValue) {
    std::string text = Platform::ErrorText(errnoValue);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '\t' || text.back() == '.'))
        text.pop_back();
    return text;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& path, int errnoValue)
    : std::runtime_error("Cannot open file \"" + path + "\". " + TrimmedErrorText(errnoValue)) {}

EReadError::EReadError(const std::string& path, int errnoValue)
    : std::runtime_error("Cannot read file \"" + path + "\". " + TrimmedErrorText(errnoValue)) {}

EFCreateError::EFCreateError(const std::string& path, int errnoValue)
    : std::runtime_error("Cannot create file \"" + path + "\". " + TrimmedErrorText(errnoValue)) {}

EWriteError::EWriteError(const std::string& path, int errnoValue)
    : std::runtime_error("Cannot write file \"" + path + "\". " + TrimmedErrorText(errnoValue)) {}

EFolderInUse::EFolderInUse(const std::string& folder)
    : std::runtime_error("The folder \"" + folder + "\" is in use by another check") {}

ECheckInterrupted::ECheckInterrupted(int signal)
    : std::runtime_error("The check was interrupted"), Signal(signal) {}

std::string WithFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}
