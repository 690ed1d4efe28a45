/*
 * Holds the parts of a statement common to its kinds: ownership of subqueries and results, access
 * to the parser, verifier, session and database of the enclosing TQueryStatement, and the first
 * step of parsing. ParseStatement reads the leading keywords into Kind, sets the phrase used in
 * error messages, and hands over to the grammar of that kind. The parser is shared state with one
 * current token, so each helper relies on where the one before it left off. FreeResult may run
 * more than once, as it clears what it releases.
 */
#include "engine/sql/data_query.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "platform/os/locale_text.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

constexpr std::size_t kMaxShortText = 255;

// Cuts without an error: of a 300 character text the first 255 are kept.
rtl::ShortString CutShort(std::string_view text) {
    return rtl::ShortString(text.substr(0, kMaxShortText));
}

}  // namespace

TDataQuery::TDataQuery(TQueryStatement& statement) : statement_(statement) {}

TDataQuery::~TDataQuery() {
    // The result goes before the tables and trees it was made from.
    try {
        // An exception leaving a destructor would end the program, so a failing close is caught
        // here.
        FreeResult();
    } catch (const std::exception&) {
        // A result that cannot be closed is left to its database.
    }
    // A step's filter is on another table's cursor: every step goes before any table.
    for (const auto& source : SourceTables) source->Joins.clear();
}

TDataSession& TDataQuery::GetSession() const {
    return statement_.GetSession();
}

TDataDirectory& TDataQuery::GetDatabase() const {
    return statement_.Database();
}

int32_t TDataQuery::GetProgressPercentStep() const {
    return statement_.GetProgressPercentStep();
}

bool TDataQuery::PlanWanted() const {
    return statement_.GeneratePlan();
}

TExpressionParser& TDataQuery::Parser() const {
    return statement_.Parser();
}

TExpressionVerifier& TDataQuery::Verifier() const {
    return statement_.Verifier();
}

// The query is owned by the list; the reference returned stays good when the list grows, since
// only the owning pointers move.
TDataQuery& TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> query) {
    return *SubQueries.emplace_back(std::move(query));
}

TDataQuery& TDataQuery::AddSetQuery(std::unique_ptr<TDataQuery> query) {
    return *SetQueries.emplace_back(std::move(query));
}

// A statement kind that has no right assigned passes unchecked. The check goes through the session
// of the database given, not through the statement's own.
void TDataQuery::CheckDatabaseRight(const TDataDirectory& database) const {
    if (const std::optional<uint32_t> right = RightOfStatementKind(Kind))
        database.Session().DoCheckDatabaseRight(database.Directory(), *right);
}

void TDataQuery::FreeResult() {
    // With SourceCursorResult set the result is a source table's cursor, so it is only forgotten
    // here, neither closed nor deleted.
    std::unique_ptr<TDataCursor> cursor(SourceCursorResult ? nullptr : ResultCursor);
    // Cleared before the close, so that a second call, such as the destructor's after a failed
    // close, does not meet the same cursor again.
    ResultCursor = nullptr;
    // The cursor goes, and then its database, whatever the close meets; the
    // close's error is raised after.
    RunThenFinish(
        [&] {
            if (cursor) cursor->CloseCursor(true);
        },
        [&] {
            cursor.reset();
            ReleaseTableDatabase(*this, std::exchange(ResultDatabase, nullptr));
        });
}

void TDataQuery::RaiseExecutionError(std::string_view message) const {
    statement_.RaiseExecutionError(message);
}

// Raises when another source already has this alias. The source itself is skipped by address, so
// it may already be in the list, and the error is placed at the other entry.
void TDataQuery::CheckCorrelationName(const rtl::ShortString& name, const TSourceTable& source) const {
    for (const auto& other : SourceTables) {
        if (other.get() == &source || os::CompareShortText(other->Alias, name) != 0) continue;
        Verifier().ErrorAt(other->Line, other->Column,
                           std::string(sqltext::kDuplicateCorrelationName) + name.str());
    }
}

// ---- Dispatch ----------------------------------------------------------------------

void TDataQuery::ParseStatement(TDataQuery* outer) {
    // A statement already executed keeps its parsed state; not even Outer is changed.
    if (Executed) return;
    Outer = outer;
    TExpressionParser& parser = Parser();
    if (parser.TokenIs('(')) {
        parser.NextToken();
        // Marked once the parenthesis is passed, so the marked text begins at the token after it.
        parser.MarkStart();
        parser.MarkItemStart();
        Parenthesized = true;
        if (!parser.TokenIsKeyword("SELECT")) parser.ExpectedError(sqltext::kSelect, false);
        Kind = statementkind::Select;
    } else {
        parser.MarkStart();
        parser.MarkItemStart();
        Kind = ReadStatementKind();
    }
    // ReadStatementKind returns with the last word it recognised still current; this steps past it
    // to where the grammar starts.
    parser.NextToken();
    SetMessageContext(rtl::AnsiUpperCase(parser.GetMarkedItemText()) + std::string(sqltext::kContextSuffix));
    if (Kind == statementkind::Select)
        ParseSelect();
    else
        ParseKindGrammar();
    StatementText = parser.GetMarkedText();
}

// Reads one or two keywords and returns the kind, or raises an error naming what was expected. For
// CREATE TABLE it moves on from CREATE and stops at TABLE; for SELECT it does not move at all.
uint8_t TDataQuery::ReadStatementKind() {
    TExpressionParser& parser = Parser();
    using namespace statementkind;
    static constexpr std::pair<std::string_view, uint8_t> kSingleWords[] = {
        {"SELECT", Select}, {"INSERT", Insert}, {"UPDATE", Update}, {"DELETE", Delete}};
    for (const auto& [word, kind] : kSingleWords)
        if (parser.TokenIsKeyword(word)) return kind;
    if (parser.TokenIsKeyword("CREATE")) {
        parser.NextToken();
        if (parser.TokenIsKeyword("TABLE")) return CreateTable;
        if (parser.TokenIsKeyword("INDEX")) return CreateIndex;
        // UNIQUE and NOCASE settle the kind by themselves. The word after them is not looked at
        // here, so the index grammar starts at that word, whereas after a plain CREATE INDEX it
        // starts behind INDEX.
        if (parser.TokenIsKeyword("UNIQUE")) {
            IndexUnique = true;
            return CreateIndex;
        }
        if (parser.TokenIsKeyword("NOCASE")) {
            IndexNoCase = true;
            return CreateIndex;
        }
        parser.ExpectedError(sqltext::kCreateWhat, false);
    }
    static constexpr std::pair<std::string_view, uint8_t> kTableStatements[] = {
        {"ALTER", AlterTable},   {"EMPTY", EmptyTable},     {"OPTIMIZE", OptimizeTable},
        {"EXPORT", ExportTable}, {"IMPORT", ImportTable},   {"VERIFY", VerifyTable},
        {"REPAIR", RepairTable}, {"UPGRADE", UpgradeTable}, {"RENAME", RenameTable}};
    // These words mean a statement only together with TABLE, which ExpectTableAfter demands before
    // it gives the kind back.
    for (const auto& [word, kind] : kTableStatements)
        if (parser.TokenIsKeyword(word)) return ExpectTableAfter(kind);
    if (parser.TokenIsKeyword("DROP")) {
        parser.NextToken();
        if (parser.TokenIsKeyword("TABLE")) return DropTable;
        if (parser.TokenIsKeyword("INDEX")) return DropIndex;
        parser.ExpectedError(sqltext::kTableOrIndex, false);
    }
    if (parser.TokenIsKeyword("START")) {
        parser.NextToken();
        if (parser.TokenIsKeyword("TRANSACTION")) return StartTransaction;
        parser.ExpectedError(sqltext::kTransaction, false);
    }
    if (parser.TokenIsKeyword("ROLLBACK")) return Rollback;
    if (parser.TokenIsKeyword("COMMIT")) return Commit;
    parser.ExpectedError(sqltext::kStatementStart, false);
}

uint8_t TDataQuery::ExpectTableAfter(uint8_t kind) {
    Parser().NextToken();
    if (!Parser().TokenIsKeyword("TABLE")) Parser().ExpectedError(sqltext::kTable, false);
    return kind;
}

// Parser and verifier each keep their own copy of the phrase, so both are set together; otherwise
// syntax errors and type errors of one statement would name different contexts.
void TDataQuery::SetMessageContext(const std::string& context) const {
    const rtl::ShortString phrase = CutShort(context);
    Parser().ContextPhrase = phrase;
    Verifier().ContextPhrase = phrase;
}

// Either a semicolon or the end of the text will do; what may follow the semicolon is not examined
// here.
void TDataQuery::ExpectEndOfStatement() {
    TExpressionParser& parser = Parser();
    if (parser.AcceptToken(';') || parser.TokenIs(tokenkind::End)) return;
    parser.ExpectedError(sqltext::kEndOfStatement, false);
}

rtl::ShortString TDataQuery::TokenName() const {
    return CutShort(Parser().TokenString());
}

rtl::ShortString TDataQuery::ParseTableName() {
    TExpressionParser& parser = Parser();
    if (!parser.TokenIsName()) parser.ExpectedError(sqltext::kTableName, false);
    std::string name = Parser().TokenString();
    parser.NextToken();
    if (parser.TokenIs('\\')) {
        parser.NextToken();
        if (!parser.TokenIsName()) parser.ExpectedError(sqltext::kTableName, false);
        name += '\\' + parser.TokenString();
        parser.NextToken();
    }
    // The limit applies to the joined text, so a long first part can push out the end of the
    // second.
    return CutShort(name);
}

}  // namespace zeltra
