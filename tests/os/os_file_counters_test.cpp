// The file layer's call counters: one count per call of the layer, however
// many transfers the call took and whether it failed.
#include "platform/os/os_file_counters.h"

#include <gtest/gtest.h>

#include <string>

#include "faults/fault_file_system.h"
#include "platform/os/os_files.h"
#include "support/temp_folder.h"

namespace {

using faults::TFaultFileSystem;
using faults::TFileOp;
using faults::TFileSystemScope;

TEST(OSFileCounters, EveryCallCountsOnceWhateverItsTransfers) {
    ostest::TempFolder folder;
    ostest::WriteText(folder / "t.dat", std::string(100, 'x'));
    TFaultFileSystem faults;
    // The scope has to begin before the open, so that the handle's transfers go through the file
    // system that injects the faults.
    TFileSystemScope scope(faults);
    os::TOSFileHandle handle = os::OpenOSFile(folder / "t.dat", false, false, false, false).Value();
    // The counters run on from earlier calls, so the test compares differences, not absolute
    // values.
    const os::TOSFileCounters before = os::FileCounters();

    char buffer[100];
    // The first transfer comes back short and the layer has to read on for the rest. All 100 bytes
    // arrive, but Reads goes up by 1, not by the number of transfers.
    faults.Arm({"short read", static_cast<uint32_t>(TFileOp::Read), true}, 1);
    ASSERT_EQ(os::ReadOSFile(handle, buffer, 100).Value(), 100);
    faults.Arm({"short write", static_cast<uint32_t>(TFileOp::Write), true}, 1);
    ASSERT_TRUE(os::WriteOSFile(handle, buffer, 100));
    faults.Arm({"failed flush", static_cast<uint32_t>(TFileOp::Flush), false, os::TOSError::IOFailure}, 1);
    EXPECT_FALSE(os::FlushOSFile(handle));
    ASSERT_TRUE(os::LockOSFile(handle, 0, 10));
    ASSERT_TRUE(os::UnlockOSFile(handle, 0, 10));
    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 0));

    const os::TOSFileCounters after = os::FileCounters();
    EXPECT_EQ(after.Reads - before.Reads, 1u);
    EXPECT_EQ(after.Writes - before.Writes, 1u);
    EXPECT_EQ(after.Flushes - before.Flushes, 1u);
    // Locking and unlocking share one counter: one call of each makes 2.
    EXPECT_EQ(after.LockCalls - before.LockCalls, 2u);
    EXPECT_TRUE(os::CloseOSFile(handle));
}

}  // namespace
