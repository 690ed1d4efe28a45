// The rows of a grouped SELECT: the one row of aggregates without GROUP BY
// (with its shortcut that reads the record count or one end of an index),
// the group rows gathered in memory and written once to the result table
// (or found and merged in its "GroupBy" index past a bound), their
// averages, running sums and expressions over aggregates once every
// candidate is in, and HAVING.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/group_rows.h"
#include "engine/sql/select/kept_group_rows.h"
#include "engine/sql/statement_kinds.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// The most bytes of group rows a statement keeps in memory.
constexpr std::size_t kKeptGroupBytes = std::size_t{1} << 20;

bool HasBlobColumn(const TDataCursor& result) {
    return std::ranges::any_of(
        result.FieldDefs(), [](const TFieldDefinition& def) { return def.FieldType() == fieldtype::Blob; });
}

bool HasKind(const TDataQuery& query, std::initializer_list<uint8_t> kinds) {
    return std::ranges::any_of(query.ResultFields, [&](const auto& item) {
        return std::ranges::find(kinds, item->AggregateKind) != kinds.end();
    });
}

}  // namespace

void TDataQuery::FetchResultColumn(TExpressionContext* context, const uint8_t* record, TExpToken& column) {
    auto* query = static_cast<TDataQuery*>(context);
    query->ResultCursor->ReadFieldForExpression(record, column);
}

TEvaluation TDataQuery::ResultRowEvaluation(const std::vector<uint8_t>& row) {
    return {.Record = row.data(), .Context = this, .Locale = LocaleID, .FetchColumn = FetchResultColumn};
}

void TDataQuery::MergeListColumns(std::vector<uint8_t>& row, std::vector<uint8_t>& groupRow) {
    TDataCursor& result = *ResultCursor;
    for (const auto& item : ResultFields) {
        if (item->AggregateKind != aggregatekind::List) continue;
        const int16_t fieldNo = item->Position;
        bool isNull = true;
        result.GetFieldValue(fieldNo, row.data(), isNull, nullptr);
        if (isNull) continue;
        std::vector<uint8_t> bytes(static_cast<std::size_t>(result.GetBlobSize(fieldNo, row, true)));
        result.GetBlob(fieldNo, row, true, 0, bytes);
        bool groupIsNull = true;
        result.GetFieldValue(fieldNo, groupRow.data(), groupIsNull, nullptr);
        if (!groupIsNull) {
            const std::string_view separator = item->ListSeparator.view();
            WriteRowBlob(groupRow, fieldNo,
                         {reinterpret_cast<const uint8_t*>(separator.data()), separator.size()});
        }
        WriteRowBlob(groupRow, fieldNo, bytes);
    }
}

void TDataQuery::ComputeAggregateExpressions(std::vector<uint8_t>& row) {
    TDataCursor& result = *ResultCursor;
    for (const auto& item : ResultFields) {
        if (!item->Computed || !item->AggregateExpression || item->AggregateKind != aggregatekind::None)
            continue;
        TExpToken& tree = *item->Expression;
        EvaluateExpression(tree, ResultRowEvaluation(row));
        if (tree.IsNull) continue;
        if (result.GetFieldDef(item->Position).FieldType() == fieldtype::Blob) {
            const auto* text = tree.Value();
            WriteRowBlob(row, item->Position, {text, std::strlen(reinterpret_cast<const char*>(text))});
        } else {
            result.SetFieldValue(item->Position, row.data(), false, true, tree.Value());
        }
    }
}

bool TDataQuery::EvaluateHaving(std::vector<uint8_t>& row) {
    TExpToken& condition = *HavingExpression;
    EvaluateExpression(condition, ResultRowEvaluation(row));
    int16_t value = 0;
    if (!condition.IsNull && condition.Value() != nullptr)
        std::memcpy(&value, condition.Value(), sizeof value);
    return !condition.IsNull && value != 0;
}

bool TDataQuery::BuildAggregateRow() {
    TDataCursor& result = *ResultCursor;
    std::vector<uint8_t> row(result.RecordSize());
    std::vector<uint8_t> group(result.RecordSize());
    bool any = false;
    bool complete = true;
    if (AggregateShortcut) {
        const TResultField& item = *ResultFields.front();
        TSourceTable& driver = *FirstSourceTable();
        result.InitRecord(group.data());
        if (item.CountStar) {
            // The count through the WHERE filters; no record is read.
            std::array<uint8_t, 4> count{};
            rtl::StoreLE<int32_t>(count.data(), driver.Cursor->GetRecordCount());
            result.SetFieldValue(item.Position, group.data(), false, true, count.data());
        } else {
            // The first value that is not NULL from the index's end that holds the lowest (MIN) or highest
            // (MAX).
            driver.Cursor->SwitchIndex(AggregateShortcutIndex);
            const bool descending = driver.Cursor->GetIndexDesc(AggregateShortcutIndex).FieldDescending(1);
            const bool fromLow = (item.AggregateKind == aggregatekind::Min) != descending;
            try {
                for (bool more = fromLow ? driver.FirstValid() : driver.LastValid(); more;
                     more = fromLow ? driver.NextValid() : driver.PriorValid()) {
                    bool isNull = true;
                    driver.Cursor->GetTableFieldValue(item.FieldNo, driver.RecordBuffer.data(), isNull,
                                                      nullptr);
                    if (isNull) continue;
                    FillCandidateRow(group);
                    break;
                }
            } catch (...) {
                driver.Cursor->SwitchIndex(kPhysicalOrder);
                throw;
            }
            driver.Cursor->SwitchIndex(kPhysicalOrder);
        }
        any = true;
    } else {
        complete = ForEachCandidate([&] {
            if (!any) {
                FillCandidateRow(group);
                any = true;
                return true;
            }
            FillCandidateRow(row);
            MergeGroupRow(*this, row.data(), group.data());
            MergeListColumns(row, group);
            ReleaseRowBlobs(row);
            return true;
        });
    }
    if (!complete) {
        ReleaseRowBlobs(group);
        return false;
    }
    if (!any) {
        result.InitRecord(group.data());
        FillEmptyAggregateRow(*this, group.data());
    }
    if (HasKind(*this, {aggregatekind::Avg, aggregatekind::StdDev})) FinishAverages(*this, group.data());
    if (HasAggregateExpressions) ComputeAggregateExpressions(group);
    AppendResultRow(group, true);
    return true;
}

bool TDataQuery::BuildGroupedRows() {
    TDataCursor& result = *ResultCursor;
    std::vector<uint8_t> row(result.RecordSize());
    std::vector<uint8_t> group(result.RecordSize());
    // A BLOB column's value is open in the result cursor, which holds few at a time: such rows go to the
    // table.
    std::optional<TKeptGroupRows> kept;
    if (!HasBlobColumn(result)) kept.emplace(result, static_cast<int32_t>(GroupByItems.size()));
    const auto writeKept = [&] {
        for (std::vector<uint8_t>& keptRow : kept->Rows()) AppendResultRow(keptRow, true);
        kept.reset();
    };
    const bool complete = ForEachCandidate([&] {
        FillCandidateRow(row);
        if (kept) {
            if (std::vector<uint8_t>* keptRow = kept->Find(row)) {
                MergeGroupRow(*this, row.data(), keptRow->data());
                return true;
            }
            if (kept->Bytes() < kKeptGroupBytes) {
                kept->Add(row);
                return true;
            }
            // Too many groups to keep: those kept go first, in their order, and the rest as they come.
            writeKept();
        }
        if (!result.FindRecordByKey(row.data(), group)) {
            AppendResultRow(row, true);
            return true;
        }
        result.GetCurrentRecord(group.data(), true);
        MergeGroupRow(*this, row.data(), group.data());
        MergeListColumns(row, group);
        ReleaseRowBlobs(row);
        result.ModifyRecord(group.data(), {});
        return true;
    });
    // An abort keeps the groups gathered up to it, as it keeps the rows of any result; a failure keeps none.
    if (kept) writeKept();
    if (complete) {
        const auto rewriteEach = [&](const std::function<void(bool first)>& change) {
            result.SetToBegin();
            for (bool first = true; result.GetNextRecord(group.data()) == 0; first = false) {
                result.GetCurrentRecord(group.data(), true);
                change(first);
                result.ModifyRecord(group.data(), {});
            }
        };
        if (HasKind(*this, {aggregatekind::RunSum})) {
            result.SwitchIndex(kPrimaryIndexSlot);
            std::vector<uint8_t> sums(result.RecordSize());
            result.InitRecord(sums.data());
            rewriteEach([&](bool first) {
                if (first)
                    StartRunningSums(*this, group.data(), sums.data());
                else
                    AddRunningSums(*this, group.data(), sums.data());
            });
        }
        const bool averages = HasKind(*this, {aggregatekind::Avg, aggregatekind::StdDev});
        if (averages || HasAggregateExpressions) {
            result.SetIndexName(rtl::ShortString("GroupBy"));
            rewriteEach([&](bool) {
                if (averages) FinishAverages(*this, group.data());
                if (HasAggregateExpressions) ComputeAggregateExpressions(group);
            });
        }
        if (HavingExpression) {
            // Running sums are in already: a kept group's total counts the groups removed.
            std::vector<std::vector<uint8_t>> failing;
            result.SetToBegin();
            while (result.GetNextRecord(group.data()) == 0)
                if (!EvaluateHaving(group)) failing.push_back(result.GetBookmark());
            for (const auto& bookmark : failing) {
                result.SetToBookmark(bookmark.data(), false, true);
                result.GetCurrentRecord(group.data(), false);
                result.DeleteRecord(group.data(), false);
            }
        }
    }
    result.SwitchIndex(kPrimaryIndexSlot);
    if (complete && TopCount >= 0 && SetQueries.empty()) TrimToTopCount();
    return complete;
}

}  // namespace zeltra
