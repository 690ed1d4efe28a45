/*
 * Builds the Dept and Emp tables through the engine's own cursors and offers the steps of a join
 * query one by one, so that a test can look between them. OpenJoin comes first, PrepareWhere goes
 * on from it, and Placement and Walk then read the query that results. Prepared and
 * PreparationError go through the whole preparation of a statement instead. TextColumn and
 * IntColumn read the row on which a source table currently stands.
 */
#include "sql/support/join_fixture.h"

#include <algorithm>
#include <cstring>

#include "cursor/support/cursor_fixture.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/filters/filter.h"

namespace zeltra::testing {

namespace {

using cursortest::Field;
using cursortest::Index;

// The cursor comes back ready for appending rows; the caller fills the table and closes it.
std::unique_ptr<TDataCursor> CreateTable(TDataDirectory& database, std::string_view name,
                                         TTableDesign design) {
    auto cursor = std::make_unique<TDataCursor>(database);
    cursor->SetTableName(rtl::ShortString(name));
    cursor->Exclusive = true;
    cursor->CreateTable(design, true);
    return cursor;
}

// No value passes a null data pointer, which stores NULL. The pointer otherwise refers to the
// parameter, which lives until the call is over.
void SetInt(TDataCursor& cursor, uint8_t* image, int16_t field, std::optional<int32_t> value) {
    cursor.SetTableFieldValue(field, image, false,
                              value ? reinterpret_cast<const uint8_t*>(&*value) : nullptr);
}

void SetText(TDataCursor& cursor, uint8_t* image, int16_t field, const std::string& text) {
    cursor.SetTableFieldValue(field, image, false, reinterpret_cast<const uint8_t*>(text.c_str()));
}

}  // namespace

// The first three names come from the list and later ones from the number, so a count of 5 adds D4
// and D5. A count of 0 leaves the table empty.
void CreateDept(TDataDirectory& database, int32_t count) {
    TTableDesign design;
    design.Fields = {Field(1, "DeptID", fieldtype::Integer), Field(2, "Name", fieldtype::String, 20)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    auto cursor = CreateTable(database, "Dept", std::move(design));
    const char* const names[] = {"Sales", "Ops", "Empty"};
    for (int32_t id = 1; id <= count; ++id) {
        // Each row starts from a fresh image that InitRecord sets up before any field is stored.
        std::vector<uint8_t> image(cursor->RecordSize());
        cursor->InitRecord(image.data());
        SetInt(*cursor, image.data(), 1, id);
        SetText(*cursor, image.data(), 2, id <= 3 ? names[id - 1] : "D" + std::to_string(id));
        cursor->AppendRecord(image.data(), {});
    }
    cursor->CloseCursor();
}

void CreateEmp(TDataDirectory& database, const std::vector<TEmpRow>& rows) {
    TTableDesign design;
    design.Fields = {Field(1, "EmpID", fieldtype::Integer), Field(2, "Name", fieldtype::String, 20),
                     Field(3, "DeptID", fieldtype::Integer), Field(4, "Active", fieldtype::Boolean)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    design.Indexes[1] = Index("ByDept", {3});
    // Counts the secondary index only; the primary one has its own slot and is not included.
    design.IndexCount = 1;
    auto cursor = CreateTable(database, "Emp", std::move(design));
    for (const TEmpRow& row : rows) {
        std::vector<uint8_t> image(cursor->RecordSize());
        cursor->InitRecord(image.data());
        SetInt(*cursor, image.data(), 1, row.EmpID);
        SetText(*cursor, image.data(), 2, row.Name);
        SetInt(*cursor, image.data(), 3, row.DeptID);
        // A Boolean field is stored as a 16-bit integer, so the address of a bool would not do.
        // The false used for a missing value is never stored, as the null pointer below makes the
        // field NULL.
        const int16_t active = row.Active.value_or(false) ? 1 : 0;
        cursor->SetTableFieldValue(4, image.data(), false,
                                   row.Active ? reinterpret_cast<const uint8_t*>(&active) : nullptr);
        cursor->AppendRecord(image.data(), {});
    }
    cursor->CloseCursor();
}

// The rows leave both sides with something unmatched: Davis has no department, and no employee is
// in department 3. Outer joins in either direction therefore have a row to fill with NULL.
JoinFixture::JoinFixture() {
    CreateDept(database_);
    CreateEmp(database_, {{1, "Adams", 1, true},
                          {2, "Baker", 1, false},
                          {3, "Clark", 2, true},
                          {4, "Davis", std::nullopt, std::nullopt}});
}

// The order matters: joins are prepared on source tables that are already open.
TDataQuery& JoinFixture::OpenJoin(std::string_view sql) {
    TDataQuery& query = Parse(sql);
    query.OpenSourceTables();
    query.PrepareJoins();
    return query;
}

// The plan setting is made before the first planning step. Without a WHERE clause only the tables
// are planned, and the query is otherwise as OpenJoin left it.
TDataQuery& JoinFixture::PrepareWhere(std::string_view sql, bool plan) {
    TDataQuery& query = OpenJoin(sql);
    query.Statement().SetGeneratePlan(plan);
    query.PlanTablesInvolved();
    if (query.HasWhere) {
        query.PlanWhereHeader();
        query.ApplyWhere(true);
        query.ApplyWhere(false);
    }
    return query;
}

// Goes through the tables in query order, for each its joins, then its row condition, then its
// filters; conditions on whole rows come last. Every join kind but inner is shown as outer. The
// cursors must be open, and a query without any such condition gives an empty text.
std::string JoinFixture::Placement(TDataQuery& query) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    for (const auto& source : query.SourceTables) {
        for (const auto& join : source->Joins)
            if (join->Condition)
                add(std::string(join->Kind == joinkind::Inner ? "inner " : "outer ") + source->Alias.str() +
                    ">" + join->Right.Alias.str() + ": " + ExpressionToText(join->Condition.get()));
        if (source->Condition)
            add("row " + source->Alias.str() + ": " + ExpressionToText(source->Condition.get()));
        // Inactive filters and those that run after prior filters are left out.
        for (const auto& filter : source->Cursor->Filters())
            if (filter.get() != nullptr && filter->Active() && !filter->AfterPriorFilters())
                add("filter " + source->Alias.str() + ": " + ExpressionToText(filter->Tree()));
    }
    if (query.JoinedRowCondition) add("joined: " + ExpressionToText(query.JoinedRowCondition.get()));
    if (query.CandidateRowCondition) add("candidate: " + ExpressionToText(query.CandidateRowCondition.get()));
    return text;
}

std::vector<std::string> JoinFixture::Walk(TDataQuery& query, bool backward) {
    std::vector<std::string> rows;
    for (bool more = backward ? query.JoinedLast() : query.JoinedFirst(); more;
         more = backward ? query.JoinedPrior() : query.JoinedNext()) {
        // A rejected row is skipped, but the loop header still moves to the next one. The
        // candidate condition is evaluated only for rows that pass the joined-row condition.
        if (!query.EvaluateJoinedRowCondition() || !query.EvaluateCandidateRowCondition()) continue;
        std::string row;
        for (const auto& source : query.SourceTables)
            row += (row.empty() ? "" : "|") + TextColumn(*source, "Name");
        rows.push_back(row);
    }
    return rows;
}

// RequestLive has to be set before Prepare to have a say in it. The query returned belongs to the
// statement.
TDataQuery& JoinFixture::Prepared(std::string_view sql, bool requestLive) {
    TQueryStatement& statement = NewStatement();
    statement.RequestLive = requestLive;
    statement.Prepare(sql, 1, 1);
    return *statement.Query();
}

// Only engine errors are caught; any other exception reaches the test. The blank error at the end
// merely gives the caller something to return after the failure is recorded.
EZELTRAEngineError JoinFixture::PreparationError(std::string_view sql) {
    try {
        Prepared(sql);
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "prepared: " << sql;
    return EZELTRAEngineError(TEngineLastError{});
}

// Scans from the first record and deletes the first match only; a name that is not found leaves
// the table as it was.
void JoinFixture::DeleteEmp(std::string_view name) {
    TDataCursor cursor(database_);
    cursor.SetTableName("Emp");
    cursor.OpenCursor();
    std::vector<uint8_t> image(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(image.data()) == 0) {
        // FieldDefs counts from 0, so entry 1 is Name, field number 2. The text starts one byte
        // after the field's offset.
        if (std::strcmp(reinterpret_cast<const char*>(&image[cursor.FieldDefs()[1].Offset() + 1]),
                        std::string(name).c_str()) != 0)
            continue;
        cursor.DeleteRecord(image.data(), false);
        break;
    }
    cursor.CloseCursor();
}

namespace {

// Fills in the caller's token and returns that same token, so the value can still be read after
// the call.
TExpToken& Fetch(TSourceTable& source, std::string_view field, TExpToken& column) {
    column.TokenClass = tokenclass::Column;
    column.FieldNo = source.GetFieldNumber(field);
    column.SourceTable = &source;
    TDataQuery::FetchSourceColumn(nullptr, nullptr, column);
    return column;
}

}  // namespace

std::string TextColumn(TSourceTable& source, std::string_view field) {
    TExpToken column;
    if (Fetch(source, field, column).IsNull) return "NULL";
    return std::string(reinterpret_cast<const char*>(column.Value()));
}

// Meant for four-byte integer fields. The copy reads the bytes whatever their alignment.
std::optional<int32_t> IntColumn(TSourceTable& source, std::string_view field) {
    TExpToken column;
    if (Fetch(source, field, column).IsNull) return std::nullopt;
    int32_t value = 0;
    std::memcpy(&value, column.Value(), sizeof value);
    return value;
}

}  // namespace zeltra::testing
