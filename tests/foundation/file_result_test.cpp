/*
 * Checks how operating system errors become engine errors, both as a bare code and inside a
 * TFileError. OSFailure puts the translated code in both fields, while OSFailureAs keeps the
 * caller's code and puts the translated one beside it.
 */
#include "engine/foundation/files/file_result.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/error_codes.h"

namespace zeltra {
namespace {

using os::TOSError;

TEST(FileResult, EachOSErrorMapsToItsEngineCodeOnce) {
    struct Case {
        TOSError error;
        uint16_t code;
    };
    // Several errors share a code: AccessDenied, InUse and Exists all give ZELTRA_OSEACCES, and
    // errors without a code of their own fall to ZELTRA_OSUNKNOWN. The table lists pairs by hand,
    // so a new error needs its own row.
    const Case cases[] = {
        {TOSError::NotFound, ZELTRA_OSENOENT},       {TOSError::TooManyFiles, ZELTRA_OSEMFILE},
        {TOSError::AccessDenied, ZELTRA_OSEACCES},   {TOSError::InUse, ZELTRA_OSEACCES},
        {TOSError::Exists, ZELTRA_OSEACCES},         {TOSError::BadHandle, ZELTRA_OSEBADF},
        {TOSError::OutOfMemory, ZELTRA_OSENOMEM},    {TOSError::NoDevice, ZELTRA_OSENODEV},
        {TOSError::NotSameDevice, ZELTRA_OSENOTSAM}, {TOSError::Locked, ZELTRA_OSUNKNOWN},
        {TOSError::NotLocked, ZELTRA_OSUNKNOWN},     {TOSError::InvalidArgument, ZELTRA_OSUNKNOWN},
        {TOSError::NoSpace, ZELTRA_OSUNKNOWN},       {TOSError::NameTooLong, ZELTRA_OSUNKNOWN},
        {TOSError::IOFailure, ZELTRA_OSUNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OSErrorToEngineError(c.error), c.code) << os::OSErrorName(c.error);
        TFileError failure = OSFailure(c.error);
        EXPECT_EQ(failure.Code, c.code);
        EXPECT_EQ(failure.OSCode, c.code);
        // A read or write error keeps the operating system's failure as its detail.
        TFileError readError = OSFailureAs(ZELTRA_READERR, c.error);
        EXPECT_EQ(readError.Code, ZELTRA_READERR);
        EXPECT_EQ(readError.OSCode, c.code);
    }
}

}  // namespace
}  // namespace zeltra
