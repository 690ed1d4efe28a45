// INSERT, UPDATE and DELETE at run time. They write through the target
// table's own cursor with the ordinary record operations, so every lock,
// check, trigger and index is kept as a single post keeps it.
//
// UPDATE and DELETE first gather their candidates' record numbers (with
// joins, each target row once, with its first joined row) and only then
// change the rows one by one by record number: a row that an update moves
// ahead in the order being walked, or a walk disturbed by a deletion, can
// never make a row change twice or be passed over.
//
// Every statement that changes more than one row runs in a transaction: its
// own on its target table when the table was in none (see
// statement_transaction.h, and commit_rule.h for when it commits), so that
// a failure or an abort leaves the table as its last commit left it.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/foundation/values/value_conversion.h"
#include "engine/sql/changes/statement_transaction.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_progress.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/sql/stored_value_bytes.h"
#include "engine/storage/btree/key_layout.h"
#include "engine/storage/files/record.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/tables/data_directory.h"
#include "platform/os/locale_text.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// The most bytes of a value stored into a column that is no BLOB.
constexpr std::size_t kMaxValueBytes = 513;

// Change detection of the target's cursors is off while the statement writes.
class TChangeDetectionPause {
public:
    explicit TChangeDetectionPause(TDataQuery& query) : query_(query) {
        query_.SuppressTargetChangeDetection(true);
    }
    ~TChangeDetectionPause() { query_.SuppressTargetChangeDetection(false); }
    TChangeDetectionPause(const TChangeDetectionPause&) = delete;
    TChangeDetectionPause& operator=(const TChangeDetectionPause&) = delete;

private:
    TDataQuery& query_;
};

// Selects the cursor's order keeping what its filters hold: they were
// evaluated for this execution, and only their bitmaps are combined again.
// In an index and without a filter every record shows without a bitmap; in
// physical order the bitmap of the live records is gathered, reading every
// record once the table holds a deleted one. The read lock a read takes goes
// with the switch, as with any switch of index.
void SelectOrderKeepingFilters(TDataCursor& cursor, uint8_t index) {
    TReadUnlockGuard unlock(cursor);
    cursor.ClearRange();
    cursor.SelectIndex(index);
    cursor.CombineRangeAndFilters();
    cursor.ResyncPosition();
}

// The target cursor in physical order, for positioning by record number,
// without its filters. The records they let through stay visible: every
// candidate, live under the statement's lock. Dropping the filters would
// gather the live records of the whole table instead, reading every record
// once the table holds a deleted one. Between executions the cursor waits
// in its primary index, where the refresh that starts the next execution,
// its filters not yet set, needs no bitmap of the live records. A remote
// cursor drops its filters, and its index comes back when the statement ends.
class TPhysicalOrder {
public:
    explicit TPhysicalOrder(TDataCursor& cursor) : cursor_(cursor), index_(cursor.ActiveIndex()) {
        if (cursor_.IsRemote()) {
            if (cursor_.FilterCount() > 0) cursor_.DropFilter(nullptr);
            cursor_.SwitchIndex(kPhysicalOrder);
            return;
        }
        cursor_.FreeAllFilters();
        cursor_.ClearPosition();
    }
    ~TPhysicalOrder() {
        try {
            if (cursor_.IsRemote())
                cursor_.SwitchIndex(index_);
            else
                SelectOrderKeepingFilters(cursor_, static_cast<uint8_t>(kPrimaryIndexSlot));
        } catch (const std::exception&) {
            // The next execution selects its order again.
        }
    }
    TPhysicalOrder(const TPhysicalOrder&) = delete;
    TPhysicalOrder& operator=(const TPhysicalOrder&) = delete;

    // False when no live record has that number.
    bool MoveTo(int32_t recordNo) {
        std::array<uint8_t, sizeof(int32_t)> bookmark{};
        rtl::StoreLE<int32_t>(bookmark.data(), recordNo);
        return cursor_.SetToBookmark(bookmark.data(), false, false) &&
               cursor_.GetCurrentRecordNo() == recordNo;
    }

private:
    TDataCursor& cursor_;
    uint8_t index_;
};

// A target row to change, and the rows of the other FROM tables it was
// joined with first (an UPDATE's values may read them).
struct TCandidate {
    int32_t RecordNo = 0;
    std::vector<std::vector<uint8_t>> JoinedRows;
};

// The bytes of a value written into a BLOB: a text without its terminating zero.
std::span<const uint8_t> BlobBytes(const TExpToken& value) {
    const std::span<const uint8_t> bytes = value.ValueBytes();
    const bool text = value.DataType == fieldtype::String ||
                      (value.DataType == fieldtype::Blob && value.SubType == fieldsubtype::Memo);
    if (!text) return bytes;
    const auto end = std::ranges::find(bytes, uint8_t{0});
    return bytes.first(static_cast<std::size_t>(end - bytes.begin()));
}

}  // namespace

void TDataQuery::SuppressTargetChangeDetection(bool on) {
    const TSourceTable& target = TargetSourceTable();
    for (const auto& source : SourceTables) {
        if (!source->Cursor || os::CompareShortText(source->DatabaseName, target.DatabaseName) != 0 ||
            os::CompareShortText(source->TableName, target.TableName) != 0)
            continue;
        source->Cursor->NoChangeDetection = on;
    }
}

void TDataQuery::FindTargetFieldDefs() {
    if (UpdateFields.empty()) return;
    TDataCursor& cursor = *UpdateFields.front()->Source->Cursor;
    const uint64_t stamp = cursor.TableFieldDefsStamp();
    if (stamp != 0 && stamp == TargetFieldDefsStamp && TargetFieldDefs.size() == UpdateFields.size()) return;
    TargetFieldDefs.clear();
    for (const auto& column : UpdateFields)
        TargetFieldDefs.push_back(column->FieldNo < 0 ? nullptr : cursor.GetTableFieldDef(column->FieldNo));
    TargetFieldDefsStamp = stamp;
}

void TDataQuery::SetTargetField(std::size_t index, uint8_t* record, const uint8_t* source) {
    const TUpdateField& column = *UpdateFields[index];
    TDataCursor& cursor = *column.Source->Cursor;
    if (const TFieldDefinition* def = TargetFieldDefs[index])
        return cursor.SetTableFieldValue(*def, record, false, source);
    // A pseudo field is left as it is; a field the table has not is refused by number.
    cursor.SetTableFieldValue(column.FieldNo, record, false, source);
}

void TDataQuery::StoreTargetValues(uint8_t* record, bool update, const TEvaluation& evaluation) {
    FindTargetFieldDefs();
    // An INSERT ... SELECT plans every value at each run; other statements plan none.
    const bool planned = !InsertCopyOffsets.empty();
    // A value stored as its source row holds it, or NULL there, is no expression to evaluate.
    const auto takenFromSourceRow = [&](std::size_t i) {
        if (!planned) return false;
        const int32_t flag = InsertNullFlagOffsets[i];
        return InsertCopyOffsets[i] >= 0 || (flag >= 0 && evaluation.Record[flag] == 0);
    };
    // Every value is taken from the row as it was read: a SET that reads a
    // column assigned before it in the same statement sees the old value.
    for (std::size_t i = 0; i < UpdateValues.size(); ++i)
        if (!takenFromSourceRow(i)) EvaluateExpression(*UpdateValues[i]->Expression, evaluation);
    for (const TInsertByteRun& run : InsertByteRuns)
        std::memcpy(record + run.To, evaluation.Record + run.From, run.Count);
    for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
        if (!takenFromSourceRow(i)) {
            StoreTargetValue(i, record, update);
            continue;
        }
        const int32_t copied = InsertCopyOffsets[i];
        const uint8_t* field = copied >= 0 ? evaluation.Record + copied : nullptr;
        const bool isNull = field == nullptr || field[0] == 0;
        // A placed value stands in the record already, its flag set as the
        // cursor sets a written value's; a NULL's bytes are zeroed as the cursor zeroes them.
        if (const int32_t placed = InsertPlacedOffsets[i]; placed >= 0 && !isNull) {
            record[placed] = 1;
            continue;
        }
        SetTargetField(i, record, isNull ? nullptr : field + 1);
    }
}

void TDataQuery::PlanInsertSourceColumns() {
    const TDataCursor& rows = *SubQueries.front()->ResultCursor;
    FindTargetFieldDefs();
    InsertCopyOffsets.clear();
    InsertNullFlagOffsets.clear();
    InsertPlacedOffsets.clear();
    InsertByteRuns.clear();
    std::unordered_set<int16_t> targetFields;
    bool distinctTargets = true;
    for (const auto& column : UpdateFields)
        distinctTargets = targetFields.insert(column->FieldNo).second && distinctTargets;
    for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
        const TExpToken& value = *UpdateValues[i]->Expression;
        const TUpdateField& column = *UpdateFields[i];
        const TFieldDefinition& def = rows.GetFieldDefAt(value.FieldNo);
        const bool stored = !def.Calculated() && def.FieldNumber() > 0 &&
                            def.Offset() + 1u + def.StorageSize() <= rows.RecordSize();
        // A target no wider than the source's field reads within it (a string
        // is cut to the target's width as it is written); a wider one, or
        // another type, takes the value converted.
        const bool asStored = stored && column.DataType != fieldtype::Blob &&
                              def.FieldType() == column.DataType && value.DataType == column.DataType &&
                              def.StorageSize() >= column.Size;
        const bool nullAsNull =
            stored && (def.FieldType() != fieldtype::Blob || column.DataType == fieldtype::Blob);
        InsertCopyOffsets.push_back(asStored ? static_cast<int32_t>(def.Offset()) : -1);
        InsertNullFlagOffsets.push_back(nullAsNull ? static_cast<int32_t>(def.Offset()) : -1);
        // Bytes of the target's own type and size that writing keeps are
        // placed as they stand. A column named twice is left to the cursor's
        // writes in their order.
        const TFieldDefinition* target = TargetFieldDefs[i];
        const bool placed = asStored && distinctTargets && target != nullptr && !target->Calculated() &&
                            target->FieldType() == def.FieldType() &&
                            target->StorageSize() == def.StorageSize() &&
                            WriteKeepsStoredBytes(*target, *column.Source->Cursor);
        InsertPlacedOffsets.push_back(placed ? static_cast<int32_t>(target->Offset()) : -1);
        if (placed) AddInsertByteRun(def.Offset(), target->Offset(), 1u + def.StorageSize());
    }
}

void TDataQuery::AddInsertByteRun(uint32_t from, uint32_t to, uint32_t count) {
    if (!InsertByteRuns.empty()) {
        TInsertByteRun& last = InsertByteRuns.back();
        if (last.From + last.Count == from && last.To + last.Count == to) {
            last.Count += count;
            return;
        }
    }
    InsertByteRuns.push_back({.From = from, .To = to, .Count = count});
}

void TDataQuery::StoreTargetValue(std::size_t index, uint8_t* record, bool update) {
    const TUpdateField& column = *UpdateFields[index];
    const TExpToken& value = *UpdateValues[index]->Expression;
    TDataCursor& cursor = *column.Source->Cursor;
    const std::span<uint8_t> image(record, cursor.RecordSize());
    if (column.DataType == fieldtype::Blob) {
        // An UPDATE empties a BLOB that it sets to NULL. A value of no bytes
        // (a NULL memo reads as an empty text) is stored as NULL either way:
        // an INSERT sets it so without opening a BLOB to write nothing.
        const std::span<const uint8_t> bytes = value.IsNull ? std::span<const uint8_t>() : BlobBytes(value);
        if (bytes.empty() && !update) return SetTargetField(index, record, nullptr);
        cursor.OpenBlob(column.FieldNo, image, {.Mode = TBlobMode::ReadWrite, .UseTableDef = true});
        if (update) cursor.TruncateBlob(column.FieldNo, image, true, 0);
        if (!bytes.empty()) cursor.PutBlob(column.FieldNo, image, true, 0, bytes);
        return;
    }
    if (value.IsNull) return SetTargetField(index, record, nullptr);
    std::array<uint8_t, kMaxValueBytes> buffer{};
    const std::span<const uint8_t> bytes = value.ValueBytes();
    std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
    if (value.DataType != column.DataType &&
        !ConvertFieldData(
            value.DataType, static_cast<uint16_t>(std::min<std::size_t>(bytes.size(), kMaxValueBytes)),
            value.Scale, column.DataType, static_cast<uint16_t>(column.Size), column.Scale, buffer)) {
        RaiseExecutionError(std::string(sqltext::kTypeMismatchStart) + column.ColumnName.str() +
                            std::string(sqltext::kTypeMismatchMiddle) + ExpressionToText(&value) +
                            std::string(update ? sqltext::kInUpdateStatement : sqltext::kInInsertStatement));
    }
    SetTargetField(index, record, buffer.data());
}

void TDataQuery::WriteTargetRow(uint8_t* row, bool update, const TEvaluation& evaluation) {
    TDataCursor& cursor = *TargetSourceTable().Cursor;
    // A row that is not written gives back every BLOB value it opened: left
    // open on the cursor, they would be written with its next post.
    RunOrUndo(
        [&] {
            StoreTargetValues(row, update, evaluation);
            // Rows are found by record number, or appended, through the
            // statement's own cursor, which has no range or filter then and
            // whose position nothing reads: the order needs no repositioning.
            if (update)
                cursor.ModifyRecord(row, {.Reposition = false});
            else
                cursor.AppendRecord(row, {.Reposition = false});
        },
        [&] {
            cursor.FreeRecordBlobs({row, cursor.RecordSize()}, true);
        });
}

void TDataQuery::ExecuteInsertValues() {
    TSourceTable& target = TargetSourceTable();
    target.Database->JoinTransaction(*target.Cursor->Table());
    uint8_t* row = target.RecordBuffer.data();
    target.Cursor->InitRecord(row);
    WriteTargetRow(row, false, SourceEvaluation());
    RowsAffected = 1;
}

bool TDataQuery::ExecuteUpdate() {
    return ChangeCandidates(true);
}

bool TDataQuery::ExecuteDelete() {
    return ChangeCandidates(false);
}

bool TDataQuery::ChangeCandidates(bool update) {
    TSourceTable& target = TargetSourceTable();
    TDataCursor& cursor = *target.Cursor;
    // Candidates are gathered in physical order, the order of their changes.
    // The WHERE's filters, and the settling of a table it leaves unfiltered,
    // combine in that order when set after the switch. Without a WHERE the
    // live records are gathered here: the walk reads them all anyway.
    if (!cursor.IsRemote() && cursor.ActiveIndex() != kPhysicalOrder) {
        if (WhereRefiltersSources())
            cursor.SelectIndex(kPhysicalOrder);
        else
            SelectOrderKeepingFilters(cursor, kPhysicalOrder);
    }
    if (HasWhere) {
        PlanWhereHeader();
        ApplyWhere(true);
    }
    if (HasJoins) OptimizeJoinOrder();
    if (HasWhere) ApplyWhere(false);
    if (PlanWanted() && HasJoinedRowCondition) {
        AddPlanHeading(sqltext::kPlanScanExpression);
        PlanConditionEntry(JoinedRowCondition.get(), sqltext::kPlanScanApplied);
    }
    TStatementTransaction transaction(*this, target);
    const TChangeDetectionPause pause(*this);

    // Gathered under the transaction's lock, so no other session changes them meanwhile.
    std::vector<TCandidate> candidates;
    std::unordered_set<int32_t> seen;
    const bool keepJoinedRows = update && SourceTables.size() > 1;
    for (bool found = JoinedFirst(); found; found = JoinedNext()) {
        if (!EvaluateJoinedRowCondition() || !EvaluateCandidateRowCondition()) continue;
        if (target.AtBOF || target.AtEOF) continue;
        const int32_t recordNo = cursor.GetCurrentRecordNo();
        if (recordNo == 0 || !seen.insert(recordNo).second) continue;
        TCandidate& candidate = candidates.emplace_back(TCandidate{.RecordNo = recordNo});
        if (keepJoinedRows)
            for (const auto& source : SourceTables) candidate.JoinedRows.push_back(source->RecordBuffer);
    }

    // Rows are found again by record number, on the target alone (the
    // driver: joins filter the other tables).
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins) join->DropFilter();
    TPhysicalOrder order(cursor);
    TQueryProgress progress([this](int32_t percent, bool& abort) { DoQueryProgress(percent, abort); },
                            cursor.GetProgressPercentStep(), static_cast<int64_t>(candidates.size()), 1);
    uint8_t* row = target.RecordBuffer.data();
    int32_t written = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const bool goOn = progress.Advance(static_cast<int64_t>(i) + 1);
        const TCandidate& candidate = candidates[i];
        if (order.MoveTo(candidate.RecordNo)) {
            cursor.GetCurrentRecord(row, false);
            if (update) {
                for (std::size_t t = 0; t < candidate.JoinedRows.size(); ++t)
                    if (SourceTables[t].get() != &target)
                        SourceTables[t]->RecordBuffer = candidate.JoinedRows[t];
                cursor.GetCurrentRecord(row, true);
                try {
                    WriteTargetRow(row, true, SourceEvaluation());
                    transaction.RowWritten(++written, RowsAffected);
                } catch (...) {
                    cursor.CancelRecord();
                    throw;
                }
            } else {
                cursor.DeleteRecord(row, false);
                transaction.RowWritten(++written, RowsAffected);
            }
        }
        if (!goOn) break;
    }
    return FinishRowStatement(transaction, progress, written);
}

bool TDataQuery::FinishRowStatement(TStatementTransaction& transaction, TQueryProgress& progress,
                                    int32_t written) {
    if (progress.Aborted()) {
        transaction.Abandon();
        return false;
    }
    transaction.Finish();
    RowsAffected = written;
    progress.Finish();
    return true;
}

// The rows of the source query's result, as its result cursor shows them.
bool TDataQuery::ExecuteInsertSelect() {
    TDataQuery& source = *SubQueries.front();
    TDataCursor& rows = *source.ResultCursor;
    std::vector<uint8_t> sourceRow(rows.RecordSize());
    const TEvaluation evaluation{.Record = sourceRow.data(),
                                 .Context = this,
                                 .Locale = LocaleID,
                                 .FetchColumn = FetchInsertSourceColumn};
    TSourceTable& target = TargetSourceTable();
    TDataCursor& cursor = *target.Cursor;
    TStatementTransaction transaction(*this, target);
    TQueryProgress progress([this](int32_t percent, bool& abort) { DoQueryProgress(percent, abort); },
                            cursor.GetProgressPercentStep(), rows.GetRecordCount(), 0);
    uint8_t* row = target.RecordBuffer.data();
    int32_t written = 0;
    int64_t read = 0;
    PlanInsertSourceColumns();
    rows.SetToBegin();
    while (rows.GetNextRecord(sourceRow.data()) == 0) {
        const bool goOn = progress.Advance(++read);
        if (sourceRow[0] != TRecord::kDeleted) {
            cursor.InitRecord(row);
            WriteTargetRow(row, false, evaluation);
            transaction.RowWritten(++written, RowsAffected);
        }
        if (!goOn) break;
    }
    return FinishRowStatement(transaction, progress, written);
}

void TDataQuery::FetchInsertSourceColumn(TExpressionContext* /*context*/, const uint8_t* record,
                                         TExpToken& column) {
    const TDataQuery& source = *column.Query;
    TDataCursor& cursor = *source.ResultCursor;
    const TFieldDefinition& def = cursor.GetFieldDefAt(column.FieldNo);
    const uint8_t* value = record + def.Offset() + 1;
    column.IsNull = record[def.Offset()] == 0;
    if (def.FieldType() == fieldtype::Blob) {
        const TFieldDefinition* stored = cursor.GetTableFieldDef(source.ResultTableFieldNo(def));
        std::vector<uint8_t> image(record, record + cursor.RecordSize());
        return cursor.ReadBlobIntoToken(*stored, image, column);
    }
    if (def.FieldType() == fieldtype::String) {
        const std::size_t length = strnlen(reinterpret_cast<const char*>(value), def.StorageSize() - 1u);
        column.SetDataSize(static_cast<uint32_t>(length + 1));
        std::memcpy(column.Value(), value, length);
        column.Value()[length] = 0;
        return;
    }
    column.SetDataSize(def.StorageSize());
    std::memcpy(column.Value(), value, def.StorageSize());
}

}  // namespace zeltra
