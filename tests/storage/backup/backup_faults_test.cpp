// Backup and restore under injected faults: each call of the file layer fails
// (or comes back short) in turn while two tables are backed up and restored
// over older ones. A backup either completes or leaves the older backup as it
// was; after a restore, each table is wholly restored or wholly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/backup/database_backup.h"
#include "engine/storage/tables/lock_file.h"
#include "faults/fault_file_system.h"
#include "platform/rtl/clock.h"
#include "storage/support/backup_fixture.h"
#include "storage/support/data_file_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::MustFail;
using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileSystemScope;
using fixtures::PatternBytes;
using fixtures::TReportingDatabase;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// A table's files by extension; no BLOB file when its bytes are empty.
struct TTable {
    std::string Name, Data, Index, Blobs;
};

void Write(const std::string& folder, const TTable& table) {
    WriteText(folder + "/" + table.Name + ".dat", table.Data);
    WriteText(folder + "/" + table.Name + ".idx", table.Index);
    std::filesystem::remove(folder + "/" + table.Name + ".blb");
    if (!table.Blobs.empty()) WriteText(folder + "/" + table.Name + ".blb", table.Blobs);
}

bool Holds(const std::string& folder, const TTable& table) {
    const std::string blobs = folder + "/" + table.Name + ".blb";
    return ReadText(folder + "/" + table.Name + ".dat") == table.Data &&
           ReadText(folder + "/" + table.Name + ".idx") == table.Index &&
           (table.Blobs.empty() ? !std::filesystem::exists(blobs) : ReadText(blobs) == table.Blobs);
}

class BackupFaults : public ::testing::Test {
protected:
    void SetUp() override {
        TDataEngine& engine = fixtures::StartedEngine();
        rtl::SetClock(&clock_);
        // A lock left held by a failed release fails at once instead of after seconds of retries.
        engine.TableWriteLockRetryCount = engine.TableTransLockRetryCount = 0;
        std::filesystem::create_directories(source_);
        std::filesystem::create_directories(target_);
        for (const TTable& table : {leave_, staff_}) Write(source_, table);
    }
    void TearDown() override {
        TDataEngine& engine = GetDataEngine();
        engine.TableWriteLockRetryCount = engine.TableTransLockRetryCount = 32768;
        rtl::SetClock(nullptr);
    }
    // Clean-up deletes, and the seek that puts a file's position back after
    // measuring it, may fail without failing the operation: neither changes
    // what is written.
    static bool MustFailHere(const TFault& fault, bool fired) {
        return MustFail(fault, fired) && fault.Ops != faults::Op(faults::TFileOp::Delete) &&
               fault.Ops != faults::Op(faults::TFileOp::Seek);
    }
    // A release that failed leaves its lock held; the next attempt starts without it.
    static void ReleaseLocks(TDataDirectory& database) {
        for (void (TDataDirectoryLocks::*unlock)() :
             {&TDataDirectoryLocks::WriteUnlockAll, &TDataDirectoryLocks::TransUnlockAll}) {
            try {
                (database.Locks().*unlock)();
            } catch (const EZELTRAEngineError&) {
            }
        }
    }

    rtl::TFixedClock clock_{46000.25};  // backups of the same tables are alike
    TempFolder folder_;
    const std::string source_ = folder_ / "source";
    const std::string target_ = folder_ / "target";
    const std::string wholeFile_ = folder_ / "whole.zbk";
    const std::string backupFile_ = folder_ / "nightly.zbk";
    const TTable leave_{"Leave", std::string(70000, 'L'), PatternBytes(3000, 1), ""};
    const TTable staff_{"Staff", PatternBytes(2000, 2), PatternBytes(1024, 3), PatternBytes(70000, 4)};
    const TTable oldLeave_{"Leave", PatternBytes(900, 5), PatternBytes(800, 6), PatternBytes(700, 7)};
    const TTable oldStaff_{"Staff", PatternBytes(600, 8), PatternBytes(500, 9), ""};
};

TEST_F(BackupFaults, ABackupIsWholeOrTheOlderOneStays) {
    TReportingDatabase source(source_);
    source.Tables().BlobFields["Staff"] = 1;
    ASSERT_TRUE(TDatabaseBackup(source.Database(), source.Tables()).Backup(backupFile_, "", {"Staff"}, 6));
    const std::string older = ReadText(backupFile_);
    ASSERT_TRUE(
        TDatabaseBackup(source.Database(), source.Tables()).Backup(wholeFile_, "", {"Leave", "Staff"}, 6));
    const std::string whole = ReadText(wholeFile_);
    TFaultFileSystem faults;
    TFileSystemScope scope(faults);
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults, fault, [&] {
            WriteText(backupFile_, older);
            const bool done = TDatabaseBackup(source.Database(), source.Tables())
                                  .Backup(backupFile_, "", {"Leave", "Staff"}, 6);
            const bool fired = faults.Fired();
            faults.Disarm();
            ReleaseLocks(source.Database());
            if (MustFailHere(fault, fired)) {
                EXPECT_FALSE(done);
            }
            if (!fired) {
                EXPECT_TRUE(done) << source.LastLine();
            }
            if (!done) {
                EXPECT_TRUE(ReadText(backupFile_) == older);
                return;
            }
            // What was reported done is the backup a run without faults writes.
            EXPECT_TRUE(ReadText(backupFile_) == whole);
        });
    }
}

TEST_F(BackupFaults, EachRestoredTableIsWhollyNewOrWhollyOld) {
    {
        TReportingDatabase source(source_);
        source.Tables().BlobFields["Staff"] = 1;
        ASSERT_TRUE(TDatabaseBackup(source.Database(), source.Tables())
                        .Backup(backupFile_, "", {"Leave", "Staff"}, 6));
    }
    TReportingDatabase target(target_);
    TFaultFileSystem faults;
    TFileSystemScope scope(faults);
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults, fault, [&] {
            Write(target_, oldLeave_);
            Write(target_, oldStaff_);
            const bool done =
                TDatabaseBackup(target.Database(), target.Tables()).Restore(backupFile_, {"Leave", "Staff"});
            const bool fired = faults.Fired();
            faults.Disarm();
            ReleaseLocks(target.Database());
            if (MustFailHere(fault, fired)) {
                EXPECT_FALSE(done);
            }
            if (!fired) {
                EXPECT_TRUE(done) << target.LastLine();
            }
            EXPECT_TRUE(Holds(target_, leave_) || Holds(target_, oldLeave_)) << target.LastLine();
            EXPECT_TRUE(Holds(target_, staff_) || Holds(target_, oldStaff_)) << target.LastLine();
            if (done) {
                EXPECT_TRUE(Holds(target_, leave_) && Holds(target_, staff_));
            }
        });
    }
}

}  // namespace
}  // namespace zeltra
