// The SELECT statement: the select list and the clauses in their fixed
// order, the FROM list with its joins, the options, the chain of UNION,
// INTERSECT and EXCEPT, and the implicit ORDER BY 1 of an IN sub-query.
#include <array>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/number_text.h"
#include "engine/sql/grammar/current_query.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {

namespace {

// The words that end a FROM table without AS rather than name its correlation.
constexpr std::array<std::string_view, 17> kFromStopWords = {
    "EXCLUSIVE", "LEFT",  "RIGHT",     "INNER",  "JOIN",           "WHERE", "ORDER",     "GROUP", "HAVING",
    "TOP",       "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT"};
// In the SELECT of INSERT ... SELECT, COMMIT starts the INSERT's options.
constexpr std::array<std::string_view, 18> kInsertSourceStopWords = {
    "EXCLUSIVE", "LEFT",  "RIGHT",     "INNER",  "JOIN",           "WHERE", "ORDER",     "GROUP",  "HAVING",
    "TOP",       "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT", "COMMIT"};
// After a joined table ON has to follow, so only these two words are kept from being its
// correlation name. In JOIN b Left ON, Left names the table, while after a plain FROM table the
// same word starts a join.
constexpr std::array<std::string_view, 2> kJoinedStopWords = {"EXCLUSIVE", "ON"};

// Hides string literals from error messages while it lives.
class HiddenStringLiterals {
public:
    explicit HiddenStringLiterals(TExpressionParser& parser) : parser_(parser) {
        parser_.HideStringLiterals = true;
    }
    // Runs when an error unwinds the clause too, so the parser does not go on hiding literals. It
    // sets false rather than the earlier value, so two of these must not overlap on one parser.
    ~HiddenStringLiterals() { parser_.HideStringLiterals = false; }
    HiddenStringLiterals(const HiddenStringLiterals&) = delete;
    HiddenStringLiterals& operator=(const HiddenStringLiterals&) = delete;

private:
    TExpressionParser& parser_;
};

}  // namespace

// Reads the keyword only if it is the current token. On false nothing is consumed, which lets
// callers try optional words one after another.
bool TDataQuery::AcceptKeyword(std::string_view keyword) {
    if (!Parser().TokenIsKeyword(keyword)) return false;
    Parser().NextToken();
    return true;
}

// Converts the current token but leaves it in place. The caller must call NextToken itself, and
// until then can still raise an error at the number, as ParseLocale does for an unknown code.
int32_t TDataQuery::ParseIntegerToken(std::string_view what) {
    TExpressionParser& parser = Parser();
    if (!parser.TokenIs(tokenkind::Integer)) parser.ExpectedError(what, false);
    try {
        return TextToInteger(rtl::ShortString(parser.GetTokenText()));
    } catch (const rtl::EConvertError&) {
        // Digits beyond the 32-bit range are no integer here either.
        parser.ExpectedError(what, false);
    }
}

// Serves three roles. A statement of its own runs on to the end-of-statement check. A nested query
// stops before that check and leaves the tokens after it to its caller. A member of a UNION chain,
// known by its SetOperation, skips ORDER BY and returns before looking for another operator, so
// that the head query collects the members in one loop.
void TDataQuery::ParseSelect() {
    TExpressionParser& parser = Parser();
    if (parser.TokenIs('@')) return ParseSelectIdentity();
    AcceptKeyword("ALL");
    if (AcceptKeyword("DISTINCT")) Distinct = true;
    ParseSelectList();
    if (parser.TokenIsKeyword("INTO")) ParseInto();
    ParseFrom();
    if (parser.TokenIsKeyword("WHERE")) ParseWhere();
    if (parser.TokenIsKeyword("GROUP")) ParseGroupBy();
    if (parser.TokenIsKeyword("HAVING")) ParseHaving();
    if (SetOperation == setoperation::None) ParseOrderBy();
    ParseSelectOptions();
    // This parenthesis belongs to the one SELECT, so it is read before an operator is looked for,
    // as in (SELECT ...) UNION SELECT ...
    if (Parenthesized) parser.ExpectToken(')');
    if (SetOperation != setoperation::None) return;
    // A written ORDER BY ends the chain, as it may stand only after the last member. An implicit
    // one was added without reading a token, so an IN sub-query can still go on with UNION.
    if (!HasOrderBy || ImplicitOrderBy) ParseSetOperations();
    if (NestingKind == nestingkind::Own) ExpectEndOfStatement();
}

// Reads @@IDENTITY, which arrives as two '@' tokens and a keyword; ParseSelect has looked at the
// first without reading it. No select list or FROM is parsed for this form.
void TDataQuery::ParseSelectIdentity() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    parser.ExpectToken('@');
    parser.CheckKeyword("IDENTITY");
    parser.NextToken();
    SelectIdentity = true;
    ExpectEndOfStatement();
}

void TDataQuery::ParseSelectList() {
    do {
        ParseSelectItem(*ResultFields.emplace_back(std::make_unique<TResultField>(*this)));
    } while (Parser().AcceptToken(','));
    // COUNT(*) aggregates the column "*" but selects no table columns.
    const TResultField& first = *ResultFields.front();
    // The size test keeps a list such as *, a from counting as select-all. front() is valid
    // because the loop above adds an item before its first test.
    SelectAll = ResultFields.size() == 1 && first.ColumnName.view() == "*" &&
                first.AggregateKind == aggregatekind::None;
}

// An IN sub-query, the source of an INSERT and a later member of a chain are refused. The head of
// a chain passes, because its own SetOperation stays None.
void TDataQuery::ParseInto() {
    // Only a statement of its own makes a result table.
    if (NestingKind != nestingkind::Own || SetOperation != setoperation::None)
        Parser().InvalidExpressionError(false);
    Parser().NextToken();
    RequestLive = false;
    TargetTable = ParseTableName();
}

// ParseSourceList adds this count to its own and hands it to ParseJoins, which takes one off for
// each parenthesis closed after a join.
int32_t TDataQuery::CountOpenParens() {
    int32_t count = 0;
    while (Parser().AcceptToken('(')) ++count;
    return count;
}

// Call it while the parser stands on the table's name, since line and column come from the current
// token. The returned reference stays valid as SourceTables grows, because the vector holds
// pointers to the tables; TJoinExpression is built from such a reference.
TSourceTable& TDataQuery::AddSourceTable() {
    if (SourceTables.size() >= kMaxSourceTables)
        Verifier().ErrorAt(Parser().Line(), Parser().TokenColumn(), sqltext::kMaxSourceTables);
    TSourceTable& source = *SourceTables.emplace_back(std::make_unique<TSourceTable>(*this));
    // Taken after the insertion, so positions count from 1. Joined tables continue the same count:
    // in FROM a JOIN b ON x, c they are 1, 2 and 3.
    source.FromPosition = static_cast<uint16_t>(SourceTables.size());
    source.Line = Parser().Line();
    source.Column = Parser().TokenColumn();
    return source;
}

// With AS any name token is accepted, even a stop word. Without it a stop word ends the table: in
// FROM a LEFT JOIN b, LEFT stays unread for ParseJoins and a gets no alias.
void TDataQuery::ParseCorrelationName(TSourceTable& source, std::span<const std::string_view> stopWords) {
    TExpressionParser& parser = Parser();
    if (AcceptKeyword("AS")) {
        if (!parser.TokenIsName()) parser.ExpectedError(sqltext::kCorrelationName, false);
    } else if (!parser.TokenIsName() || std::ranges::any_of(stopWords, [&](std::string_view word) {
                   return parser.TokenIsKeyword(word);
               })) {
        return;
    }
    source.SetAlias(TokenName());
    parser.NextToken();
}

void TDataQuery::ParseFrom() {
    TExpressionParser& parser = Parser();
    parser.CheckKeyword("FROM");
    parser.NextToken();
    // The two arrays differ in length and therefore in type, so both arms are made spans to give
    // the conditional a single type.
    const std::span<const std::string_view> stopWords =
        NestingKind == nestingkind::InsertSource ? std::span<const std::string_view>(kInsertSourceStopWords)
                                                 : std::span<const std::string_view>(kFromStopWords);
    ParseSourceList(stopWords, true, 0);
}

// Each entry between commas may bring its own parentheses and joins. openParens starts with those
// the caller has already read. With positioned false the line and column of each entry's first
// table are cleared, while the tables ParseJoins adds keep theirs.
void TDataQuery::ParseSourceList(std::span<const std::string_view> stopWords, bool positioned,
                                 int32_t openParens) {
    TExpressionParser& parser = Parser();
    do {
        openParens += CountOpenParens();
        TSourceTable& source = AddSourceTable();
        if (!positioned) {
            source.Line = 0;
            source.Column = 0;
        }
        source.SetTableName(ParseTableName());
        ParseCorrelationName(source, stopWords);
        if (AcceptKeyword("EXCLUSIVE")) source.Exclusive = true;
        CheckCorrelationName(source.Alias, source);
        ParseJoins(openParens);
        if (!parser.TokenIs(',')) break;
        parser.NextToken();
        // A comma counts as a join too, though it adds nothing to JoinExpressions.
        HasJoins = true;
    } while (true);
}

// Adds one JoinExpressions entry for each join, holding its kind, the newly added right-hand table
// and the ON condition. A bare JOIN is an inner join, and OUTER may be left out after LEFT or
// RIGHT.
void TDataQuery::ParseJoins(int32_t& openParens) {
    TExpressionParser& parser = Parser();
    const auto atJoin = [&] {
        return parser.TokenIsKeyword("JOIN") || parser.TokenIsKeyword("INNER") ||
               parser.TokenIsKeyword("LEFT") || parser.TokenIsKeyword("RIGHT");
    };
    if (!atJoin()) return;
    do {
        uint8_t kind = joinkind::Inner;
        if (AcceptKeyword("LEFT")) {
            kind = joinkind::LeftOuter;
            AcceptKeyword("OUTER");
        } else if (AcceptKeyword("RIGHT")) {
            kind = joinkind::RightOuter;
            AcceptKeyword("OUTER");
        } else {
            AcceptKeyword("INNER");
        }
        parser.CheckKeyword("JOIN");
        parser.NextToken();
        HasJoins = true;
        TSourceTable& source = AddSourceTable();
        source.SetTableName(ParseTableName());
        ParseCorrelationName(source, kJoinedStopWords);
        if (AcceptKeyword("EXCLUSIVE")) source.Exclusive = true;
        CheckCorrelationName(source.Alias, source);
        parser.CheckKeyword("ON");
        parser.NextToken();
        ExpressionHolder condition = ParseJoinCondition();
        JoinExpressions.push_back(
            std::make_unique<TJoinExpression>(*this, kind, source, std::move(condition)));
        // In ((a JOIN b ON x) JOIN c ON y) the count starts at 2, falls to 1 after x and to 0
        // after y. Testing the count first leaves a ')' that closes an enclosing sub-query for
        // that query to read.
        while (openParens > 0 && parser.TokenIs(')')) {
            parser.NextToken();
            --openParens;
        }
    } while (atJoin());
    if (parser.TokenIsKeyword("FULL")) parser.InvalidExpressionError(false);
    // The last join must have closed what was opened before it: (a JOIN b ON x without its ')'
    // leaves 1 here.
    if (openParens > 0) parser.ExpectedError(sqltext::kCloseParenthesis, false);
}

void TDataQuery::ParseWhere() {
    HasWhere = true;
    Parser().NextToken();
    WhereExpression = ParseCondition(true);
}

void TDataQuery::ParseGroupBy() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    parser.CheckKeyword("BY");
    parser.NextToken();
    HasGroupBy = true;
    do {
        ParseGroupByItem(*GroupByItems.emplace_back(std::make_unique<TGroupByField>(*this)));
    } while (parser.AcceptToken(','));
}

void TDataQuery::ParseHaving() {
    Parser().NextToken();
    HasHaving = true;
    HasHavingClause = true;
    HavingExpression = ParseHavingCondition();
}

void TDataQuery::ParseOrderBy() {
    TExpressionParser& parser = Parser();
    if (!parser.TokenIsKeyword("ORDER")) {
        // ParseSetOperations calls this method again after the chain. HasOrderBy is true by then,
        // so the implicit item is not added twice.
        if (NestingKind == nestingkind::InSubQuery && !HasOrderBy) AddImplicitOrderBy();
        return;
    }
    parser.NextToken();
    parser.CheckKeyword("BY");
    parser.NextToken();
    HasOrderBy = true;
    do {
        ParseOrderByItem(*OrderByItems.emplace_back(std::make_unique<TOrderByField>(*this)));
    } while (parser.AcceptToken(','));
    if (AcceptKeyword("NOCASE")) OrderByNoCase = true;
}

// An IN sub-query is ordered on its first column, so that its rows can be searched.
void TDataQuery::AddImplicitOrderBy() {
    HasOrderBy = true;
    ImplicitOrderBy = true;
    OrderByNoCase = false;
    TOrderByField& item = *OrderByItems.emplace_back(std::make_unique<TOrderByField>(*this));
    item.ItemText = rtl::ShortString("1");
    item.ColumnNumber = 1;
    item.Token.reset(new TExpToken);
    item.Token->Text = "1";
    item.Token->TokenClass = tokenclass::Constant;
    item.Token->DataType = fieldtype::Integer;
    item.Token->Query = this;
    // The value needs its room before it is written. The four bytes hold 1 with the low byte
    // first, matching the Integer type and the text "1" set above.
    item.Token->SetDataSize(sizeof(int32_t), TExpToken::kMinValueCapacity);
    rtl::StoreLE<int32_t>(item.Token->Value(), 1);
}

// Runs on the head query, which gathers the members side by side rather than nested. For a UNION b
// EXCEPT c, the query of a gets b with Union and c with Except, in the order written.
void TDataQuery::ParseSetOperations() {
    TExpressionParser& parser = Parser();
    bool anyMember = false;
    for (;;) {
        uint8_t operation = setoperation::None;
        if (AcceptKeyword("UNION")) {
            operation = setoperation::Union;
        } else if (AcceptKeyword("INTERSECT")) {
            operation = setoperation::Intersect;
        } else if (AcceptKeyword("EXCEPT")) {
            operation = setoperation::Except;
        } else {
            break;
        }
        // Each plain operation is followed by its ALL form.
        if (AcceptKeyword("ALL"))
            ++operation;
        else
            AcceptKeyword("DISTINCT");
        auto member = std::make_unique<TDataQuery>(statement_);
        member->RequestLive = true;
        // Must be set before ParseStatement. ParseSelect tests it to skip ORDER BY, further
        // operators and the end-of-statement check, and ParseInto tests it to refuse INTO.
        member->SetOperation = operation;
        TDataQuery& added = AddSetQuery(std::move(member));
        // Lives for one turn of the loop, so it is gone before the next operator is read.
        const CurrentQuery current(parser, added);
        added.ParseStatement(this);
        anyMember = true;
    }
    // With no operator found, ParseSelect has already tried ORDER BY and the options for this
    // query, so they are not read a second time.
    if (!anyMember) return;
    // ORDER BY and the options after the last member apply to the whole chain.
    ParseOrderBy();
    ParseSelectOptions();
}

// Each option is tested once, in this order. In ENCRYPTED WITH 'x' TOP 5 the word TOP is therefore
// left unread for the caller.
void TDataQuery::ParseSelectOptions() {
    TExpressionParser& parser = Parser();
    if (parser.TokenIsKeyword("TOP")) ParseTop();
    if (parser.TokenIsKeyword("LOCALE")) ParseLocale();
    if (parser.TokenIsKeyword("ENCRYPTED")) ParseEncrypted();
    if (AcceptKeyword("NOJOINOPTIMIZE")) NoJoinOptimize = true;
    if (AcceptKeyword("JOINOPTIMIZECOSTS")) JoinOptimizeCosts = true;
}

void TDataQuery::ParseTop() {
    Parser().NextToken();
    TopCount = ParseIntegerToken(sqltext::kInteger);
    Parser().NextToken();
}

// Takes LOCALE CODE with a number or LOCALE with a name, and both end as a LocaleID. The value is
// checked while its token is still current and before LocaleID is set. CREATE and ALTER TABLE use
// this clause as well.
void TDataQuery::ParseLocale() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    if (AcceptKeyword("CODE")) {
        const int32_t id = ParseIntegerToken(sqltext::kLocaleCode);
        if (!TDataEngine::IsValidLocaleID(id)) parser.ExpectedError(sqltext::kLocaleCode, false);
        LocaleID = id;
    } else {
        const rtl::ShortString name = parser.TokenIsName() ? TokenName() : rtl::ShortString();
        if (!parser.TokenIsName() || !GetDataEngine().LocaleNameExists(name))
            parser.ExpectedError(sqltext::kLocaleConstant, false);
        LocaleID = GetDataEngine().LocaleIDFromName(name);
    }
    parser.NextToken();
    Given.Locale = true;
}

// The password is never shown: an error at it names it '****'.
void TDataQuery::ParseEncrypted() {
    TExpressionParser& parser = Parser();
    // Made before the next token is read, so that the password is already hidden if a word of the
    // clause is wrong.
    const HiddenStringLiterals hidden(parser);
    parser.NextToken();
    parser.CheckKeyword("WITH");
    parser.NextToken();
    if (!parser.TokenIsString()) parser.ExpectedError(sqltext::kString, false);
    Password = TokenName();
    // An empty password leaves Encrypted false, while Given.Encrypted still records that the
    // clause was written.
    Encrypted = !Password.empty();
    Given.Encrypted = true;
    parser.NextToken();
}

}  // namespace zeltra
