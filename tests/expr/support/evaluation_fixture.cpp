/*
 * Runs SQL text over a small in-memory record, so tests can check both the result and the column
 * fetches behind it. Evaluated follows the whole path: ParseTyped builds a tree, TypeTree resolves
 * its columns through LookupColumn, and the evaluator then reads values back through Fetch. One
 * FixtureRecord serves both the typing and the evaluation phase, so types and values come from the
 * same column list. Fetch counts pile up across evaluations, since nothing here resets them.
 */
#include "expr/support/evaluation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/test_parser.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra::fixtures {

// A plain case-sensitive substring test; an empty search text is found at position 0 and so
// matches.
std::optional<bool> FixtureRecord::TextSearch(const TExpToken&, std::string_view ColumnText,
                                              std::string_view SearchText) {
    return ColumnText.find(SearchText) != std::string_view::npos;
}

std::optional<int32_t> FixtureRecord::TextOccurs(const TExpToken&, std::string_view ColumnText,
                                                 std::string_view SearchText) {
    int32_t count = 0;
    // Each search resumes after the previous match, so matches never overlap: "aa" in "aaaa"
    // counts 2, at positions 0 and 2. The empty check gives 0 for an empty search text, which
    // would otherwise match at the same position forever.
    for (std::size_t at = ColumnText.find(SearchText); !SearchText.empty() && at != std::string_view::npos;
         at = ColumnText.find(SearchText, at + SearchText.size()))
        ++count;
    return count;
}

std::optional<int32_t> FixtureRecord::LastAutoIncValue(const TExpToken& Node) {
    if (Node.SourceTable == nullptr) return std::nullopt;
    return LastAutoInc;
}

int64_t FixtureRecord::SubQueryRecordCount(TExpToken&) {
    return SubQueryRows;
}

std::optional<rtl::ShortString> FixtureRecord::ColumnTableName(const TExpToken&) {
    return rtl::ShortString("Employee");
}

const FixtureColumn* FixtureRecord::Find(std::string_view name) const {
    auto found = std::ranges::find_if(
        columns_, [name](const FixtureColumn& c) { return rtl::AnsiSameText(c.name, name); });
    return found == columns_.end() ? nullptr : &*found;
}

// The result points at this record, so the record must stay alive and in place while the
// evaluation is in use.
TEvaluation FixtureRecord::Evaluation() {
    // The record is opaque to the evaluator; here it is the fixture itself.
    return TEvaluation{.Record = reinterpret_cast<const uint8_t*>(this),
                       .Context = this,
                       .Locale = 0,
                       .FetchColumn = &FixtureRecord::Fetch};
}

void FixtureRecord::Fetch(TExpressionContext*, const uint8_t* recordBuffer, TExpToken& column) {
    auto* record = const_cast<FixtureRecord*>(reinterpret_cast<const FixtureRecord*>(recordBuffer));
    const std::string name(column.ColumnName);
    // Counted before the lookup, so a fetch of an unknown column is recorded too. The key is the
    // name as the token carries it, although Find ignores case.
    ++record->Fetches[name];
    const FixtureColumn* found = record->Find(name);
    if (found == nullptr) throw std::runtime_error("no column " + name);
    column.AssignValue(*MakeNode(found->value));
}

bool FixtureRecord::LookupColumn(TExpToken& column) {
    if (column.ColumnName.empty()) {  // the result column of an IN sub-query
        column.DataType = fieldtype::Integer;
        column.SetDataSize(4);
        return true;
    }
    const FixtureColumn* found = Find(std::string_view(column.ColumnName));
    if (found == nullptr) return false;
    // Find returns a pointer into columns_, so the subtraction gives the index; field numbers
    // start at 1, making Qty in SmithRecord number 2.
    column.FieldNo = static_cast<int16_t>(found - columns_.data() + 1);
    column.DataType = found->value.type;
    column.SubType = found->value.subType;
    column.Scale = found->value.scale;
    column.SetDataSize(static_cast<uint32_t>(found->value.bytes.size()));
    return true;
}

void TypeTree(TExpToken& tree, FixtureRecord& record) {
    TExpressionVerifier verifier(nullptr);
    verifier.ErrorCode = ZELTRA_SQLPARSE;
    verifier.ContextPhrase = "SQL statement";
    verifier.SetColumnLookup(&record);
    verifier.Verify(tree, false, true);
}

ExpressionHolder ParseTyped(std::string_view text, FixtureRecord& record) {
    testing::TestParser parser(testing::ParserOwner::Statement);
    ExpressionHolder tree = parser.Parse(text, testing::kConditionOptions);
    // A failed expectation doesn't stop the function, so the part parsed so far is still typed and
    // returned.
    EXPECT_TRUE(parser.TokenIs(tokenkind::End)) << text;
    TypeTree(*tree, record);
    return tree;
}

std::string Evaluated(std::string_view text, FixtureRecord& record) {
    ExpressionHolder tree = ParseTyped(text, record);
    EvaluateExpression(*tree, record.Evaluation());
    return Show(*tree);
}

FixtureRecord SmithRecord() {
    return FixtureRecord({{"Name", Str("Smith")}, {"Qty", Int(7)}, {"Note", Null(fieldtype::String)}});
}

}  // namespace zeltra::fixtures
