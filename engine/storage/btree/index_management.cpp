// Adding, building, deleting and clearing indexes, rebuilding the default
// primary index, and choosing the cursor's active index.
//
// A build works on a table used exclusively, from a copy of the index file
// taken before anything changes: a build that fails or is stopped puts the
// copy back, so the index file is exactly as before and no record is lost.
// Records whose keys duplicate those of earlier records in a new unique index
// are removed only when the caller asked for it (PurgeDuplicates, and the
// data-lost callback, when there is one, answering to go on), and only once
// the whole build has succeeded; otherwise the first duplicate raises 9729.
#include <algorithm>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/progress_report.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/storage_cursor.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

// ---- Adding indexes ----------------------------------------------------------------------------

void TStorageCursor::AddPrimaryIndex(const TIndexDescriptor& desc, bool purgeDuplicates) {
    AddIndex(desc, true, purgeDuplicates);
}

void TStorageCursor::AddSecondaryIndex(const TIndexDescriptor& desc, bool purgeDuplicates) {
    AddIndex(desc, false, purgeDuplicates);
}

// Both kinds of index come through here. The key is measured and checked before anything changes.
// A served table leaves the build to the request, while a local one copies the index file, builds,
// removes duplicates, drops the copy and reloads the previously active index.
void TStorageCursor::AddIndex(const TIndexDescriptor& desc, bool primary, bool purgeDuplicates) {
    CommitPendingTransaction();
    CheckOpen();
    CheckExclusive();
    CheckWritable();
    TIndexDescriptor stored = desc;
    const TKeyFieldWalk walk = WalkKeyFields(desc, Index().FieldLookup());
    // A primary index may have no key fields, a secondary one must have at least one. This has to
    // be settled first, since the count and length are narrowed to 8 and 16 bits just below.
    if (!IsValidKeyLength(walk, desc.NoKeyStatistics(), Index().GetUnitSize()) ||
        (!primary && walk.FieldCount == 0))
        RaiseTableError(ZELTRA_INVALIDKEY, primary ? ShortString("Primary") : desc.Name());
    stored.SetKeyFieldCount(static_cast<uint8_t>(walk.FieldCount));
    stored.SetKeyLength(static_cast<uint16_t>(walk.KeyLength));
    // A primary index is unique whatever the caller's descriptor says, so BuildIndex checks its
    // keys for duplicates.
    if (primary) stored.SetUnique(true);
    if (served_) {
        // Only the descriptor is added on this side, and the layout reloaded; no key is built
        // here.
        RequestIndexAdd(stored, primary, [&] {
            if (primary)
                Index().SetPrimaryIndexDesc(stored);
            else
                Index().AddSecondaryIndexDesc(stored);
            LoadIndexInfo(layout_->IndexNo);
        });
        return;
    }

    // A copy cut short is of no use to anyone: it goes with the failure.
    RunOrUndo([&] { CopyIndexFileTo(); }, [&] { RestoreIndexBackup(true); });
    const uint8_t previous = layout_->IndexNo;
    std::vector<int32_t> duplicates;
    bool completed = false;
    try {
        if (primary) {
            Index().SetPrimaryIndexDesc(stored);
        } else {
            Index().AddSecondaryIndexDesc(stored);
        }
        // A new secondary index takes the last slot, which equals the count after adding: with two
        // already there, the third is built in slot 3.
        const auto slot =
            static_cast<uint8_t>(primary ? kPrimaryIndexSlot : Index().GetSecondaryIndexCount());
        completed = BuildIndex(slot, purgeDuplicates, duplicates);
    } catch (...) {
        AbandonIndexBuild(previous);
        throw;
    }
    // A stop asked for by the callback is no error: the caller gets a normal return and the old
    // indexes.
    if (!completed) {
        AbandonIndexBuild(previous);
        return;
    }
    const auto built = static_cast<uint8_t>(primary ? kPrimaryIndexSlot : Index().GetSecondaryIndexCount());
    for (const int32_t recordNo : duplicates) PurgeDuplicateRecord(recordNo, built);
    try {
        // With true the copy is dropped, with false, as in AbandonIndexBuild, it is put back.
        RestoreIndexBackup(true);
    } catch (const std::exception&) {
        // The index is made: a copy that could not be deleted changes nothing of it.
    }
    FinishIndexChange(previous);
}

// Records are read in slot order, so the lowest-numbered one keeps a disputed key. If records 2, 5
// and 9 share a key in a unique index, 2 is inserted while 5 and 9 go to duplicates. Returns false
// only when the callback stops the build.
bool TStorageCursor::BuildIndex(uint8_t slot, bool purgeDuplicates, std::vector<int32_t>& duplicates) {
    // Building, looking up and inserting keys all work on the layout in force, so it must be the
    // new slot's throughout the loop.
    TKeyLayoutScope scope(*this, slot);
    const int32_t slots = GetRecordSlotCount();
    TProgressReport progress(progressCallback_, GetProgressPercentStep());
    bool stopAsking = false;
    std::vector<uint8_t> image;
    TKeyBuffer key;
    for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) {
        if (ReadRecordImage(recordNo, image)) {
            BuildKey(image.data(), key.data());
            // Keys of a non-unique index end in a record ID suffix, so equal field values do not
            // clash and need no lookup.
            if (layout_->Unique && KeyExistsExact(key.data())) {
                if (!purgeDuplicates) RaiseKeyViolation();
                if (!ConfirmDuplicateRemoval(stopAsking)) return false;
                duplicates.push_back(recordNo);
            } else {
                InsertKey(key.data(), recordNo);
            }
        }
        progress.Record(recordNo, slots);
    }
    progress.Finish();
    return true;
}

// Answers yes without asking when there is no callback, or once the callback has set stopAsking;
// BuildIndex keeps that flag for the whole build.
bool TStorageCursor::ConfirmDuplicateRemoval(bool& stopAsking) {
    if (stopAsking || !dataLostCallback_) return true;
    std::string message;
    // Raised only to be caught: the callback gets the same text a refused build would report.
    try {
        RaiseKeyViolation();
    } catch (const EZELTRAEngineError& error) {
        message = error.what();
    }
    bool goOn = true;
    dataLostCallback_(TDataLoss::KeyViolation, message, stopAsking, goOn);
    return goOn;
}

void TStorageCursor::PurgeDuplicateRecord(int32_t recordNo, uint8_t builtSlot) {
    std::vector<uint8_t> image;
    if (!ReadRecordImage(recordNo, image)) return;
    const int32_t last = Index().GetSecondaryIndexCount();
    for (int32_t slot = kPrimaryIndexSlot; slot <= last; ++slot) {
        // The duplicate never entered the built index. The equal key there belongs to the earlier
        // record, and deleting it would leave that record out of the index.
        if (slot == builtSlot) continue;
        TKeyLayoutScope scope(*this, static_cast<uint8_t>(slot));
        TKeyBuffer key;
        BuildKey(image.data(), key.data());
        DeleteKey(key.data());
    }
    // The record goes last, after its keys in the other indexes, which are built from the same
    // image.
    PurgeRecord(recordNo, image);
}

void TStorageCursor::AbandonIndexBuild(uint8_t previous) {
    RestoreIndexBackup(false);
    // Cached pages still come from the abandoned build and no longer match the file put back, so
    // they go before the descriptors are loaded.
    DiscardBuffers(true, true);
    // The copy holds the descriptors as they were, the active one among them.
    LoadIndexInfo(previous);
}

// The layout comes first, as range and filters are worked out against it. The cursor is left on no
// record, with both bof and eof set.
void TStorageCursor::FinishIndexChange(uint8_t active) {
    LoadIndexInfo(active);
    UpdateRangeAndFilters();
    ClearPosition();
}

void TStorageCursor::RaiseTableError(uint16_t code, const ShortString& context) const {
    // Code 0 means no error and returns quietly.
    if (code == 0) return;
    RaiseEngineError(code, TErrorContext{.DatabaseName = Index().GetDatabaseName(),
                                         .TableName = Index().GetTableName(),
                                         .FieldName = context,
                                         .IndexName = context});
}

// ---- Deleting indexes --------------------------------------------------------------------------

void TStorageCursor::DeleteIndex(const ShortString& name) {
    CheckOpen();
    CheckExclusive();
    CheckWritable();
    const int32_t last = Index().GetSecondaryIndexCount();
    int32_t found = -1;
    for (int32_t slot = kPrimaryIndexSlot; slot <= last && found < 0; ++slot)
        if (CompareNameKeys(name.view(), Index().GetIndexDesc(slot).Name().view()) == 0) found = slot;
    if (found < 0) RaiseTableError(ZELTRA_INVALIDINDEXNAME, name);
    if (served_) {
        RequestIndexDelete(&name, [&] { MirrorIndexDeletes(found, found); });
        return;
    }
    // The range keys are in the active index's layout, so the range goes before that index can.
    ClearRange();
    ClearIndex(found, true, true);
    FinishIndexChange(kPrimaryIndexSlot);
}

void TStorageCursor::DeleteAllIndexes() {
    CheckOpen();
    CheckExclusive();
    CheckWritable();
    if (served_) {
        RequestIndexDelete(nullptr,
                           [&] { MirrorIndexDeletes(kPrimaryIndexSlot, Index().GetSecondaryIndexCount()); });
        return;
    }
    ClearRange();
    // Going down from the last slot, no deletion can renumber a slot still to be cleared. The
    // primary comes last, so a rebuild happens once, with the secondaries' pages already in the
    // free chain.
    for (int32_t slot = Index().GetSecondaryIndexCount(); slot >= kPrimaryIndexSlot; --slot)
        ClearIndex(slot, true, true);
    FinishIndexChange(kPrimaryIndexSlot);
}

void TStorageCursor::MirrorIndexDeletes(int32_t first, int32_t last) {
    ClearRange();
    // Only descriptors go here; unlike ClearIndex, no pages are freed and no primary is rebuilt.
    for (int32_t slot = last; slot >= first; --slot) Index().DeleteIndexDesc(slot, true);
    LoadIndexInfo(kPrimaryIndexSlot);
}

void TStorageCursor::ClearIndex(int32_t indexNo, bool rebuildPrimary, bool removeDesc) {
    // Asked before the descriptor is deleted, because the answer also decides on the rebuild
    // afterwards.
    const bool userPrimary = indexNo == kPrimaryIndexSlot && !Index().HasDefaultPrimaryIndex();
    if (indexNo != kPrimaryIndexSlot || userPrimary) {
        TKeyLayoutScope scope(*this, static_cast<uint8_t>(indexNo));
        if (const int32_t root = GetIndexRoot(); root != 0) FreeIndexPages(root);
    }
    Index().DeleteIndexDesc(indexNo, removeDesc);
    if (userPrimary && rebuildPrimary) RebuildPrimaryIndex();
}

void TStorageCursor::FreeIndexPages(int32_t pageNo) {
    FreeIndexSubtree(pageNo, 1);
}

// Children are freed before their parent, since freeing a page sets its key count to 0 and its
// child pointers could no longer be walked. Root 3 over leaves 7 and 8 is freed as 7, 8, 3, so
// page 3 is the first to be reused.
void TStorageCursor::FreeIndexSubtree(int32_t pageNo, int32_t depth) {
    // The root is at depth 1. The limit ends the descent when damaged pointers form a loop.
    if (depth > kMaxTreeLevels) RaiseIndexCorrupt();
    TPagePin page(Index());
    GetPageForWrite(pageNo, page);
    if (!page->IsLeaf()) {
        for (int32_t entry = 1; entry <= page->GetKeyCount(); ++entry)
            FreeIndexSubtree(page->GetEntryPointer(entry), depth + 1);
    }
    FreeIndexPage(*page);
}

// Recounts the table's records while inserting their keys, but returns the number of slots: 10
// slots with 3 unreadable give a record count of 7 and a result of 10.
int32_t TStorageCursor::RebuildPrimaryIndex(bool refuseClashes) {
    TKeyLayoutScope scope(*this, kPrimaryIndexSlot);
    SetTableRecordCount(0);
    const int32_t slots = GetRecordSlotCount();
    std::vector<uint8_t> image;
    TKeyBuffer key;
    for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) {
        if (!ReadRecordImage(recordNo, image)) continue;
        IncTableRecordCount();
        BuildKey(image.data(), key.data());
        // Without refuseClashes no lookup is made before the insertion.
        if (refuseClashes && KeyExistsExact(key.data())) RaiseKeyViolation();
        InsertKey(key.data(), recordNo);
    }
    return slots;
}

// ---- The active index ----------------------------------------------------------------------------

void TStorageCursor::SelectIndex(uint8_t indexNo) {
    // Changes the layout alone; range, filters and position are left to the caller, as SwitchIndex
    // does.
    if (indexNo == layout_->IndexNo) return;
    SetActiveLayout(KeyLayoutOf(indexNo));
    if (indexNo == kPhysicalOrder) filtersActive_ = true;
}

void TStorageCursor::SwitchIndex(uint8_t indexNo) {
    if (indexNo == layout_->IndexNo) return;
    CheckForChangeDetection();
    TReadUnlockGuard unlock(*this);
    // The old range goes while its own layout is still active. The position is resynced last, once
    // the new layout, range and filters are in place.
    ClearRange();
    SelectIndex(indexNo);
    UpdateFilteredFlag();
    UpdateRangeAndFilters();
    ResyncPosition();
}

void TStorageCursor::SetIndexName(const ShortString& name) {
    const bool physical = layout_->IndexNo == kPhysicalOrder;
    // In physical order the shortcut is skipped, so naming an index always leads to a switch.
    if (!physical && rtl::AnsiSameText(std::string(name), std::string(layout_->Name))) return;
    const int32_t last = Index().GetSecondaryIndexCount();
    for (int32_t slot = kPrimaryIndexSlot; slot <= last; ++slot) {
        if (rtl::AnsiSameText(std::string(name), std::string(Index().GetIndexDesc(slot).Name()))) {
            if (served_)
                RequestIndexSwitch(static_cast<uint8_t>(slot), name);
            else
                SwitchIndex(static_cast<uint8_t>(slot));
            return;
        }
    }
    // Reached only when no slot matches, so the active index is still the one before the call.
    RaiseTableError(ZELTRA_INVALIDINDEXNAME, name);
}

}  // namespace zeltra
