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

// Where the old files of a table go when a rebuilt one takes its place.
enum class TOldFiles {
    Backup,        // under the backup names, and stay there
    None,          // under the backup names until the rebuilt files are in place
    UpgradeFiles,  // under the upgrade names, and stay there
};

// A table built under a free temporary name of work, to take the place of
// the table tableName of database or, for a copy, to become it: deleted
// when the scope ends before it took a table's place, so that a failed or
// stopped rebuild leaves no files behind in the user's folder. The table's
// note of the build (build_note.h) lasts as long, so that the files of a
// process killed meanwhile go with the table's next open, and a replacement
// it stopped in is put right then: the table is whole under its name.
class TTemporaryTable {
public:
    TTemporaryTable(TDataDirectory& work, TDataDirectory& database, const rtl::ShortString& tableName);
    ~TTemporaryTable();
    TTemporaryTable(const TTemporaryTable&) = delete;
    TTemporaryTable& operator=(const TTemporaryTable&) = delete;

    const rtl::ShortString& Name() const { return name_; }
    // The table under the temporary name is gone.
    void Release() { released_ = true; }
    // Puts the built table in place of the table, never deleting the old
    // files first: they take the names old says, the built files take the
    // table's, and a failed move puts the old files back. A database
    // without the table just takes the built one under its name.
    void ReplaceTable(TOldFiles old);

private:
    TDataDirectory& work_;
    TDataDirectory& database_;
    const rtl::ShortString tableName_;
    const rtl::ShortString name_;
    TBuildNote note_;
    bool released_ = false;
    // The replacement is complete: nothing the note names is left to put right.
    bool replaced_ = false;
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
