#include "sql/support/differential_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zeltra::difftest {

namespace {

constexpr std::size_t kRowsShown = 40;

std::optional<double> NumberOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return value;
}

bool CellsAgree(const TCell& a, const TCell& b) {
    if (!a || !b) return !a && !b;
    const std::optional<double> x = NumberOf(*a);
    const std::optional<double> y = NumberOf(*b);
    if (x && y) return std::fabs(*x - *y) <= 1e-9 * std::max({1.0, std::fabs(*x), std::fabs(*y)});
    return *a == *b;
}

bool RowsAgree(const TCellRow& a, const TCellRow& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), CellsAgree);
}

// A row as a sort key in which numbers that agree within the tolerance nearly always look alike.
std::string SortKey(const TCellRow& row) {
    std::string key;
    for (const TCell& cell : row) {
        if (!cell) {
            key += "\x01|";
            continue;
        }
        if (const std::optional<double> number = NumberOf(*cell)) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", *number + 0.0);
            key += std::string(text) + "|";
        } else {
            key += *cell + "|";
        }
    }
    return key;
}

std::vector<TCellRow> Sorted(std::vector<TCellRow> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TCellRow& a, const TCellRow& b) { return SortKey(a) < SortKey(b); });
    return rows;
}

std::string RowText(const TCellRow& row) {
    std::string text;
    for (std::size_t n = 0; n < row.size(); ++n) text += (n == 0 ? "" : "|") + row[n].value_or("NULL");
    return text;
}

}  // namespace

std::string TableDifference(const std::vector<TCellRow>& ours, const std::vector<TCellRow>& theirs) {
    if (ours.size() != theirs.size())
        return "row counts differ: " + std::to_string(ours.size()) + " against " +
               std::to_string(theirs.size());
    const std::vector<TCellRow> a = Sorted(ours);
    const std::vector<TCellRow> b = Sorted(theirs);
    for (std::size_t n = 0; n < a.size(); ++n)
        if (!RowsAgree(a[n], b[n])) return "rows differ: " + RowText(a[n]) + " against " + RowText(b[n]);
    return {};
}

std::string ResultDifference(const TSideResult& ours, const TSideResult& theirs,
                             const TStatement& statement) {
    if (ours.Error || theirs.Error)
        return "errors differ: " + ours.Error.value_or("none") + " against " + theirs.Error.value_or("none");
    if (statement.Changes) {
        if (ours.RowsAffected != theirs.RowsAffected)
            return "rows affected differ: " + std::to_string(ours.RowsAffected) + " against " +
                   std::to_string(theirs.RowsAffected);
        return {};
    }
    if (std::string difference = TableDifference(ours.Rows, theirs.Rows); !difference.empty())
        return difference;
    for (std::size_t n = 0; n < ours.Rows.size(); ++n)
        for (std::size_t column : statement.OrderColumns)
            if (!CellsAgree(ours.Rows[n][column], theirs.Rows[n][column]))
                return "order differs at row " + std::to_string(n + 1) + ": " + RowText(ours.Rows[n]) +
                       " against " + RowText(theirs.Rows[n]);
    return {};
}

std::string DescribeRows(const std::vector<TCellRow>& rows) {
    std::string text = std::to_string(rows.size()) + " rows";
    for (std::size_t n = 0; n < rows.size() && n < kRowsShown; ++n) text += "\n    " + RowText(rows[n]);
    if (rows.size() > kRowsShown) text += "\n    ...";
    return text;
}

std::string DescribeResult(const TSideResult& result, bool changes) {
    if (result.Error) return "error: " + *result.Error;
    if (changes) return std::to_string(result.RowsAffected) + " rows affected";
    return DescribeRows(result.Rows);
}

}  // namespace zeltra::difftest
