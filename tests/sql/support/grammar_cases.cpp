/*
 * Turns a parsed query into one line of text for a test to compare, and parses statement texts
 * into such queries. The helpers append each part with its own leading space, or nothing when it
 * is unset, so that parts combine freely. ParseOnly keeps its queries in parsed_, which TearDown
 * empties before the base fixture shuts down. ExpectRefused works on the error from PrepareError
 * instead.
 */
#include "sql/support/grammar_cases.h"

#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/text/char_classes.h"

namespace zeltra::testing {

namespace {

// The list holds pointers, and describe gets the object each points to. An empty list adds
// nothing, not even the name; two entries a and b under "cols" give " cols[a, b]".
template <typename List, typename Describe>
std::string ListOf(std::string_view name, const List& list, Describe describe) {
    if (list.empty()) return {};
    std::string text = " " + std::string(name) + "[";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i == 0 ? "" : ", ") + describe(*list[i]);
    return text + "]";
}

std::string Trimmed(const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

void AddFlag(std::string& text, bool set, std::string_view name) {
    if (set) text += " +" + std::string(name);
}

// The value shows whenever the clause was given, so an empty one still appears, as in " desc ''".
void AddText(std::string& text, bool given, std::string_view name, const rtl::ShortString& value) {
    if (given) text += " " + std::string(name) + " '" + value.str() + "'";
}

// Numbers without a given flag show only when they are not 0, and size and scale only beside a
// data type. An added column n of type 1, subtype 0 and size 20 that is marked required reads "add
// n 1/0 size 20 +required".
std::string DescribeColumn(const TCreateField& f) {
    std::string text = f.Add ? "add " : f.Redefine ? "redefine " : f.Drop ? "drop " : "";
    text += f.Name.str();
    if (!f.NewName.empty()) text += " -> " + f.NewName.str();
    if (f.DataType != 0) {
        text += " " + std::to_string(f.DataType) + "/" + std::to_string(f.SubType);
        if (f.Size != 0) text += " size " + std::to_string(f.Size);
        if (f.Scale != 0) text += " scale " + std::to_string(f.Scale);
    }
    if (f.Position != 0) text += " at " + std::to_string(f.Position);
    AddText(text, f.DescriptionGiven, "desc", f.Description);
    // Three outcomes: nothing when the clause is absent, otherwise the choice that was written.
    if (f.RequiredGiven) text += f.Required ? " +required" : " +nullable";
    AddText(text, f.DefaultGiven, "default", f.Default);
    AddText(text, f.MinimumGiven, "min", f.Minimum);
    AddText(text, f.MaximumGiven, "max", f.Maximum);
    if (f.CharCaseGiven) text += " case " + std::to_string(f.CharCase);
    if (f.CompressionGiven) text += " compress " + std::to_string(f.Compression);
    AddFlag(text, f.IfExists, "ifexists");
    AddFlag(text, f.IfNotExists, "ifnotexists");
    return text;
}

std::string DescribeIndexFields(const TCreateIndex& index) {
    std::string text = "(";
    for (std::size_t i = 0; i < index.Fields.size(); ++i)
        text +=
            (i == 0 ? "" : ", ") + index.Fields[i]->Name.str() + (index.Fields[i]->Descending ? " desc" : "");
    return text + ")";
}

// A primary index shows "primary" in place of its name, so an added unique one on id reads "add
// primary(id) +unique".
std::string DescribeIndex(const TCreateIndex& index) {
    std::string text = index.Add ? "add " : index.Redefine ? "redefine " : index.Drop ? "drop " : "";
    text += index.Primary ? "primary" : index.Name.str();
    text += DescribeIndexFields(index);
    AddFlag(text, index.Unique, "unique");
    AddFlag(text, index.CaseInsensitive, "nocase");
    if (index.Compression != 0) text += " compress " + std::to_string(index.Compression);
    AddFlag(text, index.NoKeyStatistics, "nokeystats");
    // The position shows only when a line was recorded, since 0 stands for none here.
    if (index.Line != 0) text += " @" + std::to_string(index.Line) + ":" + std::to_string(index.Column);
    return text;
}

}  // namespace

// The order of the parts is fixed here and not taken from the statement, so clauses written in
// another order give the same line. Changing the order or the spelling of a part changes the
// expected texts of the cases.
std::string DescribeDefinition(const TDataQuery& query) {
    std::string text = "table " + query.TargetTable.str();
    AddFlag(text, query.IfExists, "ifexists");
    AddFlag(text, query.IfNotExists, "ifnotexists");
    text += ListOf("cols", query.CreateFields, DescribeColumn);
    text += ListOf("idx", query.CreateIndexes, DescribeIndex);
    if (query.TextIndex) text += " text" + DescribeIndexFields(*query.TextIndex);
    // The given flag decides and not the value, so an empty list of stop words shows as "stop[]"
    // and differs from a clause left out.
    if (query.Given.StopWords) {
        text += " stop[";
        for (std::size_t i = 0; i < query.StopWords.size(); ++i)
            text += (i == 0 ? "" : " ") + query.StopWords[i];
        text += "]";
    }
    if (query.Given.SpaceChars) text += " space '" + CharSetToText(query.SpaceChars) + "'";
    if (query.Given.IncludeChars) text += " include '" + CharSetToText(query.IncludeChars) + "'";
    AddText(text, query.Given.Description, "desc", query.Description);
    if (query.Given.IndexPageSize) text += " page " + std::to_string(query.IndexPageSize);
    if (query.Given.BlobBlockSize) text += " block " + std::to_string(query.BlobBlockSize);
    if (query.Given.Locale) text += " locale " + std::to_string(query.LocaleID);
    AddText(text, query.Given.Encrypted, "encrypted", query.Password);
    if (query.Given.UserMajorVersion) text += " major " + std::to_string(query.UserMajorVersion);
    if (query.Given.UserMinorVersion) text += " minor " + std::to_string(query.UserMinorVersion);
    if (query.Given.LastAutoInc) text += " lastautoinc " + std::to_string(query.LastAutoInc);
    AddFlag(text, query.NoBackup, "nobackup");
    AddFlag(text, query.ForceIndexRebuild, "forceindexrebuild");
    if (!query.IndexName.empty()) text += " index " + query.IndexName.str();
    if (!query.NewTableName.empty()) text += " to " + query.NewTableName.str();
    if (!query.FileName.empty()) text += " file " + query.FileName.str();
    AddFlag(text, query.FileExclusive, "exclusive");
    // Only a delimiter other than the comma shows, as its character code, so that a tab is
    // readable as 9. The cast keeps codes above 127 from turning negative where char is signed.
    if (query.Delimiter != ',')
        text += " delimiter " + std::to_string(static_cast<unsigned char>(query.Delimiter));
    AddFlag(text, query.WithHeaders, "headers");
    if (query.Columns) {
        text += " columns[";
        for (std::size_t i = 0; i < query.Columns->size(); ++i)
            text += (i == 0 ? "" : ", ") + (*query.Columns)[i];
        text += "]";
    }
    // The formats and the decimal separator have no given flag, so writing one of these exact
    // values in a statement looks the same as leaving it out.
    if (query.DateFormat != "yyyy-mm-dd") text += " date " + query.DateFormat.str();
    if (query.TimeFormat != "hh:mm:ss.zzz ampm") text += " time " + query.TimeFormat.str();
    if (query.DecimalSeparator != '.') text += " decimal " + std::string(1, query.DecimalSeparator);
    return text;
}

std::string DescribeDataChange(const TDataQuery& query) {
    std::string text = DescribeSelect(query);
    text += ListOf("cols", query.UpdateFields, [](const TUpdateField& f) { return f.ItemText.str(); });
    text += ListOf("vals", query.UpdateValues, [](const TUpdateValue& v) { return v.ItemText.str(); });
    if (query.Given.CommitInterval) text += " commit " + std::to_string(query.CommitInterval);
    if (query.CommitFlush) text += " +flush";
    // A table list that is present but empty still shows, as "tables[]".
    if (query.TransactionTables) {
        text += " tables[";
        for (std::size_t i = 0; i < query.TransactionTables->size(); ++i)
            text += (i == 0 ? "" : ", ") + (*query.TransactionTables)[i].str();
        text += "]";
    }
    // With an empty select part the first list would open the text with its separating space.
    return Trimmed(text);
}

// The checks do not stop the test, so one run reports every mismatch of a case and goes on to the
// next; the trace names the statement.
void GrammarFixture::ExpectRefused(std::span<const RefusedCase> cases) {
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const EZELTRAEngineError e = PrepareError(c.sql);
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLPARSE);
        EXPECT_EQ(e.Detail, c.message);
        EXPECT_EQ(e.Line, c.line);
        EXPECT_EQ(e.Column, c.column);
    }
}

// Without this the queries would live until the fixture's destructor, which runs after the base
// TearDown, although they were built on its statements.
void GrammarFixture::TearDown() {
    parsed_.clear();
    SqlFixture::TearDown();
}

// The reference stays valid until TearDown, also when later calls grow parsed_, because the vector
// holds pointers and the queries themselves do not move.
TDataQuery& GrammarFixture::ParseOnly(std::string_view sql) {
    TQueryStatement& statement = NewStatement();
    // A statement that prepares nothing sets the parser and verifier up.
    statement.Prepare("ROLLBACK", 1, 1);
    TDataQuery& query = *parsed_.emplace_back(std::make_unique<TDataQuery>(statement));
    // Parser and verifier must both work on the new query before any token is read; otherwise they
    // would still refer to the one from the ROLLBACK.
    statement.Parser().Query = &query;
    statement.Verifier().Query = &query;
    statement.Parser().SetText(sql, 1, 1);
    // ParseStatement starts from a current token, so the first one is read beforehand.
    statement.Parser().NextToken();
    query.ParseStatement(nullptr);
    return query;
}

}  // namespace zeltra::testing
