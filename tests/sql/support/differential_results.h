#pragma once
// What one side made of a statement, and the rules by which two sides
// agree: without ORDER BY the rows compare as multisets; with it the ORDER BY
// columns must come in the same order, and the rows still form the same
// multiset (so ties may come in any order); numbers compare within a
// tolerance; a data-changing statement must affect as many rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sql/support/differential_statements.h"

namespace zeltra::difftest {

struct TSideResult {
    std::vector<TCellRow> Rows;
    int64_t RowsAffected = 0;
    // The error the statement raised, if any.
    std::optional<std::string> Error;
};

// Empty when the two results agree, else what differs.
std::string ResultDifference(const TSideResult& ours, const TSideResult& theirs, const TStatement& statement);
// Empty when the two tables hold the same rows in any order.
std::string TableDifference(const std::vector<TCellRow>& ours, const std::vector<TCellRow>& theirs);
// The rows (at most a few dozen), the rows affected or the error, one line each.
std::string DescribeResult(const TSideResult& result, bool changes);
std::string DescribeRows(const std::vector<TCellRow>& rows);

}  // namespace zeltra::difftest
