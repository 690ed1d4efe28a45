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

// Case-insensitive, in the user's locale: names of custom functions.
int CompareTextNoCase(std::string_view a, std::string_view b);

// Names of files, folders and tables, byte by byte after the code page's own
// upper-casing: two names compare equal exactly when the file layer resolves
// them to one file. A locale's collation would not do: it calls some
// different names equal (it ignores a soft hyphen, for one).
int CompareFileNames(std::string_view a, std::string_view b);

// The same, with blanks and control characters around the names not
// counting: the keys of registered files and open databases.
int CompareNameKeys(std::string_view searched, std::string_view name);

}  // namespace zeltra
