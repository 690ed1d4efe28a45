#pragma once
// The operating-system layer's own failure codes. Each call of the layer
// returns its outcome as a result (a value or one of these codes), so no
// caller reads errno or a thread's last error; the engine maps these codes to
// its own error codes in one place.
#include <cstdint>
#include <string_view>

#include "platform/rtl/result.h"

namespace os {

enum class TOSError : uint8_t {
    NotFound,         // no such file or folder
    TooManyFiles,     // no descriptor left in the process or the system
    AccessDenied,     // permissions, a read-only mount or file, a folder where a file was named,
                      // a symbolic link where none may be
    InUse,            // another handle holds the file in a way the share modes exclude
    Exists,           // the name a file was to be created or renamed to is taken
    BadHandle,        // not an open handle of this layer
    OutOfMemory,      //
    NoDevice,         // no such device
    NotSameDevice,    // a rename across file systems
    Locked,           // a byte of the region is locked through another handle or session
    NotLocked,        // no region locked with that offset and length
    InvalidArgument,  // an offset, length or origin out of range
    NoSpace,          // the disk or the quota is full
    NameTooLong,      //
    IOFailure,        // the device failed, or any failure without a code of its own
};

template <typename T>
using TOSResult = rtl::TResult<T, TOSError>;
using TOSStatus = rtl::TResult<void, TOSError>;

// The code of an errno value, for the implementations over POSIX.
TOSError OSErrorFromErrno(int error);
// The enumerator's name, for messages and helper programs.
std::string_view OSErrorName(TOSError error);

}  // namespace os
