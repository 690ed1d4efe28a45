// Verifying and repairing a table: its file headers, every physical record's
// RecordID and checksum, the indexes against the records, and the header
// counters. Every finding is a line of the cursor's log and makes the result
// false; verifying writes nothing, repairing keeps a copy of the three files
// under the backup extensions before it changes anything.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/record.h"
#include "engine/storage/repair_messages.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// A counter that stands at this value is a finding whatever the records hold, and the numbering
// done while verifying restarts at 1 after it.
constexpr uint32_t kMaxRecordID = 2147483647;

std::string NowText() {
    return rtl::FormatDateTime("c", rtl::Now(), rtl::DefaultFormatSettings());
}

// Each pass leaves results for the next: CheckRecords gathers the IDs, the highest values, the
// record count and the state of the indexes; RebuildIndexes lowers the count for records it
// deletes; CheckCounters compares the totals with the header. Nothing resets these members, so an
// instance serves one run.
class TTableCheck {
public:
    // Undeleting forces an index rebuild, because CheckRecord returns before the key lookup for a
    // record it has just made active; its keys can only come from the rebuild.
    TTableCheck(TDataCursor& cursor, bool verifyOnly, bool forceIndexRebuild, bool undelete)
        : cursor_(cursor),
          table_(*cursor.Table()),
          data_(table_.DataFile()),
          log_(cursor, verifyOnly),
          verifyOnly_(verifyOnly),
          force_(forceIndexRebuild || undelete),
          undelete_(undelete),
          stepVerb_(verifyOnly ? "Verifying" : "Repairing") {}

    // The counters come last because both earlier passes can change what they are compared with.
    // Damage in the file headers does not stop the run, but it makes the result false even when
    // the log is clean.
    bool Run() {
        cursor_.DoSteppedProgress(stepVerb_ + " headers", 0);
        const TRepairResult files = table_.RepairFiles(cursor_, verifyOnly_);
        bool result = files.DataOK && files.IndexOK && files.BlobOK;
        cursor_.DoSteppedProgress(stepVerb_ + " headers", 100);
        if (!verifyOnly_) table_.WriteLock();
        try {
            CheckRecords();
            if (force_ || !indexesSound_) RebuildIndexes();
            CheckCounters();
            if (!verifyOnly_) table_.WriteBuffers({});
        } catch (...) {
            if (!verifyOnly_) table_.WriteUnlock();
            throw;
        }
        if (!verifyOnly_) table_.WriteUnlock();
        return result && log_.Clean();
    }

private:
    // An engine error in one record is logged and the scan goes on with the next slot. The message
    // names the ID as far as it was read, 0 when the image could not be read.
    void CheckRecords() {
        const int32_t slots = cursor_.GetRecordSlotCount();
        lastRecordID_ = data_.GetLastRecordID();
        startLastRecordID_ = lastRecordID_;
        int32_t reported = 0;
        const std::string step = stepVerb_ + " record, index, and BLOB data";
        for (int32_t n = 1; n <= slots; ++n) {
            uint32_t id = 0;
            try {
                CheckRecord(n, id);
            } catch (const EZELTRAEngineError& e) {
                unexpected_ = true;
                cursor_.DoLogMessage(RecordErrorText(verifyOnly_, e.what(), n, id));
            }
            Stepped(step, n, slots, reported);
        }
        if (reported != 100) cursor_.DoSteppedProgress(step, 100);
    }

    void CheckRecord(int32_t n, uint32_t& id) {
        const bool active = cursor_.ReadRecordImage(n, image_);
        id = rtl::LoadLE<uint32_t>(&image_[TRecord::kRecordIDOffset]);
        // RecordIDs must be nonzero and unique. The lower slot keeps a shared ID: with ID 7 in
        // slots 3 and 9, slot 9 is the one reported and renumbered.
        if (id == 0 || ids_.count(id) != 0) {
            const std::string was = std::to_string(id);
            if (log_.Report(TRepairFinding::RecordIDInvalid, {was, std::to_string(n)})) {
                id = data_.NextRecordID();
                UpdateRecord(n, [&](TRecord& record) { record.SetRecordID(id); });
                // Keys of non-unique indexes end with the RecordID: the keys
                // looked for are those of the record as it now is, so that
                // the indexes are rebuilt when they hold the old one.
                rtl::StoreLE<uint32_t>(&image_[TRecord::kRecordIDOffset], id);
            } else {
                // Without a repair no number is taken from the file, so a copy of the counter
                // advances instead: with a last ID of 50, the first bad record counts as 51.
                // CheckCounters later judges this advanced copy.
                lastRecordID_ = lastRecordID_ >= kMaxRecordID ? 1 : lastRecordID_ + 1;
                id = lastRecordID_;
            }
        }
        ids_.insert(id);
        maxRecordID_ = std::max(maxRecordID_, id);
        if (!active && !undelete_) return;
        if (!active) UpdateRecord(n, [](TRecord& record) { record.SetStatus(TRecord::kActive); });
        ++counted_;
        if (!active) return;
        const TMD5Digest hash = data_.CalcRecordHash(image_);
        if (!std::equal(hash.begin(), hash.end(), image_.begin() + TRecord::kRecordHashOffset) &&
            log_.Report(TRepairFinding::RecordChecksum, {std::to_string(n), std::to_string(id)}))
            UpdateRecord(n, [&](TRecord& record) { record.SetRecordHash(hash); });
        // One missing key is enough to have every index rebuilt, so lookups stop at the first;
        // with a forced rebuild they are skipped altogether.
        if (!force_ && indexesSound_) indexesSound_ = RecordKeysPresent(n);
        for (const TFieldDefinition& def : cursor_.FieldDefs()) {
            // The byte at the field's offset is 0 for null, and the value starts one byte later.
            // Only positive values may raise the maximum, which is unsigned: -1 would turn into
            // 4294967295 there.
            if (def.FieldType() != fieldtype::Integer || def.SubType() != fieldsubtype::AutoInc ||
                image_[def.Offset()] == 0)
                continue;
            const auto value = rtl::LoadLE<int32_t>(&image_[def.Offset() + 1]);
            if (value > 0) maxAutoInc_ = std::max(maxAutoInc_, static_cast<uint32_t>(value));
        }
    }

    // Slot 0 is searched besides the secondary ones, so a secondary count of 2 means three
    // lookups, each with a key built in that index's own layout. Engine errors other than a
    // corrupt index pass to CheckRecords, which logs them and leaves indexesSound_ as it was.
    bool RecordKeysPresent(int32_t n) {
        TKeyBuffer key{};
        try {
            for (int32_t slot = 0; slot <= table_.IndexFile().GetSecondaryIndexCount(); ++slot) {
                TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
                cursor_.BuildKey(image_.data(), key.data());
                if (!cursor_.FindKeyOfRecord(key.data(), n)) return false;
            }
        } catch (const EZELTRAEngineError& e) {
            // A tree that cannot even be searched (a writer stopped half-way
            // through its pages) holds none of the keys: the indexes are rebuilt.
            if (e.ErrorCode != ZELTRA_INDEXCORRUPT) throw;
            return false;
        }
        return true;
    }

    template <typename Change>
    void UpdateRecord(int32_t n, Change change) {
        TRecord* record = nullptr;
        data_.GetRecordBuffer(nullptr, n, false, TReadDirection::None, record);
        change(*record);
        data_.ReleaseRecordBuffer(record);
    }

    void RebuildIndexes() {
        if (verifyOnly_) {
            log_.Report(TRepairFinding::IndexesInvalid);
            return;
        }
        if (!force_) log_.Report(TRepairFinding::IndexesInvalid, {}, TRepairOutcome::StartingIndexFix);
        table_.DropIndexBuffers();
        const int32_t slots = cursor_.GetRecordSlotCount();
        const int32_t secondaries = table_.IndexFile().GetSecondaryIndexCount();
        const std::string step = force_ ? "Rebuilding indexes" : "Repairing indexes";
        int32_t reported = 0;
        bool stopAsking = false;
        TKeyBuffer key{};
        for (int32_t n = 1; n <= slots; ++n) {
            if (cursor_.ReadRecordImage(n, image_)) {
                bool clash = false;
                // Every unique index is tried before any of this record's keys go in, so a
                // rejected record leaves none behind. Slots are read in rising order: of two
                // active records with the same unique key, the lower slot stays.
                for (int32_t slot = 0; slot <= secondaries && !clash; ++slot) {
                    TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
                    cursor_.BuildKey(image_.data(), key.data());
                    clash = cursor_.IsUniqueIndex(slot) && cursor_.KeyExistsExact(key.data());
                }
                const std::string id =
                    std::to_string(rtl::LoadLE<uint32_t>(&image_[TRecord::kRecordIDOffset]));
                if (clash) {
                    // Reported as a finding and as data lost; the record goes either way.
                    log_.Report(TRepairFinding::IndexKeysRebuilt, {std::to_string(n), id},
                                TRepairOutcome::RecordDeleted);
                    cursor_.ReportDataLoss(TDataLoss::KeyViolation,
                                           "Physical record # " + std::to_string(n) +
                                               " (logical record ID of " + id + ") deleted",
                                           stopAsking);
                    cursor_.PurgeRecord(n, image_);
                    // Takes back the count made in CheckRecords, so that CheckCounters does not
                    // expect the deleted record in the total.
                    --counted_;
                } else {
                    for (int32_t slot = 0; slot <= secondaries; ++slot) {
                        TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
                        cursor_.BuildKey(image_.data(), key.data());
                        cursor_.InsertKey(key.data(), n);
                    }
                    cursor_.RebuildTextIndexEntries(image_);
                }
            }
            Stepped(step, n, slots, reported);
        }
        if (reported != 100) cursor_.DoSteppedProgress(step, 100);
        if (!force_) cursor_.DoLogMessage(std::string(kInvalidIndexesFixed));
    }

    void CheckCounters() {
        const uint32_t last = verifyOnly_ ? lastRecordID_ : data_.GetLastRecordID();
        // When repairing, the limit is tested on the counter as it stood at the start, since
        // NextRecordID may have moved it on meanwhile; otherwise a counter that began at
        // 2147483647 could go unreported.
        const uint32_t limitTested = verifyOnly_ ? lastRecordID_ : startLastRecordID_;
        // A counter of 100 with a highest RecordID of 120 is a finding, since new numbers would
        // run into existing ones; repairing sets it to 120.
        if ((last < maxRecordID_ || limitTested == kMaxRecordID) &&
            log_.Report(TRepairFinding::NextRecordID, {std::to_string(last)}))
            data_.SetLastRecordID(maxRecordID_);
        const uint32_t autoInc = data_.GetLastAutoIncValue();
        if ((autoInc < maxAutoInc_ || autoInc == kMaxRecordID) &&
            log_.Report(TRepairFinding::NextAutoIncValue, {std::to_string(autoInc)}))
            data_.SetLastAutoIncValue(maxAutoInc_);
        const uint32_t count = data_.GetRecordCount();
        if (count != static_cast<uint32_t>(counted_) &&
            log_.Report(TRepairFinding::TotalRecordCount, {std::to_string(count)}))
            data_.SetRecordCount(static_cast<uint32_t>(counted_));
    }

    // The product is taken in 64 bits because n * 100 overflows 32 bits from slot 21,474,837 on.
    // With a step of 30 and 100 slots the reports are 30, 60 and 90; the closing 100 is left to
    // the caller, which also covers a table without slots.
    void Stepped(const std::string& step, int32_t n, int32_t count, int32_t& reported) const {
        const auto percent = static_cast<int32_t>(int64_t{n} * 100 / std::max(count, 1));
        if (percent - reported < std::max(cursor_.GetProgressPercentStep(), 1)) return;
        reported = percent;
        cursor_.DoSteppedProgress(step, percent);
    }

public:
    bool Unexpected() const { return unexpected_; }

private:
    TDataCursor& cursor_;
    TDataTable& table_;
    TDataFile& data_;
    TRepairLog log_;
    const bool verifyOnly_;
    const bool force_;
    const bool undelete_;
    const std::string stepVerb_;
    std::vector<uint8_t> image_;
    std::set<uint32_t> ids_;
    uint32_t lastRecordID_ = 0;
    uint32_t startLastRecordID_ = 0;
    uint32_t maxRecordID_ = 0;
    uint32_t maxAutoInc_ = 0;
    int32_t counted_ = 0;
    bool indexesSound_ = true;
    // Kept apart from the verdict of log_ because record errors go straight to the cursor's log
    // and not through Report.
    bool unexpected_ = false;
};

}  // namespace

// The table must be closed on entry; it is opened here while Repairing is set, and closed again
// before the return. True means that nothing was found: a repair that mended every finding still
// returns false.
bool TDataCursor::RepairTable(bool verifyOnly, bool /*fixBlobStamps*/, bool /*remoteSteppedProgress*/,
                              bool /*remoteLog*/, bool forceIndexRebuild, bool undelete) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    if (!verifyOnly) CheckWritable();
    Repairing = true;
    // Cleared whatever happens; the cursor closes first.
    struct TRepairingFlag {
        TDataCursor& Cursor;
        ~TRepairingFlag() { Cursor.Repairing = false; }
    } flag{*this};
    OpenCursor();
    TCloseOnError close{*this};
    const std::string name(tableName_.view());
    DoLogMessage(RepairStartedText(verifyOnly, name, NowText()));
    if (!verifyOnly) {
        // The files as they were, before anything is written.
        table_->SaveBackupCopies();
    }
    TTableCheck check(*this, verifyOnly, forceIndexRebuild, undelete);
    const bool sound = check.Run() && !check.Unexpected();
    DoLogMessage(RepairCompletedText(verifyOnly, name, NowText()));
    CloseCursor();
    return sound;
}

}  // namespace zeltra
