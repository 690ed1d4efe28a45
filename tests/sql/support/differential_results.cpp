/*
 * Decides whether two engines' results for one statement agree, and words the first difference
 * found. An error settles the matter first; a changing statement is then judged by its row count
 * alone, and a query by its rows as a multiset, then by their order. The multiset check sorts both
 * sides by a rounded text key and compares row by row within the tolerance. The order check relies
 * on that check having passed, and falls back on it for ties that rounding may have broken
 * differently.
 */
#include "sql/support/differential_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace zeltra::difftest {

namespace {

constexpr std::size_t kRowsShown = 40;

std::optional<double> NumberOf(const std::string& text) {
    // Without this an empty text would count as 0, as strtod reads nothing and leaves end at the
    // terminating zero.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return value;
}

bool CellsAgree(const TCell& a, const TCell& b) {
    // NULL agrees only with NULL, not with an empty text or the word NULL.
    if (!a || !b) return !a && !b;
    const std::optional<double> x = NumberOf(*a);
    const std::optional<double> y = NumberOf(*b);
    // The tolerance is relative above 1 and absolute below: 1000000 and 1000000.0005 agree, as
    // 0.0005 is under 0.001, while two values below 1 may differ by 1e-9 at most.
    if (x && y) return std::fabs(*x - *y) <= 1e-9 * std::max({1.0, std::fabs(*x), std::fabs(*y)});
    return *a == *b;
}

bool RowsAgree(const TCellRow& a, const TCellRow& b) {
    // The sizes come first, because std::equal reads as many cells of b as a has.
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
            // Nine digits make 0.30000000000000004 and 0.3 both read 0.3. Adding 0.0 turns a
            // negative zero into a plain one, which would otherwise print as -0 and sort
            // elsewhere.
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

// Rows [first, last) of both results, equal as multisets, in the order of
// the given ORDER BY columns. Rows tied on the first column are ordered by
// the next; but where the two engines' values of a column agree only within
// the tolerance, each broke the tie by its own last bits, so the rows of
// that run compare as a multiset.
std::string OrderDifference(const std::vector<TCellRow>& ours, const std::vector<TCellRow>& theirs,
                            std::size_t first, std::size_t last, std::span<const std::size_t> columns) {
    // No column is left to order by, so rows tied so far may come in any order.
    if (columns.empty()) return {};
    const std::size_t column = columns.front();
    // Their rows mark out the runs of equal values: 1, 1, 2 gives rows 0 to 1 and then row 2. Our
    // rows must show the same value throughout each run.
    for (std::size_t start = first; start < last;) {
        const TCell& key = theirs[start][column];
        bool exact = true;
        std::size_t end = start;
        for (; end < last && CellsAgree(theirs[end][column], key); ++end) {
            if (!CellsAgree(ours[end][column], key))
                return "order differs at row " + std::to_string(end + 1) + ": " + RowText(ours[end]) +
                       " against " + RowText(theirs[end]);
            // Compared as text, without the tolerance: 1 and 1.0 agree but are not exact.
            exact = exact && ours[end][column] == key && theirs[end][column] == key;
        }
        // An exact run is checked by the next column within its own bounds; any other only needs
        // to hold the same rows.
        std::string difference = exact ? OrderDifference(ours, theirs, start, end, columns.subspan(1))
                                       : TableDifference({ours.begin() + start, ours.begin() + end},
                                                         {theirs.begin() + start, theirs.begin() + end});
        if (!difference.empty()) return difference;
        start = end;
    }
    return {};
}

}  // namespace

std::string TableDifference(const std::vector<TCellRow>& ours, const std::vector<TCellRow>& theirs) {
    // Equal counts also make it valid to index both sorted lists with the same n below.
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
    // An error on either side is a difference, even when both sides raise one.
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
    // Both sides are known to have the same number of rows here, so one end serves for both.
    return OrderDifference(ours.Rows, theirs.Rows, 0, ours.Rows.size(), statement.OrderColumns);
}

std::string DescribeRows(const std::vector<TCellRow>& rows) {
    std::string text = std::to_string(rows.size()) + " rows";
    // The heading gives the full count, even where the list is cut: 41 rows show 40 and then the
    // dots.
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
