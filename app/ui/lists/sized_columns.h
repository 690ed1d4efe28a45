#pragma once
// What the stored grid state needs of the program's list controls: the
// sections of a header bar, and the columns of a grid. The header control,
// the aligned string grid and the month-at-a-glance grid implement them.
// Widths are pixels at the screen's dpi.
#include <cstdint>

namespace holvane {

class IHeaderSections {
public:
    virtual ~IHeaderSections() = default;
    virtual int32_t SectionCount() const = 0;
    virtual int32_t SectionWidth(int32_t index) const = 0;
    virtual void SetSectionWidth(int32_t index, int32_t width) = 0;
    // The limits the user may drag a section to; a minimum of 0 is none.
    virtual int32_t SectionMinWidth(int32_t index) const = 0;
    virtual int32_t SectionMaxWidth(int32_t index) const = 0;
    // The width of the whole header bar.
    virtual int32_t HeaderWidth() const = 0;
};

class IGridColumns {
public:
    virtual ~IGridColumns() = default;
    virtual int32_t ColCount() const = 0;
    virtual int32_t ColWidth(int32_t col) const = 0;
    // A width of 0 or less hides the column.
    virtual void SetColWidth(int32_t col, int32_t width) = 0;
    // The sizes the grid was designed with, for 96 dots per inch.
    virtual int32_t DesignedColWidth(int32_t col) const = 0;
    virtual int32_t DesignedRowHeight() const = 0;
    virtual void SetDefaultRowHeight(int32_t height) = 0;
    // The height of the row of column captions, where the grid has one.
    virtual void SetFixedRowHeight(int32_t height) = 0;
    // The columns, from the left, that have a caption.
    virtual int32_t ColumnHeaderCount() const = 0;
};

}  // namespace holvane
