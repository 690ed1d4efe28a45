// Appending, changing and deleting records through a cursor.
//
// A write outside a transaction runs under the table's write lock and locks
// its record; both go before the write returns, also when it fails. Every
// check that can refuse a record (triggers, required and bound checks,
// unique keys, the record that changed meanwhile) comes before the first
// change to a cached unit, so a refused record leaves the three files as they
// were; a failure after that point (a file error) drops the unwritten changes
// of the caches outside a transaction, so the files stay as the last
// completed write left them (a table held exclusively puts back only the
// write's own changes, its caches holding earlier ones). A write that fails while the caches go to disk
// keeps them instead and writes them once more: part of it may be on disk
// already, and only the whole of it makes the files agree again. When that
// second try succeeds the record is written and the write reports success (a
// caller told otherwise would write the record twice); a write that keeps
// failing reports its first error and leaves the caches to the next flush.
// Failures pass through the engine's record-error hook, which may retry the
// whole write, abort it silently or let it fail; once the record is on the
// disk none does: a retry would write it twice. The reposition after a
// durable write that fails is raised when the write has completed. A
// change's locks that will not go once its record is written are no failure
// of the write either: ModifyRecord raises that release's own error (10228
// for the write lock, 10242 for a record lock) only after the hook, with the
// record written; the lock stays held for the next release or the table's close.
#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

constexpr std::size_t kLinkOffset = 1;
constexpr std::size_t kHashOffset = 9;

void PutLink(uint8_t* record, int32_t recordNo) {
    rtl::StoreLE<int32_t>(record + kLinkOffset, recordNo);
}

std::span<const uint8_t> ImageOf(const TRecord& record) {
    return {record.Data(), static_cast<std::size_t>(record.Size())};
}

// A failed write gives back the pages its unique checks still hold before
// its caches are dropped or written again: a flush refuses a pinned page.
void ReleaseHeldPages(std::vector<TCheckedDescent>& descents) {
    for (TCheckedDescent& descent : descents) descent.Held.clear();
}

// A table held exclusively outside a transaction keeps earlier writes in its
// caches, not yet on disk: a write keeps its own undo there (see
// DropUnwrittenChanges) from before its first change until it completed.
// A query's own result table needs none: a fill that fails shows nothing
// of it, and the next execution empties it first.
bool KeepsUndo(const TDataCursor& cursor) {
    return cursor.Exclusive && !cursor.InTransaction() && !(cursor.ResultCursor && cursor.Temporary);
}

void KeepUndo(const TDataCursor& cursor, TDataTable& table) {
    if (KeepsUndo(cursor)) table.KeepWriteUndo();
}

void EndUndo(const TDataCursor& cursor, TDataTable& table) {
    if (KeepsUndo(cursor)) table.DropWriteUndo();
}

// Most tables have no full-text index: a write to one of them makes no copy
// of its record for the index's entries.
bool HasTextIndex(TDataTable& table) {
    return table.IndexFile().GetIndexDesc(kTextIndexSlot).KeyFieldCount() != 0;
}

// Runs the reposition after a durable write; its failure, returned, is
// raised once the write has completed.
template <typename Reposition>
std::exception_ptr RepositionFailure(Reposition&& reposition) {
    try {
        reposition();
    } catch (const std::exception&) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

// ---- Hooks ------------------------------------------------------------------------------------

void TDataCursor::FireTrigger(uint8_t kind, const uint8_t* oldRecord, const uint8_t* record,
                              int32_t recordNo) {
    if (NoTriggers) return;
    GetDataEngine().DoTrigger(kind, {.Session = GetSession(),
                                     .Record = record,
                                     .OldRecord = oldRecord,
                                     .RecordSize = RecordSize(),
                                     .RecordNo = recordNo,
                                     .Cursor = this,
                                     .Database = &database_});
}

// Attempt(Durable) sets Durable once its record is on the disk: what fails
// after that passes the hook by.
template <typename Attempt>
void TDataCursor::RunWriteAttempts(uint8_t errorKind, const uint8_t* buffer, int32_t recordNo,
                                   Attempt&& attempt) {
    bool durable = false;
    for (;;) {
        try {
            attempt(durable);
            return;
        } catch (const std::exception& error) {
            if (NoTriggers || durable) throw;
            const uint8_t action = GetDataEngine().DoRecordError(errorKind,
                                                                 {.Session = GetSession(),
                                                                  .Record = buffer,
                                                                  .RecordSize = RecordSize(),
                                                                  .RecordNo = recordNo,
                                                                  .Cursor = this,
                                                                  .Database = &database_},
                                                                 error);
            if (action == RECORDACTION_RETRY) continue;
            if (action == RECORDACTION_ABORT) throw rtl::EAbort("Operation aborted");
            throw;
        }
    }
}

// ---- Locks of a write -------------------------------------------------------------------------------

void TDataCursor::BeginWrite(bool readCurrent) {
    if (InTransaction())
        RefreshIfChanged();
    else
        WriteLockTable();
    // A refresh finds the current record again; its image is read anew in physical order too.
    if (readCurrent) RunOrUndo([&] { RefreshCurrentRecord(false); }, [&] { EndWrite(); });
}

void TDataCursor::LockCurrentRecord(int32_t recordNo) {
    LockRecord(recordNo);
    // The lock may have refreshed the cursor: the checks after it compare the record as it is now.
    RunOrUndo([&] { RefreshCurrentRecord(false); }, [&] { UnlockRecord(recordNo); });
}

void TDataCursor::EndWrite() {
    if (!InTransaction()) WriteUnlockTable();
}

void TDataCursor::DropUnwrittenChanges() {
    // A transaction's caches hold its earlier writes, which only its end
    // writes or drops: this write's changes stay among them, and only a
    // rollback may end the transaction now. Called while the write's error
    // is being handled, that error is the commit's answer.
    if (InTransaction()) {
        table_->RefuseCommit(std::current_exception());
        return;
    }
    // An exclusive cursor's hold earlier writes that have not reached the
    // disk: only this write's own changes go, from the undo it kept.
    if (Exclusive) {
        if (KeepsUndo(*this)) table_->UndoWrite();
        return;
    }
    table_->DiscardBuffers(false, true, false);
}

// ---- Keys -------------------------------------------------------------------------------------------

// BuildKey writes every byte of a key that is compared or stored: the key
// buffers of a write are not cleared first.

void TDataCursor::CheckUniqueKeys(const uint8_t* record, const uint8_t* before) {
    TKeyBuffer changedKey;
    TKeyBuffer oldKey;
    const int32_t slots = table_->IndexFile().GetSecondaryIndexCount();
    if (before == nullptr && checkedKeys_.size() <= static_cast<std::size_t>(slots)) {
        checkedKeys_.resize(static_cast<std::size_t>(slots) + 1);
        checkedDescents_.resize(checkedKeys_.size());
    }
    for (int32_t slot = 0; slot <= slots; ++slot) {
        if (!table_->IndexFile().GetIndexDesc(slot).Unique()) continue;
        TKeyLayoutScope layout(*this, static_cast<uint8_t>(slot));
        uint8_t* key =
            before == nullptr ? checkedKeys_[static_cast<std::size_t>(slot)].data() : changedKey.data();
        BuildKey(record, key);
        if (before != nullptr) {
            BuildKey(before, oldKey.data());
            if (CompareKeys(key, oldKey.data(), GetKeyLength()) == 0) continue;
        }
        const bool exists = before == nullptr
                                ? KeyExistsExact(key, checkedDescents_[static_cast<std::size_t>(slot)])
                                : KeyExistsExact(key);
        if (exists) RaiseKeyViolation();
    }
}

bool TDataCursor::WriteIndexKeys(const uint8_t* record, const uint8_t* before, int32_t recordNo,
                                 TKeyPlace* place, bool checked) {
    TKeyBuffer key;
    TKeyBuffer oldKey;
    bool changed = false;
    // Place comes fresh from the write: a key not written leaves it none.
    const uint8_t active = ActiveIndex();
    const int32_t slots = table_->IndexFile().GetSecondaryIndexCount();
    for (int32_t slot = 0; slot <= slots; ++slot) {
        TKeyPlace* placed = slot == active ? place : nullptr;
        TKeyLayoutScope layout(*this, static_cast<uint8_t>(slot));
        if (before == nullptr && checked && table_->IndexFile().GetIndexDesc(slot).Unique()) {
            const auto checkedSlot = static_cast<std::size_t>(slot);
            InsertKeyIntoTree(checkedKeys_[checkedSlot].data(), recordNo, placed,
                              &checkedDescents_[checkedSlot]);
            // What the insertion did not take (its way down went elsewhere) goes back.
            checkedDescents_[checkedSlot].Held.clear();
            changed = true;
            continue;
        }
        BuildKey(record, key.data());
        if (before == nullptr) {
            InsertKeyIntoTree(key.data(), recordNo, placed);
            changed = true;
            continue;
        }
        BuildKey(before, oldKey.data());
        if (CompareKeys(key.data(), oldKey.data(), GetKeyLength()) == 0) continue;
        ReplaceKey(oldKey.data(), key.data(), recordNo, placed);
        changed = true;
    }
    return changed;
}

void TDataCursor::DeleteIndexKeys(const uint8_t* record) {
    TKeyBuffer key;
    const int32_t slots = table_->IndexFile().GetSecondaryIndexCount();
    for (int32_t slot = 0; slot <= slots; ++slot) {
        TKeyLayoutScope layout(*this, static_cast<uint8_t>(slot));
        BuildKey(record, key.data());
        DeleteKey(key.data());
    }
}

void TDataCursor::RepositionAfterWrite(int32_t recordNo, bool deleted, std::span<const uint8_t> before,
                                       const TKeyPlace& place) {
    if (deleted) {
        RemoveRecordFromFilters(recordNo, before);
        // The freed image still holds the key: the position goes on from there.
        ResyncPosition();
        return;
    }
    RetestRecordFilters(recordNo, RecordBuffer(), before);
    // On the written record the image is the one read after the write, in
    // an index as in physical order.
    if (ActiveIndex() == kPhysicalOrder || PositionOnInsertedKey(place, recordNo)) return;
    TKeyBuffer key;
    BuildKey(RecordBuffer().data(), key.data());
    SeekKey(key.data(), true, false);
    RefreshCurrentRecord(false);
}

std::vector<uint8_t> TDataCursor::ImageAtSlot(const uint8_t* record, int32_t recordNo) const {
    std::vector<uint8_t> image(record, record + RecordSize());
    PutLink(image.data(), recordNo);
    return image;
}

bool TDataCursor::CopyIsCurrent(const uint8_t* copy) const {
    const uint8_t* current = RecordBuffer().data();
    if (current[0] == TRecord::kDeleted ||
        std::memcmp(copy + kHashOffset, current + kHashOffset, sizeof(TMD5Digest)) != 0)
        return false;
    // The checksum leaves BLOB values out (their references move with every
    // write); every write of a value gives it a new stamp.
    const std::span<const uint8_t> before(copy, RecordSize());
    const std::span<const uint8_t> now(current, RecordSize());
    for (const TFieldDefinition& def : table_->DataFile().FieldDefs()) {
        if (def.FieldType() != fieldtype::Blob || !TBlobFieldView::Fits(now, def)) continue;
        if (TBlobFieldView(before, def).Stamp() != TBlobFieldView(now, def).Stamp()) return false;
    }
    return true;
}

// ---- Reading for an edit ---------------------------------------------------------------------------

uint16_t TDataCursor::GetCurrentRecord(uint8_t* buffer, bool forUpdate) {
    if (IsRemote()) return RemoteGetCurrentRecord(buffer, forUpdate);
    CheckForChangeDetection();
    try {
        const bool crack = Bof() || Eof() || GetCurrentRecordNo() == 0;
        if (forUpdate && !crack) {
            if (GetSession().LockProtocol() == lpPessimistic) {
                const int32_t recordNo = GetCurrentRecordNo();
                LockCurrentRecord(recordNo);
                if (!Exclusive && !CopyIsCurrent(buffer)) {
                    UnlockRecord(recordNo);
                    RaiseTableError(ZELTRA_KEYORRECDELETED);
                }
                if (!Exclusive && !readOnlyFiles_) editRecordNo_ = recordNo;
            } else if (!Exclusive && !CopyIsCurrent(buffer)) {
                RaiseTableError(ZELTRA_KEYORRECDELETED);
            }
            OldRecord().SetData(RecordBuffer().data());
        }
        uint16_t result = 0;
        if (Bof() && Eof())
            result = ZELTRA_NOCURRREC;
        else if (Bof())
            result = ZELTRA_BOF;
        else if (Eof())
            result = ZELTRA_EOF;
        if (result != 0)
            std::memset(buffer, 0, RecordSize());
        else
            std::memcpy(buffer, RecordBuffer().data(), RecordSize());
        ReadUnlockTable();
        return result;
    } catch (...) {
        ReadUnlockTable();
        throw;
    }
}

uint16_t TDataCursor::CloneCurrentRecord(uint8_t* buffer) {
    if (IsRemote()) return RemoteCloneCurrentRecord(buffer);
    CheckForChangeDetection();
    try {
        RefreshCurrentRecord(false);
        if (Bof() || Eof() || GetCurrentRecordNo() == 0) {
            ReadUnlockTable();
            return ZELTRA_NOCURRREC;
        }
        std::vector<uint8_t> source(RecordBuffer().begin(), RecordBuffer().end());
        std::span<uint8_t> clone(buffer, RecordSize());
        std::fill(clone.begin(), clone.end(), uint8_t{0});
        int16_t position = 0;
        for (const TFieldDefinition& def : FieldDefs()) {
            ++position;
            const bool autoInc =
                def.FieldType() == fieldtype::Integer && def.SubType() == fieldsubtype::AutoInc;
            if (autoInc || source[def.Offset()] == 0) continue;
            if (def.FieldType() != fieldtype::Blob) {
                std::copy_n(&source[def.Offset()], def.StorageSize() + 1u, &buffer[def.Offset()]);
                continue;
            }
            const int32_t size = OpenBlob(position, source, {.UseTableDef = false, .Temporary = true});
            std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
            GetBlob(position, source, false, 0, bytes);
            FreeBlob(position, source, false);
            OpenBlob(position, clone, {.Mode = TBlobMode::ReadWrite, .UseTableDef = false});
            PutBlob(position, clone, false, 0, bytes);
        }
        ReadUnlockTable();
        return 0;
    } catch (...) {
        ReadUnlockTable();
        throw;
    }
}

// ---- Insert ------------------------------------------------------------------------------------------

void TDataCursor::AppendRecord(uint8_t* buffer, const TAppendOptions& options) {
    CheckWritable();
    if (IsRemote()) return RemoteAppendRecord(buffer, options);
    std::exception_ptr repositionFailure;
    RunWriteAttempts(RECORDERROR_INSERT, buffer, -1, [&](bool& durable) {
        std::memset(OldRecord().Data(), 0, RecordSize());
        FireTrigger(TRIGGER_BEFOREINSERT, nullptr, buffer, -1);
        TDataFile& file = table_->DataFile();
        // The record written becomes the current one: the current record is
        // read again only when the append fails.
        BeginWrite(false);
        int32_t lockedSlot = 0;
        bool cachesChanged = false;
        bool flushing = false;
        TRecord* slotRecord = nullptr;
        int32_t slot = 0;
        try {
            KeepUndo(*this, *table_);
            const int32_t freeSlot = file.GetNextFreeRecord();
            LockRecord(freeSlot);
            lockedSlot = freeSlot;
            uint8_t* next = NewRecord().Data();
            std::memcpy(next, buffer, RecordSize());
            next[0] = TRecord::kActive;
            if (!options.KeepLink) PutLink(next, 0);
            if (HasAutoInc() && !options.KeepAutoInc) AssignAutoIncValues(next);
            if (HasValidityChecks()) CheckValidity(next);
            AssignRecordID(next);
            if (options.SetHash) NewRecord().SetRecordHash(CalcRecordHash({next, RecordSize()}));
            if (!options.SkipUniqueCheck) CheckUniqueKeys(next, nullptr);

            cachesChanged = true;
            file.TakeFreeRecord(nullptr, slotRecord);
            slot = slotRecord->UnitNumber();
            std::span<uint8_t> posted(next, RecordSize());
            if (table_->HasBlobFields())
                CopyBlobReferences({slotRecord->Data(), static_cast<std::size_t>(slotRecord->Size())}, posted,
                                   true);
            slotRecord->SetData(next);
            file.IncRecordCount();
            if (HasAutoInc()) NoteAutoIncValues(next);
            NoteRecordID(next);
            TKeyPlace place;
            WriteIndexKeys(next, nullptr, slot, options.Reposition ? &place : nullptr,
                           !options.SkipUniqueCheck);
            if (HasTextIndex(*table_)) AddTextIndexEntries(ImageAtSlot(next, slot));
            // The BLOB file's header is written only with a value: a post
            // without one leaves that file, and its sync at the commit, alone.
            bool blobWritten = false;
            if (table_->HasBlobFields()) {
                blobWritten = WritePostedBlobs(TBlobPost::Append, posted);
                slotRecord->SetData(next);
                FreeRecordBlobs({buffer, RecordSize()}, true);
            }
            TakeRecordImage(slot, ImageOf(*slotRecord));
            file.ReleaseRecordBuffer(std::exchange(slotRecord, nullptr));
            PutLink(buffer, slot);
            EndUndo(*this, *table_);
            flushing = true;
            FlushWrittenRecord({.BlobChanged = blobWritten});
            durable = true;
            if (options.Reposition)
                repositionFailure = RepositionFailure([&] { RepositionAfterWrite(slot, false, {}, place); });
        } catch (...) {
            ReleaseHeldPages(checkedDescents_);
            if (slotRecord != nullptr) file.ReleaseRecordBuffer(slotRecord);
            EndFailedWrite(cachesChanged, flushing, lockedSlot, true);
            throw;
        }
        UnlockRecord(lockedSlot);
        EndWrite();
        FireTrigger(TRIGGER_AFTERINSERT, nullptr, RecordBuffer().data(), slot);
        std::memset(OldRecord().Data(), 0, RecordSize());
    });
    if (repositionFailure) std::rethrow_exception(repositionFailure);
}

void TDataCursor::EndFailedWrite(bool cachesChanged, bool flushing, int32_t lockedSlot, bool readCurrent) {
    consistentUnderRollbacks_.reset();
    // The write's own error is the one to report; the rest is given back
    // whatever else fails. Caches that were on their way to disk stay for
    // the next flush.
    try {
        if (cachesChanged && !flushing) DropUnwrittenChanges();
    } catch (const std::exception&) {
    }
    EndUndo(*this, *table_);
    // Still under the write's locks: the record as the files hold it now.
    try {
        if (readCurrent) RefreshCurrentRecord(false);
    } catch (const std::exception&) {
    }
    try {
        if (lockedSlot > 0) UnlockRecord(lockedSlot);
    } catch (const std::exception&) {
    }
    try {
        EndWrite();
    } catch (const std::exception&) {
    }
}

// ---- Update ------------------------------------------------------------------------------------------

void TDataCursor::ModifyRecord(uint8_t* buffer, const TModifyOptions& options) {
    CheckWritable();
    if (IsRemote()) return RemoteModifyRecord(buffer, options);
    std::exception_ptr repositionFailure;
    TFirstFailure refusedRelease;
    RunWriteAttempts(RECORDERROR_UPDATE, buffer, GetCurrentRecordNo(), [&](bool& durable) {
        FireTrigger(TRIGGER_BEFOREUPDATE, OldRecord().Data(), buffer, GetCurrentRecordNo());
        TDataFile& file = table_->DataFile();
        const bool optimistic = GetSession().LockProtocol() == lpOptimistic;
        BeginWrite();
        int32_t lockedSlot = 0;
        bool cachesChanged = false;
        bool flushing = false;
        TRecord* slotRecord = nullptr;
        int32_t slot = GetCurrentRecordNo();
        try {
            KeepUndo(*this, *table_);
            if (optimistic && !Exclusive) {
                if (slot == 0 || !CopyIsCurrent(OldRecord().Data())) RaiseTableError(ZELTRA_KEYORRECDELETED);
                LockCurrentRecord(slot);
                lockedSlot = slot;
            }
            if (slot == 0) RaiseTableError(ZELTRA_NOCURRREC);
            uint8_t* next = NewRecord().Data();
            std::memcpy(next, buffer, RecordSize());
            next[0] = TRecord::kActive;
            PutLink(next, 0);
            if (HasValidityChecks()) CheckValidity(next);
            const uint8_t* current = RecordBuffer().data();
            if (!KeepRecordIDs) std::memcpy(next + 5, current + 5, 4);
            NewRecord().SetRecordHash(CalcRecordHash({next, RecordSize()}));
            if (!options.SkipUniqueCheck) CheckUniqueKeys(next, current);

            cachesChanged = true;
            std::vector<uint8_t> before(current, current + RecordSize());
            if (!file.GetRecordBuffer(nullptr, slot, false, TReadDirection::None, slotRecord))
                RaiseTableError(ZELTRA_KEYORRECDELETED);
            std::span<uint8_t> posted(next, RecordSize());
            // A value the caller holds no open handle for is the record's own:
            // its reference and stamp are the ones written last, never what
            // the caller's copy kept from an earlier post of it.
            if (table_->HasBlobFields())
                CopyBlobReferences({slotRecord->Data(), static_cast<std::size_t>(slotRecord->Size())}, posted,
                                   true);
            slotRecord->SetData(next);
            NoteRecordID(next);
            TKeyPlace place;
            bool indexChanged =
                WriteIndexKeys(next, before.data(), slot, options.Reposition ? &place : nullptr);
            if (HasTextIndex(*table_))
                indexChanged =
                    UpdateTextIndexEntries(ImageAtSlot(next, slot), ImageAtSlot(before.data(), slot)) ||
                    indexChanged;
            bool blobWritten = false;
            if (table_->HasBlobFields()) {
                blobWritten = WritePostedBlobs(TBlobPost::Modify, posted);
                slotRecord->SetData(next);
                FreeRecordBlobs({buffer, RecordSize()}, true);
            }
            TakeRecordImage(slot, ImageOf(*slotRecord));
            file.ReleaseRecordBuffer(std::exchange(slotRecord, nullptr));
            EndUndo(*this, *table_);
            flushing = true;
            FlushWrittenRecord({.BlobChanged = blobWritten, .IndexChanged = indexChanged});
            durable = true;
            if (options.Reposition)
                repositionFailure =
                    RepositionFailure([&] { RepositionAfterWrite(slot, false, before, place); });
        } catch (...) {
            if (slotRecord != nullptr) file.ReleaseRecordBuffer(slotRecord);
            EndFailedWrite(cachesChanged, flushing, lockedSlot);
            throw;
        }
        const auto releaseEditLock = [&] {
            if (!options.ReleaseLock || optimistic || editRecordNo_ != slot) return;
            // Kept until it goes, so that a cancel tries again.
            UnlockRecord(slot);
            editRecordNo_ = 0;
        };
        const auto releaseCheckLock = [&] {
            if (lockedSlot > 0) UnlockRecord(lockedSlot);
        };
        // Every release is tried, whatever another meets.
        refusedRelease.Try(releaseEditLock);
        refusedRelease.Try(releaseCheckLock);
        refusedRelease.Try([&] { EndWrite(); });
        FireTrigger(TRIGGER_AFTERUPDATE, OldRecord().Data(), NewRecord().Data(), slot);
        std::memset(OldRecord().Data(), 0, RecordSize());
    });
    // The row is written: a reposition that failed, or a lock that would not
    // go, is no failure of the write, which the record-error hook would
    // retry, writing it again.
    if (repositionFailure) std::rethrow_exception(repositionFailure);
    refusedRelease.RaiseIfAny();
}

// ---- Delete ------------------------------------------------------------------------------------------

void TDataCursor::DeleteRecord(uint8_t* buffer, bool reposition) {
    CheckWritable();
    if (IsRemote()) return RemoteDeleteRecord(buffer, reposition);
    // Without a current record (on a crack) nothing is locked: the answer is that there is none.
    if (Bof() || Eof() || GetCurrentRecordNo() == 0) {
        std::memset(buffer, 0, RecordSize());
        RaiseTableError(ZELTRA_NOCURRREC);
    }
    std::exception_ptr repositionFailure;
    RunWriteAttempts(RECORDERROR_DELETE, buffer, GetCurrentRecordNo(), [&](bool& durable) {
        OldRecord().SetData(RecordBuffer().data());
        const int32_t firstSlot = GetCurrentRecordNo();
        FireTrigger(TRIGGER_BEFOREDELETE, OldRecord().Data(), OldRecord().Data(), firstSlot);
        TDataFile& file = table_->DataFile();
        BeginWrite();
        int32_t lockedSlot = 0;
        bool cachesChanged = false;
        bool flushing = false;
        TRecord* slotRecord = nullptr;
        const int32_t slot = GetCurrentRecordNo();
        try {
            KeepUndo(*this, *table_);
            if (Bof() || Eof() || slot == 0) {
                std::memset(buffer, 0, RecordSize());
                RaiseTableError(ZELTRA_NOCURRREC);
            }
            LockCurrentRecord(slot);
            lockedSlot = slot;
            if (!Exclusive && !CopyIsCurrent(buffer)) RaiseTableError(ZELTRA_KEYORRECDELETED);

            cachesChanged = true;
            if (!file.GetRecordBuffer(nullptr, slot, false, TReadDirection::None, slotRecord))
                RaiseTableError(ZELTRA_KEYORRECDELETED);
            std::vector<uint8_t> image = ImageAtSlot(slotRecord->Data(), slot);
            DeleteIndexKeys(image.data());
            DecTableRecordCount();
            // Memo words come from the values' saved copies, kept when they are cut to nothing.
            if (table_->HasBlobFields()) DeleteRecordBlobs(image);
            DeleteTextIndexEntries(image);
            bool blobWritten = false;
            if (table_->HasBlobFields()) {
                blobWritten = WritePostedBlobs(TBlobPost::Delete, image);
                slotRecord->SetData(image.data());
            }
            file.ChainFreeRecord(*slotRecord);
            file.ReleaseRecordBuffer(std::exchange(slotRecord, nullptr));
            ReadRecordByNumber(slot);
            EndUndo(*this, *table_);
            flushing = true;
            FlushWrittenRecord({.BlobChanged = blobWritten});
            durable = true;
            UnlockRecord(std::exchange(lockedSlot, 0));
            if (editRecordNo_ == slot) editRecordNo_ = 0;
            // Left where it stood, the cursor still counts only what is there
            // (in physical order too): no change detection would ever correct
            // an exclusive cursor.
            repositionFailure = RepositionFailure([&] {
                if (reposition)
                    RepositionAfterWrite(slot, true, image);
                else
                    RemoveRecordFromFilters(slot, image);
            });
        } catch (...) {
            if (slotRecord != nullptr) file.ReleaseRecordBuffer(slotRecord);
            EndFailedWrite(cachesChanged, flushing, lockedSlot);
            throw;
        }
        EndWrite();
        std::memset(NewRecord().Data(), 0, RecordSize());
        FireTrigger(TRIGGER_AFTERDELETE, OldRecord().Data(), nullptr, slot);
        std::memset(OldRecord().Data(), 0, RecordSize());
    });
    if (repositionFailure) std::rethrow_exception(repositionFailure);
}

// ---- Cancel and flush --------------------------------------------------------------------------------

void TDataCursor::FlushWrittenRecord(const TFlushOptions& options) {
    try {
        FlushBuffers(options);
    } catch (const std::exception&) {
        const std::exception_ptr first = std::current_exception();
        try {
            FlushBuffers(options);
        } catch (const std::exception&) {
            std::rethrow_exception(first);
        }
    }
}

void TDataCursor::CancelRecord() {
    if (IsRemote()) return RemoteCancelRecord();
    // Only a lock the edit took is given back: a cancelled insert holds none.
    if (GetSession().LockProtocol() == lpPessimistic && editRecordNo_ > 0)
        UnlockRecord(std::exchange(editRecordNo_, 0));
    std::memset(OldRecord().Data(), 0, RecordSize());
}

void TDataCursor::FlushBuffers(const TFlushOptions& options) {
    if (IsRemote()) return RemoteFlushBuffers(options);
    const bool blob = options.BlobChanged && table_->HasBlobFields();
    if (options.Force || !Exclusive) {
        table_->WriteBuffers({.DropBuffers = options.DropBuffers,
                              .ForceHeader = options.DataChanged,
                              .ForceIndexHeader = options.IndexChanged,
                              .ForceBlobHeader = blob});
    } else {
        // An exclusive cursor's headers go to disk when it closes.
        table_->MarkHeadersChanged(options.DataChanged, options.IndexChanged, blob);
    }
    SaveChangeCounters();
}

void TDataCursor::FlushOSBuffers() {
    if (IsRemote()) return ExchangeRequest(REQUEST_FLUSHOSBUFFERS, nullptr);
    table_->FlushOSBuffers();
}

}  // namespace zeltra
