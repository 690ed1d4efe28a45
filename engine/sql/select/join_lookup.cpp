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
#include <functional>
#include <span>
#include <string_view>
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

// The rows looked up are kept for a table whose keys all fit: up to so many
// values, each of at most so many rows, and so many bytes in all, the oldest
// giving way to the newest. A larger table's values mostly do not come back
// soon: each would cost a copy and be looked for in vain. So would values of
// a small table that do not come back: the step stops keeping after so many
// kept without one taken.
constexpr std::size_t kMaxKept = 1024;
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 20;
constexpr int32_t kMaxKeptRows = 16;
constexpr int32_t kMaxKeptInVain = 2 * kMaxKept;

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

// Everything a bound value compares by, then its bytes.
void DescribeValue(const TExpToken& value, std::vector<uint8_t>& into) {
    const std::span<const uint8_t> bytes = value.IsNull ? std::span<const uint8_t>() : value.ValueBytes();
    const uint8_t facts[] = {value.DataType, value.SubType, value.Scale, static_cast<uint8_t>(value.IsNull),
                             static_cast<uint8_t>(value.RangeClamped)};
    into.assign(std::begin(facts), std::end(facts));
    into.insert(into.end(), bytes.begin(), bytes.end());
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
    if (!keeping_ || cursor.GetTableRecordCount() > static_cast<int32_t>(kMaxKept)) return false;
    const std::array<uint64_t, 7> state = LookupState(cursor, indexNo);
    if (state != keptUnder_) {
        keptRows_.clear();
        keptAt_.clear();
        keptBytes_ = 0;
        nextKept_ = 0;
        keptUnder_ = state;
    }
    DescribeValue(value, boundValue_);
    boundHash_ = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(boundValue_.data()), boundValue_.size()));
    const auto found = keptAt_.find(boundHash_);
    if (found == keptAt_.end() || keptRows_[found->second].Value != boundValue_) return false;
    const TKeptRows& kept = keptRows_[found->second];
    keptInVain_ = 0;
    Right.LookedUp.Bytes = kept.Bytes;
    Right.LookedUp.Count = kept.Count;
    return true;
}

void TJoin::KeepRows() {
    const TSourceTable::TLookedUpRows& rows = Right.LookedUp;
    if (!keeping_ || keptUnder_ == std::array<uint64_t, 7>{} || rows.Count > kMaxKeptRows ||
        Right.Cursor->GetTableRecordCount() > static_cast<int32_t>(kMaxKept))
        return;
    if (++keptInVain_ > kMaxKeptInVain) {
        keeping_ = false;
        std::vector<TKeptRows>().swap(keptRows_);
        keptAt_.clear();
        keptBytes_ = 0;
        return;
    }
    const bool full = keptRows_.size() == kMaxKept || keptBytes_ + rows.Bytes.size() > kMaxKeptBytes;
    if (full && keptRows_.empty()) return;
    std::size_t at = keptRows_.size();
    if (full) {
        at = nextKept_ % keptRows_.size();
        nextKept_ = at + 1;
        const TKeptRows& old = keptRows_[at];
        const auto mapped = keptAt_.find(old.Hash);
        if (mapped != keptAt_.end() && mapped->second == at) keptAt_.erase(mapped);
        keptBytes_ -= old.Bytes.size();
    } else {
        keptRows_.emplace_back();
    }
    TKeptRows& kept = keptRows_[at];
    kept.Hash = boundHash_;
    kept.Value = boundValue_;
    kept.Bytes = rows.Bytes;
    kept.Count = rows.Count;
    keptBytes_ += rows.Bytes.size();
    keptAt_[boundHash_] = static_cast<uint32_t>(at);
}

}  // namespace zeltra
