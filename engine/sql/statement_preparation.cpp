// Preparation by statement kind. Nested queries are prepared before the
// statement that holds them, so it can rely on their result columns.
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

void TDataQuery::Prepare() {
    for (const auto& query : SubQueries) query->Prepare();
    for (const auto& query : SetQueries) {
        // Every later member of a UNION, INTERSECT or EXCEPT chain is prepared as asked for live.
        query->RequestLive = true;
        query->Prepare();
    }
    switch (Kind) {
        case statementkind::Select:
            PrepareSelect();
            break;
        case statementkind::Insert:
            PrepareInsert();
            break;
        case statementkind::Update:
        case statementkind::Delete:
            PrepareUpdateOrDelete();
            break;
        case statementkind::StartTransaction:
        case statementkind::Rollback:
        case statementkind::Commit:
            // START TRANSACTION, ROLLBACK and COMMIT need no preparation.
            break;
        default:
            // The definition and maintenance statements.
            PrepareTableStatement();
            break;
    }
}

void TDataQuery::AllocateSourceBuffers() {
    for (const auto& source : SourceTables) source->AllocRecordBuffer();
}

void TDataQuery::PrepareJoins() {
    AllocateSourceBuffers();
    LinkSourceTables();
    ApplyJoinClauses(true);
    ResolveRightOuterJoins();
    if (HasWhere) {
        VerifyWhere(true);
        ExtractJoinConditions();
    }
    SortSourceTables();
    RenumberSourceTables();
    RemoveRedundantJoins();
    if (HasJoinedRowCondition) VerifyJoinedRowCondition(true);
    if (!HasJoins) return;
    VerifyJoinConditions(true);
    OptimizeJoinConditions();
    if (HasWhere) ExtractJoinConditions();
}

}  // namespace zeltra
