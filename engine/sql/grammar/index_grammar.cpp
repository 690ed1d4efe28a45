// CREATE INDEX, DROP INDEX and the parts that every index definition shares:
// the UNIQUE and NOCASE flags, the key fields, the key compression and
// NOKEYSTATS, and the primary key of CREATE and ALTER TABLE.
#include "engine/expr/parse/expression_parser.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"

namespace zeltra {

TCreateIndex& TDataQuery::AddIndexDefinition() {
    TCreateIndex& index = *CreateIndexes.emplace_back(std::make_unique<TCreateIndex>(*this));
    index.Line = static_cast<uint32_t>(Parser().Line());
    index.Column = static_cast<uint32_t>(Parser().TokenColumn());
    return index;
}

// The constraint's name is read over, neither kept nor tested.
void TDataQuery::ParsePrimaryKey(TCreateIndex& index) {
    TExpressionParser& parser = Parser();
    if (AcceptKeyword("CONSTRAINT")) parser.NextToken();
    ParseIndexFlags(index);
    parser.CheckKeyword("PRIMARY");
    parser.NextToken();
    parser.CheckKeyword("KEY");
    parser.NextToken();
    index.Primary = true;
    ParseIndexFields(index, false);
    ParseIndexCompression(index);
    ParseNoKeyStats(index);
}

void TDataQuery::ParseIndexFlags(TCreateIndex& index) {
    if (AcceptKeyword("UNIQUE")) index.Unique = true;
    if (AcceptKeyword("NOCASE")) index.CaseInsensitive = true;
}

void TDataQuery::ParseIndexFields(TCreateIndex& index, bool allowEmpty) {
    TExpressionParser& parser = Parser();
    parser.ExpectToken('(');
    if (allowEmpty && parser.AcceptToken(')')) return;
    do {
        ParseIndexField(*index.Fields.emplace_back(std::make_unique<TCreateIndexField>(*this)));
    } while (parser.AcceptToken(','));
    parser.ExpectToken(')');
}

void TDataQuery::ParseIndexCompression(TCreateIndex& index) {
    if (!AcceptKeyword("COMPRESS")) return;
    static constexpr std::pair<std::string_view, uint8_t> kModes[] = {
        {"FULL", 3}, {"DUPBYTE", 1}, {"TRAILBYTE", 2}, {"NONE", 0}};
    for (const auto& [word, mode] : kModes) {
        if (AcceptKeyword(word)) {
            index.Compression = mode;
            return;
        }
    }
    Parser().ExpectedError(sqltext::kCompression, false);
}

void TDataQuery::ParseNoKeyStats(TCreateIndex& index) {
    if (AcceptKeyword("NOKEYSTATS")) index.NoKeyStatistics = true;
}

// CREATE UNIQUE and CREATE NOCASE have read one flag; the other may follow,
// and then INDEX must.
void TDataQuery::ParseCreateIndex() {
    TExpressionParser& parser = Parser();
    TCreateIndex& index = *CreateIndexes.emplace_back(std::make_unique<TCreateIndex>(*this));
    index.Unique = IndexUnique;
    index.CaseInsensitive = IndexNoCase;
    ParseIndexFlags(index);
    if (index.Unique || index.CaseInsensitive) {
        parser.CheckKeyword("INDEX");
        parser.NextToken();
    }
    IfNotExists = ParseIfNotExists();
    index.Name = ParseNameToken(sqltext::kIndexName);
    parser.CheckKeyword("ON");
    parser.NextToken();
    TargetTable = ParseTableName();
    ParseIndexFields(index, false);
    ParseIndexCompression(index);
    ParseNoKeyStats(index);
    ExpectEndOfStatement();
}

void TDataQuery::ParseDropIndex() {
    IfExists = ParseIfExists();
    TargetTable = ParseTableName();
    if (Parser().AcceptToken('.')) IndexName = ParseNameToken(sqltext::kIndexName);
    ExpectEndOfStatement();
}

}  // namespace zeltra
