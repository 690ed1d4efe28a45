// The rows of a canned SELECT result: one row per candidate of the FROM
// tables, its columns read from the candidate's records or computed, TOP
// kept while rows are added, DISTINCT by the hash of the visible columns.
//
// Row buffers are record images of the result cursor. A BLOB column of a
// row being built holds an open value of the result cursor; the append
// writes and frees it.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/record_conversion.h"
#include "engine/cursor/read_lock_hold.h"
#include "engine/foundation/values/column_text.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_progress.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/select/group_rows.h"
#include "engine/sql/select/top_candidate_keys.h"
#include "engine/sql/select/windowed_walk.h"
#include "engine/sql/statement_kinds.h"
#include "engine/sql/stored_value_bytes.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// Candidates read under one hold of the tables' read locks; other processes' writers wait at most this long.
constexpr int32_t kCandidatesPerReadLock = 256;

// An item whose value comes from an expression evaluated per candidate:
// a computed item that is no expression over aggregates, or an aggregate of an expression.
bool IsCandidateExpression(const TResultField& item) {
    if (item.AggregateKind != aggregatekind::None) return item.AggregateExpression;
    return item.Computed && !item.AggregateExpression;
}

// Whether a column is among those listed by field number; every column when none are.
bool IsListed(std::span<const uint8_t> only, int16_t position) {
    return only.empty() || only[static_cast<std::size_t>(position)] != 0;
}

// Runs Step with the result in its primary index's order, the order a TOP result keeps.
template <typename Step>
auto InPrimaryOrder(TDataCursor& result, Step&& step) {
    const uint8_t previous = result.ActiveIndex();
    result.SwitchIndex(kPrimaryIndexSlot);
    try {
        auto outcome = step();
        result.SwitchIndex(previous);
        return outcome;
    } catch (...) {
        result.SwitchIndex(previous);
        throw;
    }
}

// A plain column whose result column has its source's type and size is
// written from the value where the candidate's record stores it.
bool WritesStoredValue(const TResultField& item, const TFieldDefinition& source,
                       const TFieldDefinition& column) {
    const uint8_t type = source.FieldType();
    return item.AggregateKind == aggregatekind::None && item.FieldNo > 0 && type == column.FieldType() &&
           source.StorageSize() == column.StorageSize() && type != fieldtype::Blob;
}

// A stored value taken as it is, null byte and bytes; a NULL leaves the
// column as the row was initialised: NULL.
void CopyStoredValue(std::vector<uint8_t>& row, uint32_t to, const uint8_t* stored, uint16_t size) {
    if (stored[0] == 0) return;
    row[to] = 1;
    std::memcpy(&row[to + 1u], stored + 1, size);
}

// A stored value the result cursor writes as it writes any value of its
// column's type; a NULL leaves the column NULL, as the row was initialised.
void WriteStoredValue(TDataCursor& result, std::vector<uint8_t>& row, const TFieldDefinition& column,
                      const uint8_t* stored) {
    if (stored[0] != 0) result.SetTableFieldValue(column, row.data(), false, stored + 1);
}

// Writing a value into the column by its definition does what writing it
// by its number does: nothing computed depends on it.
bool WritesByDefinition(const TFieldDefinition& column, const TDataCursor& result) {
    return column.FieldNumber() >= 0 && !result.HasComputedFields();
}

// A string column whose writes change no case, and which a row's
// initialisation leaves zero (no defaults), as the write zeroes it first.
bool WritesTextIntoZeroes(const TFieldDefinition& column, const TDataCursor& result) {
    return column.FieldType() == fieldtype::String && !ChangesCase(column) && !result.HasDefaults() &&
           WritesByDefinition(column, result);
}

// A stored string written into a column the row's initialisation left
// zero: the characters the column keeps, and NULL, as the row was
// initialised, when there are none. The bytes the result cursor's write
// gives, whatever a record image stored after or with its text.
void WriteStoredText(std::vector<uint8_t>& row, uint32_t to, const TFieldDefinition& column,
                     const uint8_t* stored) {
    if (stored[0] == 0) return;
    const std::size_t length = KeptTextLength(column, stored + 1);
    if (length == 0) return;
    row[to] = 1;
    std::memcpy(&row[to + 1u], stored + 1, length);
}

// A walk of one table alone in its physical order (all its records, or the
// bitmap of those a WHERE lets through) over a table larger than its cache
// reads its records in windows that pass the cache by: cached, each would
// drop another unit for no read after the walk's. A remote cursor's records
// are the server's; an active callback filter is asked again at the steps
// of a strict change check, which a window's read makes once; a cursor that
// looks for no changes would find its windows stale after any write.
bool WalksInWindows(TSourceTable& driver, std::size_t tables) {
    TDataCursor& cursor = *driver.Cursor;
    if (tables != 1 || !driver.Joins.empty() || driver.LookedUp.InUse || cursor.IsRemote()) return false;
    if (cursor.ActiveIndex() != kPhysicalOrder || cursor.HasActiveCallbackFilter() ||
        cursor.NoChangeDetection)
        return false;
    const TDataFile& file = cursor.TableDataFile();
    return file.GetUnitCount() > file.GetMaxBuffers();
}

// Empties an optional however the scope ends.
template <typename Value>
class TResetOnExit {
public:
    explicit TResetOnExit(std::optional<Value>& value) : value_(value) {}
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;
    ~TResetOnExit() { value_.reset(); }

private:
    std::optional<Value>& value_;
};

// The characters of a string or memo value, up to its terminating zero.
std::span<const uint8_t> TextBytes(const uint8_t* text) {
    return {text, text == nullptr ? 0 : std::strlen(reinterpret_cast<const char*>(text))};
}

}  // namespace

bool TDataQuery::ForEachCandidate(const std::function<bool()>& visit) {
    TDataCursor& driver = *FirstSourceTable()->Cursor;
    const int32_t count = driver.GetRecordCount();
    // A walk that runs no sub-query reads no shared table but its own: its
    // candidates share the tables' read locks in batches; one that does holds
    // none. The hold is a plain local: a release that fails at the walk's end
    // is raised as the walk's error, where an optional's end would terminate.
    const bool batched = SubQueries.empty();
    std::vector<TDataCursor*> cursors;
    if (batched)
        for (const auto& source : SourceTables) cursors.push_back(source->Cursor.get());
    TReadLockHold hold(std::move(cursors), kCandidatesPerReadLock);
    FindWalkColumns();
    const TResetOnExit forgetColumns(walkColumns_);
    std::optional<TWindowedWalk> windows;
    if (batched && WalksInWindows(*FirstSourceTable(), SourceTables.size()))
        windows.emplace(*FirstSourceTable(), hold);
    bool more = JoinedFirst();
    TQueryProgress progress(
        [&](int32_t percent, bool& abort) {
            // The application's report runs outside the walk; without one nothing does.
            if (batched && statement_.HasQueryProgressCallback()) hold.Release();
            DoQueryProgress(percent, abort);
        },
        GetProgressPercentStep(), count, driver.GetCurrentRecordNo());
    for (; more; more = JoinedNext()) {
        hold.Step();
        progress.Advance(driver.GetCurrentRecordNo());
        const bool kept = EvaluateJoinedRowCondition() && EvaluateCandidateRowCondition();
        if ((kept && !visit()) || progress.Aborted()) break;
    }
    if (!progress.Aborted()) progress.Finish();
    return !progress.Aborted();
}

void TDataQuery::FillCandidateRow(std::vector<uint8_t>& row, std::span<const uint8_t> only) {
    ResultCursor->InitRecord(row.data());
    FillResultRow(row, only);
    if (HasComputedColumns) ComputeExpressionItems(row, only);
}

void TDataQuery::FindWalkColumns() {
    TWalkColumns columns;
    const TDataCursor& result = *ResultCursor;
    for (const auto& entry : ResultFields) {
        const TResultField& item = *entry;
        if (IsCandidateExpression(item) || item.Computed) continue;
        const TFieldDefinition* def =
            item.CountStar ? nullptr : item.Source->Cursor->GetTableFieldDef(item.FieldNo);
        const TFieldDefinition* column = def != nullptr ? &result.GetFieldDef(item.Position) : nullptr;
        if (column != nullptr && WritesStoredValue(item, *def, *column)) {
            if (WriteKeepsStoredBytes(*column, result)) {
                columns.Stored.push_back({.Source = item.Source,
                                          .From = def->Offset(),
                                          .To = column->Offset(),
                                          .Size = column->StorageSize(),
                                          .Position = item.Position});
                continue;
            }
            if (WritesTextIntoZeroes(*column, result)) {
                columns.Texts.push_back({.Source = item.Source,
                                         .From = def->Offset(),
                                         .To = column->Offset(),
                                         .Column = column,
                                         .Position = item.Position});
                continue;
            }
            if (WritesByDefinition(*column, result)) {
                columns.Written.push_back({.Source = item.Source,
                                           .From = def->Offset(),
                                           .Column = column,
                                           .Position = item.Position});
                continue;
            }
        }
        columns.Others.push_back(&item);
    }
    walkColumns_ = std::move(columns);
}

void TDataQuery::FillResultRow(std::vector<uint8_t>& row, std::span<const uint8_t> only) {
    if (!walkColumns_) {
        for (const auto& item : ResultFields) FillResultColumn(*item, row, only);
        return;
    }
    for (const TStoredColumn& column : walkColumns_->Stored)
        if (IsListed(only, column.Position))
            CopyStoredValue(row, column.To, &column.Source->RecordBuffer[column.From], column.Size);
    for (const TTextColumn& column : walkColumns_->Texts)
        if (IsListed(only, column.Position))
            WriteStoredText(row, column.To, *column.Column, &column.Source->RecordBuffer[column.From]);
    for (const TWrittenColumn& column : walkColumns_->Written)
        if (IsListed(only, column.Position))
            WriteStoredValue(*ResultCursor, row, *column.Column, &column.Source->RecordBuffer[column.From]);
    for (const TResultField* item : walkColumns_->Others) FillResultColumn(*item, row, only);
}

void TDataQuery::FillResultColumn(const TResultField& item, std::vector<uint8_t>& row,
                                  std::span<const uint8_t> only) {
    if (IsCandidateExpression(item) || item.Computed || !IsListed(only, item.Position)) return;
    TDataCursor& result = *ResultCursor;
    if (item.CountStar) {
        const uint8_t counted = 1;
        FillAggregateColumn(*this, item, row.data(), &counted);
        return;
    }
    TSourceTable& source = *item.Source;
    TDataCursor& cursor = *source.Cursor;
    const TFieldDefinition* def = cursor.GetTableFieldDef(item.FieldNo);
    if (def != nullptr) {
        const TFieldDefinition& column = result.GetFieldDef(item.Position);
        if (WritesStoredValue(item, *def, column)) {
            const uint8_t* stored = &source.RecordBuffer[def->Offset()];
            if (WriteKeepsStoredBytes(column, result))
                CopyStoredValue(row, column.Offset(), stored, column.StorageSize());
            else if (stored[0] != 0)
                result.SetFieldValue(item.Position, row.data(), false, true, stored + 1);
            return;
        }
    }
    std::vector<uint8_t>& value = columnValue_;
    value.assign(std::max<std::size_t>(def->StorageSize(), 16) + 1, 0);
    bool isNull = true;
    cursor.GetTableFieldValue(item.FieldNo, source.RecordBuffer.data(), isNull, value.data());
    const bool toBlob = result.GetFieldDef(item.Position).FieldType() == fieldtype::Blob;
    if (isNull) {
        if (item.AggregateKind != aggregatekind::None) FillAggregateColumn(*this, item, row.data(), nullptr);
    } else if (item.AggregateKind == aggregatekind::Count) {
        FillAggregateColumn(*this, item, row.data(), value.data());
    } else if (def->FieldType() == fieldtype::Blob && toBlob) {
        CopyBlobValue(cursor, item.FieldNo, source.RecordBuffer, result, item.Position, row);
    } else if (toBlob) {
        WriteRowBlob(row, item.Position, TextBytes(value.data()));
    } else if (item.AggregateKind != aggregatekind::None) {
        FillAggregateColumn(*this, item, row.data(), value.data());
    } else {
        result.SetFieldValue(item.Position, row.data(), false, true, value.data());
    }
}

void TDataQuery::ComputeExpressionItems(std::vector<uint8_t>& row, std::span<const uint8_t> only) {
    TDataCursor& result = *ResultCursor;
    for (const auto& entry : ResultFields) {
        const TResultField& item = *entry;
        if (!IsCandidateExpression(item) || !item.Expression || !IsListed(only, item.Position)) continue;
        TExpToken* tree = item.AggregateKind != aggregatekind::None ? item.Expression->GetArgument(0)
                                                                    : item.Expression.get();
        if (tree == nullptr) continue;
        EvaluateExpression(*tree, SourceEvaluation());
        if (tree->IsNull) {
            if (item.AggregateKind != aggregatekind::None)
                FillAggregateColumn(*this, item, row.data(), nullptr);
            continue;
        }
        if (result.GetFieldDef(item.Position).FieldType() == fieldtype::Blob) {
            const bool bytes = tree->DataType == fieldtype::Blob && tree->SubType != fieldsubtype::Memo;
            WriteRowBlob(row, item.Position, bytes ? tree->ValueBytes() : TextBytes(tree->Value()));
        } else if (item.AggregateKind != aggregatekind::None) {
            FillAggregateColumn(*this, item, row.data(), tree->Value());
        } else {
            result.SetFieldValue(item.Position, row.data(), false, true, tree->Value());
        }
    }
}

void TDataQuery::WriteRowBlob(std::vector<uint8_t>& row, int16_t fieldNo, std::span<const uint8_t> bytes) {
    TDataCursor& result = *ResultCursor;
    result.OpenBlob(fieldNo, row, {.Mode = TBlobMode::ReadWrite});
    result.PutBlob(fieldNo, row, true, result.GetBlobSize(fieldNo, row, true), bytes);
}

bool TDataQuery::TopAppliesDirectly() const {
    // Asked for every candidate: an order no index gives, the common reason
    // it does not apply, is told first.
    return TopCount >= 0 && (!HasOrderBy || OrderByFromIndex) && SetQueries.empty() && !HavingExpression &&
           !HasGroupBy && !OneGroupedRow && !Distinct;
}

bool TDataQuery::RowLimitReached(int32_t count) const {
    return (MaxRowCount >= 0 && count >= MaxRowCount) || (TopAppliesDirectly() && count >= TopCount);
}

void TDataQuery::AppendResultRow(std::vector<uint8_t>& row, bool setHash, bool followed) {
    ResultCursor->AppendRecord(
        row.data(),
        {.Reposition = followed, .SetHash = setHash, .SkipUniqueCheck = true, .KeepAutoInc = true});
}

void TDataQuery::HashRow(std::vector<uint8_t>& row) {
    const TMD5Digest hash = ResultCursor->CalcRecordHash(row);
    std::ranges::copy(hash, row.begin() + TRecord::kRecordHashOffset);
}

void TDataQuery::DeleteLastRow(std::vector<uint8_t>& workRow) {
    TDataCursor& result = *ResultCursor;
    result.SetToEnd();
    if (result.GetPriorRecord(workRow.data()) == 0) result.DeleteRecord(workRow.data(), false);
}

bool TDataQuery::EntersFullTop(const std::vector<uint8_t>& row, std::vector<uint8_t>& workRow,
                               std::vector<uint8_t>& lastKey) {
    TKeyBuffer key;  // BuildKey writes the KeyLength bytes compared
    ResultCursor->BuildKey(row.data(), key.data());
    return KeyEntersFullTop(key.data(), workRow, lastKey);
}

template <typename Precedes>
bool TDataQuery::JudgeFullTop(Precedes&& precedes, std::vector<uint8_t>& workRow,
                              std::vector<uint8_t>& lastKey) {
    TDataCursor& result = *ResultCursor;
    if (result.GetRecordCount() == 0) return false;
    if (lastKey.empty()) {
        result.SetToEnd();
        if (result.GetPriorRecord(workRow.data()) != 0) return true;
        lastKey.resize(kMaxKeyLength);
        result.BuildKey(workRow.data(), lastKey.data());
    }
    return precedes(lastKey.data());
}

bool TDataQuery::KeyEntersFullTop(const uint8_t* key, std::vector<uint8_t>& workRow,
                                  std::vector<uint8_t>& lastKey) {
    TDataCursor& result = *ResultCursor;
    return JudgeFullTop(
        [&](const uint8_t* last) {
            const int32_t compared = result.ComparedKeyLength(static_cast<int32_t>(OrderByItems.size()), 0);
            return result.CompareKeys(key, last, compared) < 0;
        },
        workRow, lastKey);
}

void TDataQuery::InsertTopRow(std::vector<uint8_t>& row, std::vector<uint8_t>& workRow,
                              std::vector<uint8_t>& lastKey, bool setHash) {
    TDataCursor& result = *ResultCursor;
    InPrimaryOrder(result, [&] {
        if (result.GetRecordCount() < TopCount) {
            AppendResultRow(row, setHash);
        } else if (EntersFullTop(row, workRow, lastKey)) {
            // Among equal keys the earlier row stays first: the new row goes
            // after them, so the last row is the one that leaves.
            AppendResultRow(row, setHash);
            DeleteLastRow(workRow);
            lastKey.clear();
        } else {
            ReleaseRowBlobs(row);
        }
        return true;
    });
}

std::vector<uint8_t> TDataQuery::OrderColumns() const {
    const TDataCursor& result = *ResultCursor;
    const TIndexDescriptor& primary = result.GetIndexDesc(kPrimaryIndexSlot);
    std::vector<uint8_t> columns(result.FieldDefs().size() + 1, 0);
    const auto compared = std::min<std::size_t>(OrderByItems.size(), primary.KeyFieldCount());
    for (std::size_t k = 1; k <= compared; ++k) {
        const int16_t fieldNo = primary.KeyFieldNo(static_cast<int32_t>(k));
        if (fieldNo >= 1 && static_cast<std::size_t>(fieldNo) < columns.size())
            columns[static_cast<std::size_t>(fieldNo)] = 1;
    }
    return columns;
}

std::vector<const TResultField*> TDataQuery::SourceOrderColumns() const {
    const TDataCursor& result = *ResultCursor;
    const TIndexDescriptor& primary = result.GetIndexDesc(kPrimaryIndexSlot);
    if (OrderByItems.size() > static_cast<std::size_t>(primary.KeyFieldCount())) return {};
    std::vector<const TResultField*> columns;
    for (std::size_t k = 1; k <= OrderByItems.size(); ++k) {
        const int16_t fieldNo = primary.KeyFieldNo(static_cast<int32_t>(k));
        const auto shown =
            std::ranges::find_if(ResultFields, [&](const auto& item) { return item->Position == fieldNo; });
        if (shown == ResultFields.end()) return {};
        const TResultField& item = **shown;
        if (item.Computed || item.CountStar || item.AggregateKind != aggregatekind::None ||
            item.Source == nullptr)
            return {};
        const TFieldDefinition* source = item.Source->Cursor->GetTableFieldDef(item.FieldNo);
        const TFieldDefinition& column = result.GetFieldDef(fieldNo);
        const bool same = source != nullptr && column.FieldType() != fieldtype::Blob &&
                          source->FieldType() == column.FieldType() &&
                          source->StorageSize() == column.StorageSize();
        if (!same) return {};
        columns.push_back(&item);
    }
    return columns;
}

bool TDataQuery::MayEnterTop(std::vector<uint8_t>& row, std::vector<uint8_t>& workRow,
                             std::vector<uint8_t>& lastKey, std::span<const uint8_t> orderColumns,
                             const TTopCandidateKeys& sourceKeys) {
    const auto precedes = [&](const uint8_t* last) { return sourceKeys.Precedes(last); };
    TDataCursor& result = *ResultCursor;
    return InPrimaryOrder(result, [&] {
        if (result.GetRecordCount() < TopCount) return true;
        if (!sourceKeys.Empty()) return JudgeFullTop(precedes, workRow, lastKey);
        FillCandidateRow(row, orderColumns);
        const bool enters = EntersFullTop(row, workRow, lastKey);
        if (!enters) ReleaseRowBlobs(row);
        return enters;
    });
}

void TDataQuery::TrimToTopCount() {
    TDataCursor& result = *ResultCursor;
    result.SwitchIndex(kPrimaryIndexSlot);
    std::vector<uint8_t> work(result.RecordSize());
    for (int32_t surplus = result.GetRecordCount() - TopCount; surplus > 0; --surplus) DeleteLastRow(work);
}

bool TDataQuery::BuildRows() {
    TDataCursor& result = *ResultCursor;
    TSourceTable& driver = *FirstSourceTable();
    const TIndexDescriptor& primary = result.GetIndexDesc(kPrimaryIndexSlot);
    // The result keeps the source's order and RecordIDs when nothing else orders it.
    const bool keepRecordIDs = primary.KeyFieldCount() == 1 &&
                               primary.KeyFieldNo(1) == TFieldDefinition::kRecordIDFieldNo &&
                               SourceTables.size() == 1;
    if (OrderByFromIndex) driver.Cursor->SwitchIndex(OrderByIndexNo);
    std::vector<uint8_t> row(result.RecordSize());
    std::vector<uint8_t> work(result.RecordSize());
    std::vector<uint8_t> lastKey;
    const bool append = TopCount < 0 || !SetQueries.empty() || OrderByFromIndex;
    const std::vector<uint8_t> orderColumns = append ? std::vector<uint8_t>{} : OrderColumns();
    const TTopCandidateKeys sourceKeys(result,
                                       append ? std::vector<const TResultField*>{} : SourceOrderColumns());
    int32_t added = 0;
    result.KeepRecordIDs = keepRecordIDs;
    try {
        const bool complete = ForEachCandidate([&] {
            // A candidate that cannot enter a full TOP result is judged on its
            // order's columns alone. A last key read stands for a full result
            // (no row has entered since): the candidate's records meet it at once.
            const bool judged = !append && !sourceKeys.Empty() && !lastKey.empty();
            if (judged ? !sourceKeys.Precedes(lastKey.data())
                       : !append && !MayEnterTop(row, work, lastKey, orderColumns, sourceKeys))
                return !RowLimitReached(++added);
            FillCandidateRow(row);
            if (RowLimitReached(added)) {
                ReleaseRowBlobs(row);
                return false;
            }
            if (keepRecordIDs)
                rtl::StoreLE<uint32_t>(&row[TRecord::kRecordIDOffset],
                                       rtl::LoadLE<uint32_t>(&driver.RecordBuffer[TRecord::kRecordIDOffset]));
            // Nothing reads the result between appended rows (the limit is
            // counted here): the cursor is positioned once, when the result is whole.
            if (append)
                AppendResultRow(row, true, false);
            else
                InsertTopRow(row, work, lastKey, true);
            return !RowLimitReached(++added);
        });
        result.KeepRecordIDs = false;
        return complete;
    } catch (...) {
        result.KeepRecordIDs = false;
        // The rows kept so far are counted and the cursor stands before them, as after a whole build.
        try {
            result.ResyncCursor();
            result.SetToBegin();
        } catch (const std::exception&) {
            // The build's own error is the one to report.
        }
        throw;
    }
}

bool TDataQuery::BuildDistinctRows() {
    TDataCursor& result = *ResultCursor;
    std::vector<uint8_t> row(result.RecordSize());
    std::vector<uint8_t> work(result.RecordSize());
    std::vector<uint8_t> lastKey;
    const bool append = TopCount < 0 || !SetQueries.empty() || OrderByFromIndex;
    // Only the rows added count towards the limit: a duplicate is no row of the result.
    int32_t added = 0;
    const bool complete = ForEachCandidate([&] {
        FillCandidateRow(row);
        HashRow(row);
        if (result.FindRecordByKey(row.data(), work)) {
            ReleaseRowBlobs(row);
            return true;
        }
        if (append)
            AppendResultRow(row, false);
        else
            InsertTopRow(row, work, lastKey, false);
        return !RowLimitReached(++added);
    });
    result.SwitchIndex(kPrimaryIndexSlot);
    if (complete && TopCount >= 0 && SetQueries.empty()) TrimToTopCount();
    return complete;
}

bool TDataQuery::BuildIdentityRow() {
    TDataCursor& result = *ResultCursor;
    std::vector<uint8_t> row(result.RecordSize());
    result.InitRecord(row.data());
    std::array<uint8_t, 4> value{};
    rtl::StoreLE<int32_t>(value.data(), GetSession().LastIdentityValue);
    result.SetFieldValue(1, row.data(), false, true, value.data());
    AppendResultRow(row, true);
    return true;
}

void TDataQuery::ReleaseRowBlobs(std::vector<uint8_t>& row) {
    TDataCursor& result = *ResultCursor;
    for (const TFieldDefinition& def : result.FieldDefs()) {
        if (def.FieldType() != fieldtype::Blob || row[def.Offset()] == 0) continue;
        if (rtl::LoadLE<int32_t>(&row[def.Offset() + 1u]) < 0) result.FreeBlob(def.FieldNumber(), row, true);
    }
}

}  // namespace zeltra
