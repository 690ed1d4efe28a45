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
#include <array>
#include <limits>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_codes.h"
#include "engine/foundation/values/word_hash.h"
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

// Everything a bound value compares by besides its bytes, in one word.
uint64_t ValueFacts(const TExpToken& value) {
    return uint64_t{value.DataType} | uint64_t{value.SubType} << 8 | uint64_t{value.Scale} << 16 |
           uint64_t{value.IsNull} << 24 | uint64_t{value.RangeClamped} << 32;
}

std::span<const uint8_t> ValueBytes(const TExpToken& value) {
    return value.IsNull ? std::span<const uint8_t>() : value.ValueBytes();
}

// Power of two, twice the entries: chains stay short.
constexpr std::size_t kKeptChains = 2 * kMaxKept;

std::size_t ChainOf(uint64_t hash) {
    return static_cast<std::size_t>(hash >> 32) & (kKeptChains - 1);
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
    if (const TKeptRows* kept = FindKeptRows(cursor, indexNo, value)) {
        rows.Rows = std::span<const uint8_t>(kept->Bytes).subspan(kept->ValueSize);
        rows.Count = kept->Count;
        return true;
    }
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
        rows.RecordNos.erase(std::ranges::unique(rows.RecordNos).begin(), rows.RecordNos.end());
    }
    // The value's bytes go first, so that the rows can be kept as they are.
    const std::span<const uint8_t> valueBytes = ValueBytes(value);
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
    const TKeptRows* kept = KeepRows(value);
    rows.Rows = std::span<const uint8_t>(kept != nullptr ? kept->Bytes : rows.Bytes).subspan(valueBytes.size());
    return true;
}

const TJoin::TKeptRows* TJoin::FindKeptRows(TDataCursor& cursor, uint8_t indexNo, const TExpToken& value) {
    // A step that stopped keeping rows keeps none.
    if (!keeping_ || cursor.GetTableRecordCount() > static_cast<int32_t>(kMaxKept)) return nullptr;
    const std::array<uint64_t, 7> state = LookupState(cursor, indexNo);
    if (state != keptUnder_) {
        ForgetKeptRows();
        keptUnder_ = state;
    }
    const uint64_t facts = ValueFacts(value);
    const std::span<const uint8_t> bytes = ValueBytes(value);
    boundHash_ = HashByWords(bytes, facts);
    if (keptChains_.empty()) return nullptr;
    for (uint32_t at = keptChains_[ChainOf(boundHash_)]; at != 0;) {
        const TKeptRows& kept = keptRows_[at - 1];
        if (kept.Hash == boundHash_ && kept.Facts == facts && kept.ValueSize == bytes.size() &&
            std::equal(bytes.begin(), bytes.end(), kept.Bytes.begin())) {
            keptInVain_ = 0;
            return &kept;
        }
        at = kept.Next;
    }
    return nullptr;
}

const TJoin::TKeptRows* TJoin::KeepRows(const TExpToken& value) {
    TSourceTable::TLookedUpRows& rows = Right.LookedUp;
    if (!keeping_ || keptUnder_ == std::array<uint64_t, 7>{} || rows.Count > kMaxKeptRows ||
        Right.Cursor->GetTableRecordCount() > static_cast<int32_t>(kMaxKept))
        return nullptr;
    if (++keptInVain_ > kMaxKeptInVain) {
        keeping_ = false;
        ForgetKeptRows();
        std::vector<TKeptRows>().swap(keptRows_);
        std::vector<uint32_t>().swap(keptChains_);
        return nullptr;
    }
    const bool full = keptRows_.size() == kMaxKept || keptBytes_ + rows.Bytes.size() > kMaxKeptBytes;
    if (full && keptRows_.empty()) return nullptr;
    if (keptChains_.empty()) keptChains_.assign(kKeptChains, 0);
    std::size_t at = keptRows_.size();
    if (full) {
        at = nextKept_ % keptRows_.size();
        nextKept_ = at + 1;
        UnchainKept(static_cast<uint32_t>(at));
        keptBytes_ -= keptRows_[at].Bytes.size();
    } else {
        keptRows_.emplace_back();
    }
    TKeptRows& kept = keptRows_[at];
    kept.Hash = boundHash_;
    kept.Facts = ValueFacts(value);
    kept.ValueSize = static_cast<uint32_t>(ValueBytes(value).size());
    // The entry's old bytes become the next lookup's room.
    kept.Bytes.swap(rows.Bytes);
    kept.Count = rows.Count;
    keptBytes_ += kept.Bytes.size();
    uint32_t& chain = keptChains_[ChainOf(boundHash_)];
    kept.Next = chain;
    chain = static_cast<uint32_t>(at + 1);
    return &kept;
}

void TJoin::ForgetKeptRows() {
    keptRows_.clear();
    std::ranges::fill(keptChains_, 0u);
    keptBytes_ = 0;
    nextKept_ = 0;
}

void TJoin::UnchainKept(uint32_t at) {
    uint32_t* link = &keptChains_[ChainOf(keptRows_[at].Hash)];
    while (*link != at + 1) link = &keptRows_[*link - 1].Next;
    *link = keptRows_[at].Next;
}

}  // namespace zeltra
