// A join step whose condition is one equality of a joined column with a value
// from the outer rows, answered by an index of the joined table, finds the
// joined rows by that index for each outer row: the key of the bound value
// is looked up and the records of its run are read, under one read lock whose
// change check sees what any other session or process wrote before it. Bound
// again, evaluated, combined with the cursor's other filters and walked from
// the start of its order, the filter would find the same records in the same
// order (a run's records are taken in physical order, as the walk of the
// filter's bitmap gives them) at several times the cost. The filter stays
// active on the cursor, evaluated for the first outer row only.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/source_table.h"
#include "engine/sql/select/walk_key_run.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/read_unlock_guard.h"

namespace zeltra {

bool TJoin::CanLookUp() const {
    // An UPDATE or DELETE finds its target's rows by the cursor's position,
    // and a live result walks its tables as the caller asks.
    const TDataQuery& query = Left.Query;
    if (query.Kind != statementkind::Select || query.LiveResult) return false;
    if (Kind != joinkind::Inner && Kind != joinkind::LeftOuter) return false;
    const TExpToken* tree = Filter->Tree();
    if (Filter->IsCallbackFilter() || tree == nullptr || Filter->OptimizeLevel() != kFilterServed)
        return false;
    const bool equality = tree->Opcode == opcode::Equal &&
                          (tree->TokenClass == tokenclass::Binary ||
                           (tree->TokenClass == tokenclass::Compare && tree->PartialLength == 0));
    return equality && !TStorageCursor::IsTextSearchComparison(*tree) && tree->Operand2 != nullptr &&
           tree->Operand2->TokenClass == tokenclass::Constant &&
           TStorageCursor::ComparedColumn(tree->Operand1, tree->CaseInsensitive) != nullptr;
}

bool TJoin::LookUp(const TEvaluation& outerValues) {
    TDataCursor& cursor = *Right.Cursor;
    // The records the cursor shows are the filter's alone, in physical order:
    // no other filter or range narrows them, no computed field is worked out.
    const auto active = std::ranges::count_if(cursor.Filters(), [](const auto& f) { return f->Active(); });
    if (cursor.IsRemote() || !Filter->Active() || active != 1 || cursor.ActiveIndex() != kPhysicalOrder ||
        cursor.RangeActive() || cursor.HasComputedFields())
        return false;
    // Under the read lock, which reads again the headers another process
    // wrote, the change check sees every write before the lookup.
    TReadUnlockGuard unlock(cursor);
    cursor.ReadLockTable();
    cursor.CheckForChangeDetection();
    const TExpToken& comparison = *Filter->Tree();
    const TExpToken& column =
        *TStorageCursor::ComparedColumn(comparison.Operand1, comparison.CaseInsensitive);
    const uint8_t indexNo = cursor.FindIndexForField(column.FieldNo, comparison.CaseInsensitive, false);
    if (indexNo == kPhysicalOrder) return false;
    Filter->BindJoinValues(outerValues);
    TSourceTable::TLookedUpRows& rows = Right.LookedUp;
    rows.Found.SetSize(cursor.GetRecordSlotCount());
    if (rows.Found.Size() > 0) {
        TStorageCursor::TKeyLayoutScope scope(cursor, indexNo);
        TKeyBuffer low;
        TKeyBuffer high;
        ComparisonKeyRun(cursor, opcode::Equal, comparison.Operand2, 0, low.data(), high.data());
        cursor.ScanKeyRange(low.data(), high.data(), rows.Found);
    }
    rows.Bytes.clear();
    rows.Count = 0;
    rows.Current = -1;
    const std::size_t size = cursor.RecordSize();
    for (int32_t recordNo = 0; rows.Found.FindNext(recordNo, 1); ++rows.Count) {
        cursor.ReadRecordByNumber(recordNo);
        const auto record = cursor.RecordBuffer().first(size);
        rows.Bytes.insert(rows.Bytes.end(), record.begin(), record.end());
    }
    return true;
}

}  // namespace zeltra
