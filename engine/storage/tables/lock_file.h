#pragma once
// The lock file of a database directory and the lock regions on it.
//
// Processes and sessions sharing a directory coordinate through byte-range
// locks at fixed offsets far above any data. The file itself lists the table
// names; a table's 1-based position in that list is its lock slot, so every
// process locks the same bytes for the same table. Names are only appended:
// a slot, once given, is never reused.
//
// Layout (little-endian): change counter (int32, 1..INT32_MAX, raised by every
// write), L (int32: 4 + the bytes of the list), then per slot a length byte
// and the name.
//
// Regions, with D the database base and T the table base of the engine limits:
//   database read lock     1 random byte of D .. D + 65533
//   database write lock    D .. D + 65534
//   transaction of slot s  the byte D - s; of all tables D - 4096 .. D - 1
//   read lock of slot s    1 random byte of the slot's region
//   write lock of slot s   T - s * 65535 .. T - (s - 1) * 65535 - 1
//   write lock of all      T - 4096 * 65535 .. T - 1
// A reader holds one byte and a writer the whole region, so writers exclude
// readers and each other while readers rarely meet.
//
// A lock file that cannot be made, opened or written (read-only attribute)
// gives a read-only database: every lock then succeeds without locking. A
// lock file that is a symbolic link is never followed, and one that is a
// FIFO, device or socket never waited on or written: either is refused.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/files/engine_file.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;
class TDataDirectoryLocks;

inline constexpr int32_t kMaxLockSlots = 4096;

// Flags of a slot.
inline constexpr uint8_t kSlotReadLocked = 1;
inline constexpr uint8_t kSlotWriteLocked = 2;
inline constexpr uint8_t kSlotTransLocked = 4;

// One table's slot in the lock file, held by the open table. Raises with the
// table name (transaction locks with the database name) when a lock is not
// obtained within the engine's retries.
class TDataTableLocks {
public:
    TDataTableLocks(TDataDirectoryLocks& owner, int32_t slot, const rtl::ShortString& name)
        : owner_(owner), slot_(slot), name_(name) {}
    TDataTableLocks(const TDataTableLocks&) = delete;
    TDataTableLocks& operator=(const TDataTableLocks&) = delete;

    int32_t Slot() const { return slot_; }
    const rtl::ShortString& GetName() const { return name_; }
    void SetName(const rtl::ShortString& name) { name_ = name; }
    rtl::ShortString GetDatabaseName() const;
    uint8_t Flags() const { return flags_; }
    // A number of its own for each time the slot came to hold the write
    // lock, 0 while it does not: what its holder read of the table's files
    // under one number, nobody else can have written since.
    uint64_t WriteHold() const { return (flags_ & kSlotWriteLocked) != 0 ? writeHold_ : 0; }

    // False, taking nothing, when this slot already holds any of its locks.
    bool ReadLock();
    // True when the slot holds any of its locks, or took the read lock at the
    // first try; false, nothing waited for, while a writer holds the slot.
    bool TryReadLock();
    bool HoldsAnyLock() const {
        return (flags_ & (kSlotReadLocked | kSlotWriteLocked | kSlotTransLocked)) != 0;
    }
    void ReadUnlock();
    // With withTrans the slot's transaction byte is taken first (when not held);
    // the result tells whether this call took it.
    bool WriteLock(bool withTrans);
    // With withTrans the transaction byte goes too, but only when the write
    // lock took it: a byte held by a transaction (of this slot or of all
    // tables) stays with that transaction.
    void WriteUnlock(bool withTrans);
    // Whether a transaction of another session or process holds the
    // transaction byte now: one try to take it, given back at once.
    bool TransactionElsewhere();
    // False when the transaction byte is already held.
    bool TransLock();
    void TransUnlock();

private:
    friend class TDataDirectoryLocks;

    int64_t RegionStart() const;
    // One byte of the read region, tried as often as asked.
    bool TakeReadByte(uint16_t retryCount, uint16_t waitTime);
    [[noreturn]] void RaiseTableError(uint16_t code) const;
    [[noreturn]] void RaiseDatabaseError(uint16_t code) const;
    // Sets or clears flags; a write lock taken gets its hold number.
    void SetFlags(uint8_t flags, bool set);

    TDataDirectoryLocks& owner_;
    int32_t slot_;
    rtl::ShortString name_;
    uint8_t flags_ = 0;
    uint64_t writeHold_ = 0;
    uint16_t readPos_ = 0;
    bool transTakenByWrite_ = false;
};

class TDataDirectoryLocks {
public:
    explicit TDataDirectoryLocks(TDataDirectory& directory);
    TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
    TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;
    ~TDataDirectoryLocks();

    // Opens the lock file, creating it with one slot per table of the
    // directory when there is none, and loads the list. A lock file that
    // cannot be used makes the database read-only; only one that is a
    // symbolic link, FIFO, device or socket raises (11013, naming it).
    void Open();
    bool ReadOnly() const { return readOnly_; }

    // The slot of a table, appended to the lock file when the name is new
    // (names compare as file names do). Raises 9480 beyond 4096 slots.
    TDataTableLocks& GetTableLocks(const rtl::ShortString& name);
    const std::vector<std::unique_ptr<TDataTableLocks>>& Tables() const { return tables_; }
    // The counter last read or written; none before the first.
    std::optional<int32_t> ChangeCount() const { return changeCount_; }

    void LockFileRead();
    void UnlockFileRead();
    void LockFileWrite();
    void UnlockFileWrite();
    // Nothing is read when the counter shows no change since the last read.
    // A counter outside 1..INT32_MAX is a damaged file (9217).
    void ReadLockFile();
    void WriteLockFile();

    // The transaction byte of every slot (10229 / 10230).
    void TransLockAll();
    void TransUnlockAll();
    // Every slot's write region (10229 / 10230).
    void WriteLockAll();
    void WriteUnlockAll();
    // Whether this database holds the write region of every slot.
    bool AllTablesWriteLocked() const { return (allTablesFlags_ & kSlotWriteLocked) != 0; }

    rtl::ShortString GetDatabaseName() const;

private:
    friend class TDataTableLocks;

    bool LockRandomByte(uint16_t& pos, uint16_t retryCount, uint16_t waitTime, int64_t regionStart);
    bool UnlockRandomByte(uint16_t pos, int64_t regionStart);
    bool LockRange(uint16_t retryCount, uint16_t waitTime, int64_t offset, int64_t length);
    bool UnlockRange(int64_t offset, int64_t length);
    void CreateLockFile();
    bool OpenExisting();
    void ReleaseOpeningReadLock();
    void BuildTableList();
    // A slot holds the locks of all tables this database holds when it is added.
    std::unique_ptr<TDataTableLocks> MakeSlot(int32_t slot, const rtl::ShortString& name);
    // Position in Tables, -1 when absent.
    int32_t IndexOfTable(const rtl::ShortString& name) const;
    void CheckTableCapacity() const;
    void ClearTables() { tables_.clear(); }
    void SetTablesFlag(uint8_t flag, bool set);
    // The transaction or write region of every slot; failures raise 10229 and 10230.
    void LockAllTables(uint16_t retryCount, uint16_t waitTime, int64_t offset, int64_t length, uint8_t flag);
    void UnlockAllTables(int64_t offset, int64_t length, uint8_t flag);
    // Gives back the transaction byte or write region (flag) that a failed
    // release left with a slot: held, it would hold off every slot's lock.
    void ReleaseLeftSlotLocks(uint8_t flag);
    [[noreturn]] void RaiseDatabaseError(uint16_t code) const;
    // 9217: the file is shorter than its counter and length promise, or its counter is out of range.
    [[noreturn]] void RaiseDamaged() const;

    TDataDirectory& directory_;
    TEngineFile lockFile_;
    std::optional<int32_t> changeCount_;
    uint16_t readPos_ = 0;
    std::vector<std::unique_ptr<TDataTableLocks>> tables_;
    uint8_t allTablesFlags_ = 0;  // the transaction and write locks of all tables held
    bool readOnly_ = false;
};

}  // namespace zeltra
