#include "platform/os/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/foundation/core/error_codes.h"

namespace {

using namespace zeltra;

TEST(OSErrors, EachOperatingSystemErrorMapsToItsEngineCode) {
    struct Case {
        int error;
        uint16_t code;
    };
    const Case cases[] = {
        {ENOENT, ZELTRA_OSENOENT},  {ENOTDIR, ZELTRA_OSENOENT}, {EMFILE, ZELTRA_OSEMFILE},
        {ENFILE, ZELTRA_OSEMFILE},  {EACCES, ZELTRA_OSEACCES},  {EPERM, ZELTRA_OSEACCES},
        {EBUSY, ZELTRA_OSEACCES},   {EEXIST, ZELTRA_OSEACCES},  {EISDIR, ZELTRA_OSEACCES},
        {EROFS, ZELTRA_OSEACCES},   {EBADF, ZELTRA_OSEBADF},    {ENOMEM, ZELTRA_OSENOMEM},
        {ENODEV, ZELTRA_OSENODEV},  {ENXIO, ZELTRA_OSENODEV},   {EXDEV, ZELTRA_OSENOTSAM},
        {EAGAIN, ZELTRA_OSUNKNOWN}, {ENOSPC, ZELTRA_OSUNKNOWN}, {EIO, ZELTRA_OSUNKNOWN},
        {0, ZELTRA_OSUNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::MapOSErrorToEngineError(c.error), c.code) << "errno " << c.error;
        os::SetLastOSError(c.error);
        EXPECT_EQ(os::OSErrorToEngineError(), c.code) << "errno " << c.error;
    }
}

}  // namespace
