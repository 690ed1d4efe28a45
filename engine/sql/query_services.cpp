// What the query offers the rest of the SQL engine beside parsing: plan
// lines, the statement's callbacks in the forms a cursor calls, and the copy
// of a SELECT result into a table of its own.
#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "platform/rtl/wrap_text.h"

namespace zeltra {

void TDataQuery::AddPlanLine(std::string_view text) const {
    statement_.PlanText().push_back(rtl::WrapText(text));
}

void TDataQuery::AddPlanHeading(std::string_view heading) const {
    AddPlanLine(heading);
    AddPlanLine(std::string(heading.size(), '-'));
    AddPlanLine("");
}

void TDataQuery::DoQueryProgress(int32_t percent, bool& abort) const {
    statement_.DoQueryProgress(percent, abort);
}

void TDataQuery::CursorProgress(void* query, int32_t percent) {
    static_cast<TDataQuery*>(query)->statement_.DoProgress(percent);
}

void TDataQuery::CursorSteppedProgress(void* query, const std::string& step, int32_t percent) {
    static_cast<TDataQuery*>(query)->statement_.DoSteppedProgress(step, percent);
}

void TDataQuery::CursorDataLost(void* query, TDataLoss cause, const std::string& context, bool& stopAsking,
                                bool& goOn) {
    static_cast<TDataQuery*>(query)->statement_.DoDataLost(cause, context, stopAsking, goOn);
}

void TDataQuery::CursorLogMessage(void* query, const std::string& text) {
    static_cast<TDataQuery*>(query)->statement_.DoLogMessage(text);
}

void TDataQuery::SaveResult(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                            bool reportProgress) {
    TDataCursor* cursor =
        SourceCursorResult && FirstSourceTable() != nullptr ? FirstSourceTable()->Cursor.get() : ResultCursor;
    if (cursor == nullptr) RaiseExecutionError(sqltext::kNoResult);
    cursor->SetProgressCallback(TProgressCallback{.Code = &TDataQuery::CursorProgress, .Data = this});
    cursor->CopyTable(targetDatabase, targetTable, true, reportProgress);
}

}  // namespace zeltra
