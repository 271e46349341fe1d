#include "engine/errors.h"

#include "platform/files.h"

EInOutError::EInOutError(int errorCode, const std::string& message)
    : std::runtime_error(message), ErrorCode(errorCode) {}

EInOutError EInOutError::FromSystemError(int systemError) {
    switch (Platform::ClassifyFileError(systemError)) {
        case Platform::TFileErrorKind::FileNotFound:
            return EInOutError(2, "File not found");
        case Platform::TFileErrorKind::PathNotFound:
            return EInOutError(3, "Invalid filename");
        case Platform::TFileErrorKind::TooManyOpenFiles:
            return EInOutError(4, "Too many open files");
        case Platform::TFileErrorKind::AccessDenied:
            return EInOutError(5, "File access denied");
        case Platform::TFileErrorKind::Other:
            break;
    }
    return EInOutError(systemError, "I/O error " + std::to_string(systemError));
}

EInOutError EInOutError::InvalidNumber() { return EInOutError(106, "Invalid numeric input"); }

std::string TrimmedErrorText(int systemError) {
    std::string text = Platform::ErrorText(systemError);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '\t' ||
                             text.back() == '.'))
        text.pop_back();
    return text;
}

EFOpenError::EFOpenError(const std::string& path, int systemError)
    : std::runtime_error("Cannot open file \"" + path + "\". " + TrimmedErrorText(systemError)) {}

EReadError::EReadError(const std::string& path, int systemError)
    : std::runtime_error("Cannot read file \"" + path + "\". " + TrimmedErrorText(systemError)) {}

EFCreateError::EFCreateError(const std::string& path, int errnoValue)
    : std::runtime_error("Cannot create file \"" + path + "\". " + TrimmedErrorText(errnoValue)) {}

EFRemoveError::EFRemoveError(const std::string& path, int systemError)
    : std::runtime_error("Cannot remove file \"" + path + "\". " + TrimmedErrorText(systemError)) {}

EWriteError::EWriteError(const std::string& path, int errnoValue)
    : std::runtime_error("Cannot write file \"" + path + "\". " + TrimmedErrorText(errnoValue)) {}

EFolderInUse::EFolderInUse(const std::string& folder)
    : std::runtime_error("The folder \"" + folder + "\" is in use by another check") {}

ECheckInterrupted::ECheckInterrupted(int signal) : std::runtime_error("The check was interrupted"), Signal(signal) {}

std::string WithFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}
