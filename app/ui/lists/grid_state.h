#pragma once
// The column widths of the program's grids, kept per user so that every list
// reopens as the user left it: the value <name> + "Settings" under the key
// BaseKey + "\State" of this user's settings, the widths as decimal integers
// joined by "," without blanks, left to right. BaseKey is the program's key
// (desktop::kProgramKey). The key also holds each list's sort state: the
// value <name> + "Sort", the column in decimal, a comma, then "0" for
// ascending or "1" for descending.
#include <string>
#include <string_view>

#include "app/ui/lists/sized_columns.h"

namespace holvane {

// The key under BaseKey that holds every grid's state of this user.
std::string GridStateKey(std::string_view baseKey);

// How a list is sorted; the first column ascending when nothing is stored.
struct TSortState {
    int32_t Column = 0;
    bool Ascending = true;
};

// The stored sort state; a missing key or value, or a value that names no
// column (edited by hand), reads as the default.
TSortState LoadSortState(std::string_view baseKey, std::string_view name);
// Stores the sort state, creating the key; a key that cannot be written
// keeps what it had.
void SaveSortState(const TSortState& state, std::string_view baseKey, std::string_view name);

// Stores the width of every header section.
void SaveHeaderWidths(const IHeaderSections& header, std::string_view baseKey, std::string_view name);

// Sizes a header bar and the grid below it, whose columns lie one pixel
// inside their sections (the grid's line takes the last one). Stored widths
// give the sections; without any, the designed column widths scaled to the
// screen within the sections' limits. Columns without a section are hidden.
void LoadHeaderGridWidths(IHeaderSections& header, IGridColumns& grid, std::string_view baseKey,
                          std::string_view name);

// Stores the widths of the grid's columns that have a caption.
void SaveGridColumnWidths(const IGridColumns& grid, std::string_view baseKey, std::string_view name);

// Sizes the grid's columns from the stored widths; columns without a
// caption get width 0.
void LoadGridColumnWidths(IGridColumns& grid, std::string_view baseKey, std::string_view name);

}  // namespace holvane
