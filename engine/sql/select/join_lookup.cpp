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
#include <array>
#include <cstring>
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
// again), the definitions the key is built by, and the index scanned. All
// zeros when the definitions keep no stamp: nothing is kept then.
std::array<uint64_t, 7> LookupState(TDataCursor& cursor, uint8_t indexNo) {
    TDataTable& table = *cursor.Table();
    const uint64_t fieldDefs = cursor.TableFieldDefsStamp();
    if (fieldDefs == 0) return {};
    return {table.DataFile().GetChangeCount(),
            table.IndexFile().GetChangeCount(),
            table.HasBlobFields() ? table.BlobFile().GetChangeCount() : 0u,
            table.RollbackCount(),
            table.IndexFile().DescriptorsStamp(),
            fieldDefs,
            indexNo};
}

// Everything a bound value compares by, its length too, then its bytes.
void DescribeValue(const TExpToken& value, std::vector<uint8_t>& into, uint64_t& head) {
    const std::span<const uint8_t> bytes = value.IsNull ? std::span<const uint8_t>() : value.ValueBytes();
    const uint8_t facts[] = {value.DataType, value.SubType, value.Scale, static_cast<uint8_t>(value.IsNull),
                             static_cast<uint8_t>(value.RangeClamped)};
    into.assign(std::begin(facts), std::end(facts));
    into.insert(into.end(), bytes.begin(), bytes.end());
    uint64_t first = 0;
    if (!bytes.empty()) std::memcpy(&first, bytes.data(), std::min(bytes.size(), sizeof first - 1));
    head = first | static_cast<uint64_t>(bytes.size()) << 56;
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
    rows.Current = -1;
    if (TakeKeptRows(cursor, indexNo, *comparison.Operand2)) return true;
    rows.Found.SetSize(cursor.GetRecordSlotCount());
    // One key of a unique index of one field has one record at most (NULL
    // keys aside): the bitmap is not searched past it.
    bool oneKey = false;
    if (rows.Found.Size() > 0) {
        TStorageCursor::TKeyLayoutScope scope(cursor, indexNo);
        TKeyBuffer low;
        TKeyBuffer high;
        ComparisonKeyRun(cursor, opcode::Equal, comparison.Operand2, 0, low.data(), high.data());
        cursor.ScanKeyRange(low.data(), high.data(), rows.Found);
        const TIndexKeyLayout& layout = cursor.KeyLayout();
        oneKey = layout.Unique && layout.FieldCount == 1 && !comparison.Operand2->IsNull &&
                 std::equal(low.begin(), low.begin() + layout.KeyLength, high.begin());
    }
    rows.Bytes.clear();
    rows.Count = 0;
    const std::size_t size = cursor.RecordSize();
    for (int32_t recordNo = 0; !(oneKey && rows.Count == 1) && rows.Found.FindNext(recordNo, 1);
         ++rows.Count) {
        cursor.ReadRecordByNumber(recordNo);
        const auto record = cursor.RecordBuffer().first(size);
        rows.Bytes.insert(rows.Bytes.end(), record.begin(), record.end());
    }
    KeepRows();
    return true;
}

bool TJoin::TakeKeptRows(TDataCursor& cursor, uint8_t indexNo, const TExpToken& value) {
    // A step that stopped keeping rows keeps none.
    if (!keeping_) return false;
    const std::array<uint64_t, 7> state = LookupState(cursor, indexNo);
    if (state != keptUnder_) {
        keptRows_.clear();
        keptHeads_.clear();
        nextKept_ = 0;
        keptUnder_ = state;
    }
    DescribeValue(value, boundValue_, boundHead_);
    for (std::size_t n = 0; n < keptHeads_.size(); ++n) {
        if (keptHeads_[n] != boundHead_ || keptRows_[n].Value != boundValue_) continue;
        keptInVain_ = 0;
        Right.LookedUp.Bytes = keptRows_[n].Bytes;
        Right.LookedUp.Count = keptRows_[n].Count;
        return true;
    }
    return false;
}

void TJoin::KeepRows() {
    // Only a few short runs: a value whose rows are many, or values that do
    // not come back soon (the keys of a large table), would cost a copy each
    // and be searched in vain, so the step stops keeping any.
    constexpr std::size_t kMaxKept = 32;
    constexpr int32_t kMaxKeptInVain = 2 * kMaxKept;
    constexpr int32_t kMaxKeptRows = 16;
    const TSourceTable::TLookedUpRows& rows = Right.LookedUp;
    if (!keeping_ || keptUnder_ == std::array<uint64_t, 7>{} || rows.Count > kMaxKeptRows) return;
    if (++keptInVain_ > kMaxKeptInVain) {
        keeping_ = false;
        std::vector<TKeptRows>().swap(keptRows_);
        keptHeads_.clear();
        return;
    }
    const bool full = keptRows_.size() == kMaxKept;
    const std::size_t at = full ? nextKept_ : keptRows_.size();
    if (full) {
        nextKept_ = (nextKept_ + 1) % kMaxKept;
    } else {
        keptRows_.emplace_back();
        keptHeads_.push_back(0);
    }
    TKeptRows& kept = keptRows_[at];
    keptHeads_[at] = boundHead_;
    kept.Value = boundValue_;
    kept.Bytes = rows.Bytes;
    kept.Count = rows.Count;
}

}  // namespace zeltra
