// Optimising a table: every live record written in index order into fresh
// files, which then replace the table's own.
//
// Invariants:
// - the walk reaches every live record: first in the chosen index's order,
//   then, in physical order, every record that index did not reach (a
//   damaged index loses no record);
// - the source's files are never deleted before the rebuilt ones are in
//   place: they take the backup names, the rebuilt files take the table's
//   names, and a failure of that move puts the source's files back.
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

int32_t TDataCursor::OptimizeTable(const rtl::ShortString& indexName, bool noBackup, bool remoteProgress) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckWritable();
    if (IsRemote()) {
        RemoteOptimizeTable(indexName, noBackup, remoteProgress);
        return 0;
    }
    TTemporaryTable built(database_, database_, tableName_);
    int32_t written = 0;
    {
        OpenCursor();
        TCloseOnError closeSource{*this};
        SetIndexName(indexName);

        TDataCursor target(database_);
        target.SetTableName(built.Name());
        target.SetDisplayName(GetDisplayName());
        target.Exclusive = true;
        TTableDesign design = DesignOf(*this);
        target.CreateTable(design, true);
        TCloseOnError closeTarget{target};

        std::vector<TFieldPair> fields;
        for (std::size_t i = 0; i < fieldDefs_.size(); ++i)
            fields.push_back({&fieldDefs_[i], &target.FieldDefs()[i]});
        const int32_t slots = GetRecordSlotCount();
        TRecordsBitmap reached;
        reached.SetSize(slots);
        written = RebuildInto(
            *this, target, fields, static_cast<int32_t>(table_->DataFile().GetRecordCount()),
            [&](const std::function<bool(int32_t)>& visit) {
                const auto once = [&](int32_t recordNo) {
                    if (recordNo < 1 || recordNo > slots || reached.IsSet(recordNo)) return;
                    reached.Include(recordNo);
                    visit(recordNo);
                };
                for (GotoFirstIndexPosition(); !Eof() && GetCurrentRecordNo() > 0; SkipIndexKeys(1))
                    once(GetCurrentRecordNo());
                for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) once(recordNo);
            });
        CloseCursor();
    }
    built.ReplaceTable(noBackup ? TOldFiles::None : TOldFiles::Backup);
    return written;
}

}  // namespace zeltra
