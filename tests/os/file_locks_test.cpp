// Byte-range locks and share modes between handles and between processes.
// The other process is a helper program driven through pipes.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "platform/os/os_files.h"
#include "support/helper_process.h"
#include "support/os_results.h"
#include "support/temp_folder.h"

namespace {

using os::TOSError;
using ostest::ErrorOf;
using ostest::HelperProcess;
using ostest::ReadText;
using ostest::TempFolder;

constexpr int64_t kLockBase32 = 4294967295;  // 2^32 - 1
constexpr int64_t kLockBase63 = INT64_MAX;   // 2^63 - 1

std::string HolderProgram() {
    return std::string(HOLVANE_TEST_HELPER_DIR) + "/os_file_holder";
}

// The helper splits its input at blanks and reads the offset before the length. For the 65535
// bytes below kLockBase32 the line is "lock 4294901760 65535".
std::string LockCommand(const char* verb, int64_t offset, int64_t length) {
    return std::string(verb) + " " + std::to_string(offset) + " " + std::to_string(length);
}

// Each test starts with handle_ open on a small file, shared and for reading and writing. path_ is
// built from folder_, which therefore has to be declared first.
class FileLocks : public ::testing::Test {
protected:
    void SetUp() override {
        ostest::WriteText(path_, "data");
        os::TOSResult<os::TOSFileHandle> opened = os::OpenOSFile(path_, false, false, false, false);
        ASSERT_TRUE(opened);
        handle_ = opened.Value();
    }
    void TearDown() override {
        // A test that closes handle_ itself must set it back to the invalid value, or it would be
        // closed twice here.
        if (handle_ != os::kInvalidOSFileHandle) {
            EXPECT_TRUE(os::CloseOSFile(handle_));
        }
    }
    os::TOSFileHandle OpenOther(bool readOnly) {
        os::TOSResult<os::TOSFileHandle> opened = os::OpenOSFile(path_, readOnly, false, false, false);
        EXPECT_TRUE(opened);
        return opened ? opened.Value() : os::kInvalidOSFileHandle;
    }

    TempFolder folder_;
    std::string path_ = folder_ / "t.dat";
    os::TOSFileHandle handle_ = os::kInvalidOSFileHandle;
};

TEST_F(FileLocks, RegionsAroundBothLockBasesLockAndUnlock) {
    // The highest engine regions of both layouts: record 1 (one byte below the
    // base) and the database write lock (65535 bytes ending there).
    struct Region {
        int64_t offset, length;
    };
    const Region regions[] = {
        {kLockBase32 - 1, 1},
        {kLockBase32 - 65535, 65534},
        {kLockBase63 - 1, 1},
        {kLockBase63 - 65535, 65534},
        {kLockBase63 - 1000000000, 1000000000 - 65535},  // table lock of the large layout, below the above
        {0, 1},
    };
    // All regions are held at once before the first is released. Neighbours touch but do not
    // overlap: 65534 bytes from base - 65535 end at base - 2, just below the single byte at base -
    // 1.
    for (const auto& r : regions) EXPECT_TRUE(os::LockOSFile(handle_, r.offset, r.length)) << r.offset;
    for (const auto& r : regions) EXPECT_TRUE(os::UnlockOSFile(handle_, r.offset, r.length)) << r.offset;
}

TEST_F(FileLocks, RegionsOutsideTheFileOffsetsAreRefused) {
    // Refused are a negative offset, a length below 1, and regions that reach byte INT64_MAX or
    // beyond: 2 bytes from INT64_MAX - 1 end on it, and the sum 1 + INT64_MAX overflows int64_t.
    const int64_t invalid[][2] = {{-1, 1},       {5, 0}, {5, -1}, {INT64_MAX, 1}, {INT64_MAX - 1, 2},
                                  {1, INT64_MAX}};
    for (const auto& r : invalid) {
        EXPECT_EQ(ErrorOf(os::LockOSFile(handle_, r[0], r[1])), TOSError::InvalidArgument)
            << r[0] << " " << r[1];
    }
    // The last byte before the share-mode byte is the highest lockable one.
    EXPECT_TRUE(os::LockOSFile(handle_, 0, INT64_MAX));
    EXPECT_TRUE(os::UnlockOSFile(handle_, 0, INT64_MAX));
}

TEST_F(FileLocks, OneHandleRefusesOverlapsAndUnlocksOnlyTheExactRegion) {
    // Two sessions of one process share one handle and must still exclude each other.
    ASSERT_TRUE(os::LockOSFile(handle_, kLockBase63 - 100, 10));
    EXPECT_EQ(ErrorOf(os::LockOSFile(handle_, kLockBase63 - 100, 10)), TOSError::Locked);
    // The held bytes are base - 100 to base - 91. The next three tries hit the middle, the first
    // byte (101 bytes from base - 200 end at base - 100) and the last byte.
    EXPECT_FALSE(os::LockOSFile(handle_, kLockBase63 - 95, 1));
    EXPECT_FALSE(os::LockOSFile(handle_, kLockBase63 - 200, 101));
    EXPECT_FALSE(os::LockOSFile(handle_, kLockBase63 - 91, 5));
    EXPECT_TRUE(os::LockOSFile(handle_, kLockBase63 - 90, 1));  // adjacent
    EXPECT_TRUE(os::LockOSFile(handle_, kLockBase63 - 101, 1));

    // Unlocking takes the same offset and length as the lock; a part of the region or a region
    // never locked is refused and leaves the lock as it was.
    EXPECT_EQ(ErrorOf(os::UnlockOSFile(handle_, kLockBase63 - 100, 9)), TOSError::NotLocked);
    EXPECT_FALSE(os::UnlockOSFile(handle_, kLockBase63 - 99, 9));
    EXPECT_FALSE(os::UnlockOSFile(handle_, kLockBase63 - 300, 10));
    EXPECT_TRUE(os::UnlockOSFile(handle_, kLockBase63 - 100, 10));
    EXPECT_FALSE(os::UnlockOSFile(handle_, kLockBase63 - 100, 10));
    EXPECT_TRUE(os::LockOSFile(handle_, kLockBase63 - 95, 1));
}

TEST_F(FileLocks, BytesLockedTogetherGoAloneOrTogetherAndLeaveEveryOtherRegion) {
    const int64_t base = kLockBase63 - 100;
    HelperProcess holder(HolderProgram());
    ASSERT_EQ(holder.Ask("open 0 0 " + path_), "ok");
    // Asks from outside whether a byte is free. A lock that succeeds is released at once, so the
    // probe changes nothing for the steps after it.
    const auto holderLocks = [&](int64_t offset) {
        const std::string answer = holder.Ask(LockCommand("lock", offset, 1));
        if (answer == "ok") {
            EXPECT_EQ(holder.Ask(LockCommand("unlock", offset, 1)), "ok");
        }
        return answer == "ok";
    };

    // One byte held by another process, or by another session through this
    // handle, refuses them all and none is taken.
    ASSERT_EQ(holder.Ask(LockCommand("lock", base + 3, 1)), "ok");
    EXPECT_EQ(ErrorOf(os::LockOSFileBytes(handle_, base, 4)), TOSError::Locked);
    EXPECT_TRUE(holderLocks(base));
    ASSERT_EQ(holder.Ask(LockCommand("unlock", base + 3, 1)), "ok");
    ASSERT_TRUE(os::LockOSFile(handle_, base + 4, 1));
    EXPECT_EQ(ErrorOf(os::LockOSFileBytes(handle_, base, 5)), TOSError::Locked);
    EXPECT_TRUE(holderLocks(base));

    // Taken together, each byte is a region of its own.
    ASSERT_TRUE(os::LockOSFileBytes(handle_, base, 4));
    for (int64_t offset = base; offset < base + 4; ++offset) {
        EXPECT_FALSE(holderLocks(offset)) << offset - base;
        EXPECT_EQ(ErrorOf(os::LockOSFile(handle_, offset, 1)), TOSError::Locked) << offset - base;
    }
    // The four bytes were locked together but cannot be released as one region of 4, as unlocking
    // needs an exact match.
    EXPECT_EQ(ErrorOf(os::UnlockOSFile(handle_, base, 4)), TOSError::NotLocked);
    ASSERT_TRUE(os::UnlockOSFile(handle_, base + 1, 1));
    ASSERT_EQ(holder.Ask(LockCommand("lock", base + 1, 1)), "ok");

    // Released together across the other process's byte (base + 1), which
    // stays its own, and up to the other session's (base + 4), which stays
    // held; base + 5 is nobody's.
    ASSERT_TRUE(os::LockOSFile(handle_, base + 6, 1));
    // These are the bytes left after base + 1 went to the other process, plus base + 6. base + 4
    // is left out though this same handle holds it.
    const int64_t ours[] = {base, base + 2, base + 3, base + 6};
    const os::TBytesReleased released = os::UnlockOSFileBytes(handle_, ours);
    EXPECT_TRUE(released.Status);
    EXPECT_EQ(released.Released, 4);
    for (const int64_t offset : ours) EXPECT_TRUE(holderLocks(offset)) << offset - base;
    EXPECT_EQ(ErrorOf(os::LockOSFile(handle_, base + 1, 1)), TOSError::Locked);
    EXPECT_FALSE(holderLocks(base + 4));

    // A byte not held stops the release there.
    const int64_t partly[] = {base + 4, base + 5};
    // base + 4 is still held from the step before the second refusal and is released; base + 5 is
    // not held, so the count is 1 together with an error. The count tells the caller how far the
    // release got.
    const os::TBytesReleased stopped = os::UnlockOSFileBytes(handle_, partly);
    EXPECT_EQ(ErrorOf(stopped.Status), TOSError::NotLocked);
    EXPECT_EQ(stopped.Released, 1);
    EXPECT_TRUE(holderLocks(base + 4));
}

TEST_F(FileLocks, TwoHandlesOfOneProcessConflictAndClosingReleases) {
    os::TOSFileHandle other = OpenOther(false);
    ASSERT_TRUE(os::LockOSFile(handle_, kLockBase32 - 10, 10));
    EXPECT_EQ(ErrorOf(os::LockOSFile(other, kLockBase32 - 1, 1)), TOSError::Locked);
    EXPECT_FALSE(os::UnlockOSFile(other, kLockBase32 - 10, 10));  // not its lock
    EXPECT_TRUE(os::LockOSFile(other, kLockBase32 - 11, 1));
    EXPECT_TRUE(os::CloseOSFile(other));
    EXPECT_TRUE(os::LockOSFile(handle_, kLockBase32 - 11, 1));  // the closed handle's lock is gone

    // A third handle that closes leaves the first handle's locks in place.
    EXPECT_TRUE(os::CloseOSFile(OpenOther(true)));
    other = OpenOther(false);
    EXPECT_FALSE(os::LockOSFile(other, kLockBase32 - 10, 1));
    EXPECT_TRUE(os::CloseOSFile(other));
}

TEST_F(FileLocks, ALockOfAnotherProcessRefusesOursUntilItsHolderClosesOrDies) {
    struct Ending {
        const char* how;
        bool kill;
    };
    // Four rounds, each with a new helper, since a killed one cannot answer again and a closed one
    // has given up its handle.
    for (const Ending& ending : {Ending{"close", false}, Ending{"kill", true}}) {
        for (int64_t base : {kLockBase32, kLockBase63}) {
            HelperProcess holder(HolderProgram());
            ASSERT_EQ(holder.Ask("open 0 0 " + path_), "ok");
            // The other process holds base - 65535 to base - 1. Of the tries from base - 70000,
            // 5000 bytes run into that region, while 4465 end at base - 65536, one byte short of
            // it.
            ASSERT_EQ(holder.Ask(LockCommand("lock", base - 65535, 65535)), "ok");
            EXPECT_FALSE(os::LockOSFile(handle_, base - 1, 1)) << ending.how;
            EXPECT_FALSE(os::LockOSFile(handle_, base - 70000, 5000)) << ending.how;
            EXPECT_TRUE(os::LockOSFile(handle_, base - 70000, 4465)) << ending.how;  // ends just below
            EXPECT_EQ(holder.Ask(LockCommand("unlock", base - 65535, 65534)), "fail NotLocked");
            EXPECT_EQ(holder.Ask(LockCommand("lock", base - 70000, 1)), "fail Locked");
            if (ending.kill) {
                holder.Kill();
            } else {
                ASSERT_EQ(holder.Ask("close"), "ok");
            }
            // There is one try and no waiting, so the lock has to be gone by the time Kill returns
            // or the helper answers the close.
            EXPECT_TRUE(os::LockOSFile(handle_, base - 1, 1)) << ending.how;
            EXPECT_TRUE(os::UnlockOSFile(handle_, base - 1, 1));
            EXPECT_TRUE(os::UnlockOSFile(handle_, base - 70000, 4465));
        }
    }
}

TEST_F(FileLocks, ShareModesHoldAcrossProcesses) {
    {
        // In the helper's open command the exclusive flag comes before the read-only flag, the
        // other way round than in OpenOSFile. The block ends this helper, so its handle is gone
        // before the next part.
        HelperProcess holder(HolderProgram());
        ASSERT_EQ(holder.Ask("open 0 1 " + path_), "ok");
        // Our shared handle is open too: the helper cannot take it exclusively.
        EXPECT_EQ(holder.Ask("open 1 0 " + path_), "fail InUse");
        EXPECT_EQ(holder.Ask("create " + path_), "fail InUse");
    }
    // With handle_ closed, only the helper's handle can cause the InUse answers below.
    ASSERT_TRUE(os::CloseOSFile(handle_));
    handle_ = os::kInvalidOSFileHandle;

    HelperProcess holder(HolderProgram());
    ASSERT_EQ(holder.Ask("open 0 1 " + path_), "ok");
    EXPECT_EQ(ErrorOf(os::OpenOSFile(path_, false, true, false, false)), TOSError::InUse);
    EXPECT_EQ(ErrorOf(os::DeleteOSFile(path_)), TOSError::InUse);
    EXPECT_EQ(ErrorOf(os::RenameOSFile(path_, folder_ / "u.dat")), TOSError::InUse);
    EXPECT_EQ(ErrorOf(os::CreateOSFile(path_, os::TCreateMode::Replace, false)), TOSError::InUse);
    // The refused create in Replace mode must not have emptied the file first, and the refused
    // rename must have left no new name.
    EXPECT_EQ(ReadText(path_), "data");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "u.dat"));
    ASSERT_EQ(holder.Ask("close"), "ok");

    ASSERT_EQ(holder.Ask("open 1 0 " + path_), "ok");
    // An exclusive handle shuts out even a shared read-only open.
    EXPECT_EQ(ErrorOf(os::OpenOSFile(path_, true, false, false, false)), TOSError::InUse);
    ASSERT_EQ(holder.Ask("close"), "ok");

    EXPECT_EQ(holder.Ask("open 0 0 " + (folder_ / "missing.dat")), "fail NotFound");
    EXPECT_TRUE(os::RenameOSFile(path_, folder_ / "u.dat"));
    EXPECT_TRUE(os::DeleteOSFile(folder_ / "u.dat"));
}

}  // namespace
