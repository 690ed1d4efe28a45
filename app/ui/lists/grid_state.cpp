#include "app/ui/lists/grid_state.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/lists/alt_registry.h"
#include "app/ui/common/screen_scaling.h"
#include "platform/rtl/number_text.h"

namespace holvane {

namespace {

// The height of a grid's caption row, designed for 96 dots per inch.
constexpr int32_t kCaptionRowHeight = 20;
// Only the first digits of the last stored width count: whatever the value
// holds beyond them is not a width.
constexpr size_t kLastWidthDigits = 4;

std::string ValueName(std::string_view name) {
    return std::string(name) + "Settings";
}

// A piece that is not a number reads as 0.
int32_t WidthOf(std::string_view piece) {
    int32_t width = 0;
    return rtl::TryStrToInt(piece, width) ? width : 0;
}

// The stored widths, left to right; none when nothing is stored.
std::vector<int32_t> LoadWidths(std::string_view baseKey, std::string_view name) {
    TAltRegistry registry;
    const std::string text =
        registry.OpenKeyReadOnly(GridStateKey(baseKey)) ? registry.ReadString(ValueName(name)) : "";
    std::vector<int32_t> widths;
    if (text.empty()) return widths;
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        widths.push_back(WidthOf(std::string_view(text).substr(start, comma - start)));
        start = comma + 1;
    }
    widths.push_back(WidthOf(std::string_view(text).substr(start, kLastWidthDigits)));
    return widths;
}

void SaveWidths(const std::vector<int32_t>& widths, std::string_view baseKey, std::string_view name) {
    std::string text;
    for (int32_t width : widths) text += (text.empty() ? "" : ",") + std::to_string(width);
    TAltRegistry registry;
    registry.SetRootKey(desktop::TSettingsScope::CurrentUser);
    // A key that cannot be opened leaves nothing to write to: WriteString raises.
    registry.OpenKey(GridStateKey(baseKey), true);
    registry.WriteString(ValueName(name), text);
}

// A column's designed width at this screen's dpi, kept inside its section's
// limits (the column lies one pixel inside the section).
int32_t ScaledColumnWidth(const IHeaderSections& header, const IGridColumns& grid, int32_t col) {
    const int32_t width = ScaleByDpi(grid.DesignedColWidth(col));
    if (width > header.SectionMaxWidth(col)) return header.SectionMaxWidth(col) - 1;
    const int32_t minimum = header.SectionMinWidth(col);
    if (minimum > 0 && width < minimum) return minimum - 1;
    return width;
}

void ApplyStoredWidths(IHeaderSections& header, IGridColumns& grid, const std::vector<int32_t>& widths) {
    const auto stored = static_cast<int32_t>(widths.size());
    for (int32_t i = 0; i < stored; ++i) {
        if (i < header.SectionCount()) header.SetSectionWidth(i, widths[i]);
        if (i < grid.ColCount()) grid.SetColWidth(i, widths[i] - 1);
    }
    for (int32_t col = stored; col < grid.ColCount(); ++col) grid.SetColWidth(col, -1);
}

// Nothing stored: the columns take their designed widths at this dpi, and the
// sections follow them, the last one filling the rest of the header bar.
void ApplyDesignedWidths(IHeaderSections& header, IGridColumns& grid) {
    const int32_t sections = header.SectionCount();
    if (sections == 0) return;
    for (int32_t col = 0; col < std::min(sections, grid.ColCount()); ++col)
        grid.SetColWidth(col, ScaledColumnWidth(header, grid, col));
    int32_t others = 0;
    for (int32_t i = 0; i < sections - 1; ++i) {
        if (i < grid.ColCount()) header.SetSectionWidth(i, grid.ColWidth(i) + 1);
        others += header.SectionWidth(i);
    }
    header.SetSectionWidth(sections - 1, header.HeaderWidth() - others);
}

}  // namespace

std::string GridStateKey(std::string_view baseKey) {
    return std::string(baseKey) + "\\State";
}

TSortState LoadSortState(std::string_view baseKey, std::string_view name) {
    TAltRegistry registry;
    if (!registry.OpenKeyReadOnly(GridStateKey(baseKey))) return {};
    const std::string value = registry.ReadString(std::string(name) + "Sort");
    const size_t comma = value.find(',');
    if (comma == std::string::npos) return {};
    TSortState state;
    if (!rtl::TryStrToInt(value.substr(0, comma), state.Column) || state.Column < 0) return {};
    state.Ascending = value.substr(comma + 1, 1) == "0";
    return state;
}

void SaveSortState(const TSortState& state, std::string_view baseKey, std::string_view name) {
    try {
        TAltRegistry registry;
        registry.SetRootKey(desktop::TSettingsScope::CurrentUser);
        if (!registry.OpenKey(GridStateKey(baseKey), true)) return;
        registry.WriteString(std::string(name) + "Sort",
                             std::to_string(state.Column) + (state.Ascending ? ",0" : ",1"));
    } catch (const std::exception&) {
        // A key that cannot be written keeps what it had.
    }
}

void SaveHeaderWidths(const IHeaderSections& header, std::string_view baseKey, std::string_view name) {
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < header.SectionCount(); ++i) widths.push_back(header.SectionWidth(i));
    SaveWidths(widths, baseKey, name);
}

void LoadHeaderGridWidths(IHeaderSections& header, IGridColumns& grid, std::string_view baseKey,
                          std::string_view name) {
    const std::vector<int32_t> widths = LoadWidths(baseKey, name);
    if (widths.empty())
        ApplyDesignedWidths(header, grid);
    else
        ApplyStoredWidths(header, grid, widths);
    for (int32_t col = header.SectionCount(); col < grid.ColCount(); ++col) grid.SetColWidth(col, -1);
    grid.SetDefaultRowHeight(ScaleByDpi(grid.DesignedRowHeight()));
}

void SaveGridColumnWidths(const IGridColumns& grid, std::string_view baseKey, std::string_view name) {
    std::vector<int32_t> widths;
    for (int32_t col = 0; col < std::min(grid.ColumnHeaderCount(), grid.ColCount()); ++col)
        widths.push_back(grid.ColWidth(col));
    SaveWidths(widths, baseKey, name);
}

void LoadGridColumnWidths(IGridColumns& grid, std::string_view baseKey, std::string_view name) {
    const std::vector<int32_t> widths = LoadWidths(baseKey, name);
    for (int32_t col = 0; col < std::min(static_cast<int32_t>(widths.size()), grid.ColCount()); ++col)
        grid.SetColWidth(col, widths[col]);
    for (int32_t col = grid.ColumnHeaderCount(); col < grid.ColCount(); ++col) grid.SetColWidth(col, 0);
    grid.SetDefaultRowHeight(ScaleByDpi(grid.DesignedRowHeight()));
    grid.SetFixedRowHeight(ScaleByDpi(kCaptionRowHeight));
}

}  // namespace holvane
