// Verifying and repairing a table: its file headers and full-text
// parameters, every physical record's RecordID, checksum, keys and BLOB
// chains, the index trees against the records, and the header counters.
// Every finding is a line of the cursor's log and makes the result false;
// verifying writes nothing, repairing keeps a copy of the three files under
// the backup extensions before it changes anything, and reports every record
// it deletes through the data-lost callback.
#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/stepped_progress.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/files/unit_slots.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

constexpr uint32_t kMaxRecordID = 2147483647;

class TTableCheck {
public:
    TTableCheck(TDataCursor& cursor, bool verifyOnly, bool fixBlobStamps, bool forceIndexRebuild,
                bool undelete)
        : cursor_(cursor),
          table_(*cursor.Table()),
          data_(table_.DataFile()),
          log_(cursor, verifyOnly),
          verifyOnly_(verifyOnly),
          fixBlobStamps_(fixBlobStamps),
          indexFileRemade_(table_.IndexRebuildNeeded()),
          force_(forceIndexRebuild || undelete || indexFileRemade_),
          undelete_(undelete),
          stepVerb_(verifyOnly ? "Verifying" : "Repairing"),
          indexesSound_(!indexFileRemade_) {}

    bool Run() {
        cursor_.DoSteppedProgress(stepVerb_ + " headers", 0);
        const TRepairResult files = table_.RepairFiles(cursor_, verifyOnly_);
        bool result = files.DataOK && files.IndexOK && files.BlobOK;
        // The header repair leaves roots and the free-page chain to a
        // rebuild: whatever it found, the indexes are built again.
        if (!files.IndexOK) indexesSound_ = false;
        CheckTextIndexParams();
        cursor_.DoSteppedProgress(stepVerb_ + " headers", 100);
        if (!verifyOnly_) table_.WriteLock();
        try {
            CheckRecords();
            if (indexesSound_) CheckIndexTrees();
            if (force_ || !indexesSound_) RebuildIndexes();
            CheckCounters();
            // On the disk when the repair returns: an upgrade's indexes are
            // built by it after the new files took the table's names.
            if (!verifyOnly_) table_.WriteBuffers({.FlushOS = true});
            // A lost index file made anew takes the table's name only now,
            // whole: a repair stopped before leaves it lost, never half made.
            if (indexFileRemade_) table_.IndexRebuilt();
        } catch (...) {
            if (!verifyOnly_) table_.WriteUnlock();
            throw;
        }
        if (!verifyOnly_) table_.WriteUnlock();
        return result && log_.Clean() && chainsSound_ && !adjusted_ && !unexpected_;
    }

private:
    void CheckTextIndexParams() {
        try {
            cursor_.LoadTextIndexParams();
        } catch (const EZELTRAEngineError&) {
            indexesSound_ = false;
            if (!log_.Report(TRepairFinding::TextIndexParams)) return;
            TLocaleStringList stopWords;
            stopWords.SetLocaleID(cursor_.GetLocaleID());
            TCharSet spaceChars{};
            TCharSet includeChars{};
            GetDataEngine().GetTextIndexDefaults(stopWords, spaceChars, includeChars);
            cursor_.SetTextIndexParams(&stopWords, spaceChars, includeChars);
        }
    }

    void CheckRecords() {
        // A header counter that names more slots than the file holds is one
        // finding of the header check; the walk covers the records there are.
        const TUnitSlots inFile =
            CountUnitSlots(data_.EngineFile().GetSize(), data_.GetDataOffset(), data_.GetRecordSize());
        const auto slots =
            static_cast<int32_t>(std::min<int64_t>(cursor_.GetRecordSlotCount(), inFile.Count));
        lastRecordID_ = data_.GetLastRecordID();
        startLastRecordID_ = lastRecordID_;
        TSteppedProgress progress(cursor_, stepVerb_ + " record, index, and BLOB data");
        for (int32_t n = 1; n <= slots; ++n) {
            uint32_t id = 0;
            try {
                CheckRecord(n, id);
            } catch (const std::exception& e) {
                unexpected_ = true;
                cursor_.DoLogMessage(RecordErrorText(Pass(), e.what(), n, id));
            }
            progress.Record(n, slots);
        }
        progress.Finish();
    }

    void CheckRecord(int32_t n, uint32_t& id) {
        bool active = ReadImage(n);
        bool changed = false;
        id = rtl::LoadLE<uint32_t>(&image_[TRecord::kRecordIDOffset]);
        // Units reach the disk before the header that counts them: a record
        // of a RecordID the header never gave out is an insert whose header
        // write never came, and its BLOB blocks may not have come either.
        const bool unfinishedInsert = id > startLastRecordID_;
        if (id == 0 || ids_.count(id) != 0) {
            if (active && RepeatsEarlierRow(id)) repeatedRows_.insert(n);
            const std::string was = std::to_string(id);
            if (log_.Report(TRepairFinding::RecordIDInvalid, {was, std::to_string(n)})) {
                id = data_.NextRecordID();
                changed = true;
            } else {
                lastRecordID_ = lastRecordID_ >= kMaxRecordID ? 1 : lastRecordID_ + 1;
                id = lastRecordID_;
            }
            rtl::StoreLE<uint32_t>(&image_[TRecord::kRecordIDOffset], id);
        }
        ids_.insert(id);
        if (active && indexFileRemade_) activeSlots_.emplace(id, n);
        maxRecordID_ = std::max(maxRecordID_, id);
        if (active) {
            const TRecordFix fix = CheckActiveRecord(n, id, unfinishedInsert);
            changed |= fix != TRecordFix::None;
            if (fix == TRecordFix::Remove) active = false;
        } else if (undelete_) {
            image_[0] = TRecord::kActive;
            ++counted_;
            changed = !verifyOnly_;
        } else {
            bool blobsWhole = true;
            changed |= CheckBlobFields(n, id, blobsWhole);
        }
        if (!verifyOnly_ && (changed || !active)) WriteImage(n, active || undelete_);
    }

    // The record's image; false when it is deleted. The header check may
    // have given the table a longer record than the cursor opened with: the
    // image covers the table's record, so that keys and writes never reach
    // past it.
    bool ReadImage(int32_t n) {
        image_.resize(std::max<std::size_t>(image_.size(), data_.GetRecordSize()));
        const bool active = cursor_.ReadRecordImage(n, image_);
        // Full-text keys name their record through the slot in the link
        // word, which an active record leaves unused on disk.
        if (active) rtl::StoreLE<int32_t>(&image_[1], n);
        return active;
    }

    // Whether the active record in the image is, RecordID and fields, the
    // active record of an earlier slot again, as a unit written over
    // another's leaves it. With the index file standing, the table's own
    // unique keys find such a copy, and the rebuild deletes it; with the
    // index file lost only the RecordID it held is left to tell, and the
    // rebuild deletes it as a clash in the unique primary index. Records that
    // only share a RecordID are two rows, and keep both. Slots are kept only
    // when the index file was remade.
    bool RepeatsEarlierRow(uint32_t id) {
        const auto earlier = activeSlots_.find(id);
        if (earlier == activeSlots_.end()) return false;
        std::vector<uint8_t> other;
        if (!cursor_.ReadRecordImage(earlier->second, other)) return false;
        const std::size_t size = data_.GetRecordSize();
        return other.size() >= size && std::equal(image_.begin() + TRecord::kHeaderSize,
                                                  image_.begin() + static_cast<std::ptrdiff_t>(size),
                                                  other.begin() + TRecord::kHeaderSize);
    }

    // What the check of an active record asks of its slot.
    enum class TRecordFix { None, Write, Remove };

    // An insert whose BLOB values never reached the disk whole is no row
    // its writer was told of: it goes, rather than stay with the values lost.
    TRecordFix CheckActiveRecord(int32_t n, uint32_t id, bool unfinishedInsert) {
        bool changed = false;
        ++counted_;
        const TMD5Digest hash = data_.CalcRecordHash(image_);
        if (!std::equal(hash.begin(), hash.end(), image_.begin() + TRecord::kRecordHashOffset) &&
            log_.Report(TRepairFinding::RecordChecksum, {std::to_string(n), std::to_string(id)})) {
            std::copy(hash.begin(), hash.end(), image_.begin() + TRecord::kRecordHashOffset);
            changed = true;
        }
        if (!force_ && indexesSound_) indexesSound_ = RecordKeysPresent(n);
        for (const TFieldDefinition& def : data_.FieldDefs()) {
            if (def.FieldType() != fieldtype::Integer || def.SubType() != fieldsubtype::AutoInc ||
                std::size_t{def.Offset()} + 5 > image_.size() || image_[def.Offset()] == 0)
                continue;
            const auto value = rtl::LoadLE<int32_t>(&image_[def.Offset() + 1]);
            if (value > 0) maxAutoInc_ = std::max(maxAutoInc_, static_cast<uint32_t>(value));
        }
        bool blobsWhole = true;
        changed |= CheckBlobFields(n, id, blobsWhole);
        if (unfinishedInsert && !blobsWhole) {
            log_.Report(TRepairFinding::UnwrittenBlobData, {std::to_string(n), std::to_string(id)},
                        TRepairOutcome::RecordDeleted);
            --counted_;
            // Its keys may have reached the index before the crash.
            indexesSound_ = false;
            image_[0] = TRecord::kDeleted;
            return TRecordFix::Remove;
        }
        if (!force_ && indexesSound_) indexesSound_ = TextKeysPresent();
        return changed ? TRecordFix::Write : TRecordFix::None;
    }

    // Every BLOB reference of the image and the chain it starts; true when
    // repair changed a reference. Whole turns false when a reference lies
    // past the BLOB file's end or a chain is not as its record says.
    bool CheckBlobFields(int32_t n, uint32_t id, bool& whole) {
        if (!table_.HasBlobFields()) return false;
        const int32_t blocks = table_.BlobFile().GetBlockCount();
        bool changed = false;
        for (const TFieldDefinition& def : data_.FieldDefs()) {
            if (def.FieldType() != fieldtype::Blob || !TBlobFieldImage::Fits(image_, def)) continue;
            TBlobFieldImage field(image_, def);
            const int32_t reference = field.Reference();
            int32_t first = reference;
            if (first < 0 || first > blocks || (first == 0 && !field.IsNull())) {
                whole = whole && first == 0;
                if (log_.Report(TRepairFinding::BlobReference, {std::to_string(n), std::to_string(id)}))
                    first = 0;
            } else if (!cursor_.VerifyBlobChain(verifyOnly_, first, field.Stamp(), n, id, fixBlobStamps_,
                                                claimedBlocks_)) {
                chainsSound_ = false;
                whole = false;
            }
            // A value without a chain is no value.
            if (verifyOnly_ || (first == reference && (first != 0 || field.IsNull()))) continue;
            field.StoreBlockNo(first);
            if (first == 0) image_[def.Offset()] = 0;
            changed = true;
        }
        return changed;
    }

    // A key that cannot be looked up counts as missing: the indexes are
    // rebuilt either way.
    bool RecordKeysPresent(int32_t n) {
        TKeyBuffer key{};
        try {
            for (int32_t slot = 0; slot <= table_.IndexFile().GetSecondaryIndexCount(); ++slot) {
                TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
                cursor_.BuildKey(image_.data(), key.data());
                if (!cursor_.FindKeyOfRecord(key.data(), n)) return false;
            }
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    bool TextKeysPresent() {
        try {
            return cursor_.VerifyTextIndexEntries(image_);
        } catch (const std::exception&) {
            return false;
        }
    }

    // Repair's image of the record back into its slot; a deleted record
    // joins the free-record chain again, which the header check emptied.
    void WriteImage(int32_t n, bool active) {
        TRecord* record = nullptr;
        data_.GetRecordBuffer(nullptr, n, false, TReadDirection::None, record);
        record->SetData(image_.data());
        if (active) {
            record->SetFreeLink(0);
        } else {
            data_.ChainFreeRecord(*record);
        }
        data_.ReleaseRecordBuffer(record);
    }

    // Every index tree from its root, against the records counted.
    void CheckIndexTrees() {
        const int32_t secondaries = table_.IndexFile().GetSecondaryIndexCount();
        const std::string step = stepVerb_ + " index data";
        // Word keys are not counted against the records, but where no record
        // is active there is no word for a key to stand for.
        if (counted_ == 0) indexesSound_ = table_.IndexFile().GetIndexRoot(kTextIndexSlot) == 0;
        for (int32_t slot = 0; slot <= secondaries && indexesSound_; ++slot) {
            indexesSound_ = TreeMatchesRecords(slot);
            if (secondaries > 0) cursor_.DoSteppedProgress(step, slot * 100 / secondaries);
        }
        if (secondaries == 0 || !indexesSound_) cursor_.DoSteppedProgress(step, 100);
    }

    // A tree without a root holds no key, which is right exactly when no
    // record is active: the keys of records that are gone lead an open past
    // the data, and a new row into a clash with a row nobody sees.
    bool TreeMatchesRecords(int32_t slot) {
        const int32_t root = table_.IndexFile().GetIndexRoot(slot);
        if (root == 0 || counted_ == 0) return root == 0 && counted_ == 0;
        TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
        try {
            return cursor_.VerifyIndexPage(root, nullptr, counted_);
        } catch (const std::exception&) {
            return false;
        }
    }

    void RebuildIndexes() {
        if (verifyOnly_) {
            log_.Report(TRepairFinding::IndexesInvalid);
            return;
        }
        if (!force_) log_.Report(TRepairFinding::IndexesInvalid, {}, TRepairOutcome::StartingIndexFix);
        // The full-text parameters live in the index file too: they must survive its rebuild.
        cursor_.KeepTextIndexParams();
        table_.DropIndexBuffers();
        cursor_.WriteTextIndexParams();
        const int32_t slots = cursor_.GetRecordSlotCount();
        TSteppedProgress progress(cursor_, force_ ? "Rebuilding indexes" : "Repairing indexes");
        bool stopAsking = false;
        for (int32_t n = 1; n <= slots; ++n) {
            uint32_t id = 0;
            try {
                if (ReadImage(n)) {
                    id = rtl::LoadLE<uint32_t>(&image_[TRecord::kRecordIDOffset]);
                    RebuildRecordKeys(n, id, stopAsking);
                }
            } catch (const std::exception& e) {
                unexpected_ = true;
                cursor_.DoLogMessage(RecordErrorText(TRecordPass::IndexRebuild, e.what(), n, id));
            }
            progress.Record(n, slots);
        }
        progress.Finish();
        if (!force_) cursor_.DoLogMessage(std::string(kInvalidIndexesFixed));
    }

    // The record's keys into every index and its words into the full-text
    // index; a record whose unique key another record already holds goes.
    void RebuildRecordKeys(int32_t n, uint32_t id, bool& stopAsking) {
        const int32_t secondaries = table_.IndexFile().GetSecondaryIndexCount();
        TKeyBuffer key{};
        try {
            for (int32_t slot = 0; slot <= secondaries; ++slot) {
                TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
                cursor_.BuildKey(image_.data(), key.data());
                const bool repeated = slot == kPrimaryIndexSlot && repeatedRows_.contains(n);
                if (cursor_.IsUniqueIndex(slot) && (repeated || cursor_.KeyExistsExact(key.data())))
                    cursor_.RaiseKeyViolation();
            }
        } catch (const EZELTRAEngineError& e) {
            if (e.ErrorCode != ZELTRA_KEYVIOL) throw;
            // Reported as a finding and as data lost; the record goes either way.
            log_.Report(TRepairFinding::IndexKeysRebuilt, {std::to_string(n), std::to_string(id)},
                        TRepairOutcome::RecordDeleted);
            cursor_.ReportDataLoss(TDataLoss::KeyViolation, e.what(), stopAsking);
            cursor_.PurgeRecord(n, image_);
            --counted_;
            return;
        }
        for (int32_t slot = 0; slot <= secondaries; ++slot) {
            TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
            cursor_.BuildKey(image_.data(), key.data());
            cursor_.InsertKey(key.data(), n);
        }
        cursor_.RebuildTextIndexEntries(image_);
    }

    void CheckCounters() {
        const uint32_t last = verifyOnly_ ? lastRecordID_ : data_.GetLastRecordID();
        const uint32_t limitTested = verifyOnly_ ? lastRecordID_ : startLastRecordID_;
        if ((last < maxRecordID_ || limitTested == kMaxRecordID) &&
            log_.Report(TRepairFinding::NextRecordID, {std::to_string(last)}))
            data_.SetLastRecordID(maxRecordID_);
        const uint32_t autoInc = data_.GetLastAutoIncValue();
        if ((autoInc < maxAutoInc_ || autoInc == kMaxRecordID) &&
            log_.Report(TRepairFinding::NextAutoIncValue, {std::to_string(autoInc)}))
            data_.SetLastAutoIncValue(maxAutoInc_);
        const uint32_t count = data_.GetRecordCount();
        if (count == static_cast<uint32_t>(counted_)) return;
        if (undelete_) {
            cursor_.DoLogMessage(std::string(kRecordCountAdjusted));
            adjusted_ = true;
        } else {
            log_.Report(TRepairFinding::TotalRecordCount, {std::to_string(count)});
        }
        if (!verifyOnly_) data_.SetRecordCount(static_cast<uint32_t>(counted_));
    }

    TRecordPass Pass() const { return verifyOnly_ ? TRecordPass::Verification : TRecordPass::Repair; }

    TDataCursor& cursor_;
    TDataTable& table_;
    TDataFile& data_;
    TRepairLog log_;
    const bool verifyOnly_;
    const bool fixBlobStamps_;
    // The open made the lost index file anew, empty, and left its keys to
    // the repair: they are built from the records once they are mended.
    const bool indexFileRemade_;
    const bool force_;
    const bool undelete_;
    const std::string stepVerb_;
    std::vector<uint8_t> image_;
    std::set<uint32_t> ids_;
    // The slot of each RecordID's active record, kept when the index file was remade.
    std::map<uint32_t, int32_t> activeSlots_;
    // The slots of records that repeat an earlier row (RepeatsEarlierRow).
    std::set<int32_t> repeatedRows_;
    std::set<int32_t> claimedBlocks_;
    uint32_t lastRecordID_ = 0;
    uint32_t startLastRecordID_ = 0;
    uint32_t maxRecordID_ = 0;
    uint32_t maxAutoInc_ = 0;
    int32_t counted_ = 0;
    // An index file remade empty holds none of the keys.
    bool indexesSound_;
    bool chainsSound_ = true;
    bool adjusted_ = false;
    bool unexpected_ = false;
};

}  // namespace

bool TDataCursor::RepairTable(bool verifyOnly, bool fixBlobStamps, bool remoteSteppedProgress, bool remoteLog,
                              bool forceIndexRebuild, bool undelete) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    if (!verifyOnly) CheckWritable();
    if (IsRemote())
        return RemoteRepairTable(verifyOnly, fixBlobStamps, remoteSteppedProgress, remoteLog,
                                 forceIndexRebuild);
    Repairing = true;
    verifyingOnly_ = verifyOnly;
    // Cleared whatever happens; the cursor closes first.
    struct TRepairingFlag {
        TDataCursor& Cursor;
        ~TRepairingFlag() { Cursor.Repairing = Cursor.verifyingOnly_ = false; }
    } flag{*this};
    OpenCursor();
    TCloseOnError close{*this};
    const std::string name(GetDisplayName().view());
    DoLogMessage(RepairStartedText(verifyOnly, name, NowText()));
    if (!verifyOnly) {
        // The files as they were, before anything is written.
        table_->SaveBackupCopies();
    }
    TTableCheck check(*this, verifyOnly, fixBlobStamps, forceIndexRebuild, undelete);
    const bool sound = check.Run();
    DoLogMessage(RepairCompletedText(verifyOnly, name, NowText()));
    CloseCursor();
    return sound;
}

}  // namespace zeltra
