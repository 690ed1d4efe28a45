#pragma once
// The column widths of the program's grids, kept per user so that every list
// reopens as the user left it: the value <name> + "Settings" under the key
// BaseKey + "\State" of this user's settings, the widths as decimal integers
// joined by "," without blanks, left to right. BaseKey is the program's key
// (desktop::kProgramKey). The key also holds each list's sort state
// (<name> + "Sort"), which the list windows keep.
#include <string_view>

#include "app/ui/sized_columns.h"

namespace holvane {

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
