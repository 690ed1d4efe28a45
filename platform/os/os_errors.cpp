/*
 * Translates errno values into the layer's own failure codes and turns such a code into its name
 * by using its numeric value as a table index.
 */
#include "platform/os/os_errors.h"

#include <cerrno>

namespace os {

TOSError OSErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return TOSError::NotFound;
        case EMFILE:
        case ENFILE:
            return TOSError::TooManyFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case ELOOP:  // a symbolic link where the name's own file was asked for
            return TOSError::AccessDenied;
        case EBUSY:
            return TOSError::InUse;
        case EEXIST:
            return TOSError::Exists;
        case EBADF:
            return TOSError::BadHandle;
        case ENOMEM:
            return TOSError::OutOfMemory;
        case ENODEV:
        case ENXIO:
            return TOSError::NoDevice;
        case EXDEV:
            return TOSError::NotSameDevice;
        case EAGAIN:
            return TOSError::Locked;
        case ENOLCK:
            return TOSError::NotLocked;
        case EINVAL:
            return TOSError::InvalidArgument;
        case ENOSPC:
        case EDQUOT:
            return TOSError::NoSpace;
        case ENAMETOOLONG:
            return TOSError::NameTooLong;
        // EIO lands here along with every value not listed above, so a caller cannot tell a failed
        // device from an unmapped errno.
        default:
            return TOSError::IOFailure;
    }
}

std::string_view OSErrorName(TOSError error) {
    // The order must match the declaration of TOSError, since the enumerator's value is the index:
    // TooManyFiles is 1 and takes the second name.
    static constexpr std::string_view kNames[] = {
        "NotFound",  "TooManyFiles",    "AccessDenied", "InUse",         "Exists",
        "BadHandle", "OutOfMemory",     "NoDevice",     "NotSameDevice", "Locked",
        "NotLocked", "InvalidArgument", "NoSpace",      "NameTooLong",   "IOFailure",
    };
    // IOFailure must stay the last enumerator for this count to hold: its value 14 plus one equals
    // the 15 names.
    static_assert(std::size(kNames) == static_cast<std::size_t>(TOSError::IOFailure) + 1);
    return kNames[static_cast<std::size_t>(error)];
}

}  // namespace os
