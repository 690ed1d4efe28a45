// The lock file of a database: its name list and slots, the lock regions at
// their fixed positions, and locking between sessions and processes. Other
// processes are helper programs driven through pipes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/lock_file.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/socket_file.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace zeltra {
namespace {

using fixtures::ByteIsFree;
using fixtures::HelperPath;
using ostest::HelperProcess;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// Positions without large files.
constexpr int64_t kDatabaseBase = 4'294'901'760;
constexpr int64_t kTableBase = 4'294'897'664;
constexpr int64_t kSlotSize = 65535;

// The lock file as the layout gives it: counter, L and the length-prefixed names.
std::string LockFileImage(int32_t counter, const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += static_cast<char>(name.size()) + name;
    std::string image(8, '\0');
    rtl::StoreLE<int32_t>(reinterpret_cast<uint8_t*>(image.data()), counter);
    rtl::StoreLE<int32_t>(reinterpret_cast<uint8_t*>(image.data()) + 4,
                          static_cast<int32_t>(4 + list.size()));
    return image + list;
}

uint16_t RaisedCode(const std::function<void()>& action) {
    return RaisedBy(action).Code;
}

class LockFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine_.Started()) engine_.Startup("zeltra.lck");
        // Few, short retries: a refused lock fails at once instead of after seconds.
        engine_.TableReadLockRetryCount = engine_.TableWriteLockRetryCount =
            engine_.TableTransLockRetryCount = 2;
        engine_.TableReadLockWaitTime = engine_.TableWriteLockWaitTime = engine_.TableTransLockWaitTime = 1;
    }
    void TearDown() override {
        for (TDataSession* session : sessions_) engine_.FreeSession(session);
        engine_.TableReadLockRetryCount = engine_.TableWriteLockRetryCount =
            engine_.TableTransLockRetryCount = 32768;
        engine_.TableReadLockWaitTime = engine_.TableWriteLockWaitTime = engine_.TableTransLockWaitTime = 3;
    }

    TDataDirectory& OpenDatabase() {
        sessions_.push_back(engine_.CreateSession());
        return sessions_.back()->OpenDataDirectory("Holvane", folder_.Path(), false, false);
    }
    void CreateTableFiles(const std::vector<std::string>& names) {
        for (const auto& name : names) WriteText(folder_ / (name + ".dat"), "");
    }
    std::string LockFileBytes() const { return ReadText(lockFileName_); }
    HelperProcess& StartHolder() {
        holders_.push_back(std::make_unique<HelperProcess>(HelperPath("lock_file_holder")));
        HelperProcess& holder = *holders_.back();
        EXPECT_EQ(holder.Ask("retries 2 1"), "ok");
        EXPECT_EQ(holder.Ask("open " + folder_.Path()), "ok");
        return holder;
    }

    TDataEngine& engine_ = GetDataEngine();
    TempFolder folder_;
    std::string lockFileName_ = folder_ / "zeltra.lck";
    std::vector<TDataSession*> sessions_;
    std::vector<std::unique_ptr<HelperProcess>> holders_;
};

TEST_F(LockFile, ANewLockFileListsTheTablesOfTheDirectoryInListingOrder) {
    CreateTableFiles({"employees", "Absences", "holidays"});
    TDataDirectoryLocks& locks = OpenDatabase().Locks();
    EXPECT_FALSE(locks.ReadOnly());
    EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"Absences", "employees", "holidays"}));

    // Known names keep their slot whatever the case; a new one is appended.
    EXPECT_EQ(locks.GetTableLocks("EMPLOYEES").Slot(), 2);
    EXPECT_EQ(locks.ChangeCount(), 1);
    EXPECT_EQ(locks.GetTableLocks("Settings").Slot(), 4);
    EXPECT_EQ(LockFileBytes(), LockFileImage(2, {"Absences", "employees", "holidays", "Settings"}));

    // Names that differ only where a locale's collation looks away (a soft
    // hyphen) are different files, so different tables.
    EXPECT_EQ(locks
                  .GetTableLocks("Absen\xAD"
                                 "ces")
                  .Slot(),
              5);

    // A table deleted later keeps its slot, and so does one created again under that name.
    std::filesystem::remove(folder_ / "holidays.dat");
    TDataDirectoryLocks& other = OpenDatabase().Locks();
    EXPECT_EQ(other.GetTableLocks("holidays").Slot(), 3);
    EXPECT_EQ(other.Tables().size(), 5u);
}

TEST_F(LockFile, TheCounterAfterTheLargestValueIsOne) {
    WriteText(lockFileName_, LockFileImage(INT32_MAX, {"Absences"}));
    TDataDirectoryLocks& locks = OpenDatabase().Locks();
    EXPECT_EQ(locks.GetTableLocks("Employees").Slot(), 2);
    EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"Absences", "Employees"}));
}

TEST_F(LockFile, TheSlotAfterTheLastRaisesDatabaseFull) {
    std::vector<std::string> names;
    for (int i = 1; i <= kMaxLockSlots; ++i) names.push_back("t" + std::to_string(i));
    WriteText(lockFileName_, LockFileImage(7, names));
    TDataDirectoryLocks& locks = OpenDatabase().Locks();
    EXPECT_EQ(locks.GetTableLocks("T4096").Slot(), 4096);
    EXPECT_EQ(RaisedCode([&] { locks.GetTableLocks("one more"); }), ZELTRA_DATABASEFULL);
    EXPECT_EQ(LockFileBytes(), LockFileImage(7, names));
}

TEST_F(LockFile, AnEmptyLockFileIsAnEmptyListAndADamagedOneRaisesReadErrors) {
    // Empty: its creator died before writing it.
    WriteText(lockFileName_, "");
    EXPECT_EQ(OpenDatabase().Locks().GetTableLocks("Absences").Slot(), 1);
    EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"Absences"}));

    std::string longList = LockFileImage(3, {"Absences"});
    rtl::StoreLE<int32_t>(reinterpret_cast<uint8_t*>(longList.data()) + 4, 400);
    const std::pair<const char*, std::string> damaged[] = {
        {"a length beyond the end of the file", longList},
        // Counters run from 1; 0 would pass for "read before, nothing changed".
        {"counter 0", LockFileImage(0, {"Absences"})},
        {"counter -1", LockFileImage(-1, {"Absences"})},
    };
    for (const auto& [what, image] : damaged) {
        TempFolder other;
        WriteText(other / "zeltra.lck", image);
        sessions_.push_back(engine_.CreateSession());
        TDataDirectory& database = sessions_.back()->OpenDataDirectory("Damaged", other.Path(), false, false);
        EXPECT_FALSE(database.ReadOnly()) << what;
        // Neither a listed table nor a new one gets a slot, and the file stays as it is.
        for (const char* table : {"Absences", "Holidays"}) {
            EXPECT_EQ(RaisedCode([&] { database.Locks().GetTableLocks(table); }), ZELTRA_READERR) << what;
        }
        EXPECT_EQ(ReadText(other / "zeltra.lck"), image) << what;
    }
}

// While it lives, this process cannot write a single byte to any file.
class NoFileWrites {
public:
    NoFileWrites() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileWrites() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    NoFileWrites(const NoFileWrites&) = delete;
    NoFileWrites& operator=(const NoFileWrites&) = delete;

private:
    rlimit saved_{};
    void (*previousSignal_)(int) = nullptr;
};

TEST_F(LockFile, ASlotWhoseNameWasNotWrittenIsNotKept) {
    CreateTableFiles({"Absences"});
    TDataDirectoryLocks& failed = OpenDatabase().Locks();
    {
        NoFileWrites noWrites;
        EXPECT_EQ(RaisedCode([&] { failed.GetTableLocks("Employees"); }), ZELTRA_WRITEERR);
    }
    EXPECT_EQ(failed.Tables().size(), 1u);
    EXPECT_EQ(LockFileBytes(), LockFileImage(1, {"Absences"}));

    // Slot 2 goes to whichever name reaches the file first, and every session agrees.
    TDataDirectoryLocks& other = OpenDatabase().Locks();
    EXPECT_EQ(other.GetTableLocks("Holidays").Slot(), 2);
    EXPECT_EQ(failed.GetTableLocks("Holidays").Slot(), 2);
    EXPECT_EQ(failed.GetTableLocks("Employees").Slot(), 3);
    EXPECT_EQ(other.GetTableLocks("Employees").Slot(), 3);
    EXPECT_EQ(LockFileBytes(), LockFileImage(3, {"Absences", "Holidays", "Employees"}));
}

TEST_F(LockFile, AReadOnlyLockFileGivesAReadOnlyDatabaseWithoutLocks) {
    WriteText(lockFileName_, LockFileImage(5, {"Absences"}));
    ASSERT_EQ(chmod(lockFileName_.c_str(), 0444), 0);
    TDataDirectory& first = OpenDatabase();
    TDataDirectory& second = OpenDatabase();
    EXPECT_TRUE(first.ReadOnly());
    TDataTableLocks& reader = first.Locks().GetTableLocks("Absences");
    TDataTableLocks& writer = second.Locks().GetTableLocks("Absences");
    EXPECT_TRUE(reader.ReadLock());
    writer.WriteLock(false);  // nothing is locked, so nothing conflicts
    EXPECT_EQ(writer.Flags(), kSlotWriteLocked);
    first.Locks().TransLockAll();
    first.Locks().WriteLockAll();
    EXPECT_EQ(LockFileBytes(), LockFileImage(5, {"Absences"}));
}

// Whoever else may write the folder could have made the lock file a link to
// a file of this user's: the open refuses it, naming it, and nothing reaches
// the file it leads to, nor makes one where a dangling link leads.
TEST_F(LockFile, ALockFileThatIsALinkIsRefusedWhereverItLeads) {
    TempFolder elsewhere;
    struct Case {
        const char* What;
        std::string Target;
        std::optional<std::string> Bytes;  // none: no file there
        uint16_t Code;
    } cases[] = {
        {"an empty file, as a new lock file is", elsewhere / "empty", "", ZELTRA_OSEACCES},
        {"a lock file's image", elsewhere / "image", LockFileImage(5, {"Absences"}), ZELTRA_OSEACCES},
        {"nothing", elsewhere / "missing", std::nullopt, ZELTRA_OSENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Bytes) WriteText(c.Target, *c.Bytes);
        std::filesystem::create_symlink(c.Target, lockFileName_);
        const TRaised raised = RaisedBy([&] { OpenDatabase(); });
        EXPECT_EQ(raised.Code, c.Code);
        EXPECT_NE(raised.Message.find("zeltra.lck"), std::string::npos) << raised.Message;
        EXPECT_EQ(std::filesystem::exists(c.Target), c.Bytes.has_value());
        EXPECT_EQ(ReadText(c.Target), c.Bytes.value_or(""));
        std::filesystem::remove(lockFileName_);
    }
}

// Whoever else may write the folder could have made the lock file a FIFO,
// whose open would wait for a writer, or a socket, both of which nothing
// may be written to: the open refuses either at once, naming it, instead of
// going on without locks, and it stays as it was.
TEST_F(LockFile, ALockFileThatIsAFifoOrASocketIsRefused) {
    CreateTableFiles({"Absences"});
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a FIFO", [&] { return mkfifo(lockFileName_.c_str(), 0644) == 0; }},
        {"a socket", [&] { return ostest::MakeSocketFile(lockFileName_); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(make());
        const std::string before = ostest::Seen(lockFileName_);
        const TRaised raised = RaisedBy([&] { OpenDatabase(); });
        EXPECT_EQ(raised.Code, ZELTRA_OSEACCES);
        EXPECT_NE(raised.Message.find("zeltra.lck"), std::string::npos) << raised.Message;
        EXPECT_EQ(ostest::Seen(lockFileName_), before);
        std::filesystem::remove(lockFileName_);
    }
}

TEST_F(LockFile, ALockFileThatCanOnlyBeReadGivesAReadOnlyDatabase) {
    // Made by another user: others may read it but not write it, although it
    // carries no read-only attribute.
    ONLY_AS_ROOT("only root can act as another user");
    WriteText(lockFileName_, LockFileImage(5, {"Absences"}));
    ASSERT_EQ(chmod(lockFileName_.c_str(), 0644), 0);
    ostest::OpenToAll(folder_.Path(), 0755);
    HelperProcess other(HelperPath("lock_file_holder"));
    ASSERT_EQ(other.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    // Locks through a handle that may only read would be shared ones, which
    // another such process could hold at the same time.
    EXPECT_EQ(other.Ask("readonly"), "ok 1");
    EXPECT_EQ(LockFileBytes(), LockFileImage(5, {"Absences"}));
}

TEST_F(LockFile, LocksLieAtTheirFixedPositions) {
    CreateTableFiles({"a", "b", "c"});
    TDataDirectoryLocks& locks = OpenDatabase().Locks();
    TDataTableLocks& slot2 = locks.GetTableLocks("b");
    EXPECT_TRUE(slot2.WriteLock(true));
    EXPECT_EQ(slot2.Flags(), kSlotWriteLocked | kSlotTransLocked);

    // Another process probes single bytes around the regions held.
    HelperProcess probe(HelperPath("os_file_holder"));
    ASSERT_EQ(probe.Ask("open 0 0 " + lockFileName_), "ok");
    const std::pair<int64_t, bool> bytes[] = {
        {kTableBase - 2 * kSlotSize, false}, {kTableBase - kSlotSize - 1, false},
        {kTableBase - kSlotSize, true},      {kTableBase - 2 * kSlotSize - 1, true},
        {kDatabaseBase - 2, false},          {kDatabaseBase - 1, true},
        {kDatabaseBase - 3, true},           {kDatabaseBase, true},
    };
    for (const auto& [offset, free] : bytes) {
        EXPECT_EQ(ByteIsFree(probe, offset), free) << offset;
    }
    slot2.WriteUnlock(true);
    EXPECT_EQ(slot2.Flags(), 0);

    // A byte of slot 2's region held elsewhere keeps out its writer and the
    // write lock of all tables; a read lock then collides on each of its draws
    // only when it hits that byte, so the whole region is held to refuse it.
    const std::string region = std::to_string(kTableBase - 2 * kSlotSize) + " 65535";
    ASSERT_EQ(probe.Ask("lock " + region), "ok");
    EXPECT_EQ(RaisedCode([&] { slot2.WriteLock(false); }), ZELTRA_WRITELOCK);
    EXPECT_EQ(RaisedCode([&] { locks.WriteLockAll(); }), ZELTRA_TRANSLOCK);
    EXPECT_EQ(RaisedCode([&] { slot2.ReadLock(); }), ZELTRA_READLOCK);
    EXPECT_EQ(slot2.Flags(), 0);
    ASSERT_EQ(probe.Ask("unlock " + region), "ok");

    // The database write lock and the transaction lock of all tables.
    locks.LockFileWrite();
    locks.TransLockAll();
    EXPECT_EQ(slot2.Flags(), kSlotTransLocked);
    const std::pair<int64_t, bool> database[] = {
        {kDatabaseBase, false},        {kDatabaseBase + 65534, false}, {kDatabaseBase + 65535, true},
        {kDatabaseBase - 4096, false}, {kDatabaseBase - 4097, true},
    };
    for (const auto& [offset, free] : database) {
        EXPECT_EQ(ByteIsFree(probe, offset), free) << offset;
    }
    locks.TransUnlockAll();
    locks.UnlockFileWrite();
    EXPECT_EQ(slot2.Flags(), 0);
}

TEST_F(LockFile, ASlotHoldsOneLockAtATime) {
    TDataTableLocks& table = OpenDatabase().Locks().GetTableLocks("Absences");
    EXPECT_FALSE(table.WriteLock(false));  // taken, but not the transaction byte
    EXPECT_FALSE(table.ReadLock());
    EXPECT_FALSE(table.WriteLock(true));
    EXPECT_EQ(table.Flags(), kSlotWriteLocked);
    table.WriteUnlock(false);
    EXPECT_TRUE(table.TransLock());
    EXPECT_FALSE(table.TransLock());
    EXPECT_FALSE(table.WriteLock(true));  // the transaction byte was held already
    table.WriteUnlock(true);
    // The byte stays with the transaction that held it.
    EXPECT_EQ(table.Flags(), kSlotTransLocked);
    table.TransUnlock();
    EXPECT_EQ(table.Flags(), 0);
}

TEST_F(LockFile, AWriteUnlockLeavesTheTransactionOfAllTablesWhole) {
    TDataDirectoryLocks& locks = OpenDatabase().Locks();
    TDataTableLocks& slot = locks.GetTableLocks("Absences");
    locks.TransLockAll();
    EXPECT_FALSE(slot.WriteLock(true));
    slot.WriteUnlock(true);
    EXPECT_EQ(slot.Flags(), kSlotTransLocked);
    // A slot added meanwhile lies in the same lock.
    TDataTableLocks& later = locks.GetTableLocks("Holidays");
    EXPECT_EQ(later.Flags(), kSlotTransLocked);
    EXPECT_FALSE(later.WriteLock(true));
    later.WriteUnlock(true);
    HelperProcess probe(HelperPath("os_file_holder"));
    ASSERT_EQ(probe.Ask("open 0 0 " + lockFileName_), "ok");
    EXPECT_FALSE(ByteIsFree(probe, kDatabaseBase - slot.Slot()));
    locks.TransUnlockAll();
    EXPECT_TRUE(ByteIsFree(probe, kDatabaseBase - slot.Slot()));
    EXPECT_EQ(later.Flags(), 0);
}

TEST_F(LockFile, AWriterWaitsOnTheTransactionOfAllTables) {
    TDataDirectory& first = OpenDatabase();
    TDataTableLocks& writer = OpenDatabase().Locks().GetTableLocks("Absences");
    first.Locks().TransLockAll();
    EXPECT_EQ(RaisedCode([&] { writer.WriteLock(true); }), ZELTRA_WRITELOCK);
    EXPECT_EQ(writer.Flags(), 0);
    EXPECT_FALSE(writer.WriteLock(false));  // without the transaction byte it goes through
    writer.WriteUnlock(false);
    first.Locks().TransUnlockAll();
    EXPECT_TRUE(writer.WriteLock(true));
}

TEST_F(LockFile, TwoSessionsOfOneProcessConflictAsTwoProcessesDo) {
    TDataTableLocks& reader = OpenDatabase().Locks().GetTableLocks("Absences");
    TDataTableLocks& writer = OpenDatabase().Locks().GetTableLocks("Absences");
    ASSERT_NE(&reader, &writer);
    EXPECT_TRUE(reader.ReadLock());
    EXPECT_EQ(RaisedCode([&] { writer.WriteLock(false); }), ZELTRA_WRITELOCK);
    EXPECT_EQ(writer.Flags(), 0);
    // A failed write lock keeps the transaction byte that a running transaction held before.
    EXPECT_TRUE(writer.TransLock());
    EXPECT_EQ(RaisedCode([&] { writer.WriteLock(true); }), ZELTRA_WRITELOCK);
    EXPECT_EQ(writer.Flags(), kSlotTransLocked);
    writer.TransUnlock();
    reader.ReadUnlock();
    writer.WriteLock(false);
    EXPECT_EQ(RaisedCode([&] { reader.ReadLock(); }), ZELTRA_READLOCK);
    writer.WriteUnlock(false);
    EXPECT_TRUE(reader.ReadLock());
}

TEST_F(LockFile, ProcessesShareSlotsAndExcludeWritersWhileReadersHold) {
    HelperProcess& first = StartHolder();
    TDataDirectoryLocks& locks = OpenDatabase().Locks();
    HelperProcess& second = StartHolder();

    // Slots come from the lock file, whichever process adds the name.
    EXPECT_EQ(first.Ask("slot Absences"), "ok 1");
    EXPECT_EQ(locks.GetTableLocks("ABSENCES").Slot(), 1);
    EXPECT_EQ(locks.GetTableLocks("Employees").Slot(), 2);
    EXPECT_EQ(second.Ask("slot employees"), "ok 2");
    EXPECT_EQ(first.Ask("slot Employees"), "ok 2");

    // Two readers at once; the writer gives up after its retries.
    TDataTableLocks& table = locks.GetTableLocks("Absences");
    EXPECT_EQ(first.Ask("readlock Absences"), "ok");
    EXPECT_TRUE(table.ReadLock());
    EXPECT_EQ(second.Ask("writelock Absences"), "fail " + std::to_string(ZELTRA_WRITELOCK));
    EXPECT_EQ(second.Ask("writelock Employees"), "ok");  // another slot is free
    table.ReadUnlock();
    EXPECT_EQ(second.Ask("writelock Absences"), "fail " + std::to_string(ZELTRA_WRITELOCK));
    EXPECT_EQ(first.Ask("readunlock Absences"), "ok");
    EXPECT_EQ(second.Ask("writelock Absences"), "ok");

    // Now the readers wait, here and in the other process.
    EXPECT_EQ(RaisedCode([&] { table.ReadLock(); }), ZELTRA_READLOCK);
    EXPECT_EQ(first.Ask("readlock Absences"), "fail " + std::to_string(ZELTRA_READLOCK));
    EXPECT_EQ(second.Ask("writeunlock Absences"), "ok");
    EXPECT_TRUE(table.ReadLock());
}

TEST_F(LockFile, AKilledProcessLeavesNoLockBehind) {
    HelperProcess& holder = StartHolder();
    EXPECT_EQ(holder.Ask("writelock Absences"), "ok");
    TDataTableLocks& table = OpenDatabase().Locks().GetTableLocks("Absences");
    EXPECT_EQ(RaisedCode([&] { table.WriteLock(false); }), ZELTRA_WRITELOCK);
    holder.Kill();
    EXPECT_FALSE(table.WriteLock(false));
    EXPECT_EQ(table.Flags(), kSlotWriteLocked);
}

}  // namespace
}  // namespace zeltra
