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
    if (Kind == statementkind::Select) PrepareSelect();
    if (Kind == statementkind::Insert) PrepareInsert();
    if (Kind == statementkind::Update || Kind == statementkind::Delete) PrepareUpdateOrDelete();
    if (Kind >= statementkind::CreateTable && Kind <= statementkind::DropIndex) PrepareTableStatement();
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
