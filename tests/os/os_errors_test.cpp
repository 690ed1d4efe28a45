/*
 * Checks the mapping from errno values to the error codes of the file layer, and the text form of
 * two codes.
 */
#include "platform/os/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/os_results.h"

namespace {

using os::TOSError;

TEST(OSErrors, EachErrnoValueHasItsCode) {
    struct Case {
        int error;
        TOSError code;
    };
    // Several errno values share a code, so the mapping cannot be turned back: ENOENT and ENOTDIR
    // both become NotFound. The last row shows that 0, which is no error to the system, still
    // becomes IOFailure, so a failure that left errno at 0 is not taken for success.
    const Case cases[] = {
        {ENOENT, TOSError::NotFound},
        {ENOTDIR, TOSError::NotFound},
        {EMFILE, TOSError::TooManyFiles},
        {ENFILE, TOSError::TooManyFiles},
        {EACCES, TOSError::AccessDenied},
        {EPERM, TOSError::AccessDenied},
        {EISDIR, TOSError::AccessDenied},
        {EROFS, TOSError::AccessDenied},
        {EBUSY, TOSError::InUse},
        {EEXIST, TOSError::Exists},
        {EBADF, TOSError::BadHandle},
        {ENOMEM, TOSError::OutOfMemory},
        {ENODEV, TOSError::NoDevice},
        {ENXIO, TOSError::NoDevice},
        {EXDEV, TOSError::NotSameDevice},
        {EAGAIN, TOSError::Locked},
        {ENOLCK, TOSError::NotLocked},
        {EINVAL, TOSError::InvalidArgument},
        {ENOSPC, TOSError::NoSpace},
        {EDQUOT, TOSError::NoSpace},
        {ENAMETOOLONG, TOSError::NameTooLong},
        {EIO, TOSError::IOFailure},
        {0, TOSError::IOFailure},
    };
    for (const auto& c : cases) EXPECT_EQ(os::OSErrorFromErrno(c.error), c.code) << "errno " << c.error;
    EXPECT_EQ(os::OSErrorName(TOSError::NotFound), "NotFound");
    EXPECT_EQ(os::OSErrorName(TOSError::IOFailure), "IOFailure");
}

}  // namespace
