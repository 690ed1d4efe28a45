#pragma once
// The tables a differential run compares on: every table has the same
// columns (a unique integer key, two integers, a float, two strings, a date,
// a Boolean and a memo), NULLs everywhere but in the key, a few rows, and
// some secondary indexes. Values stay small so that arithmetic never
// overflows, strings keep to a small lower-case alphabet so that every
// collation orders them alike, floats are quarters so that sums are exact,
// and memos are short or run over several BLOB blocks.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zeltra::difftest {

enum class TKind { Integer, Float, Text, Date, Boolean, Memo };

struct TColumn {
    const char* Name;
    TKind Kind;
};

// The key column is the first, the memo the last.
inline constexpr TColumn kColumns[] = {{"id", TKind::Integer}, {"n1", TKind::Integer}, {"n2", TKind::Integer},
                                       {"fl", TKind::Float},   {"s1", TKind::Text},    {"s2", TKind::Text},
                                       {"dt", TKind::Date},    {"bo", TKind::Boolean}, {"me", TKind::Memo}};
// The columns before the memo: those that conditions, keys, grouping and
// ordering use. Statements take the memo only where they name it.
inline constexpr std::size_t kPlainColumnCount = std::size(kColumns) - 1;
static_assert(kColumns[kPlainColumnCount].Kind == TKind::Memo);

// A value as text (numbers as written in SQL, dates yyyy-mm-dd, Booleans 0
// or 1), or none for NULL.
using TCell = std::optional<std::string>;
using TCellRow = std::vector<TCell>;

struct TIndex {
    std::string Name;
    std::vector<std::string> Columns;
};

struct TTable {
    std::string Name;
    std::vector<TCellRow> Rows;
    std::vector<TIndex> Indexes;
};

struct TDatabase {
    std::vector<TTable> Tables;
    // Above every key the tables hold.
    int32_t NextKey = 1;
};

// Two or three tables of up to a dozen rows each.
TDatabase MakeDatabase(std::mt19937& random);

// A random value of the kind as a literal would give it (never NULL); a
// memo's is a text, now and then of a few thousand characters.
std::string RandomValue(std::mt19937& random, TKind kind);
// A random string of the alphabet, one to three characters.
std::string RandomText(std::mt19937& random);

}  // namespace zeltra::difftest
