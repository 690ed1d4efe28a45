// The elements of CREATE TABLE, ALTER TABLE, CREATE INDEX and the export and
// import options: a column's name and type, its attributes, the literals of
// DEFAULT, MIN and MAX, an index field, and the constant texts and
// characters of table and file options.
#include <array>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_sets.h"
#include "engine/sql/grammar/constant_text.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"

namespace zeltra {

namespace {

constexpr std::size_t kMaxShortText = 255;

rtl::ShortString ItemText(const TExpressionParser& parser) {
    return rtl::ShortString(std::string_view(parser.GetMarkedItemText()).substr(0, kMaxShortText));
}

// Indexed by the argument of ParseDefaultValue: 0 for DEFAULT, 1 for MIN, 2 for MAX. The order
// must match the calls in ParseColumnAttributes.
constexpr std::array<std::string_view, 3> kLiteralWhat = {
    sqltext::kDefaultExpression, sqltext::kMinimumExpression, sqltext::kMaximumExpression};
constexpr std::array<std::string_view, 6> kLiteralWords = {
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID", "TRUE", "FALSE"};

}  // namespace

// Can be called twice for one item: the first call fills NameToken, the next one NewNameToken.
// Name and data type are taken from NameToken both times, so a type written after the new name
// still lands on the first token.
void TDataQuery::ParseColumnDefinition(TCreateField& item, bool typeRequired) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    ExpressionHolder& token = item.NameToken ? item.NewNameToken : item.NameToken;
    token = parser.ParsePrimary(0);
    item.DefinitionText = ItemText(parser);
    Verifier().CheckColumnToken(*token);
    item.Name = item.NameToken->ColumnName;
    TExpToken& typed = *item.NameToken;
    // The last argument makes the type optional. When none is read, the item's type, size and
    // scale keep the values they had.
    if (parser.ParseDataType(typed, 0, !typeRequired)) {
        Verifier().SetTypeSize(typed);
        item.DataType = typed.DataType;
        item.SubType = typed.SubType;
        // A string's DataSize counts its terminator: 21 gives a Size of 20. This differs from
        // TResultField, whose Size still includes it. Bytes and VarBytes take the full value, and
        // other types leave Size alone.
        const auto valueSize = static_cast<int16_t>(typed.DataSize());
        if (typed.DataType == fieldtype::String) item.Size = static_cast<int16_t>(valueSize - 1);
        if (typed.DataType == fieldtype::Bytes || typed.DataType == fieldtype::VarBytes)
            item.Size = valueSize;
        if (typed.DataType == fieldtype::BCD) item.Scale = typed.Scale;
    }
    if (item.Redefine && item.NewNameToken) item.NewName = item.NewNameToken->ColumnName;
}

// Tries each attribute once, in a fixed order, and leaves a token it does not expect for the
// caller. The Given flags tell a written default from an absent clause: NULLABLE sets Required to
// false, which it already is in a new item, so only RequiredGiven shows that it was written.
void TDataQuery::ParseColumnAttributes(TCreateField& item) {
    TExpressionParser& parser = Parser();
    if (AcceptKeyword("DESCRIPTION")) {
        item.Description = rtl::ShortString(parser.TokenString());
        item.DescriptionGiven = true;
        parser.NextToken();
    }
    if (AcceptKeyword("NOT")) {
        parser.CheckKeyword("NULL");
        parser.NextToken();
        item.Required = true;
        item.RequiredGiven = true;
    } else if (AcceptKeyword("NULLABLE")) {
        item.Required = false;
        item.RequiredGiven = true;
    }
    const bool primary = parser.TokenIsKeyword("PRIMARY");
    if (primary || parser.TokenIsKeyword("UNIQUE")) {
        // PRIMARY KEY or UNIQUE on a column becomes an ordinary index definition with this column
        // as its only field.
        TCreateIndex& index = *CreateIndexes.emplace_back(std::make_unique<TCreateIndex>(*this));
        // The position is noted before NextToken, so that it is the one of PRIMARY or UNIQUE.
        index.Line = static_cast<uint32_t>(parser.Line());
        index.Column = static_cast<uint32_t>(parser.TokenColumn());
        parser.NextToken();
        index.Primary = primary;
        // In ALTER TABLE the column's ADD or REDEFINE applies to its index too.
        index.Add = item.Add;
        index.Redefine = item.Redefine;
        if (primary) {
            parser.CheckKeyword("KEY");
            parser.NextToken();
        } else {
            index.Unique = true;
            // A UNIQUE index takes the column's name, while a primary one keeps its name empty.
            index.Name = item.Name;
        }
        TCreateIndexField& field = *index.Fields.emplace_back(std::make_unique<TCreateIndexField>(*this));
        field.ColumnToken.reset(new TExpToken);
        // The field owns its token, so it gets a copy and cannot share the one NameToken holds.
        // ClearArguments therefore touches only the copy.
        field.ColumnToken->Assign(*item.NameToken);
        field.ColumnToken->ClearArguments();
        field.Name = field.ColumnToken->ColumnName;
        field.ItemText = rtl::ShortString(std::string_view(field.ColumnToken->Text).substr(0, kMaxShortText));
    }
    if (AcceptKeyword("DEFAULT")) {
        item.Default = ParseDefaultValue(0);
        item.DefaultGiven = true;
    }
    if (AcceptKeyword("MIN") || AcceptKeyword("MINIMUM")) {
        item.Minimum = ParseDefaultValue(1);
        item.MinimumGiven = true;
    }
    if (AcceptKeyword("MAX") || AcceptKeyword("MAXIMUM")) {
        item.Maximum = ParseDefaultValue(2);
        item.MaximumGiven = true;
    }
    if (AcceptKeyword("CHARCASE")) {
        if (AcceptKeyword("UPPER"))
            item.CharCase = 2;
        else if (AcceptKeyword("LOWER"))
            item.CharCase = 1;
        else if (AcceptKeyword("NOCHANGE"))
            item.CharCase = 0;
        else
            parser.ExpectedError(sqltext::kCharCase, false);
        item.CharCaseGiven = true;
    }
    if (AcceptKeyword("COMPRESS")) {
        // ParseIntegerToken leaves the number as the current token, hence the NextToken below.
        item.Compression = static_cast<uint8_t>(ParseIntegerToken(sqltext::kInteger));
        item.CompressionGiven = true;
        parser.NextToken();
    }
}

// The literal is kept as text and not converted here. A sign is a token of its own, so the text
// starts with it and the next token is appended: "-" and "5" give "-5".
rtl::ShortString TDataQuery::ParseDefaultValue(uint8_t which) {
    TExpressionParser& parser = Parser();
    std::string text;
    if (parser.TokenIs('-') || parser.TokenIs('+')) {
        text = parser.GetTokenText();
        parser.NextToken();
    } else if (!parser.TokenIsString() && !parser.TokenIs(tokenkind::Integer) &&
               !parser.TokenIs(tokenkind::Float) &&
               !std::ranges::any_of(kLiteralWords,
                                    [&](std::string_view word) { return parser.TokenIsKeyword(word); })) {
        parser.ExpectedError(kLiteralWhat.at(which), false);
    }
    text += parser.TokenString();
    parser.NextToken();
    return rtl::ShortString(std::string_view(text).substr(0, kMaxShortText));
}

// Qualifiers is not passed, unlike for an ORDER BY item. The direction is read before ItemText is
// taken and so belongs to the text.
void TDataQuery::ParseIndexField(TCreateIndexField& item) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    item.ColumnToken = parser.ParsePrimary(0);
    if (AcceptKeyword("DESC") || AcceptKeyword("DESCENDING"))
        item.Descending = true;
    else if (!AcceptKeyword("ASC"))
        AcceptKeyword("ASCENDING");
    item.ItemText = ItemText(parser);
    Verifier().CheckColumnToken(*item.ColumnToken);
    item.Name = item.ColumnToken->ColumnName;
}

// The tree lives only for this call; the text is returned by value and outlasts it.
rtl::ShortString TDataQuery::ParseConstantText() {
    const ExpressionHolder tree = Parser().ParseAdditive(0);
    return EvaluateConstantText(Verifier(), *tree);
}

// Goes through ParseConstantText, so a NULL expression is converted as the empty text.
TCharSet TDataQuery::ParseCharSetText() {
    return TextToCharSet(ParseConstantText());
}

// Takes a single constant, not an expression as ParseConstantText does. Only the first character
// counts, so ";," gives ";", and NULL gives the zero character.
char TDataQuery::ParseDelimiterChar() {
    const ExpressionHolder token = Parser().ParsePrimary(0);
    Verifier().CheckConstantToken(*token);
    Verifier().CheckDataType(*token, typeset::String, false);
    return token->IsNull || token->Value() == nullptr ? '\0' : static_cast<char>(token->Value()[0]);
}

}  // namespace zeltra
