#include "engine/storage/tables/lock_file.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/byte_helpers.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/os/os_files.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// The database lock file's own locks are tried this often, this far apart,
// whatever the settings: every process must give up after the same time.
constexpr uint16_t kLockFileRetryCount = 32768;
constexpr uint16_t kLockFileWaitTime = 3;
// Opening a lock file that another process is creating or writing.
constexpr int kOpenTries = 11;
constexpr auto kOpenRetryWait = std::chrono::milliseconds(100);
constexpr int64_t kSlotRegionSize = 65535;
constexpr int32_t kHeaderSize = 8;
// L can never exceed the list of the largest possible slot count.
constexpr int32_t kMaxListLength = 4 + kMaxLockSlots * 256;

// 1 .. 65534: the byte of a region that a reader holds.
uint16_t RandomRegionPos() {
    static std::mutex section;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(section);
    return static_cast<uint16_t>(
        std::max<uint32_t>(1, std::uniform_int_distribution<uint32_t>(0, 65534)(generator)));
}

void Wait(uint16_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const TEngineLimits& Limits() {
    return GetDataEngine().Limits();
}

}  // namespace

// ---- TDataDirectoryLocks ---------------------------------------------------

TDataDirectoryLocks::TDataDirectoryLocks(TDataDirectory& directory) : directory_(directory) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
    ClearTables();
    lockFile_.CloseFile();
}

void TDataDirectoryLocks::Open() {
    lockFile_.Name = directory_.Directory().str() + GetDataEngine().LockFileName.str();
    lockFile_.InMemory = directory_.IsInMemory();
    lockFile_.Hidden = true;
    if (!lockFile_.Exists()) {
        try {
            CreateLockFile();
        } catch (const std::exception&) {
            // Another process made it first, or nothing half made stays: the
            // list is read again from whatever file there is.
            lockFile_.CloseFile();
            ClearTables();
            readOnly_ = true;
        }
    }
    lockFile_.Exclusive = false;
    bool opened = false;
    // The first attempt's open asks itself whether the file is there.
    for (int attempt = 0; attempt < kOpenTries && !opened && (attempt == 0 || lockFile_.Exists());
         ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kOpenRetryWait);
        opened = OpenExisting();
    }
    if (!lockFile_.IsOpen) readOnly_ = true;
}

void TDataDirectoryLocks::CreateLockFile() {
    lockFile_.Exclusive = true;
    // Only a new file: emptying one that another process has just made would
    // give its tables other slots than that process gave them.
    lockFile_.CreateNewFile();
    changeCount_.reset();
    BuildTableList();
    WriteLockFile();
    lockFile_.CloseFile();
}

bool TDataDirectoryLocks::OpenExisting() {
    try {
        if (!lockFile_.IsOpen) {
            lockFile_.ReadOnly = false;
            lockFile_.OpenFile();
        }
        // A handle that may only read takes shared byte-range locks, which
        // exclude nobody else who holds such a handle: no locking at all then.
        readOnly_ = lockFile_.ReadOnlyAttribute || lockFile_.ReadOnly;
        // Also when made here: others may have added names since.
        LockFileRead();
        try {
            ReadLockFile();
        } catch (...) {
            ReleaseOpeningReadLock();
            throw;
        }
        ReleaseOpeningReadLock();
        return true;
    } catch (const std::exception&) {
        // The open refuses a link, FIFO, device or socket: whoever else may
        // write the folder could have planted it, to lead to a file of this
        // user's or to keep his open waiting. No lock file is there to go
        // without, so the refusal stands.
        const std::string_view name = lockFile_.Name.view();
        if (!lockFile_.InMemory && (os::IsOSFileLink(name) || os::IsOSSpecialFile(name))) throw;
        return false;
    }
}

void TDataDirectoryLocks::ReleaseOpeningReadLock() {
    try {
        UnlockFileRead();
    } catch (...) {
        // A read byte that would not come free would make this process wait
        // on itself the next time it writes the list. Nothing else is locked
        // yet: closing drops the byte, and the next attempt opens afresh.
        lockFile_.CloseFile();
        throw;
    }
}

void TDataDirectoryLocks::BuildTableList() {
    ClearTables();
    std::vector<rtl::ShortString> names;
    directory_.ListTableNames(names);
    for (const auto& name : names) {
        CheckTableCapacity();
        tables_.push_back(MakeSlot(static_cast<int32_t>(tables_.size()) + 1, name));
    }
}

std::unique_ptr<TDataTableLocks> TDataDirectoryLocks::MakeSlot(int32_t slot, const rtl::ShortString& name) {
    auto locks = std::make_unique<TDataTableLocks>(*this, slot, name);
    // The locks of all tables cover the regions of slots added after them too.
    locks->SetFlags(allTablesFlags_, true);
    return locks;
}

int32_t TDataDirectoryLocks::IndexOfTable(const rtl::ShortString& name) const {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        if (CompareFileNames(tables_[i]->GetName(), name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

void TDataDirectoryLocks::CheckTableCapacity() const {
    if (tables_.size() >= kMaxLockSlots) RaiseDatabaseError(ZELTRA_DATABASEFULL);
}

TDataTableLocks& TDataDirectoryLocks::GetTableLocks(const rtl::ShortString& name) {
    LockFileWrite();
    try {
        ReadLockFile();
        int32_t index = IndexOfTable(name);
        if (index < 0) {
            CheckTableCapacity();
            tables_.push_back(MakeSlot(static_cast<int32_t>(tables_.size()) + 1, name));
            index = static_cast<int32_t>(tables_.size()) - 1;
            try {
                WriteLockFile();
            } catch (...) {
                // A slot the file does not list may go to another name elsewhere.
                tables_.pop_back();
                throw;
            }
        }
        UnlockFileWrite();
        return *tables_[static_cast<std::size_t>(index)];
    } catch (...) {
        UnlockFileWrite();
        throw;
    }
}

void TDataDirectoryLocks::ReadLockFile() {
    if (readOnly_) return;
    uint8_t header[kHeaderSize];
    const int32_t headerBytes = lockFile_.ReadAt(0, header, kHeaderSize);
    // An empty file is one whose creator died before writing it: no names yet.
    if (headerBytes == 0) return;
    if (headerBytes < 4) RaiseDamaged();
    const int32_t counter = rtl::LoadLE<int32_t>(header);
    if (counter < 1) RaiseDamaged();
    if (counter == changeCount_) return;
    const int32_t listLength = headerBytes == kHeaderSize ? rtl::LoadLE<int32_t>(header + 4) : 0;
    if (listLength < 4 || listLength > kMaxListLength) RaiseDamaged();
    std::vector<uint8_t> list(static_cast<std::size_t>(listLength - 4));
    const int32_t listBytes = static_cast<int32_t>(list.size());
    if (lockFile_.ReadAt(kHeaderSize, list.data(), listBytes) != listBytes) RaiseDamaged();
    std::size_t pos = 0;
    for (int32_t slot = 1; pos < list.size(); ++slot) {
        const std::size_t length = list[pos];
        if (pos + 1 + length > list.size() || slot > kMaxLockSlots) RaiseDamaged();
        if (slot > static_cast<int32_t>(tables_.size())) {
            const std::string_view name(reinterpret_cast<const char*>(list.data() + pos + 1), length);
            tables_.push_back(MakeSlot(slot, name));
        }
        pos += 1 + length;
    }
    changeCount_ = counter;
}

void TDataDirectoryLocks::WriteLockFile() {
    if (readOnly_) return;
    std::vector<uint8_t> buffer(kHeaderSize);
    for (const auto& table : tables_) {
        const rtl::ShortString& name = table->GetName();
        buffer.push_back(static_cast<uint8_t>(name.size()));
        buffer.insert(buffer.end(), name.data(), name.data() + name.size());
    }
    const int32_t counter = IncCounter(changeCount_.value_or(0));
    rtl::StoreLE<int32_t>(buffer.data(), counter);
    rtl::StoreLE<int32_t>(buffer.data() + 4, static_cast<int32_t>(buffer.size()) - 4);
    lockFile_.WriteAt(0, buffer.data(), static_cast<int32_t>(buffer.size()));
    lockFile_.FlushFile();
    changeCount_ = counter;
}

void TDataDirectoryLocks::RaiseDamaged() const {
    GetDataEngine().RaiseError(ZELTRA_READERR, {.TableName = lockFile_.GetFileName()});
}

bool TDataDirectoryLocks::LockRandomByte(uint16_t& pos, uint16_t retryCount, uint16_t waitTime,
                                         int64_t regionStart) {
    pos = RandomRegionPos();
    if (readOnly_) return true;
    for (uint32_t failures = 0;; pos = RandomRegionPos()) {
        if (lockFile_.LockRegion(true, regionStart + pos - 1, 1)) return true;
        if (++failures > retryCount) return false;
        Wait(waitTime);
    }
}

bool TDataDirectoryLocks::UnlockRandomByte(uint16_t pos, int64_t regionStart) {
    return readOnly_ || lockFile_.LockRegion(false, regionStart + pos - 1, 1);
}

bool TDataDirectoryLocks::LockRange(uint16_t retryCount, uint16_t waitTime, int64_t offset, int64_t length) {
    if (readOnly_) return true;
    for (uint32_t failures = 0;;) {
        if (lockFile_.LockRegion(true, offset, length)) return true;
        if (++failures > retryCount) return false;
        Wait(waitTime);
    }
}

bool TDataDirectoryLocks::UnlockRange(int64_t offset, int64_t length) {
    return readOnly_ || lockFile_.LockRegion(false, offset, length);
}

void TDataDirectoryLocks::LockFileRead() {
    if (!LockRandomByte(readPos_, kLockFileRetryCount, kLockFileWaitTime, Limits().DatabaseLockBase))
        RaiseDatabaseError(ZELTRA_LOCKREADLOCK);
}

void TDataDirectoryLocks::UnlockFileRead() {
    if (!UnlockRandomByte(readPos_, Limits().DatabaseLockBase)) RaiseDatabaseError(ZELTRA_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::LockFileWrite() {
    if (!LockRange(kLockFileRetryCount, kLockFileWaitTime, Limits().DatabaseLockBase,
                   Limits().DatabaseLockSize))
        RaiseDatabaseError(ZELTRA_LOCKWRITELOCK);
}

void TDataDirectoryLocks::UnlockFileWrite() {
    if (!UnlockRange(Limits().DatabaseLockBase, Limits().DatabaseLockSize))
        RaiseDatabaseError(ZELTRA_LOCKWRITEUNLOCK);
}

void TDataDirectoryLocks::SetTablesFlag(uint8_t flag, bool set) {
    if (set)
        allTablesFlags_ |= flag;
    else
        allTablesFlags_ &= static_cast<uint8_t>(~flag);
    for (const auto& table : tables_) table->SetFlags(flag, set);
}

void TDataDirectoryLocks::LockAllTables(uint16_t retryCount, uint16_t waitTime, int64_t offset,
                                        int64_t length, uint8_t flag) {
    if (!LockRange(retryCount, waitTime, offset, length)) RaiseDatabaseError(ZELTRA_TRANSLOCK);
    SetTablesFlag(flag, true);
}

void TDataDirectoryLocks::UnlockAllTables(int64_t offset, int64_t length, uint8_t flag) {
    if (!UnlockRange(offset, length)) RaiseDatabaseError(ZELTRA_TRANSUNLOCK);
    SetTablesFlag(flag, false);
}

void TDataDirectoryLocks::ReleaseLeftSlotLocks(uint8_t flag) {
    // No slot's lock of that kind is wanted while the database takes them all.
    if ((allTablesFlags_ & flag) != 0) return;
    for (const auto& table : tables_) {
        if ((table->flags_ & flag) == 0) continue;
        if (flag == kSlotTransLocked)
            table->TransUnlock();
        else
            table->WriteUnlock(false);
    }
}

void TDataDirectoryLocks::TransLockAll() {
    ReleaseLeftSlotLocks(kSlotTransLocked);
    const TDataEngine& engine = GetDataEngine();
    LockAllTables(engine.TableTransLockRetryCount, engine.TableTransLockWaitTime,
                  Limits().DatabaseLockBase - Limits().TransLockSize, Limits().TransLockSize,
                  kSlotTransLocked);
}

void TDataDirectoryLocks::TransUnlockAll() {
    UnlockAllTables(Limits().DatabaseLockBase - Limits().TransLockSize, Limits().TransLockSize,
                    kSlotTransLocked);
}

void TDataDirectoryLocks::WriteLockAll() {
    ReleaseLeftSlotLocks(kSlotWriteLocked);
    const TDataEngine& engine = GetDataEngine();
    LockAllTables(engine.TableWriteLockRetryCount, engine.TableWriteLockWaitTime,
                  Limits().TableWriteLockBase - Limits().AllTablesLockSize, Limits().AllTablesLockSize,
                  kSlotWriteLocked);
}

void TDataDirectoryLocks::WriteUnlockAll() {
    UnlockAllTables(Limits().TableWriteLockBase - Limits().AllTablesLockSize, Limits().AllTablesLockSize,
                    kSlotWriteLocked);
}

rtl::ShortString TDataDirectoryLocks::GetDatabaseName() const {
    return directory_.GetDisplayName();
}

void TDataDirectoryLocks::RaiseDatabaseError(uint16_t code) const {
    GetDataEngine().RaiseError(code, {.DatabaseName = GetDatabaseName()});
}

// ---- TDataTableLocks -------------------------------------------------------

rtl::ShortString TDataTableLocks::GetDatabaseName() const {
    return owner_.GetDatabaseName();
}

int64_t TDataTableLocks::RegionStart() const {
    return Limits().TableReadLockBase - slot_ * kSlotRegionSize;
}

bool TDataTableLocks::TakeReadByte(uint16_t retryCount, uint16_t waitTime) {
    if (!owner_.LockRandomByte(readPos_, retryCount, waitTime, RegionStart())) return false;
    flags_ |= kSlotReadLocked;
    return true;
}

bool TDataTableLocks::ReadLock() {
    if (HoldsAnyLock()) return false;
    const TDataEngine& engine = GetDataEngine();
    if (!TakeReadByte(engine.TableReadLockRetryCount, engine.TableReadLockWaitTime))
        RaiseTableError(ZELTRA_READLOCK);
    return true;
}

bool TDataTableLocks::TryReadLock() {
    return HoldsAnyLock() || TakeReadByte(0, 0);
}

void TDataTableLocks::ReadUnlock() {
    if ((flags_ & kSlotReadLocked) == 0) return;
    if (!owner_.UnlockRandomByte(readPos_, RegionStart())) RaiseTableError(ZELTRA_READUNLOCK);
    flags_ &= static_cast<uint8_t>(~kSlotReadLocked);
}

bool TDataTableLocks::WriteLock(bool withTrans) {
    if ((flags_ & kSlotWriteLocked) != 0) return false;
    const TDataEngine& engine = GetDataEngine();
    const int64_t transByte = Limits().DatabaseLockBase - slot_;
    bool tookTrans = false;
    if (withTrans && (flags_ & kSlotTransLocked) == 0) {
        if (!owner_.LockRange(engine.TableWriteLockRetryCount, engine.TableWriteLockWaitTime, transByte, 1))
            RaiseTableError(ZELTRA_WRITELOCK);
        flags_ |= kSlotTransLocked;
        tookTrans = true;
    }
    if (owner_.LockRange(engine.TableWriteLockRetryCount, engine.TableWriteLockWaitTime, RegionStart(),
                         kSlotRegionSize)) {
        SetFlags(kSlotWriteLocked, true);
        // A byte an earlier write could not give back is still this write's to release.
        transTakenByWrite_ = transTakenByWrite_ || tookTrans;
        return tookTrans;
    }
    // Only a byte taken here goes: one held before belongs to a running transaction.
    if (tookTrans) {
        owner_.UnlockRange(transByte, 1);
        flags_ &= static_cast<uint8_t>(~kSlotTransLocked);
    }
    RaiseTableError(ZELTRA_WRITELOCK);
}

void TDataTableLocks::WriteUnlock(bool withTrans) {
    const bool releaseTrans = withTrans && transTakenByWrite_;
    if ((flags_ & kSlotWriteLocked) == 0 && !releaseTrans) return;
    if ((flags_ & kSlotWriteLocked) != 0) {
        if (!owner_.UnlockRange(RegionStart(), kSlotRegionSize)) RaiseTableError(ZELTRA_WRITEUNLOCK);
        SetFlags(kSlotWriteLocked, false);
    }
    if (!releaseTrans) return;
    // Marked released only once it is: a byte kept by a failed release is
    // tried again by the next unlock instead of holding off every writer.
    if (!owner_.UnlockRange(Limits().DatabaseLockBase - slot_, 1)) RaiseTableError(ZELTRA_WRITEUNLOCK);
    transTakenByWrite_ = false;
    flags_ &= static_cast<uint8_t>(~kSlotTransLocked);
}

bool TDataTableLocks::TransactionElsewhere() {
    if ((flags_ & kSlotTransLocked) != 0) return false;
    const int64_t transByte = Limits().DatabaseLockBase - slot_;
    if (!owner_.LockRange(0, 0, transByte, 1)) return true;
    if (!owner_.UnlockRange(transByte, 1)) RaiseTableError(ZELTRA_UNLOCKFAILED);
    return false;
}

bool TDataTableLocks::TransLock() {
    if ((flags_ & kSlotTransLocked) != 0) return false;
    const TDataEngine& engine = GetDataEngine();
    if (!owner_.LockRange(engine.TableTransLockRetryCount, engine.TableTransLockWaitTime,
                          Limits().DatabaseLockBase - slot_, 1))
        RaiseDatabaseError(ZELTRA_TRANSLOCK);
    flags_ |= kSlotTransLocked;
    return true;
}

void TDataTableLocks::TransUnlock() {
    if ((flags_ & kSlotTransLocked) == 0) return;
    if (!owner_.UnlockRange(Limits().DatabaseLockBase - slot_, 1)) RaiseDatabaseError(ZELTRA_TRANSUNLOCK);
    flags_ &= static_cast<uint8_t>(~kSlotTransLocked);
    // A byte a failed write release had kept went with it.
    transTakenByWrite_ = false;
}

void TDataTableLocks::SetFlags(uint8_t flags, bool set) {
    static std::atomic<uint64_t> lastHold{0};
    if (set && (flags & kSlotWriteLocked) != 0 && (flags_ & kSlotWriteLocked) == 0) writeHold_ = ++lastHold;
    if (set)
        flags_ |= flags;
    else
        flags_ &= static_cast<uint8_t>(~flags);
}

void TDataTableLocks::RaiseTableError(uint16_t code) const {
    GetDataEngine().RaiseError(code, {.DatabaseName = GetDatabaseName(), .TableName = name_});
}

void TDataTableLocks::RaiseDatabaseError(uint16_t code) const {
    owner_.RaiseDatabaseError(code);
}

}  // namespace zeltra
