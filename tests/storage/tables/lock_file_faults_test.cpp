// The lock file under injected faults: each call of the file layer fails (or
// comes back short) in turn while a database opens, gives a new table its
// slot and write-locks it. A slot is only given once the file lists it
// durably: the list survives a crash right after.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/lock_file.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileSystemScope;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

class LockFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine_.Started()) engine_.Startup("zeltra.lck");
        // A refused lock fails at once instead of after seconds of retries.
        engine_.TableReadLockRetryCount = engine_.TableWriteLockRetryCount =
            engine_.TableTransLockRetryCount = 0;
    }
    void TearDown() override {
        engine_.TableReadLockRetryCount = engine_.TableWriteLockRetryCount =
            engine_.TableTransLockRetryCount = 32768;
    }
    bool Lists(const std::string& names) const {
        return ReadText(folder_ / "zeltra.lck").find(names) != std::string::npos;
    }
    // Whatever failed, nothing this process still holds keeps it from
    // writing the list: it would wait on itself for as long as it retries.
    bool ListLockIsFree() const {
        if (!std::filesystem::exists(folder_ / "zeltra.lck")) return true;
        const TEngineLimits& limits = engine_.Limits();
        TEngineFile file;
        file.Name = folder_ / "zeltra.lck";
        file.OpenFile();
        const bool free = file.LockRegion(true, limits.DatabaseLockBase, limits.DatabaseLockSize);
        if (free) file.LockRegion(false, limits.DatabaseLockBase, limits.DatabaseLockSize);
        file.CloseFile();
        return free;
    }

    TDataEngine& engine_ = GetDataEngine();
    TempFolder folder_;
    TFaultFileSystem faults_;
    TFileSystemScope scope_{faults_};
};

TEST_F(LockFileFaults, AGivenSlotIsListedDurablyWhateverFails) {
    WriteText(folder_ / "a.dat", "");
    WriteText(folder_ / "b.dat", "");
    const std::string listed = "\1c";
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            std::filesystem::remove(folder_ / "zeltra.lck");
            TDataSession* session = engine_.CreateSession();
            bool readOnly = false;
            bool slotGiven = false;
            TRaised raised = RaisedBy([&] {
                TDataDirectoryLocks& locks =
                    session->OpenDataDirectory("Holvane", folder_.Path(), false, false).Locks();
                readOnly = locks.ReadOnly();
                TDataTableLocks& table = locks.GetTableLocks("c");
                slotGiven = true;
                table.WriteLock(false);
                table.WriteUnlock(false);
            });
            bool fired = faults_.Fired();
            faults_.Disarm();
            // Opening recovers from a lock file it could not make or read
            // (the list is read again from whatever file there is, or the
            // database can only be read), so only a run that met no fault
            // must end as it would without faults.
            if (!fired) {
                EXPECT_EQ(raised.Code, 0) << raised.Message;
                EXPECT_FALSE(readOnly);
            }
            EXPECT_TRUE(ListLockIsFree());
            if (slotGiven && !readOnly) {
                faults_.Crash();
                EXPECT_TRUE(Lists(listed));
            }
            engine_.FreeSession(session);
        });
    }
}

// A transaction byte whose release failed is still held and still the
// write's to release: the next unlock gives it back, and until then no other
// writer gets through.
TEST_F(LockFileFaults, ATransactionByteWhoseReleaseFailedIsReleasedByTheNextUnlock) {
    TDataSession* session = engine_.CreateSession();
    TDataSession* other = engine_.CreateSession();
    TDataTableLocks& slot =
        session->OpenDataDirectory("Holvane", folder_.Path(), false, false).Locks().GetTableLocks("c");
    TDataTableLocks& writer =
        other->OpenDataDirectory("Holvane", folder_.Path(), false, false).Locks().GetTableLocks("c");
    for (const bool relockFirst : {false, true}) {
        SCOPED_TRACE(relockFirst ? "written again before the unlock" : "unlocked at once");
        ASSERT_TRUE(slot.WriteLock(true));
        // The write region goes first, then the transaction byte, whose release fails.
        faults_.Arm({.Name = "unlock fails", .Ops = faults::Op(faults::TFileOp::Unlock)}, 2);
        EXPECT_EQ(RaisedBy([&] { slot.WriteUnlock(true); }).Code, ZELTRA_WRITEUNLOCK);
        EXPECT_TRUE(faults_.Fired());
        faults_.Disarm();
        EXPECT_EQ(slot.Flags(), kSlotTransLocked);
        EXPECT_EQ(RaisedBy([&] { writer.WriteLock(true); }).Code, ZELTRA_WRITELOCK);

        if (relockFirst) {
            EXPECT_FALSE(slot.WriteLock(true));  // the byte it still holds
            EXPECT_EQ(slot.Flags(), kSlotWriteLocked | kSlotTransLocked);
        }
        slot.WriteUnlock(true);
        EXPECT_EQ(slot.Flags(), 0);
        EXPECT_TRUE(writer.WriteLock(true));
        writer.WriteUnlock(true);
    }
    engine_.FreeSession(other);
    engine_.FreeSession(session);
}

TEST_F(LockFileFaults, ProcessesMakingTheLockFileAtOnceGiveATableOneSlot) {
    WriteText(folder_ / "b.dat", "");
    WriteText(folder_ / "c.dat", "");
    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/lock_file_holder");
    ASSERT_EQ(other.Ask("pausebeforeopen"), "ok");
    // Both processes find no lock file. Just before this one makes its own,
    // the other makes it from its listing and stops before opening it again;
    // then table a comes, which moves b in a listing made now.
    faults_.BeforeNext(faults::TFileOp::Create, [&] {
        EXPECT_EQ(other.Ask("open " + folder_.Path()), "paused");
        WriteText(folder_ / "a.dat", "");
    });
    TDataSession* session = engine_.CreateSession();
    TDataDirectoryLocks& locks = session->OpenDataDirectory("Holvane", folder_.Path(), false, false).Locks();
    EXPECT_EQ(other.Ask("go"), "ok");
    EXPECT_FALSE(locks.ReadOnly());
    EXPECT_EQ(locks.GetTableLocks("b").Slot(), 1);
    EXPECT_EQ(other.Ask("slot b"), "ok 1");
    EXPECT_EQ(locks.GetTableLocks("a").Slot(), 3);
    EXPECT_EQ(other.Ask("slot a"), "ok 3");
    engine_.FreeSession(session);
}

}  // namespace
}  // namespace zeltra
