// What the evaluator asks of the query beyond a column's value: the
// full-text index and the name of a column's table are its source table's
// cursor's to answer; LASTAUTOINC() and IDENT_CURRENT() read the table
// their node is linked to.
#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"

namespace zeltra {

namespace {

TExpressionContext* CursorOf(const TExpToken& column) {
    const TSourceTable* source = column.SourceTable;
    return source != nullptr && source->Cursor ? source->Cursor.get() : nullptr;
}

}  // namespace

std::optional<bool> TDataQuery::TextSearch(const TExpToken& column, std::string_view columnText,
                                           std::string_view searchText) {
    TExpressionContext* cursor = CursorOf(column);
    if (cursor == nullptr) return std::nullopt;
    return cursor->TextSearch(column, columnText, searchText);
}

std::optional<int32_t> TDataQuery::TextOccurs(const TExpToken& column, std::string_view columnText,
                                              std::string_view searchText) {
    TExpressionContext* cursor = CursorOf(column);
    if (cursor == nullptr) return std::nullopt;
    return cursor->TextOccurs(column, columnText, searchText);
}

std::optional<int32_t> TDataQuery::LastAutoIncValue(const TExpToken& node) {
    const TSourceTable* source = node.SourceTable;
    if (source == nullptr || !source->Cursor) RaiseExecutionError(sqltext::kIllegalIdentityFunction);
    return static_cast<int32_t>(source->Cursor->GetLastAutoIncValue());
}

std::optional<rtl::ShortString> TDataQuery::ColumnTableName(const TExpToken& column) {
    const TSourceTable* source = column.SourceTable;
    if (source == nullptr) return std::nullopt;
    return source->TableName;
}

}  // namespace zeltra
