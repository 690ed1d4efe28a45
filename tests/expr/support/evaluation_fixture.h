#pragma once
// A small record to evaluate expressions over: named columns with typed
// values that the verifier looks up, a fetcher that counts every column it
// fills, and stand-ins for what the owner of an expression answers
// (full-text search, auto-increment values, sub-queries, table names).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/evaluate/expression_evaluator.h"
#include "expr/support/value_nodes.h"

namespace zeltra::fixtures {

struct FixtureColumn {
    std::string name;
    Val value;
};

class FixtureRecord : public TExpressionContext, public TColumnLookup {
public:
    explicit FixtureRecord(std::vector<FixtureColumn> columns) : columns_(std::move(columns)) {}

    std::optional<bool> TextSearch(const TExpToken& Column, std::string_view ColumnText,
                                   std::string_view SearchText) override;
    std::optional<int32_t> TextOccurs(const TExpToken& Column, std::string_view ColumnText,
                                      std::string_view SearchText) override;
    std::optional<int32_t> LastAutoIncValue(const TExpToken& Node) override;
    int64_t SubQueryRecordCount(TExpToken& Node) override;
    std::optional<rtl::ShortString> ColumnTableName(const TExpToken& Column) override;
    // The result column of an IN sub-query is an integer.
    bool LookupColumn(TExpToken& column) override;

    const FixtureColumn* Find(std::string_view name) const;
    // The evaluation over this record: locale 0, this record's fetcher.
    TEvaluation Evaluation();

    // Fetches per column name, since the last reset.
    std::map<std::string, int> Fetches;
    int64_t SubQueryRows = 0;
    int32_t LastAutoInc = 0;

private:
    static void Fetch(TExpressionContext* context, const uint8_t* record, TExpToken& column);

    std::vector<FixtureColumn> columns_;
};

// Name 'Smith', Qty 7 and Note a NULL text.
FixtureRecord SmithRecord();

// Verifies a tree over the record's columns, as an SQL item: no comparison with TRUE added, NULL allowed.
void TypeTree(TExpToken& tree, FixtureRecord& record);

// Parses text as an SQL condition (extended predicates, sub-queries) and types it.
ExpressionHolder ParseTyped(std::string_view text, FixtureRecord& record);

// The root's value after one evaluation, as Show writes it.
std::string Evaluated(std::string_view text, FixtureRecord& record);

}  // namespace zeltra::fixtures
