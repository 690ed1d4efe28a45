// The later members of a UNION, INTERSECT or EXCEPT chain merged into the
// first member's result table, one after another. Rows are compared by the
// RecordHash of their visible columns, kept in a "Merge" index while a
// member is merged: hidden columns never make equal rows differ.
#include <algorithm>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/record_conversion.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/values/field_value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/files/index_descriptor.h"

namespace zeltra {

namespace {

// The record hash is the only key field, so one lookup finds a row whatever its column count. With
// unique false, equal rows stay side by side under one key, which the copy-by-copy marking of
// MarkIntersectRows relies on.
TIndexDescriptor MergeIndex(bool unique) {
    TIndexDescriptor index;
    index.SetName("Merge");
    index.SetUnique(unique);
    index.SetCompression(keycompression::DupByte);
    index.SetNoKeyStatistics(true);
    index.SetKeyFieldCount(1);
    index.SetKeyFieldNo(1, TFieldDefinition::kRecordHashFieldNo);
    return index;
}

// The "Merge" index of the result table while one member is merged. It goes
// on every path: one left behind would refuse every later run's (10027).
class TMergeIndexScope {
public:
    // When AddSecondaryIndex throws, the object was never built and its destructor does not run,
    // so setting added_ beforehand cannot lead to deleting an index that was not added.
    TMergeIndexScope(TDataCursor& result, bool wanted, bool unique) : result_(result), added_(wanted) {
        if (!added_) return;
        // A unique index drops the duplicates among the rows already present.
        result_.AddSecondaryIndex(MergeIndex(unique), unique);
        // No destructor runs for a throw here either, yet the index already exists, so it is
        // dropped on the spot.
        RunOrUndo([&] { result_.SetIndexName(rtl::ShortString("Merge")); }, [&] { Drop(); });
    }
    ~TMergeIndexScope() {
        try {
            Drop();
        } catch (const std::exception&) {
            // The merge's own error is the one to report.
        }
    }
    TMergeIndexScope(const TMergeIndexScope&) = delete;
    TMergeIndexScope& operator=(const TMergeIndexScope&) = delete;

    // The merge is done: the index goes, and the primary index comes back.
    void Drop() {
        // The flag is cleared before the delete, so the destructor after an explicit Drop, or
        // after a delete that threw, does not delete again. It still switches back to the primary
        // index.
        if (std::exchange(added_, false)) result_.DeleteIndex(rtl::ShortString("Merge"));
        result_.SwitchIndex(kPrimaryIndexSlot);
    }

private:
    TDataCursor& result_;
    bool added_;
};

bool IsIntersect(uint8_t operation) {
    return operation == setoperation::Intersect || operation == setoperation::IntersectAll;
}

}  // namespace

// Columns are matched by position, not by name: column 3 of the member fills column 3 of the
// result. Blob values are copied into the result, so a caller that does not append the row must
// release them with ReleaseRowBlobs.
void TDataQuery::CopyMemberRow(TDataQuery& member, std::vector<uint8_t>& theirs, std::vector<uint8_t>& row) {
    TDataCursor& result = *ResultCursor;
    TDataCursor& source = *member.ResultCursor;
    result.InitRecord(row.data());
    const auto count = static_cast<int16_t>(member.VisibleResultCount());
    std::vector<uint8_t> value;
    std::vector<uint8_t> converted;
    for (int16_t fieldNo = 1; fieldNo <= count; ++fieldNo) {
        const TFieldDefinition& from = source.GetFieldDef(fieldNo);
        const TFieldDefinition& to = result.GetFieldDef(fieldNo);
        bool isNull = true;
        // The buffer is cleared for each column, so a short value is not followed by the bytes of
        // the one before. A 4-byte column gets max(4, 16) + 1 = 17 bytes, a 40-byte one 41.
        value.assign(std::max<std::size_t>(from.StorageSize(), 16) + 1, 0);
        source.GetFieldValue(fieldNo, theirs.data(), isNull, value.data());
        // A null column keeps what InitRecord put in the row.
        if (isNull) continue;
        if (from.FieldType() == fieldtype::Blob) {
            CopyBlobValue(source, member.ResultTableFieldNo(from), theirs, result, to.FieldNumber(), row);
            continue;
        }
        if (from.FieldType() == to.FieldType()) {
            result.SetFieldValue(fieldNo, row.data(), false, true, value.data());
            continue;
        }
        if (!ConvertStoredValue(from, {value.data(), from.StorageSize()}, to, converted))
            RaiseExecutionError(sqltext::kSetTypeMismatch);
        result.SetFieldValue(fieldNo, row.data(), false, true, converted.data());
    }
}

// Expects the cursor on the row that FindRecordByKey found. The mark is the last field of the
// result table, null while the row is unmarked. With three equal rows in the result and two in the
// member, two get marked and FinishIntersect deletes the third; with two and five, the last three
// member rows find nothing free.
void TDataQuery::MarkIntersectRows(std::vector<uint8_t>& row, std::vector<uint8_t>& work, bool all) {
    TDataCursor& result = *ResultCursor;
    const int16_t mark = static_cast<int16_t>(result.FieldCount());
    const auto markIfFree = [&] {
        bool isNull = true;
        result.GetCurrentRecord(work.data(), true);
        result.GetFieldValue(mark, work.data(), isNull, nullptr);
        if (!isNull) return false;
        const int16_t yes = 1;
        result.SetFieldValue(mark, work.data(), false, true, reinterpret_cast<const uint8_t*>(&yes));
        result.ModifyRecord(work.data(), {});
        return true;
    };
    // The unique index leaves one row per hash, so the current row is the only candidate, and
    // marking it a second time changes nothing.
    if (!all) {
        markIfFree();
        return;
    }
    // One unmarked copy per copy of the member: each row of the member marks one.
    result.SetRange(false, row.data(), 1, row.data(), 1);
    result.SetToBegin();
    while (result.GetNextRecord(work.data()) == 0)
        if (markIfFree()) break;
    // The range covers a single hash and has to go before the next member row is looked up.
    result.ResetRange();
}

void TDataQuery::FinishIntersect() {
    TDataCursor& result = *ResultCursor;
    const int16_t mark = static_cast<int16_t>(result.FieldCount());
    std::vector<uint8_t> work(result.RecordSize());
    // Bookmarks are gathered first and the rows deleted afterwards, so that no delete disturbs the
    // scan that is still reading.
    std::vector<std::vector<uint8_t>> unmarked;
    result.SetToBegin();
    while (result.GetNextRecord(work.data()) == 0) {
        bool isNull = true;
        result.GetFieldValue(mark, work.data(), isNull, nullptr);
        if (isNull) unmarked.push_back(result.GetBookmark());
    }
    for (const auto& bookmark : unmarked) {
        result.SetToBookmark(bookmark.data(), false, true);
        result.GetCurrentRecord(work.data(), false);
        result.DeleteRecord(work.data(), false);
    }
    // The next INTERSECT starts with every row unmarked.
    result.SetToBegin();
    while (result.GetNextRecord(work.data()) == 0) {
        result.GetCurrentRecord(work.data(), true);
        result.SetFieldValue(mark, work.data(), false, true, nullptr);
        result.ModifyRecord(work.data(), {});
    }
}

// Members are merged strictly in chain order, each against what the earlier ones left, because {a}
// UNION {b} EXCEPT {b} gives a different result when regrouped. The row buffers fit the result
// table and are reused; the member's own buffer is sized anew for each.
void TDataQuery::MergeSetOperations() {
    if (SetQueries.empty()) return;
    TDataCursor& result = *ResultCursor;
    result.ResyncCursor();
    const uint8_t lastOperation = SetQueries.back()->SetOperation;
    std::vector<uint8_t> row(result.RecordSize());
    std::vector<uint8_t> work(result.RecordSize());
    for (const auto& member : SetQueries) {
        const uint8_t operation = member->SetOperation;
        // Only a UNION ALL member in a chain that also ends with UNION ALL goes without the index.
        // In UNION, UNION ALL the second member has none; in UNION ALL, UNION both have one.
        const bool merged = operation != setoperation::UnionAll || lastOperation != setoperation::UnionAll;
        const bool unique = operation == setoperation::Union || operation == setoperation::Intersect ||
                            operation == setoperation::Except;
        TMergeIndexScope mergeIndex(result, merged, unique);
        TDataCursor& source = *member->ResultCursor;
        std::vector<uint8_t> theirs(source.RecordSize());
        source.SetToBegin();
        while (source.GetNextRecord(theirs.data()) == 0) {
            // Skipped before CopyMemberRow, so there are no copied blobs to release.
            if (theirs[0] != 0) continue;
            CopyMemberRow(*member, theirs, row);
            if (operation == setoperation::UnionAll) {
                AppendResultRow(row, true);
                continue;
            }
            // The hash must be set after the columns are copied and before the lookup, since it is
            // the key searched for.
            HashRow(row);
            const bool found = result.FindRecordByKey(row.data(), work);
            if (operation == setoperation::Union) {
                if (found)
                    ReleaseRowBlobs(row);
                else
                    AppendResultRow(row, false);
                continue;
            }
            // From here on the member's row serves only as a key and is never stored, so its blobs
            // go whether or not a match was found.
            ReleaseRowBlobs(row);
            if (!found) continue;
            if (IsIntersect(operation)) {
                MarkIntersectRows(row, work, operation == setoperation::IntersectAll);
            } else {
                // Each matching member row deletes one result row. Under the unique index that is
                // the only one, so {a, a, b} EXCEPT {a} leaves {b}; without it, other copies
                // remain.
                result.GetCurrentRecord(work.data(), false);
                result.DeleteRecord(work.data(), false);
            }
        }
        if (IsIntersect(operation)) FinishIntersect();
        // Dropped explicitly so that a failure is reported, which the destructor would swallow.
        mergeIndex.Drop();
    }
    // The limit applies to the whole chain, so it waits for the last member: rows cut earlier
    // could have been the ones that survive. Zero still trims; a negative count means no limit.
    if (TopCount >= 0) TrimToTopCount();
}

}  // namespace zeltra
