// CREATE TABLE and ALTER TABLE: the column definitions or changes, the
// primary key, and the table options, which stand inside CREATE TABLE's
// parentheses after the last column or the key, without a comma before them.
#include <array>

#include "engine/expr/parse/expression_parser.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"

namespace zeltra {

namespace {

// After a comma only these words end CREATE TABLE's column list.
constexpr std::array<std::string_view, 10> kColumnListEnd = {"CONSTRAINT", "PRIMARY",     "UNIQUE", "NOCASE",
                                                             "TEXT",       "DESCRIPTION", "BLOB",   "LOCALE",
                                                             "ENCRYPTED",  "USER"};
// ParsePrimaryKey reads all that these words can start: CONSTRAINT with a name, then UNIQUE, then
// NOCASE, then PRIMARY KEY.
constexpr std::array<std::string_view, 4> kIndexDefinitionStart = {"CONSTRAINT", "PRIMARY", "UNIQUE",
                                                                   "NOCASE"};
// The words after REDEFINE's column that are no new name for it.
constexpr std::array<std::string_view, 22> kRedefineNameEnd = {
    "AT",      "DESCRIPTION", "NOT",       "NULLABLE", "DEFAULT", "MIN",     "MINIMUM", "MAX",
    "MAXIMUM", "CHARCASE",    "COMPRESS",  "TEXT",     "STOP",    "SPACE",   "INCLUDE", "INDEX",
    "BLOB",    "LOCALE",      "ENCRYPTED", "USER",     "LAST",    "NOBACKUP"};

bool TokenIsOneOf(const TExpressionParser& parser, std::span<const std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view word) { return parser.TokenIsKeyword(word); });
}

}  // namespace

// Reads the columns, then at most one primary key, then the options, all inside the parentheses.
// The column loop ends in two ways: at ')' or an ending word, or after a column with no comma
// behind it. The key and the options are tried after either.
void TDataQuery::ParseCreateTable() {
    TExpressionParser& parser = Parser();
    IfNotExists = ParseIfNotExists();
    TargetTable = ParseTableName();
    parser.ExpectToken('(');
    while (!parser.TokenIs(')') && !TokenIsOneOf(parser, kColumnListEnd)) {
        TCreateField& field = *CreateFields.emplace_back(std::make_unique<TCreateField>(*this));
        ParseColumnDefinition(field, true);
        // A comma straight after the definition means the column has no attributes, so they are
        // not tried.
        if (!parser.TokenIs(',')) ParseColumnAttributes(field);
        if (!parser.AcceptToken(',')) break;
    }
    if (TokenIsOneOf(parser, kIndexDefinitionStart)) ParsePrimaryKey(AddIndexDefinition());
    ParseTableOptions(false);
    parser.ExpectToken(')');
    ExpectEndOfStatement();
}

// The list of changes may be empty: in ALTER TABLE t DESCRIPTION 'x' the loop ends at once and
// ParseTableOptions reads the rest. Column changes go to CreateFields and key changes to
// CreateIndexes, each marked Add, Redefine or Drop.
void TDataQuery::ParseAlterTable() {
    TExpressionParser& parser = Parser();
    IfExists = ParseIfExists();
    TargetTable = ParseTableName();
    for (;;) {
        if (AcceptKeyword("ADD"))
            ParseAddOrRedefine(true);
        else if (AcceptKeyword("REDEFINE"))
            ParseAddOrRedefine(false);
        else if (AcceptKeyword("DROP"))
            ParseDropChange();
        else
            break;
        // A comma not followed by another change ends the list after it.
        if (!parser.AcceptToken(',')) break;
    }
    ParseTableOptions(true);
    ExpectEndOfStatement();
}

// Handles ADD and REDEFINE, which share their grammar but for two points: ADD takes IF NOT EXISTS
// where REDEFINE takes IF EXISTS, and only REDEFINE can give a new name.
void TDataQuery::ParseAddOrRedefine(bool add) {
    TExpressionParser& parser = Parser();
    if (TokenIsOneOf(parser, kIndexDefinitionStart)) {
        TCreateIndex& index = AddIndexDefinition();
        index.Add = add;
        index.Redefine = !add;
        return ParsePrimaryKey(index);
    }
    AcceptKeyword("COLUMN");
    TCreateField& field = *CreateFields.emplace_back(std::make_unique<TCreateField>(*this));
    field.Add = add;
    field.Redefine = !add;
    if (add)
        field.IfNotExists = ParseIfNotExists();
    else
        field.IfExists = ParseIfExists();
    ParseColumnDefinition(field, add);
    // If REDEFINE's first definition stops at a token that neither ends the change nor begins an
    // attribute or option, that token is the new name, and a second call reads it into the same
    // field.
    const bool atNewName = !parser.TokenIs(tokenkind::End) && !parser.TokenIs(';') && !parser.TokenIs(',') &&
                           !TokenIsOneOf(parser, kRedefineNameEnd);
    if (!add && atNewName) ParseColumnDefinition(field, false);
    // At a comma the change is complete, so AT and the attributes are skipped and ParseAlterTable
    // reads the comma.
    if (parser.TokenIs(',')) return;
    if (AcceptKeyword("AT")) {
        field.Position = static_cast<int16_t>(ParseIntegerToken(sqltext::kInteger));
        parser.NextToken();
    }
    ParseColumnAttributes(field);
}

// A dropped key is PRIMARY KEY alone, with no fields, compression or statistics after it, so
// ParsePrimaryKey, which requires a field list, is not used.
void TDataQuery::ParseDropChange() {
    TExpressionParser& parser = Parser();
    if (parser.TokenIsKeyword("CONSTRAINT") || parser.TokenIsKeyword("PRIMARY")) {
        TCreateIndex& index = AddIndexDefinition();
        index.Drop = true;
        // The second call steps over the constraint's name, which is not kept.
        if (AcceptKeyword("CONSTRAINT")) parser.NextToken();
        parser.CheckKeyword("PRIMARY");
        parser.NextToken();
        parser.CheckKeyword("KEY");
        parser.NextToken();
        index.Primary = true;
        return;
    }
    AcceptKeyword("COLUMN");
    TCreateField& field = *CreateFields.emplace_back(std::make_unique<TCreateField>(*this));
    field.Drop = true;
    field.IfExists = ParseIfExists();
    ParseColumnDefinition(field, false);
}

// Options are accepted in this order only; one out of place stays unread and meets the ')' or
// end-of-statement check of the caller. Most set a flag in Given, which tells a written option
// from one left out. NOBACKUP is read for ALTER TABLE only.
void TDataQuery::ParseTableOptions(bool alter) {
    TExpressionParser& parser = Parser();
    if (parser.TokenIsKeyword("TEXT")) ParseTextIndex();
    if (parser.TokenIsKeyword("DESCRIPTION")) ParseDescription();
    if (parser.TokenIsKeyword("INDEX")) ParseIndexPageSize();
    if (parser.TokenIsKeyword("BLOB")) ParseBlobBlockSize();
    if (parser.TokenIsKeyword("LOCALE")) ParseLocale();
    if (parser.TokenIsKeyword("ENCRYPTED")) ParseEncrypted();
    // Both versions may be given, in either order.
    if (parser.TokenIsKeyword("USER")) ParseUserVersion();
    if (parser.TokenIsKeyword("USER")) ParseUserVersion();
    if (parser.TokenIsKeyword("LAST")) ParseLastAutoInc();
    if (alter && AcceptKeyword("NOBACKUP")) NoBackup = true;
}

// The text index is held in TextIndex, apart from CreateIndexes, and its field list may be empty,
// as in TEXT INDEX (). STOP WORDS, SPACE CHARS and INCLUDE CHARS may follow, in that order.
void TDataQuery::ParseTextIndex() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    parser.CheckKeyword("INDEX");
    parser.NextToken();
    TextIndex = std::make_unique<TCreateIndex>(*this);
    ParseIndexFields(*TextIndex, true);
    if (AcceptKeyword("STOP")) {
        parser.CheckKeyword("WORDS");
        parser.NextToken();
        const rtl::ShortString words = ParseConstantText();
        StopWords.clear();
        for (std::string_view rest = words.view(); !rest.empty();) {
            const std::size_t blank = rest.find(' ');
            // A blank at position 0 is a leading or doubled one and yields no word: "a  the" gives
            // a, then nothing, then the. For the last word find returns npos, and substr then
            // takes all that is left.
            if (blank != 0) StopWords.emplace_back(rest.substr(0, blank));
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        Given.StopWords = true;
    }
    if (AcceptKeyword("SPACE")) {
        parser.CheckKeyword("CHARS");
        parser.NextToken();
        SpaceChars = ParseCharSetText();
        Given.SpaceChars = true;
    }
    if (AcceptKeyword("INCLUDE")) {
        parser.CheckKeyword("CHARS");
        parser.NextToken();
        IncludeChars = ParseCharSetText();
        Given.IncludeChars = true;
    }
}

// The next token's text, whatever it is: a string, a name or a number.
void TDataQuery::ParseDescription() {
    Parser().NextToken();
    Description = TokenName();
    Given.Description = true;
    Parser().NextToken();
}

void TDataQuery::ParseIndexPageSize() {
    IndexPageSize = ParseOptionInteger({"INDEX", "PAGE", "SIZE"});
    Given.IndexPageSize = true;
}

void TDataQuery::ParseBlobBlockSize() {
    BlobBlockSize = ParseOptionInteger({"BLOB", "BLOCK", "SIZE"});
    Given.BlobBlockSize = true;
}

// USER is stepped over here because the next word decides the case. MAJOR or MINOR is only looked
// at, since ParseOptionInteger checks it again as the first of its words.
void TDataQuery::ParseUserVersion() {
    TExpressionParser& parser = Parser();
    parser.NextToken();
    if (parser.TokenIsKeyword("MAJOR")) {
        UserMajorVersion = static_cast<int16_t>(ParseOptionInteger({"MAJOR", "VERSION"}));
        Given.UserMajorVersion = true;
    } else if (parser.TokenIsKeyword("MINOR")) {
        UserMinorVersion = static_cast<uint16_t>(ParseOptionInteger({"MINOR", "VERSION"}));
        Given.UserMinorVersion = true;
    } else {
        parser.ExpectedError(sqltext::kMajorOrMinor, false);
    }
}

void TDataQuery::ParseLastAutoInc() {
    LastAutoInc = ParseOptionInteger({"LAST", "AUTOINC"});
    Given.LastAutoInc = true;
}

// Expects the first word as the current token and ends past the number. For INDEX PAGE SIZE 4096
// it checks and steps over three words, converts 4096 and moves on, so callers need no NextToken
// of their own.
int32_t TDataQuery::ParseOptionInteger(std::initializer_list<std::string_view> words) {
    TExpressionParser& parser = Parser();
    for (std::string_view word : words) {
        parser.CheckKeyword(word);
        parser.NextToken();
    }
    const int32_t value = ParseIntegerToken(sqltext::kInteger);
    parser.NextToken();
    return value;
}

}  // namespace zeltra
