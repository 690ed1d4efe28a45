/*
 * Opens a database in the fixture's own folder, parses SQL on statements bound to it, and turns a
 * parsed SELECT into one line of text. The engine is started only if it is not running yet, and a
 * session is then created for the fixture. Statements are kept until TearDown, so the queries
 * handed out stay usable through the test body. The describing functions leave out what is absent,
 * which keeps the expected texts short.
 */
#include "sql/support/sql_fixture.h"

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra::testing {

namespace {

TDataSession& StartedSession() {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    return *GetDataEngine().CreateSession();
}

void AddFlag(std::string& text, bool set, std::string_view name) {
    if (set) text += " +" + std::string(name);
}

// The list holds pointers, and describe gets the object behind each. An empty list gives no text,
// not even brackets; items x and y under the name from give " from[x, y]", leading space included.
template <typename List, typename Describe>
std::string ListOf(std::string_view name, const List& list, Describe describe) {
    if (list.empty()) return {};
    std::string text = " " + std::string(name) + "[";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i == 0 ? "" : ", ") + describe(*list[i]);
    return text + "]";
}

std::string DescribeItem(const TResultField& item) {
    std::string text = item.ItemText.str();
    if (!item.ResultName.empty()) text += " -> " + item.ResultName.str();
    if (!item.CorrelationName.empty()) text += " of " + item.CorrelationName.str();
    if (item.Computed) text += " computed";
    if (item.AggregateKind != 0) text += " aggregate " + std::to_string(item.AggregateKind);
    if (item.AggregateExpression) text += " over aggregates";
    return text;
}

std::string DescribeSource(const TSourceTable& source) {
    std::string text = std::to_string(source.FromPosition) + " " + source.TableName.str() + " @" +
                       std::to_string(source.Line) + ":" + std::to_string(source.Column);
    if (source.Alias != source.TableName) text += " as " + source.Alias.str();
    if (source.Exclusive) text += " exclusive";
    return text;
}

std::string DescribeJoin(const TJoinExpression& join) {
    return std::to_string(join.Kind) + " " + join.Table->Alias.str();
}

std::string DescribeOrder(const TOrderByField& item) {
    std::string text = item.ItemText.str();
    if (item.ColumnNumber != 0) text += " #" + std::to_string(item.ColumnNumber);
    if (item.Descending != 0) text += " desc";
    return text;
}

}  // namespace

// Members are initialised in the order the class declares them, so the folder exists before its
// path is used and the session before the database is opened from it.
SqlFixture::SqlFixture()
    : session_(StartedSession()),
      database_(session_.OpenDataDirectory("Holvane", folder_.Path(), false, false)) {}

// The statements work on a database of this session, so they go before the session is freed.
void SqlFixture::TearDown() {
    statements_.clear();
    GetDataEngine().FreeSession(&session_);
}

// The vector holds pointers, so a reference given out stays valid when later statements make the
// vector grow.
TQueryStatement& SqlFixture::NewStatement() {
    return *statements_.emplace_back(std::make_unique<TQueryStatement>(database_));
}

TDataQuery& SqlFixture::Parse(std::string_view sql) {
    TQueryStatement& statement = NewStatement();
    statement.Parse(sql, 1, 1);
    return *statement.Query();
}

TDataQuery& SqlFixture::ElementsOf(std::string_view text) {
    TQueryStatement& statement = NewStatement();
    // This small SELECT only serves to give the statement a query; the parser is then pointed at
    // text, and NextToken makes its first token the current one.
    statement.Parse("SELECT a FROM t", 1, 1);
    statement.Parser().SetText(text, 1, 1);
    statement.Parser().NextToken();
    return *statement.Query();
}

EZELTRAEngineError SqlFixture::PrepareError(std::string_view sql, int32_t lineOffset, int32_t columnOffset) {
    try {
        NewStatement().Parse(sql, lineOffset, columnOffset);
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so an error object must still
    // be returned. Exceptions of other types pass through to the caller.
    ADD_FAILURE() << "no engine error for: " << sql;
    return EZELTRAEngineError(TEngineLastError{});
}

// Calls itself for set members and subqueries, so their descriptions nest in braces; a set
// member's brace follows the number of its SetOperation.
std::string DescribeSelect(const TDataQuery& query) {
    std::string text = ListOf("items", query.ResultFields, DescribeItem);
    AddFlag(text, query.Distinct, "distinct");
    AddFlag(text, query.SelectAll, "all");
    AddFlag(text, query.SelectIdentity, "identity");
    AddFlag(text, query.Parenthesized, "parenthesized");
    if (!query.TargetTable.empty()) text += " into " + query.TargetTable.str();
    text += ListOf("from", query.SourceTables, DescribeSource);
    AddFlag(text, query.HasJoins, "joins");
    text += ListOf("join", query.JoinExpressions, DescribeJoin);
    AddFlag(text, query.HasWhere, "where");
    AddFlag(text, query.HasGroupBy, "group");
    AddFlag(text, query.HasHaving, "having");
    text += ListOf("order", query.OrderByItems, DescribeOrder);
    AddFlag(text, query.ImplicitOrderBy, "implicit");
    AddFlag(text, query.OrderByNoCase, "nocase");
    // -1 stands for no TOP, so a count of 0 is still shown.
    if (query.TopCount != -1) text += " top " + std::to_string(query.TopCount);
    if (query.Given.Locale) text += " locale " + std::to_string(query.LocaleID);
    // Password pw gives "encrypted 'pw'", or "encrypted 'pw' off" when Encrypted is false.
    if (query.Given.Encrypted)
        text += " encrypted '" + query.Password.str() + (query.Encrypted ? "'" : "' off");
    AddFlag(text, query.NoJoinOptimize, "nojoinoptimize");
    AddFlag(text, query.JoinOptimizeCosts, "joinoptimizecosts");
    for (const auto& member : query.SetQueries)
        text += " " + std::to_string(member->SetOperation) + "{" + DescribeSelect(*member) + "}";
    for (const auto& sub : query.SubQueries) text += " sub{" + DescribeSelect(*sub) + "}";
    // Parts bring their own leading space, so the first one is dropped here.
    return text.starts_with(' ') ? text.substr(1) : text;
}

}  // namespace zeltra::testing
