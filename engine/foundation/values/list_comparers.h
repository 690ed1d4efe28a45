#pragma once
// Three-way comparers (-1, 0, 1) for the sorted lists and binary searches of
// the engine: record identifiers, BLOB block numbers, lock-region offsets,
// cached unit numbers, and names of registered files and open tables.
#include <concepts>
#include <string_view>

namespace zeltra {

template <std::integral T>
constexpr int CompareIntegerItems(T item, T searched) {
    return item < searched ? -1 : (item > searched ? 1 : 0);
}

// Case-insensitive, in the user's locale: names of custom functions,
// files and tables.
int CompareTextNoCase(std::string_view a, std::string_view b);

// Names of files and tables: blanks and control characters around them do
// not count, nor does case.
int CompareNameKeys(std::string_view searched, std::string_view name);

}  // namespace zeltra
