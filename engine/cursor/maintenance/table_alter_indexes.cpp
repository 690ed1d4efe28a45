// The index rebuild of an alteration: the indexes and full-text settings
// that differ are defined anew and built from the records, the others stay
// as they are.
//
// Invariants:
// - the index file is copied into the work database before anything
//   changes; a stop or a failure puts the copy back, so the index file is as
//   it was and the cached changes of the others are dropped unwritten;
// - the rebuilt indexes are written before the definitions are rewritten:
//   until then nothing but the index file has changed on disk (a failure
//   while the definitions are written may leave new names, descriptions or
//   header values beside the old indexes, which still agree with the
//   records);
// - a record whose key a rebuilt unique index already holds gets no key in
//   any rebuilt index; the records given up so are removed from the other
//   indexes and the table only once every index is built and the
//   definitions are written. From then on the copy is no longer put back:
//   it does not belong to the data file any more.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/cursor/maintenance/table_alter.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/progress_report.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// The slots whose indexes are built anew.
using TRebuiltSlots = std::array<bool, kIndexSlotCount>;

class TIndexRebuild {
public:
    explicit TIndexRebuild(const TAlteration& alteration)
        : cursor_(alteration.Table),
          table_(*alteration.Table.Table()),
          design_(alteration.Design),
          losses_(alteration.Table) {}

    // The indexes redefined and built; False when the data-lost callback stopped the run.
    bool Build() {
        Redefine();
        return BuildRebuiltIndexes();
    }

    // The records given up: their keys in the indexes that were not rebuilt,
    // then everything else of them.
    void RemoveGivenUp() {
        for (const int32_t recordNo : givenUp_) RemoveRecord(recordNo);
    }

private:
    void Redefine() {
        TIndexFile& index = table_.IndexFile();
        const int32_t was = index.GetSecondaryIndexCount();
        const int32_t will = design_.IndexCount;
        for (int32_t slot = was; slot > will; --slot) cursor_.ClearIndex(slot, false, true);
        for (int32_t slot = 0; slot <= std::min(was, will); ++slot) {
            if (cursor_.IndexDefinitionChanged(index.GetIndexDesc(slot), design_.Indexes[slot],
                                               design_.Fields))
                Define(slot);
        }
        for (int32_t slot = was + 1; slot <= will; ++slot) {
            index.SetSecondaryIndexCount(slot);
            index.SetIndexDataRoot(slot, 0);
            Define(slot);
        }
        const TTableOptions& options = design_.Options;
        if (SameTextSettings(cursor_, options) &&
            !cursor_.IndexDefinitionChanged(index.GetIndexDesc(kTextIndexSlot),
                                            design_.Indexes[kTextIndexSlot], design_.Fields))
            return;
        Define(kTextIndexSlot);
        const TLocaleStringList words = StopWordsOf(options);
        cursor_.SetTextIndexParams(&words, options.TextIndexSpaceChars, options.TextIndexIncludeChars);
    }

    // The slot's pages go and it takes the new definition, empty.
    void Define(int32_t slot) {
        // A slot added beyond the old ones has no pages, and no key layout to free them by.
        if (const int32_t root = table_.IndexFile().GetIndexRoot(slot); root != 0) {
            TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
            cursor_.FreeIndexPages(root);
        }
        cursor_.SetIndexDesc(slot, design_.Indexes[slot]);
        rebuilt_[static_cast<std::size_t>(slot)] = true;
    }

    bool BuildRebuiltIndexes() {
        if (std::none_of(rebuilt_.begin(), rebuilt_.end(), [](bool rebuilt) { return rebuilt; })) return true;
        TProgressReport progress(cursor_.ProgressCallback(), cursor_.GetProgressPercentStep());
        const int32_t slots = cursor_.GetRecordSlotCount();
        std::vector<uint8_t> image;
        for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) {
            if (cursor_.ReadRecordImage(recordNo, image)) {
                rtl::StoreLE<int32_t>(&image[1], recordNo);
                std::string clash;
                if (!HeldByUniqueIndex(image, clash)) {
                    InsertKeys(image, recordNo);
                } else {
                    if (!losses_.Accept(TDataLoss::KeyViolation, clash)) return false;
                    givenUp_.push_back(recordNo);
                }
            }
            progress.Record(recordNo, slots);
        }
        progress.Finish();
        return true;
    }

    // Whether a rebuilt unique index holds the record's key already; Index names it.
    bool HeldByUniqueIndex(const std::vector<uint8_t>& image, std::string& index) {
        TKeyBuffer key{};
        for (int32_t slot = 0; slot <= design_.IndexCount; ++slot) {
            if (!rebuilt_[static_cast<std::size_t>(slot)] || !cursor_.IsUniqueIndex(slot)) continue;
            TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
            cursor_.BuildKey(image.data(), key.data());
            if (!cursor_.KeyExistsExact(key.data())) continue;
            index = slot == kPrimaryIndexSlot ? std::string("Primary") : cursor_.KeyLayout().Name.str();
            return true;
        }
        return false;
    }

    void InsertKeys(std::vector<uint8_t>& image, int32_t recordNo) {
        TKeyBuffer key{};
        for (int32_t slot = 0; slot <= design_.IndexCount; ++slot) {
            if (!rebuilt_[static_cast<std::size_t>(slot)]) continue;
            TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
            cursor_.BuildKey(image.data(), key.data());
            cursor_.InsertKey(key.data(), recordNo);
        }
        if (rebuilt_[kTextIndexSlot]) cursor_.RebuildTextIndexEntries(image);
    }

    void RemoveRecord(int32_t recordNo) {
        std::vector<uint8_t> image;
        if (!cursor_.ReadRecordImage(recordNo, image)) return;
        TKeyBuffer key{};
        for (int32_t slot = 0; slot <= design_.IndexCount; ++slot) {
            if (rebuilt_[static_cast<std::size_t>(slot)]) continue;
            TStorageCursor::TKeyLayoutScope scope(cursor_, static_cast<uint8_t>(slot));
            cursor_.BuildKey(image.data(), key.data());
            cursor_.DeleteKey(key.data());
        }
        cursor_.PurgeRecord(recordNo, image);
    }

    TDataCursor& cursor_;
    TDataTable& table_;
    const TTableDesign& design_;
    TLossQuestions losses_;
    TRebuiltSlots rebuilt_{};
    std::vector<int32_t> givenUp_;
};

// The copy of the index file back in its place, and everything read from the
// files read again: what the run changed in memory and did not write is gone.
void PutIndexCopyBack(TDataCursor& cursor, TDataDirectory& work) {
    cursor.Table()->RestoreIndexBackup(work, false, true);
    cursor.DiscardBuffers(true, true);
    cursor.Table()->DataFile().ReadFieldDefs();
    cursor.ReadTextIndexParamPages();
}

}  // namespace

void RebuildAlteredIndexes(const TAlteration& alteration) {
    TDataCursor& cursor = alteration.Table;
    TDataTable& table = *cursor.Table();
    table.CopyIndexFileTo(alteration.Work);
    TIndexRebuild rebuild(alteration);
    bool completed = false;
    // Once records are being removed the data file has changed too: the
    // index file's copy no longer belongs to it.
    bool removing = false;
    try {
        // The indexes reach the disk before any definition changes, so that
        // a failure on the way leaves only the index file to put back.
        UnderWriteLock(table, [&] {
            completed = rebuild.Build();
            if (completed) table.WriteBuffers({});
        });
        if (!completed) {
            PutIndexCopyBack(cursor, alteration.Work);
        } else {
            RewriteDefinitions(cursor, alteration.Design);
            removing = true;
            UnderWriteLock(table, [&] {
                rebuild.RemoveGivenUp();
                table.WriteBuffers({});
            });
        }
    } catch (...) {
        try {
            if (!removing) PutIndexCopyBack(cursor, alteration.Work);
        } catch (const std::exception&) {
            // The failure that ended the run is the one to report.
        }
        throw;
    }
    // The copy stays beside the table as its index backup, unless told not to keep one.
    if (completed && alteration.NoBackup)
        table.RestoreIndexBackup(alteration.Work, true, true);
    else if (completed)
        table.KeepIndexCopy(alteration.Work);
    cursor.CloseCursor();
}

}  // namespace zeltra
