// Copying what a cursor shows into a table of another database (or of its
// own): the visible records in the cursor's order, into a table made from
// the visible fields.
//
// Each copied field is paired with the target field made from it, so a
// hidden field before a visible one never shifts the values after it. The
// copy is built under a free name and only then takes the place of a table
// of the target's name, so a failed copy leaves that table as it was.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/cursor/maintenance/target_database.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

// A stored field as a new table takes it from a cursor's list.
TFieldDefinition StoredCopy(TFieldDefinition def) {
    def.ClearInMemoryEntries();
    def.SetCalculated(false);
    def.ClearSourceEntries();
    return def;
}

bool KeyFieldsPresent(const TIndexDescriptor& desc, const std::set<int16_t>& fieldNumbers) {
    for (int32_t k = 1; k <= kMaxIndexKeyFields && desc.KeyFieldNo(k) != 0; ++k) {
        const int16_t fieldNo = desc.KeyFieldNo(k);
        if (fieldNo > 0 && fieldNumbers.count(fieldNo) == 0) return false;
    }
    return true;
}

}  // namespace

void TDataCursor::CopyTable(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                            bool copyIndexes, bool remoteProgress) {
    CommitPendingTransaction();
    CheckOpen();
    if (IsRemote()) return RemoteCopyTable(targetDatabase, targetTable, copyIndexes, remoteProgress);
    RefreshIfChangedStrict();
    TReadUnlockGuard unlock(*this);
    TTargetDatabase database(*this, targetDatabase, TTargetName::CopyTarget);

    TTableDesign design = DesignOf(*this);
    design.Fields.clear();
    std::vector<std::size_t> copied;
    std::set<int16_t> fieldNumbers;
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i) {
        if (fieldDefs_[i].Hidden()) continue;
        copied.push_back(i);
        fieldNumbers.insert(fieldDefs_[i].FieldNumber());
        design.Fields.push_back(StoredCopy(fieldDefs_[i]));
    }
    TIndexSlots indexes{};
    uint8_t count = 0;
    if (copyIndexes) {
        for (int32_t slot = 0; slot <= design.IndexCount; ++slot) {
            if (KeyFieldsPresent(design.Indexes[slot], fieldNumbers)) indexes[count++] = design.Indexes[slot];
        }
        if (KeyFieldsPresent(design.Indexes[kTextIndexSlot], fieldNumbers))
            indexes[kTextIndexSlot] = design.Indexes[kTextIndexSlot];
    }
    design.IndexCount = count > 0 ? static_cast<uint8_t>(count - 1) : 0;
    design.Indexes = indexes;

    // Built under a free name first: a table of the target's name stays as
    // it is until the copy is complete.
    TDataDirectory& into = database.Database();
    TTemporaryTable built(into, into, targetTable);
    TDataCursor target(into);
    target.SetTableName(built.Name());
    target.SetDisplayName(TableName());
    target.Exclusive = true;
    target.CreateTable(design, true);
    TCloseOnError closeTarget{target};
    std::vector<TFieldPair> fields;
    for (std::size_t k = 0; k < copied.size(); ++k)
        fields.push_back({&fieldDefs_[copied[k]], &target.FieldDefs()[k]});
    RebuildInto(*this, target, fields, GetRecordCount(), [&](const std::function<bool(int32_t)>& visit) {
        if (ActiveIndex() == kPhysicalOrder) {
            std::vector<uint8_t> image;
            for (int32_t recordNo = 1; recordNo <= GetRecordSlotCount(); ++recordNo) {
                if (ReadRecordImage(recordNo, image) && RecordPassesFilters(recordNo, image)) visit(recordNo);
            }
            return;
        }
        for (GotoFirstIndexPosition(); !Eof() && GetCurrentRecordNo() > 0; SkipIndexKeys(1))
            visit(GetCurrentRecordNo());
    });
    built.ReplaceTable(TOldFiles::None);
}

}  // namespace zeltra
