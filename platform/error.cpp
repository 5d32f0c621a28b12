/*
 * Turns classic error numbers into thrown RuntimeErrors that carry the runtime's own descriptions.
 * RaiseClassic throws the number it is given, while RaiseFileError first maps a failed file
 * operation's errno to a classic number and may append the subject to the text.
 */
#include "platform/error.h"

#include <cerrno>

namespace zel::platform {

namespace {
const char* ClassicText(int number) {
    switch (number) {
        case err::kInvalidCall: return "Invalid procedure call or argument";
        case err::kOverflow: return "Overflow";
        case err::kSubscript: return "Subscript out of range";
        case err::kDivisionByZero: return "Division by zero";
        case err::kTypeMismatch: return "Type mismatch";
        case err::kBadFileNumber: return "Bad file name or number";
        case err::kFileNotFound: return "File not found";
        case err::kDeviceIO: return "Device I/O error";
        case err::kFileAlreadyExists: return "File already exists";
        case err::kDiskFull: return "Disk full";
        case err::kBadRecordNumber: return "Bad record number";
        case err::kTooManyFiles: return "Too many files";
        case err::kPermissionDenied: return "Permission denied";
        case err::kPathFileAccess: return "Path/File access error";
        case err::kPathNotFound: return "Path not found";
        case err::kObjectNotSet: return "Object variable or With block variable not set";
        case err::kDuplicateKey:
            return "This key is already associated with an element of this collection";
        // Every number without a case of its own, including one a caller defines, shares this
        // generic text.
        default: return "Application-defined or object-defined error";
    }
}
}  // namespace

void RaiseClassic(int number, const std::string& source) {
    throw RuntimeError(number, source, ClassicText(number));
}

void RaiseFileError(int e, const std::string& source, const std::string& subject) {
    // Each test below can only replace the default 75, and no errno value appears in two tests, so
    // their order does not matter. For example, ENOSPC yields 57.
    int number = err::kPathFileAccess;
    if (e == ENOENT) number = err::kFileNotFound;
    if (e == ENOTDIR) number = err::kPathNotFound;
    if (e == EACCES || e == EPERM || e == EROFS) number = err::kPermissionDenied;
    if (e == EEXIST) number = err::kFileAlreadyExists;
    if (e == EIO || e == ENOSPC) number = err::kDeviceIO;
    const std::string text = ClassicText(number);
    // For example, ENOENT with the subject "a.txt" gives 53 and "File not found: a.txt". An empty
    // subject leaves the text bare.
    throw RuntimeError(number, source, subject.empty() ? text : text + ": " + subject);
}

}  // namespace zel::platform
