// INSERT, UPDATE and DELETE: the target table first among the source tables,
// the target columns and their values, the FROM list of UPDATE and DELETE
// with its joins, WHERE, and the COMMIT options of the statement's own
// transaction.
#include <array>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/sql/grammar/current_query.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

using namespace parseoption;

// The words after INSERT's table that are no correlation name.
constexpr std::array<std::string_view, 3> kInsertStopWords = {"EXCLUSIVE", "VALUES", "SELECT"};
constexpr std::array<std::string_view, 2> kUpdateTargetStopWords = {"EXCLUSIVE", "SET"};
// The words after a FROM table of UPDATE or DELETE that are no correlation name.
constexpr std::array<std::string_view, 8> kChangeFromStopWords = {
    "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE"};

// Only looks at the current token and does not consume it, so the clause that the word opens can
// still read it.
bool IsStopWord(const TExpressionParser& parser, std::span<const std::string_view> stopWords) {
    return std::ranges::any_of(stopWords, [&](std::string_view word) { return parser.TokenIsKeyword(word); });
}

}  // namespace

void TDataQuery::ParseInsert() {
    TExpressionParser& parser = Parser();
    RequestLive = true;
    parser.CheckKeyword("INTO");
    parser.NextToken();
    TSourceTable& target = AddSourceTable();
    target.SetTableName(ParseTableName());
    ParseCorrelationName(target, kInsertStopWords);
    if (AcceptKeyword("EXCLUSIVE")) target.Exclusive = true;
    bool allColumns = true;
    // The "(" is consumed even when SELECT follows it. allColumns then stays true, and the SELECT
    // branch further down reads the source. "INSERT INTO t (a, b)" takes the column list here
    // instead.
    if (parser.AcceptToken('(') && !parser.TokenIsKeyword("SELECT")) {
        allColumns = false;
        do {
            ParseTargetColumn(*UpdateFields.emplace_back(std::make_unique<TUpdateField>(*this)));
        } while (parser.AcceptToken(','));
        parser.ExpectToken(')');
    }
    // With no column list, a single "*" field stands for the whole row. Its token is built by hand
    // because the source text has none to parse.
    if (allColumns) {
        TUpdateField& all = *UpdateFields.emplace_back(std::make_unique<TUpdateField>(*this));
        all.ColumnName = rtl::ShortString("*");
        all.ItemText = all.ColumnName;
        parser.SaveTokenPosition();
        all.ColumnToken = parser.NewToken();
        all.ColumnToken->TokenClass = tokenclass::Column;
        all.ColumnToken->Text = "*";
        all.ColumnToken->ColumnName = all.ColumnName;
    }
    if (AcceptKeyword("VALUES")) {
        parser.ExpectToken('(');
        do {
            // Qualifiers are not passed here, in contrast to the values of UPDATE.
            ParseValue(*UpdateValues.emplace_back(std::make_unique<TUpdateValue>(*this)),
                       Predicates | Parameters);
        } while (parser.AcceptToken(','));
        parser.ExpectToken(')');
    } else if (parser.TokenIsKeyword("SELECT")) {
        ParseInsertSource();
    } else {
        parser.ExpectedError(sqltext::kValuesOrSelect, false);
    }
    ParseCommitOptions();
    ExpectEndOfStatement();
}

// "INSERT INTO t (SELECT ...)" reads the SELECT as the source and stops at
// its ")": no grammar takes a parenthesised source.
void TDataQuery::ParseInsertSource() {
    auto source = std::make_unique<TDataQuery>(statement_);
    source->RequestLive = true;
    source->NestingKind = nestingkind::InsertSource;
    // The nested query is handed over before it is parsed, and only the returned reference is used
    // from here on, as the move leaves source empty.
    TDataQuery& added = AddSubQuery(std::move(source));
    // Must stay alive until ParseStatement returns: the trees made meanwhile then belong to the
    // nested query, and its destructor makes this query current again.
    const CurrentQuery current(Parser(), added);
    added.ParseStatement(this);
}

void TDataQuery::ParseUpdate() {
    TExpressionParser& parser = Parser();
    RequestLive = true;
    // The target has to be the first source table added, because ParseUpdateFrom takes it from
    // SourceTables.front().
    TSourceTable& target = AddSourceTable();
    target.SetTableName(ParseTableName());
    ParseCorrelationName(target, kUpdateTargetStopWords);
    if (AcceptKeyword("EXCLUSIVE")) target.Exclusive = true;
    parser.CheckKeyword("SET");
    parser.NextToken();
    // Each round adds one target column and one value, so entry n of UpdateFields belongs to entry
    // n of UpdateValues.
    do {
        ParseTargetColumn(*UpdateFields.emplace_back(std::make_unique<TUpdateField>(*this)));
        parser.ExpectToken('=');
        ParseValue(*UpdateValues.emplace_back(std::make_unique<TUpdateValue>(*this)),
                   Predicates | Parameters | Qualifiers);
    } while (parser.AcceptToken(','));
    if (AcceptKeyword("FROM")) ParseUpdateFrom();
    ParseDataChangeEnd();
}

// Reads the FROM list of UPDATE. Its first table adds no source table: it is only compared with
// the target that ParseUpdate already added, as in "UPDATE t x SET ... FROM t x, u", where just u
// is new.
void TDataQuery::ParseUpdateFrom() {
    TExpressionParser& parser = Parser();
    TSourceTable& target = *SourceTables.front();
    // Parentheses opened before the first table are counted here and handed on to the joins and to
    // the rest of the list, which have to deal with the closing ones.
    int32_t openParens = CountOpenParens();
    // The first FROM table names the target again, under its own correlation name if any.
    TExpToken written;
    // Text and position are noted before ParseTableName moves on, so that a mismatch is reported
    // at the table name and not at the token after it.
    written.Text = parser.GetTokenText();
    written.Line = parser.Line();
    written.Column = parser.TokenColumn();
    // The path and the table data extension are taken off the written name before it is compared
    // with the target's TableName.
    const rtl::ShortString named =
        ExtractFileBaseName(NormalizePathDelimiters(ParseTableName()), GetDataEngine().TableDataExtension);
    if (os::CompareShortText(named, target.TableName) != 0)
        Verifier().ExpectedError(written, sqltext::kUpdateTableName);
    const bool withAs = AcceptKeyword("AS");
    if (withAs && !parser.TokenIsName()) parser.ExpectedError(sqltext::kCorrelationName, false);
    // After AS a name is required. Without AS a name counts as a correlation name only if it is no
    // stop word, so the WHERE in "FROM t WHERE" is left for ParseDataChangeEnd.
    if (withAs || (parser.TokenIsName() && !IsStopWord(parser, kChangeFromStopWords))) {
        // The name must match the alias the target already has; it cannot introduce a new one. The
        // token is consumed only after the comparison, so the error points at it.
        if (os::CompareShortText(TokenName(), target.Alias) != 0)
            parser.ExpectedError(sqltext::kUpdateCorrelationName, false);
        parser.NextToken();
    }
    if (AcceptKeyword("EXCLUSIVE")) target.Exclusive = true;
    CheckCorrelationName(target.Alias, target);
    ParseJoins(openParens);
    // A comma brings in further tables, which count as joins even without the word JOIN.
    if (!parser.AcceptToken(',')) return;
    HasJoins = true;
    ParseSourceList(kChangeFromStopWords, true, openParens);
}

// DELETE names its target only in the FROM list, so the ordinary list reader takes it along with
// the other tables, and no comparison as in ParseUpdateFrom is needed.
void TDataQuery::ParseDelete() {
    TExpressionParser& parser = Parser();
    RequestLive = true;
    parser.CheckKeyword("FROM");
    parser.NextToken();
    // The FROM tables of DELETE carry no position: errors found later about
    // them point at the statement's start.
    ParseSourceList(kChangeFromStopWords, false, 0);
    ParseDataChangeEnd();
}

// Reads the common tail of UPDATE and DELETE. Every clause is optional but the order is fixed: a
// COMMIT written after NOJOINOPTIMIZE is no longer looked for and meets ExpectEndOfStatement.
void TDataQuery::ParseDataChangeEnd() {
    if (Parser().TokenIsKeyword("WHERE")) ParseWhere();
    ParseCommitOptions();
    if (AcceptKeyword("NOJOINOPTIMIZE")) NoJoinOptimize = true;
    if (AcceptKeyword("JOINOPTIMIZECOSTS")) JoinOptimizeCosts = true;
    ExpectEndOfStatement();
}

// "COMMIT INTERVAL 100 FLUSH" sets the interval to 100 and the flush flag, "COMMIT FLUSH" sets the
// flag alone, and COMMIT with neither word is an error.
void TDataQuery::ParseCommitOptions() {
    TExpressionParser& parser = Parser();
    if (!AcceptKeyword("COMMIT")) return;
    if (AcceptKeyword("INTERVAL")) {
        CommitInterval = ParseIntegerToken(sqltext::kInteger);
        // The number is still the current token here, so the error for zero points at it;
        // NextToken below then steps past it.
        if (CommitInterval == 0) parser.ExpectedError(sqltext::kPositiveInteger, false);
        Given.CommitInterval = true;
        parser.NextToken();
        if (AcceptKeyword("FLUSH")) CommitFlush = true;
    } else if (AcceptKeyword("FLUSH")) {
        CommitFlush = true;
    } else {
        parser.ExpectedError(sqltext::kIntervalOrFlush, false);
    }
}

}  // namespace zeltra
