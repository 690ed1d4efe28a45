#pragma once
// What optimising, copying, altering and upgrading a table share: the
// definitions of a table that takes the source's records, the loop that
// writes them into it through a second cursor, and the temporary table that
// then takes the old one's place.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/record_conversion.h"
#include "engine/cursor/maintenance/table_design.h"
#include "engine/storage/tables/build_note.h"

namespace zeltra {

// The source's definitions and options, for a table that replaces or copies
// it; an existing table of the target's name is replaced.
TTableDesign DesignOf(TDataCursor& source);

// Hands every record number to visit, in the order the records are to be
// written; visit says whether the record was written (deleted ones are not).
using TRecordWalk = std::function<void(const std::function<bool(int32_t recordNo)>& visit)>;

// Writes the records the walk reaches into the open target as appends that
// keep each record's RecordID (and RecordHash, when the target lays its records
// out as the source does) and copy its BLOB values, with
// progress over count records; then the target takes the source's full-text
// parameters, last auto-increment value and last RecordID, and is closed.
// Returns the number of records written.
int32_t RebuildInto(TDataCursor& source, TDataCursor& target, const std::vector<TFieldPair>& fields,
                    int32_t count, const TRecordWalk& walk);

// Puts the rebuilt table (rebuilt, in from) in place of the table Name of
// the database, never deleting the old files first: they take the backup
// names, the rebuilt files take Name, and a failed move puts the old files
// back. Without keepBackup the backups go once the rebuilt files are in
// place. A database without a table Name just takes the rebuilt one under
// that name.
void ReplaceWithRebuilt(TDataDirectory& from, const rtl::ShortString& rebuilt, TDataDirectory& database,
                        const rtl::ShortString& name, bool keepBackup);

// A table built under a free temporary name of work, to take the place of
// the table tableName of database or, for a copy, to become it: deleted
// when the scope ends before it took a table's place (Release), so that a
// failed or stopped rebuild leaves no files behind in the user's folder.
// The table's note of the build (build_note.h) lasts as long, so that the
// files of a process killed meanwhile go with the table's next open.
class TTemporaryTable {
public:
    TTemporaryTable(TDataDirectory& work, const TDataDirectory& database, const rtl::ShortString& tableName);
    ~TTemporaryTable();
    TTemporaryTable(const TTemporaryTable&) = delete;
    TTemporaryTable& operator=(const TTemporaryTable&) = delete;

    const rtl::ShortString& Name() const { return name_; }
    void Release() { released_ = true; }

private:
    TDataDirectory& work_;
    const rtl::ShortString name_;
    TBuildNote note_;
    bool released_ = false;
};

// Closes the cursor when an error leaves the scope; the error raised first
// is the one to report. The normal path closes explicitly, so that a failed
// close is reported too.
struct TCloseOnError {
    TDataCursor& Cursor;
    ~TCloseOnError() {
        try {
            Cursor.CloseCursor(true);
        } catch (const std::exception&) {
        }
    }
};

}  // namespace zeltra
