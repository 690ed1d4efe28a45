#pragma once
// The stored grid state's two views of a list control, on Qt's own header
// view and table widget, as the program's controls provide them.
#include <QHeaderView>
#include <QTableWidget>
#include <cstdint>
#include <vector>

#include "app/ui/lists/sized_columns.h"

namespace uitest {

// A header bar of sections with limits of their own, over a horizontal
// header view of a table that has one column per section.
class QtHeaderSections : public holvane::IHeaderSections {
public:
    struct Limits {
        int32_t Min = 0;
        int32_t Max = 10000;
    };
    QtHeaderSections(int32_t width, std::vector<Limits> limits) : limits_(std::move(limits)) {
        table_.setColumnCount(static_cast<int>(limits_.size()));
        table_.horizontalHeader()->resize(width, 20);
    }
    int32_t SectionCount() const override { return table_.horizontalHeader()->count(); }
    int32_t SectionWidth(int32_t index) const override {
        return table_.horizontalHeader()->sectionSize(index);
    }
    void SetSectionWidth(int32_t index, int32_t width) override {
        table_.horizontalHeader()->resizeSection(index, width);
    }
    int32_t SectionMinWidth(int32_t index) const override { return limits_[index].Min; }
    int32_t SectionMaxWidth(int32_t index) const override { return limits_[index].Max; }
    int32_t HeaderWidth() const override { return table_.horizontalHeader()->width(); }

private:
    QTableWidget table_;
    std::vector<Limits> limits_;
};

// A table's columns, designed with the given widths; the first
// `captions` columns have a caption.
class QtGridColumns : public holvane::IGridColumns {
public:
    QtGridColumns(std::vector<int32_t> designed, int32_t designedRowHeight, int32_t captions)
        : designed_(std::move(designed)), designedRowHeight_(designedRowHeight) {
        table_.setColumnCount(static_cast<int>(designed_.size()));
        for (int col = 0; col < table_.columnCount(); ++col) {
            table_.setColumnWidth(col, designed_[col]);
            if (col < captions)
                table_.setHorizontalHeaderItem(col, new QTableWidgetItem(QString::number(col)));
        }
    }
    int32_t ColCount() const override { return table_.columnCount(); }
    int32_t ColWidth(int32_t col) const override {
        return table_.isColumnHidden(col) ? -1 : table_.columnWidth(col);
    }
    void SetColWidth(int32_t col, int32_t width) override {
        table_.setColumnHidden(col, width <= 0);
        if (width > 0) table_.setColumnWidth(col, width);
    }
    int32_t DesignedColWidth(int32_t col) const override { return designed_[col]; }
    int32_t DesignedRowHeight() const override { return designedRowHeight_; }
    void SetDefaultRowHeight(int32_t height) override {
        table_.verticalHeader()->setDefaultSectionSize(height);
    }
    void SetFixedRowHeight(int32_t height) override { table_.horizontalHeader()->setFixedHeight(height); }
    int32_t ColumnHeaderCount() const override {
        int32_t count = 0;
        while (count < table_.columnCount() && table_.horizontalHeaderItem(count) != nullptr) ++count;
        return count;
    }

    bool Hidden(int32_t col) const { return table_.isColumnHidden(col); }
    int32_t DefaultRowHeight() const { return table_.verticalHeader()->defaultSectionSize(); }
    int32_t FixedRowHeight() const { return table_.horizontalHeader()->height(); }

private:
    QTableWidget table_;
    std::vector<int32_t> designed_;
    int32_t designedRowHeight_;
};

}  // namespace uitest
