// The preparation of a SELECT: its tables opened, its select list and
// clauses checked, and the decision whether the result is live (the driver
// table's own cursor seen through the WHERE filters and a field list of the
// select items) or canned (a result table filled at each execution, which
// DISTINCT, grouping, TOP, an ORDER BY no index gives, joins and set
// operations need).
#include <algorithm>
#include <array>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/definitions/descending_rule.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/btree/key_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/locale_text.h"

namespace zeltra {

void TDataQuery::PrepareSelect() {
    if (SelectIdentity) {
        OpenTargetCursor();
        CreateResultTable();
        return;
    }
    if (Distinct && HasGroupBy) Distinct = false;
    OpenSourceTables();
    PrepareSelectList();
    if (!HasGroupBy) {
        if (HavingExpression) Verifier().ErrorAtToken(*HavingExpression, sqltext::kHavingWithoutGroupBy);
        OneGroupedRow = IsAggregateOnly();
    }
    AggregateShortcut = CanUseAggregateShortcut();
    // The count of what the WHERE's filters let through reads none of those records.
    if (OneGroupedRow && AggregateShortcut && ResultFields.front()->CountStar)
        FirstSourceTable()->Cursor->SetFilteredRecordsOnlyCounted(true);
    if (HasOrderBy) CheckOrderBy();
    FindOrderByIndex();
    if (CanBeLive()) {
        LiveResult = true;
        SourceCursorResult = true;
        if (HasWhere) {
            VerifyWhere(true);
            ExtractJoinConditions();
        }
        TSourceTable& driver = *FirstSourceTable();
        TDataCursor& cursor = *driver.Cursor;
        const bool nested = Outer != nullptr || SetOperation != setoperation::None;
        if (!nested) {
            cursor.ResultCursor = true;
            // The close of a cursor whose two flags agree lowers the table's
            // second use count; the open of the source did not raise it.
            if (cursor.SourceCursor) cursor.Table()->AddAccessRef();
        }
        OpenIdentityTables();
        SetLiveFieldDefs();
        ResultCursor = &cursor;
        const bool physical = NestingKind == nestingkind::InSubQuery || SetOperation != setoperation::None;
        cursor.SwitchIndex(physical ? kPhysicalOrder : OrderByFromIndex ? OrderByIndexNo : 0);
        return;
    }
    LiveResult = false;
    SourceCursorResult = false;
    PrepareJoins();
    if (TopCount < 0)
        OrderByFromIndex = false;
    else
        FindOrderByIndex();
    if (HavingExpression) {
        VerifyHaving(false);
        PrepareHaving();
        VerifyHaving(true);
    }
    if (HasGroupBy)
        CheckGroupBy();
    else if (Distinct)
        CheckDistinct();
    // Last, once nothing else can refuse the statement: an INTO table is replaced here.
    OpenIdentityTables();
    OpenTargetCursor();
    CreateResultTable();
}

bool TDataQuery::IsAggregateOnly() const {
    return HasAggregateColumns && !HasPlainColumns &&
           std::ranges::none_of(ResultFields, [](const auto& item) { return !item->Expression; });
}

bool TDataQuery::CanUseAggregateShortcut() {
    if (!SubQueries.empty() || SourceTables.size() != 1 || ResultFields.size() != 1) return false;
    const TResultField& item = *ResultFields.front();
    if (item.CountStar) return true;
    if (item.AggregateKind != aggregatekind::Min && item.AggregateKind != aggregatekind::Max) return false;
    const TExpToken* argument = item.Expression ? item.Expression->GetArgument(0) : nullptr;
    if (argument == nullptr || argument->TokenClass != tokenclass::Column || item.FieldNo <= 0) return false;
    const int16_t fields[] = {item.FieldNo};
    return item.Source->Cursor->FindIndexForFields(fields, false, false, AggregateShortcutIndex);
}

void TDataQuery::FindOrderByIndex() {
    OrderByFromIndex = false;
    OrderByOnExpression = false;
    if (OrderByItems.empty()) return;
    TIndexDescriptor wanted;
    std::array<bool, kMaxIndexKeyFields> descending{};
    std::size_t count = 0;
    for (const auto& order : OrderByItems) {
        const TResultField& item = *ResultFields[static_cast<std::size_t>(order->ColumnNumber) - 1];
        if (item.Computed || item.AggregateKind != aggregatekind::None || item.FieldNo <= 0) {
            OrderByOnExpression = true;
            return;
        }
        // Only the driver's own columns can be in the driver's index: a column of
        // a joined table may carry the same field number and mean another value.
        if (item.Source != FirstSourceTable()) return;
        if (count == descending.size()) return;  // more keys than any index has
        descending[count++] = order->Descending != 0;
        const auto k = static_cast<int32_t>(count);
        wanted.SetKeyFieldNo(k, item.FieldNo);
        wanted.SetFieldDescending(k, order->Descending != 0);
    }
    wanted.SetKeyFieldCount(static_cast<uint8_t>(count));
    wanted.SetDescending(IndexIsDescending(std::span<const bool>(descending.data(), count)));
    wanted.SetCaseInsensitive(OrderByNoCase);
    if (!SetQueries.empty() || HasComputedColumns) return;
    TDataCursor& cursor = *FirstSourceTable()->Cursor;
    // The implicit ORDER BY of an IN sub-query only needs its values together, in either direction.
    const bool checkOrder = !ImplicitOrderBy;
    for (int32_t slot = kPrimaryIndexSlot; slot < kIndexSlotCount - 1; ++slot) {
        const TIndexDescriptor& index = cursor.GetIndexDesc(static_cast<uint8_t>(slot));
        if (index.KeyFieldCount() == 0) continue;
        if (!cursor.IndexMatchesFields(wanted, index, checkOrder, true)) continue;
        OrderByFromIndex = true;
        OrderByIndexNo = static_cast<uint8_t>(slot);
        return;
    }
}

bool TDataQuery::CanBeLive() const {
    // An IN sub-query is read by its statement only: live means served by its own cursor.
    const bool inSubQuery = NestingKind == nestingkind::InSubQuery;
    if ((!RequestLive && !inSubQuery) || !TargetTable.empty()) return false;
    if (Distinct || HasJoins || HasGroupBy || OneGroupedRow || HavingExpression) return false;
    if (HasOrderBy && (!OrderByFromIndex || OrderByOnExpression)) return false;
    if (HasComputedBlob || TopCount >= 0) return false;
    if (!SetQueries.empty() || !SubQueries.empty()) return false;
    if (inSubQuery)
        return std::ranges::none_of(ResultFields, [](const auto& item) { return item->Computed; });
    if (NestingKind == nestingkind::InsertSource && Outer != nullptr &&
        Outer->FirstSourceTable() != nullptr) {
        const TSourceTable& target = *Outer->FirstSourceTable();
        return std::ranges::none_of(SourceTables, [&](const auto& source) {
            return os::CompareShortText(source->DatabaseName, target.DatabaseName) == 0 &&
                   os::CompareShortText(source->TableName, target.TableName) == 0;
        });
    }
    return true;
}

void TDataQuery::SetLiveFieldDefs() {
    TSourceTable& driver = *FirstSourceTable();
    TDataCursor& cursor = *driver.Cursor;
    const TDataDirectory& database = cursor.Database();
    const rtl::ShortString databaseName =
        database.Session().IsServerSession() ? database.DatabaseName() : database.Directory();
    std::vector<TFieldDefinition> defs;
    std::vector<std::pair<int16_t, ExpressionHolder>> computed;
    for (const auto& item : ResultFields) {
        TFieldDefinition def;
        if (!item->Computed) {
            def = *cursor.GetTableFieldDef(item->FieldNo);
            def.SetQualifiedName(item->CorrelationName.str() + "." + item->ColumnName.str());
            def.SetOriginFieldNumber(item->FieldNo);
            def.SetOriginDatabase(databaseName.view());
            if (item->FieldNo != TFieldDefinition::kRecordIDFieldNo) def.SetFieldNumber(item->Position);
        } else {
            item->DescribeColumnType(def);
            def.SetCalculated(true);
            def.SetFieldNumber(item->Position);
            computed.emplace_back(item->Position, ExpressionHolder(CopyExpression(item->Expression.get())));
        }
        def.SetName(item->ResultName.view());
        defs.push_back(def);
    }
    cursor.SetFieldDefs(defs);
    for (auto& [fieldNo, tree] : computed) cursor.SetComputedExpression(fieldNo, std::move(tree));
}

void TDataQuery::OpenIdentityTables() {
    for (const auto& table : IdentityTables) table->Open(false);
}

void TDataQuery::RefreshIdentityTables() {
    for (const auto& table : IdentityTables) {
        if (!table->Cursor) RaiseExecutionError(sqltext::kIllegalIdentityFunction);
        table->Cursor->Refresh();
    }
}

}  // namespace zeltra
