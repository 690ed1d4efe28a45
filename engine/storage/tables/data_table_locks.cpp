// The table's locks and its share of a transaction. Locks on the data file
// (records, the table, semaphores) are tried with the session's retries; the
// lock slot's read, write and transaction locks come from the lock file.
// Inside a transaction no lock is released: a release is only recorded and
// carried out when the transaction ends.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/lock_file.h"

namespace zeltra {
namespace {

// Grows by half at least: a long INSERT locks one new record after another,
// and each growth by one would resize both bitmaps for every row. The bits
// past the highest record locked are clear, as past any record never locked.
void CoverRecord(TRecordsBitmap& bitmap, int32_t recordNo) {
    if (recordNo <= bitmap.Size()) return;
    const int64_t grown = int64_t{bitmap.Size()} + bitmap.Size() / 2;
    bitmap.SetSize(static_cast<int32_t>(std::clamp<int64_t>(grown, recordNo, INT32_MAX)));
}

}  // namespace

void TDataTable::WaitBeforeRetry() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(GetSession().LockWaitTime()));
}

bool TDataTable::LockWithRetries(const std::function<bool()>& tryLock,
                                 const std::function<void()>& afterFailure,
                                 const std::function<void()>& beforeRetry) {
    for (uint32_t failures = 0; !tryLock();) {
        if (afterFailure) afterFailure();
        if (++failures > GetSession().LockRetryCount()) return false;
        WaitBeforeRetry();
        if (beforeRetry) beforeRetry();
    }
    return true;
}

// ---- Record locks ----------------------------------------------------------------

bool TDataTable::LockRecord(int32_t recordNo) {
    if (tableLocked_ || tableUnlockPending_) return false;
    if (recordNo <= 0 || IsRecordLocked(recordNo)) RaiseError(ZELTRA_RECLOCKFAILED);
    if (IsRemote()) return NoteServedRecordLock(recordNo);
    if (readOnly_) RaiseError(ZELTRA_OSEACCES);
    bool changed = false;
    if (!IsRecordUnlockPending(recordNo) && !LockedInMemoryOnly(recordNo)) {
        // Without strict change detection the record is locked under the
        // table's read lock, let go while waiting so that the holder of the
        // record can take the write lock it needs to finish.
        const bool underReadLock = !StrictChangeDetection();
        if (underReadLock) changed = ReadLock();
        const bool locked = LockWithRetries([&] { return dataFile_.LockRecord(recordNo); },
                                            [&] {
                                                if (underReadLock) ReadUnlock();
                                            },
                                            [&] {
                                                if (underReadLock) changed = ReadLock() || changed;
                                            });
        if (!locked) RaiseError(ZELTRA_RECLOCKFAILED);
    }
    NoteRecordLocked(recordNo);
    return changed;
}

void TDataTable::NoteRecordLocked(int32_t recordNo) {
    CoverRecord(lockedRecords_, recordNo);
    CoverRecord(pendingUnlocks_, recordNo);
    lockedRecords_.Include(recordNo);
    pendingUnlocks_.Exclude(recordNo);
}

void TDataTable::NoteRecordUnlocked(int32_t recordNo) {
    lockedRecords_.Exclude(recordNo);
    pendingUnlocks_.Exclude(recordNo);
}

void TDataTable::UnlockRecord(int32_t recordNo) {
    if (tableLocked_ || tableUnlockPending_) return;
    if (recordNo > 0 && (IsRecordLocked(recordNo) || IsRecordUnlockPending(recordNo))) {
        if (inTransaction_) {
            lockedRecords_.Exclude(recordNo);
            pendingUnlocks_.Include(recordNo);
            return;
        }
        if (IsRemote()) return NoteServedRecordUnlock(recordNo);
        if (LockedInMemoryOnly(recordNo) || dataFile_.UnlockRecord(recordNo))
            return NoteRecordUnlocked(recordNo);
    }
    RaiseError(ZELTRA_UNLOCKFAILED);
}

void TDataTable::UnlockAllRecords(bool pending) {
    const TRecordsBitmap& records = pending ? pendingUnlocks_ : lockedRecords_;
    if (!inTransaction_ && !IsRemote() && !tableLocked_ && !tableUnlockPending_)
        ReleaseFileRecordLocks(records);
    for (int32_t recordNo = 0; records.FindNext(recordNo, 1);) UnlockRecord(recordNo);
    if (pending ? tableUnlockPending_ : tableLocked_) UnlockTable();
}

// A transaction that changed rows all over the table ends holding a lock on
// each: released one by one, every release would walk all the others the
// system keeps for the file.
void TDataTable::ReleaseFileRecordLocks(const TRecordsBitmap& records) {
    std::vector<int32_t> onFile;
    for (int32_t recordNo = 0; records.FindNext(recordNo, 1);)
        if (!LockedInMemoryOnly(recordNo)) onFile.push_back(recordNo);
    if (onFile.empty()) return;
    std::reverse(onFile.begin(), onFile.end());
    const int32_t released = dataFile_.UnlockRecords(onFile);
    for (int32_t n = 0; n < released; ++n) NoteRecordUnlocked(onFile[static_cast<std::size_t>(n)]);
    if (static_cast<std::size_t>(released) < onFile.size()) RaiseError(ZELTRA_UNLOCKFAILED);
}

// ---- The table lock --------------------------------------------------------------

bool TDataTable::LockTable() {
    if (tableLocked_ || lockedRecords_.CountSet() > 0 || pendingUnlocks_.CountSet() > 0)
        RaiseError(ZELTRA_LOCKED);
    if (IsRemote()) return NoteServedTableLock();
    if (readOnly_) RaiseError(ZELTRA_OSEACCES);
    bool changed = false;
    if (!tableUnlockPending_) {
        if (!LockWithRetries([&] { return dataFile_.LockTable(); })) RaiseError(ZELTRA_LOCKED);
        // A transaction of another session or process that is open would
        // make every write under the table lock wait for its end: the lock
        // waits for it too, and is refused when it outlasts the retries.
        RunOrUndo(
            [&] {
                if (lockSlot_ != nullptr &&
                    !LockWithRetries([&] { return !lockSlot_->TransactionElsewhere(); }))
                    RaiseError(ZELTRA_LOCKED);
            },
            [&] { dataFile_.UnlockTable(); });
        if (lockSlot_ != nullptr && lockSlot_->Flags() == 0)
            changed = RereadOrRelease([&] { dataFile_.UnlockTable(); });
    }
    tableLocked_ = true;
    return changed;
}

void TDataTable::UnlockTable() {
    if (tableLocked_ || tableUnlockPending_) {
        if (inTransaction_) {
            tableUnlockPending_ = true;
            tableLocked_ = false;
            return;
        }
        if (IsRemote()) return NoteServedTableUnlock();
        if (dataFile_.UnlockTable()) {
            tableLocked_ = false;
            tableUnlockPending_ = false;
            return;
        }
    }
    RaiseError(ZELTRA_UNLOCKFAILED);
}

// ---- Semaphores ------------------------------------------------------------------

bool TDataTable::LockSemaphore(int32_t number) {
    if (number < 1 || number > semaphores_.Size() || readOnly_) return false;
    if (!LockWithRetries([&] { return dataFile_.LockSemaphore(number); })) return false;
    semaphores_.Include(number);
    return true;
}

bool TDataTable::UnlockSemaphore(int32_t number) {
    if (number < 1 || number > semaphores_.Size() || !dataFile_.UnlockSemaphore(number)) return false;
    semaphores_.Exclude(number);
    return true;
}

void TDataTable::UnlockAllSemaphores() {
    for (int32_t number = 0; semaphores_.FindNext(number, 1);) UnlockSemaphore(number);
}

// ---- The lock slot's read and write locks ----------------------------------------

bool TDataTable::RereadOrRelease(const std::function<void()>& release, const TDataHeader* stored) {
    try {
        return RereadHeaders(stored);
    } catch (...) {
        // A lock kept after its step failed would hold off every other writer.
        release();
        throw;
    }
}

bool TDataTable::ReadLock() {
    if (lockSlot_ == nullptr || tableLocked_) return false;
    if (!lockSlot_->ReadLock()) return false;
    return RereadUnderReadLock();
}

bool TDataTable::TryReadLock() {
    if (ReadLockHeld()) return true;
    if (!lockSlot_->TryReadLock()) return false;
    RereadUnderReadLock();
    return true;
}

bool TDataTable::RereadUnderReadLock() {
    const auto release = [&] { lockSlot_->ReadUnlock(); };
    std::optional<TDataHeader> stored;
    RunOrUndo([&] { stored = OpenJournalMadeSinceOpen(); }, release);
    // Let go of meanwhile, the lock may have let another writer in.
    if (RecoverStoppedCommitBeforeRead()) stored.reset();
    return RereadOrRelease(release, stored ? &*stored : nullptr);
}

// A table just created, restored or copied, or closed by a user who held it
// alone, has no journal until a writer opens it; a reader who may not write
// does not make one. The header read here is the one the re-read takes: the
// look costs nothing while there is no journal.
std::optional<TDataHeader> TDataTable::OpenJournalMadeSinceOpen() {
    // The transaction keeps writers out, and its headers are not read again.
    if (inTransaction_) return std::nullopt;
    TDataHeader stored = dataFile_.ReadStoredHeader();
    if (stored.JournalMade() && JournalsCommits() && !(journal_ && journal_->IsOpen()))
        Journal().OpenForTable();
    return stored;
}

// A writer keeps the write lock, which excludes readers, until it cleared
// its journal: a journal that holds a commit under a read lock is a stopped
// commit's, whose bytes the files may hold in part, or whole while it is
// still to be put back. It is put back before anything is read.
bool TDataTable::RecoverStoppedCommitBeforeRead() {
    if (!journal_ || !journal_->IsOpen()) return false;
    bool held = true;
    try {
        if (!journal_->HoldsCommit()) return false;
        if (readOnly_) {
            CheckStoppedCommitReadable();
            return false;
        }
        if (!commitUndo_.Empty() && journal_->StillHoldsOwnCommit()) return false;
        lockSlot_->ReadUnlock();
        held = false;
        if (std::optional<std::string> line = RecoverJournalUnderWriteLock())
            openFindings_.push_back(std::move(*line));
        held = lockSlot_->ReadLock();
    } catch (...) {
        if (held) lockSlot_->ReadUnlock();
        throw;
    }
    return true;
}

bool TDataTable::ReadLockHeld() const {
    return lockSlot_ == nullptr || tableLocked_ || lockSlot_->HoldsAnyLock();
}

void TDataTable::ReadUnlock() {
    if (lockSlot_ == nullptr || tableLocked_) return;
    lockSlot_->ReadUnlock();
}

// Taken under the table lock too: that lock keeps out other sessions'
// record locks, not their transactions, which read their headers when they
// started and write whatever their caches hold when they commit. Only the
// transaction byte makes a writer wait for them.
bool TDataTable::WriteLock() {
    if (readOnly_) RaiseError(ZELTRA_OSEACCES);
    if (lockSlot_ == nullptr) return false;
    if ((lockSlot_->Flags() & kSlotWriteLocked) != 0) return false;
    // Outside a transaction the transaction byte comes too, so that a writer
    // waits while another session's transaction holds it.
    lockSlot_->WriteLock(!inTransaction_);
    // A commit stopped by a crash or a kill left its journal: put back before
    // anything is read or written. Not this table's own failed write, which
    // its rollback or its next attempt deals with.
    RunOrUndo(
        [&] {
            if (std::optional<std::string> line = RecoverStoppedCommit())
                openFindings_.push_back(std::move(*line));
        },
        [&] { lockSlot_->WriteUnlock(!inTransaction_); });
    return RereadOrRelease([&] { lockSlot_->WriteUnlock(!inTransaction_); });
}

void TDataTable::WriteUnlock() {
    if (lockSlot_ == nullptr) return;
    lockSlot_->WriteUnlock(!inTransaction_);
}

// ---- Transactions ----------------------------------------------------------------

void TDataTable::StartTransaction() {
    if (readOnly_ || inTransaction_) return;
    if (exclusive_) WriteBuffers({});
    if (lockSlot_ != nullptr) {
        // Without a list of tables the database holds the transaction lock of all tables already.
        const bool took = database_.RestrictedTransaction() && lockSlot_->TransLock();
        const auto release = [&] {
            if (took) lockSlot_->TransUnlock();
        };
        // A stopped commit is put back first, here or by another process
        // that found it meanwhile; the headers the transaction goes by are
        // read after, since no write reads them again until it commits. A
        // failed write of this table's own is dealt with apart.
        RunOrUndo(
            [&] {
                if (std::optional<std::string> line = RecoverJournalUnderWriteLock())
                    openFindings_.push_back(std::move(*line));
            },
            release);
        RereadOrRelease(release);
    }
    // The transaction lock keeps other sessions from appending; without a
    // lock slot every record lock goes to the file.
    firstUncommittedSlot_ = lockSlot_ != nullptr ? GetRecordSlotCount() + 1 : 0;
    inTransaction_ = true;
}

void TDataTable::LockCommittedSlots() {
    std::vector<int32_t> held;
    for (const TRecordsBitmap* bitmap : {&lockedRecords_, &pendingUnlocks_}) {
        const auto from = static_cast<std::ptrdiff_t>(held.size());
        for (int32_t recordNo = firstUncommittedSlot_ - 1; bitmap->FindNext(recordNo, 1);)
            held.push_back(recordNo);
        std::inplace_merge(held.begin(), held.begin() + from, held.end());
    }
    // The rows a long INSERT wrote lie side by side: each run is one lock of the file.
    for (std::size_t first = 0; first < held.size();) {
        std::size_t end = first + 1;
        while (end < held.size() && held[end] == held[end - 1] + 1) ++end;
        if (!dataFile_.LockRecords(held[first], static_cast<int32_t>(end - first)))
            RaiseError(ZELTRA_RECLOCKFAILED);
        first = end;
    }
    firstUncommittedSlot_ = GetRecordSlotCount() + 1;
}

void TDataTable::RollbackTransaction() {
    if (readOnly_ || !inTransaction_) return;
    ++rollbackCount_;
    try {
        if (commitUndo_.Empty()) {
            // Everything changed since the start was only ever in the caches.
            DiscardBuffers(true, true, true);
        } else {
            // A commit that failed part-way left some of what it wrote on
            // disk: the rows before the transaction are whole only once that
            // is put back.
            PutBackFailedCommit();
        }
        ReleaseCommitWriteLock();
    } catch (...) {
        // The transaction stays with its locks for another rollback: ended,
        // it would keep the transaction's counts and a lock that nothing
        // releases any more. What it wrote is dropped or half put back, so
        // no commit may follow (see CommitTransaction).
        commitRefusal_ = std::current_exception();
        throw;
    }
    commitRefusal_ = nullptr;
    inTransaction_ = false;
    UnlockAllRecords(true);
    firstUncommittedSlot_ = 0;
    if (lockSlot_ != nullptr && database_.RestrictedTransaction()) lockSlot_->TransUnlock();
}

void TDataTable::CheckCommitAllowed() const {
    // After a failed rollback the headers in memory are the transaction's,
    // its units gone or partly put back: written, they would count units the
    // disk does not hold. After a failed write the caches hold half a row.
    if (inTransaction_ && commitRefusal_) std::rethrow_exception(commitRefusal_);
}

void TDataTable::CommitTransaction(bool /*flush*/, bool endTransaction) {
    if (readOnly_ || !inTransaction_) return;
    // Always flushed, as a transaction's commit always was: one not asked to
    // flush is as durable against a crash as before the journal.
    BeginCommit(true, {});
    WriteCommit(true, endTransaction);
    ClearJournal(true);
    EndCommit(endTransaction);
}

void TDataTable::BeginCommit(bool flush, const std::string& superJournal) {
    CheckCommitAllowed();
    // Kept until the commit point is passed, or until the rollback after a
    // failure: let go before, other processes would read the mix of old and
    // new units the commit left on disk, and could not tell its journal from
    // a stopped one.
    if (lockSlot_ != nullptr && (lockSlot_->Flags() & kSlotWriteLocked) == 0) {
        lockSlot_->WriteLock(false);
        commitWriteLocked_ = true;
    }
    if (CommitWrites()) JournalCommit(flush, superJournal);
}

void TDataTable::WriteCommit(bool flush, bool endTransaction) {
    // A commit that fails leaves the transaction running with its locks,
    // the write lock too: what was not written stays in the caches for
    // another commit, and what was is saved for a rollback.
    inTransaction_ = false;
    RunOrUndo([&] { WriteUnits({.DropBuffers = endTransaction}, flush); }, [&] { inTransaction_ = true; });
    inTransaction_ = true;
}

void TDataTable::EndCommit(bool endTransaction) {
    commitUndo_.Clear();
    ++commitCount_;
    TFirstFailure releaseFailure;
    // Written, the commit stands: a write lock that was not let go is
    // released by the table's next write.
    releaseFailure.Try([&] { ReleaseCommitWriteLock(); });
    // From here on the commit is made: the transaction ends (or goes on)
    // whatever letting go of its locks meets, and that failure is raised last.
    inTransaction_ = !endTransaction;
    if (!endTransaction) {
        if (firstUncommittedSlot_ > 0) releaseFailure.Try([&] { LockCommittedSlots(); });
    } else {
        if (lockSlot_ != nullptr && database_.RestrictedTransaction())
            releaseFailure.Try([&] { lockSlot_->TransUnlock(); });
        releaseFailure.Try([&] { UnlockAllRecords(true); });
        // The locks still held on the transaction's new records were noted in
        // memory only: other processes see those rows now, so the file must hold them.
        if (firstUncommittedSlot_ > 0) releaseFailure.Try([&] { LockCommittedSlots(); });
        firstUncommittedSlot_ = 0;
    }
    releaseFailure.RaiseIfAny();
}

void TDataTable::MovePastChangeCount(uint32_t shown) {
    // Another process may have read the failed commit's data header and
    // cached the table under its counter; the header put back must not reach
    // that counter again with other contents, or that process would never
    // read the table anew.
    while (dataFile_.GetChangeCount() < shown) dataFile_.MarkHeaderChanged();
    dataFile_.WriteHeader(false);
    dataFile_.EngineFile().FlushFile();
}

void TDataTable::ReleaseCommitWriteLock() {
    if (std::exchange(commitWriteLocked_, false)) lockSlot_->WriteUnlock(false);
}

void TDataTable::UnderWriteLock(const std::function<void()>& step) {
    // Without a list of tables the database holds the write lock of all tables already.
    if (lockSlot_ == nullptr) return step();
    WithSlotWriteLock(*lockSlot_, false, step);
}

void TDataTable::WithSlotWriteLock(TDataTableLocks& slot, bool withTrans, const std::function<void()>& step) {
    const bool take = (slot.Flags() & kSlotWriteLocked) == 0;
    if (take) slot.WriteLock(withTrans);
    try {
        step();
    } catch (...) {
        if (take) slot.WriteUnlock(withTrans);
        throw;
    }
    if (take) slot.WriteUnlock(withTrans);
}

}  // namespace zeltra
