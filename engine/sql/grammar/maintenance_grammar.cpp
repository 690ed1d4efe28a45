// The statements on one whole table: EMPTY, OPTIMIZE, EXPORT, IMPORT,
// VERIFY, REPAIR, UPGRADE, DROP and RENAME TABLE, each after [IF EXISTS] and
// the table's name; the file options of EXPORT and IMPORT; and the IF
// [NOT] EXISTS of every definition statement.
#include "engine/expr/parse/expression_parser.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

// Reads what the statements on a single table share, an optional IF EXISTS and the table's name,
// then lets Kind choose the clauses that may follow and closes with one end-of-statement check.
// Results go into the query's own fields, and each step goes on from the token where the one
// before it stopped, so the calls must stay in grammar order. EXPORT and IMPORT go through one
// shared path that differs only in the direction word, TO or FROM.
void TDataQuery::ParseSingleTableStatement() {
    IfExists = ParseIfExists();
    TargetTable = ParseTableName();
    switch (Kind) {
        case statementkind::RepairTable:
            if (AcceptKeyword("FORCEINDEXREBUILD")) ForceIndexRebuild = true;
            break;
        case statementkind::OptimizeTable:
            if (AcceptKeyword("ON")) IndexName = ParseNameToken(sqltext::kIndexName);
            if (AcceptKeyword("NOBACKUP")) NoBackup = true;
            break;
        case statementkind::RenameTable:
            Parser().CheckKeyword("TO");
            Parser().NextToken();
            NewTableName = ParseTableName();
            break;
        case statementkind::ExportTable:
            ParseFileStatement("TO");
            break;
        case statementkind::ImportTable:
            ParseFileStatement("FROM");
            break;
        // Kinds without a case of their own have no clause between the table's name and the end of
        // the statement.
        default:
            break;
    }
    ExpectEndOfStatement();
}

// Returns false with nothing read when IF is absent. Once IF is read there is no way back, and
// EXISTS must follow.
bool TDataQuery::ParseIfExists() {
    if (!AcceptKeyword("IF")) return false;
    Parser().CheckKeyword("EXISTS");
    Parser().NextToken();
    return true;
}

bool TDataQuery::ParseIfNotExists() {
    if (!AcceptKeyword("IF")) return false;
    Parser().CheckKeyword("NOT");
    Parser().NextToken();
    Parser().CheckKeyword("EXISTS");
    Parser().NextToken();
    return true;
}

// [EXCLUSIVE] TO or FROM the file, then the options.
void TDataQuery::ParseFileStatement(std::string_view direction) {
    if (AcceptKeyword("EXCLUSIVE")) FileExclusive = true;
    Parser().CheckKeyword(direction);
    Parser().NextToken();
    FileName = ParseNameToken(sqltext::kFileName);
    ParseExportOptions();
}

// The options are each tested once, in this order. One that comes too late stays unread: in DATE
// 'x' DELIMITER ';' the word DELIMITER is left for the end-of-statement check in
// ParseSingleTableStatement.
void TDataQuery::ParseExportOptions() {
    TExpressionParser& parser = Parser();
    if (AcceptKeyword("DELIMITER")) Delimiter = ParseDelimiterChar();
    if (AcceptKeyword("WITH")) {
        parser.CheckKeyword("HEADERS");
        parser.NextToken();
        WithHeaders = true;
    }
    if (AcceptKeyword("COLUMNS")) ParseExportColumns();
    if (AcceptKeyword("DATE")) {
        if (!parser.TokenIsString()) parser.ExpectedError(sqltext::kDateFormat, false);
        DateFormat = TokenName();
        parser.NextToken();
    }
    if (AcceptKeyword("TIME")) {
        if (!parser.TokenIsString()) parser.ExpectedError(sqltext::kTimeFormat, false);
        TimeFormat = TokenName();
        parser.NextToken();
    }
    if (AcceptKeyword("DECIMAL")) DecimalSeparator = ParseDecimalChar();
}

void TDataQuery::ParseExportColumns() {
    TExpressionParser& parser = Parser();
    parser.ExpectToken('(');
    // Created only once the option is read. The loop below runs at least once, so an empty list of
    // columns is an error.
    if (!Columns) Columns = std::make_unique<std::vector<std::string>>();
    do {
        Columns->push_back(ParseNameToken(sqltext::kColumnName).str());
    } while (parser.AcceptToken(','));
    parser.ExpectToken(')');
}

// TokenName reads the current token, so the name is copied out before NextToken moves on. The text
// in what names the expected thing in the error.
rtl::ShortString TDataQuery::ParseNameToken(std::string_view what) {
    if (!Parser().TokenIsName()) Parser().ExpectedError(what, false);
    const rtl::ShortString name = TokenName();
    Parser().NextToken();
    return name;
}

}  // namespace zeltra
