/*
 * Makes a system call fail, captures its errno as an engine code, overwrites it with a second
 * capture, and checks that the next raise takes the pending code and clears it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {
namespace {

TEST(CaptureOSError, KeepsTheMappedCodeOfAFailedCallForTheNextRaise) {
    TDataEngine& engine = GetDataEngine();
    ASSERT_LT(open("/nonexistent-holvane-folder/x.dat", O_RDONLY), 0);
    EXPECT_EQ(engine.CaptureOSError(), ZELTRA_OSENOENT);
    EXPECT_EQ(TDataEngine::PendingOSError(), ZELTRA_OSENOENT);
    errno = EXDEV;
    EXPECT_EQ(engine.CaptureOSError(), ZELTRA_OSENOTSAM);  // the latest failure counts

    try {
        // No context is passed here, so the code found in the exception can come only from the
        // pending value.
        engine.RaiseError(ZELTRA_OSUNKNOWN);
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.OSErrorCode, ZELTRA_OSENOTSAM);
        EXPECT_EQ(TDataEngine::PendingOSError(), 0);
        return;
    }
    FAIL() << "RaiseError returned";
}

}  // namespace
}  // namespace zeltra
