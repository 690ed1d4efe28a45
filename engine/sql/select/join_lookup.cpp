// A join step whose condition is one equality of a joined column with a value
// from the outer rows, answered by an index of the joined table, finds the
// joined rows by that index for each outer row: the key of the bound value
// is looked up and the records of its run are read, under one read lock whose
// change check sees what any other session or process wrote before it. Bound
// again, evaluated, combined with the cursor's other filters and walked from
// the start of its order, the filter would find the same records in the same
// order (a run's records are sorted into physical order, as the walk of the
// filter's bitmap gives them) at several times the cost. The filter stays
// active on the cursor, evaluated for the first outer row only.
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/source_table.h"
#include "engine/sql/select/walk_key_run.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {
namespace {

// What the rows of a value read from the table depend on besides the value:
// the change counts of the table's files and of its rollbacks, which move
// with every write (another process's once a lock has read the headers
// again), the definitions the key is built by, and everything the index
// scanned is chosen by (its descriptors above, the column compared, with
// which case, among how many indexes): rows kept under a state were read by
// the index the same state chooses again. All zeros when the definitions
// keep no stamp: nothing is kept then.
TKeptLookupRows::TState LookupState(TDataCursor& cursor, const TExpToken& comparison,
                                    const TExpToken& column) {
    TDataTable& table = *cursor.Table();
    const uint64_t fieldDefs = cursor.TableFieldDefsStamp();
    if (fieldDefs == 0) return {};
    const TIndexFile& indexes = table.IndexFile();
    return {table.DataFile().GetChangeCount(),
            indexes.GetChangeCount(),
            table.HasBlobFields() ? table.BlobFile().GetChangeCount() : 0u,
            table.RollbackCount(),
            indexes.DescriptorsStamp(),
            fieldDefs,
            uint64_t{static_cast<uint16_t>(column.FieldNo)} | uint64_t{comparison.CaseInsensitive} << 16 |
                uint64_t{static_cast<uint32_t>(indexes.GetSecondaryIndexCount())} << 32};
}

}  // namespace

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
    // wrote, the change check sees every write before the lookup. Under the
    // walk's hold of the lock, with nothing written since the last check,
    // they would find nothing (the filter, the only one active, asks no
    // callback): every outer row's lookup would ask again.
    std::optional<TReadUnlockGuard> unlock;
    if (!cursor.ReadLockKeptUnchanged()) {
        unlock.emplace(cursor);
        cursor.ReadLockTable();
        cursor.CheckForChangeDetection();
    }
    const TExpToken& comparison = *Filter->Tree();
    const TExpToken& column =
        *TStorageCursor::ComparedColumn(comparison.Operand1, comparison.CaseInsensitive);
    // The filter's constant is bound only for a value whose rows are not
    // kept: its key is built from the constant. Until then the constant
    // keeps a value it had, its evaluation state still that value's.
    const TExpToken* folded = Filter->FoldLoneJoinValue(*comparison.Operand2, outerValues);
    if (folded == nullptr) {
        Filter->BindJoinValues(outerValues);
        folded = comparison.Operand2;
    }
    const TExpToken& value = *folded;
    TSourceTable::TLookedUpRows& rows = Right.LookedUp;
    rows.Current = -1;
    TKeptLookupRows& keptRows = Right.KeptLookups;
    const TKeptLookupRows::TState state = keptRows.Keeps(cursor.GetTableRecordCount())
                                              ? LookupState(cursor, comparison, column)
                                              : TKeptLookupRows::TState{};
    if (const auto* kept = keptRows.Find(state, value)) {
        rows.Rows = std::span<const uint8_t>(kept->Bytes).subspan(kept->ValueSize);
        rows.Count = kept->Count;
        return true;
    }
    // Rows are kept only for a value looked up by an index: the same state chooses it again.
    const uint8_t indexNo = cursor.FindIndexForField(column.FieldNo, comparison.CaseInsensitive, false);
    if (indexNo == kPhysicalOrder) return false;
    if (folded != comparison.Operand2) Filter->BindLoneJoinValue(value);
    const TExpToken& constant = *comparison.Operand2;
    rows.RecordNos.clear();
    if (cursor.GetRecordSlotCount() > 0) {
        TStorageCursor::TKeyLayoutScope scope(cursor, indexNo);
        TKeyBuffer low;
        TKeyBuffer high;
        ComparisonKeyRun(cursor, opcode::Equal, &constant, 0, low.data(), high.data());
        // One key of a unique index of one field has one record at most
        // (NULL keys aside): the walk stops at it.
        const TIndexKeyLayout& layout = cursor.KeyLayout();
        const bool oneKey = layout.Unique && layout.FieldCount == 1 && !constant.IsNull &&
                            std::equal(low.begin(), low.begin() + layout.KeyLength, high.begin());
        cursor.CollectKeyRangeRecords(low.data(), high.data(),
                                      oneKey ? 1 : std::numeric_limits<int32_t>::max(), rows.RecordNos);
        // In physical order, each once, as the walk of the filter's bitmap gives them.
        std::ranges::sort(rows.RecordNos);
        rows.RecordNos.erase(std::unique(rows.RecordNos.begin(), rows.RecordNos.end()), rows.RecordNos.end());
    }
    // The value's bytes go first, so that the rows can be kept as they are.
    const std::span<const uint8_t> valueBytes = TKeptLookupRows::ValueBytes(value);
    const std::size_t size = cursor.RecordSize();
    // Room for one row at least: a bytes vector handed to a kept entry
    // leaves an empty one behind.
    rows.Bytes.reserve(valueBytes.size() + size);
    rows.Bytes.assign(valueBytes.begin(), valueBytes.end());
    const TDataFile& records = cursor.Table()->DataFile();
    for (const int32_t recordNo : rows.RecordNos) {
        // Outer rows walked in the order the joined rows were written look
        // them up climbing through the file: the records after this one are
        // read with it, for the lookups to come.
        if (records.NearAfter(rows.LastRecordNo, recordNo))
            cursor.ReadRecordClimbing(recordNo);
        else
            cursor.ReadRecordByNumber(recordNo);
        rows.LastRecordNo = recordNo;
        const auto record = cursor.RecordBuffer().first(size);
        rows.Bytes.insert(rows.Bytes.end(), record.begin(), record.end());
        rows.CopiedBytes += static_cast<int64_t>(size);
    }
    rows.Count = static_cast<int32_t>(rows.RecordNos.size());
    const auto* kept = keptRows.Keep(value, rows.Bytes, rows.Count);
    rows.Rows =
        std::span<const uint8_t>(kept != nullptr ? kept->Bytes : rows.Bytes).subspan(valueBytes.size());
    return true;
}

}  // namespace zeltra
