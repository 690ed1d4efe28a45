// The work of each statement kind that leaves no result cursor.
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

// Returns what the INSERT ... SELECT, UPDATE or DELETE call reports; the other branches return
// true once their call comes back, so there a failure can show only as an exception.
bool TDataQuery::ExecuteStatementWork() {
    using namespace statementkind;
    switch (Kind) {
        case Insert:
            BeginRowStatement();
            // A nested query supplies the rows; without one they come from the VALUES list.
            if (!SubQueries.empty()) return ExecuteInsertSelect();
            ExecuteInsertValues();
            return true;
        case Update:
            BeginRowStatement();
            return ExecuteUpdate();
        case Delete:
            BeginRowStatement();
            return ExecuteDelete();
        case StartTransaction:
        case Rollback:
        case Commit:
            ExecuteTransactionStatement();
            return true;
        default:
            // ResultCursor is dereferenced here, so it must be set for any kind not listed above.
            ExecuteTableStatement(*ResultCursor);
            return true;
    }
}

}  // namespace zeltra
