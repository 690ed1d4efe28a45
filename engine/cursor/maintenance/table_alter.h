#pragma once
// What the three ways of altering a table share: the alteration itself and
// the questions put to the data-lost callback.
//
// Invariants of every way:
// - the table's files change only once the whole new form is built: a
//   restructure writes a new table and swaps it in, an index rebuild works
//   from a copy of the index file and puts the copy back when it stops or
//   fails, and it removes the records it had to give up only after every
//   index is built;
// - a run that stops or fails leaves the table as it was and its cursor
//   closed.
#include <functional>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_design.h"
#include "engine/foundation/text/locale_string_list.h"

namespace zeltra {

class TDataDirectory;
class TDataTable;

struct TAlteration {
    // Open on the table, in physical order.
    TDataCursor& Table;
    // Where the new table or the index file's copy is written.
    TDataDirectory& Work;
    // The new definition, checked, with the omitted values resolved.
    TTableDesign& Design;
    bool NoBackup;
};

// Asks the cursor's data-lost callback about each loss until it says to
// stop asking; from then on every loss is accepted.
class TLossQuestions {
public:
    explicit TLossQuestions(const TDataCursor& cursor) : cursor_(cursor) {}
    // True to go on.
    bool Accept(TDataLoss cause, const std::string& context) {
        return stopAsking_ || cursor_.ReportDataLoss(cause, context, stopAsking_);
    }

private:
    const TDataCursor& cursor_;
    bool stopAsking_ = false;
};

// The stop words of the options (resolved: a list is given), in their locale.
TLocaleStringList StopWordsOf(const TTableOptions& options);
// Whether the table's full-text settings are those of the options.
bool SameTextSettings(TDataCursor& cursor, const TTableOptions& options);
// Runs Step under the table's write lock, given back whatever happens.
void UnderWriteLock(TDataTable& table, const std::function<void()>& step);
// The fields' descriptive members, the indexes' names and fields and the
// header values of the design, written into the open table.
void RewriteDefinitions(TDataCursor& cursor, const TTableDesign& design);
// A new table made from the design takes every record; then it replaces the table.
void RestructureTable(const TAlteration& alteration);
// The indexes and full-text settings of the design, rebuilt where they differ.
void RebuildAlteredIndexes(const TAlteration& alteration);

}  // namespace zeltra
