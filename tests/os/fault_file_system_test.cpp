// The fault-injecting file system against the layer's own calls: short
// transfers are completed, a transfer that fails part-way is a failure, and
// a crash keeps exactly what was flushed.
#include "faults/fault_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/os_files.h"
#include "support/os_results.h"
#include "support/temp_folder.h"

namespace {

using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileOp;
using faults::TFileSystemScope;
using os::TOSError;
using ostest::ErrorOf;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// Routes the os calls of each test through faults_. The member order matters: scope_ is built from
// faults_, so it comes after it and is destroyed before it, and the folder outlives both.
class FaultFileSystem : public ::testing::Test {
protected:
    os::TOSFileHandle OpenFile(const std::string& name) {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is
        // recorded and an invalid handle goes back to the test.
        os::TOSResult<os::TOSFileHandle> handle = os::OpenOSFile(folder_ / name, false, false, false, false);
        EXPECT_TRUE(handle);
        return handle ? handle.Value() : os::kInvalidOSFileHandle;
    }

    TempFolder folder_;
    TFaultFileSystem faults_;
    TFileSystemScope scope_{faults_};
};

TEST_F(FaultFileSystem, APositionedReadIsCompletedAndReadsFromItsOffset) {
    WriteText(folder_ / "t.dat", "0123456789");
    os::TOSFileHandle handle = OpenFile("t.dat");
    std::string buffer(6, '\0');
    // The 1 picks the first read after arming. It transfers only part of the 6 bytes, so the call
    // has to read on from the advanced offset; starting again at 3 would not give 345678.
    faults_.Arm({"short read", static_cast<uint32_t>(TFileOp::Read), true}, 1);
    EXPECT_EQ(os::ReadOSFileAt(handle, 3, buffer.data(), 6).Value(), 6);
    EXPECT_TRUE(faults_.Fired());
    EXPECT_EQ(buffer, "345678");
    EXPECT_EQ(os::ReadOSFileAt(handle, 8, buffer.data(), 6).Value(), 2);  // the end of the file
    faults_.Arm({"failed read", static_cast<uint32_t>(TFileOp::Read), false, TOSError::IOFailure}, 1);
    EXPECT_EQ(ErrorOf(os::ReadOSFileAt(handle, 0, buffer.data(), 6)), TOSError::IOFailure);
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST_F(FaultFileSystem, ShortTransfersAreCompletedAndAFailurePartWayIsNoEndOfFile) {
    const std::string contents(1000, 'r');
    WriteText(folder_ / "t.dat", contents);
    os::TOSFileHandle handle = OpenFile("t.dat");
    std::string buffer(1000, '\0');

    faults_.Arm({"short read", static_cast<uint32_t>(TFileOp::Read), true}, 1);
    EXPECT_EQ(os::ReadOSFile(handle, buffer.data(), 1000).Value(), 1000);
    EXPECT_TRUE(faults_.Fired());
    EXPECT_EQ(buffer, contents);

    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 0));
    // The last flag makes the rest of the transfer fail after a first short part. The result has
    // to be the error: a count below 1000 would look to the caller like the end of the file.
    faults_.Arm(
        {"read failing part-way", static_cast<uint32_t>(TFileOp::Read), true, TOSError::IOFailure, true}, 1);
    EXPECT_EQ(ErrorOf(os::ReadOSFile(handle, buffer.data(), 1000)), TOSError::IOFailure);

    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 0));
    faults_.Arm({"short write", static_cast<uint32_t>(TFileOp::Write), true}, 1);
    EXPECT_TRUE(os::WriteOSFile(handle, std::string(1000, 'w').data(), 1000));
    EXPECT_EQ(ReadText(folder_ / "t.dat"), std::string(1000, 'w'));

    faults_.Arm(
        {"write failing part-way", static_cast<uint32_t>(TFileOp::Write), true, TOSError::NoSpace, true}, 1);
    EXPECT_EQ(ErrorOf(os::WriteOSFile(handle, "0123456789", 10)), TOSError::NoSpace);
    faults_.Disarm();
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST_F(FaultFileSystem, TheChosenCallFailsWithTheChosenError) {
    WriteText(folder_ / "t.dat", "x");
    os::TOSFileHandle handle = OpenFile("t.dat");
    // The count 2 lets the first flush through and fails the second.
    faults_.Arm({"flush", static_cast<uint32_t>(TFileOp::Flush), false, TOSError::NoSpace}, 2);
    EXPECT_TRUE(os::FlushOSFile(handle));
    EXPECT_FALSE(faults_.Fired());
    EXPECT_EQ(ErrorOf(os::FlushOSFile(handle)), TOSError::NoSpace);
    EXPECT_TRUE(faults_.Fired());
    EXPECT_TRUE(os::FlushOSFile(handle));  // one call only
    // Steps counts the matching calls since Arm, also those after the fault has fired: three
    // flushes.
    EXPECT_EQ(faults_.Steps(), 3u);

    // Operations joined in one mask share one count: the lock is call 1 and the truncation call 2,
    // which therefore fails.
    faults_.Arm({"lock or truncate", TFileOp::Lock | TFileOp::Truncate, false, TOSError::Locked}, 2);
    EXPECT_TRUE(os::LockOSFile(handle, 10, 1));
    EXPECT_EQ(ErrorOf(os::TruncateOSFile(handle)), TOSError::Locked);
    faults_.Disarm();
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST_F(FaultFileSystem, ACrashKeepsWhatWasFlushedAndKillsTheOpenHandles) {
    WriteText(folder_ / "t.dat", "0123456789");
    os::TOSFileHandle handle = OpenFile("t.dat");
    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 2));
    ASSERT_TRUE(os::WriteOSFile(handle, "ab", 2));
    ASSERT_TRUE(os::FlushOSFile(handle));  // 01ab456789 is durable
    // None of the next three changes is flushed. They would make 01abcd6789, then 01abcd6789tail,
    // then 0, and the crash undoes them all.
    ASSERT_TRUE(os::WriteOSFile(handle, "cd", 2));
    ASSERT_TRUE(os::SeekOSFile(handle, os::soEnd, 0));
    ASSERT_TRUE(os::WriteOSFile(handle, "tail", 4));
    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 1));
    ASSERT_TRUE(os::TruncateOSFile(handle));

    faults_.Crash();
    EXPECT_EQ(ReadText(folder_ / "t.dat"), "01ab456789");
    char byte = 0;
    // A handle opened before the crash is dead for reading, but it still has to be closed, and
    // closing it succeeds.
    EXPECT_EQ(ErrorOf(os::ReadOSFile(handle, &byte, 1)), TOSError::IOFailure);
    EXPECT_TRUE(os::CloseOSFile(handle));

    // A file created and written but never flushed comes back empty.
    os::TOSResult<os::TOSFileHandle> created =
        os::CreateOSFile(folder_ / "new.dat", os::TCreateMode::Replace, false);
    ASSERT_TRUE(created);
    ASSERT_TRUE(os::WriteOSFile(created.Value(), "lost", 4));
    EXPECT_TRUE(os::CloseOSFile(created.Value()));
    // Closing is not flushing: the name survives the crash, the four bytes do not.
    faults_.Crash();
    EXPECT_EQ(ReadText(folder_ / "new.dat"), "");
}

// Two flushed sectors, then writes across both, into the second, past the
// end, and a truncation of the last: after a crash each sector holds what
// some first of its own writes left, whatever the other sectors kept.
TEST_F(FaultFileSystem, ACrashKeepsInEachSectorSomeFirstOfItsUnflushedWrites) {
    struct TChange {
        int64_t Offset;
        std::string Bytes;  // none: a truncation there
    };
    // With sectors of 512 bytes, the first write covers bytes 100 to 799 in sectors 0 and 1, the
    // second 600 to 699 in sector 1, the third 1024 to 1323 in sector 2. The truncation cuts that
    // last one back to 1200.
    const std::vector<TChange> changes = {{100, std::string(700, 'a')},
                                          {600, std::string(100, 'b')},
                                          {1024, std::string(300, 'c')},
                                          {1200, ""}};
    // The file after each first of the changes.
    std::vector<std::string> states{std::string(1024, 'f')};
    // Each state builds on the one before, which gives five with the untouched file. The third
    // write starts exactly at the end, where replace appends.
    for (const TChange& change : changes) {
        std::string next = states.back();
        if (change.Bytes.empty())
            next.resize(static_cast<std::size_t>(change.Offset));
        else
            next.replace(static_cast<std::size_t>(change.Offset), change.Bytes.size(), change.Bytes);
        states.push_back(next);
    }
    // Each run starts again from the 1024 bytes of f and leaves the four changes unflushed, so the
    // seed alone decides what survives.
    const auto crash = [&](uint32_t seed) {
        WriteText(folder_ / "t.dat", states.front());
        os::TOSFileHandle handle = OpenFile("t.dat");
        for (const TChange& change : changes) {
            EXPECT_TRUE(os::SeekOSFile(handle, os::soBeginning, change.Offset));
            EXPECT_TRUE(change.Bytes.empty() ? os::TruncateOSFile(handle)
                                             : os::WriteOSFile(handle, change.Bytes.data(),
                                                               static_cast<int32_t>(change.Bytes.size())));
        }
        faults_.CrashKeepingSectors(seed);
        EXPECT_TRUE(os::CloseOSFile(handle));
        return ReadText(folder_ / "t.dat");
    };
    // substr throws when the start lies past the end, hence the min. A file of 1024 bytes gives an
    // empty sector 2, which matches the states before the third write.
    const auto sector = [](const std::string& file, std::size_t n) {
        return file.substr(std::min(file.size(), n * 512), 512);
    };
    bool tornWriteSeen = false;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::string kept = crash(seed);
        EXPECT_EQ(crash(seed), kept);
        for (std::size_t n = 0; n < 3; ++n) {
            // Sectors are compared one at a time, as sector 0 may match an early state while
            // sector 1 matches a later one; no single state need match the whole file.
            EXPECT_TRUE(std::ranges::any_of(
                states, [&](const std::string& state) { return sector(state, n) == sector(kept, n); }))
                << "sector " << n;
        }
        // The first write kept in its first sector and not in its second.
        tornWriteSeen = tornWriteSeen || (kept[100] == 'a' && kept[900] == 'f');
    }
    EXPECT_TRUE(tornWriteSeen);
}

}  // namespace
