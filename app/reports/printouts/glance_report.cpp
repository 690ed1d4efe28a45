/*
 * Prints the month grid of the glance window as a calendar, taking its texts from the grid and not
 * from the records. The page header works out the day widths and the lines left below it and
 * stores them in a layout shared with the body, so it must run first. The body then hands the
 * calendar printer a cell source, which is filled week by week and asked for one entry at a time.
 */
#include "app/reports/printouts/glance_report.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "app/reports/host/report_page_header.h"
#include "app/reports/windows/month_glance.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

using report::TPageWriter;

constexpr double kCustomSpan = 10;

// A host given no grid prints the month's days without entries.
class TNoGlanceGrid : public IGlanceGrid {
public:
    // Zero widths make GlanceDayWidths fall back to equal columns in the "Custom" mode.
    int32_t ColWidth(int) const override { return 0; }
    std::vector<QString> DayLines(int, int) const override { return {}; }
};

const IGlanceGrid& GridOf(const TReportFields& fields) {
    static const TNoGlanceGrid none;
    return fields.GlanceGrid != nullptr ? *fields.GlanceGrid : none;
}

struct TGlanceDayItem {
    std::string Text;
    bool Company = false;
};

void PrintGlancePageHeader(TPageWriter& report, TCalendarPageLayout& page, const TReportHost& host) {
    const TReportFields& fields = host.Fields;
    PrintCalendarHeadings(report,
                          rtl::FormatDateTime("mmmm yyyy", fields.StartDate, rtl::DefaultFormatSettings()),
                          desktop::FromEngineText(host.PageHeading()).toStdString(), "");
    // The weekend is measured in the title's font, which is still current.
    page.DayWidths =
        GlanceDayWidths(fields.WidthMode, GridOf(fields), UsableWidth(report), WeekendNameWidth(report));
    page.HeaderLinesLeft = PrintDayNamesRow(report, page.DayWidths);
}

// The cells of the month of the start date, each week from the grid's row
// of that week.
class TGlanceCells : public ICalendarWeekCells {
public:
    // Keeps references only, so the writer and the fields' grid must outlive the cells.
    TGlanceCells(TPageWriter& report, const TReportFields& fields) : report_(report), grid_(GridOf(fields)) {}

    size_t FillWeek(int week, rtl::TDateTime weekStart, rtl::TDateTime weekEnd) override;
    TCalendarDateCell DateCell(rtl::TDateTime date) override {
        return {" " + std::to_string(rtl::DecodeDate(date).Day), 0};
    }
    int EntryShade(int) const override { return 0; }
    const std::string* StyleEntry(int weekday, size_t row) override;

private:
    TPageWriter& report_;
    const IGlanceGrid& grid_;
    // The current week's items by column. StyleEntry hands out pointers into these lists, and they
    // hold only until the next FillWeek.
    std::array<std::vector<TGlanceDayItem>, kCalendarDays> dayLists_;
};

// Each line after the day number is an item; the grid keeps them apart.
size_t TGlanceCells::FillWeek(int week, rtl::TDateTime, rtl::TDateTime) {
    size_t maxRows = 0;
    for (int col = 0; col < kCalendarDays; ++col) {
        std::vector<TGlanceDayItem>& day = dayLists_[static_cast<size_t>(col)];
        // The lists are reused from week to week; without this the last week's items would be
        // printed again.
        day.clear();
        const std::vector<QString> lines = grid_.DayLines(col, week);
        for (size_t index = 1; index < lines.size(); ++index) {
            const TGlanceLineLook look = GlanceLineLook(lines[index], index);
            day.push_back({look.Text.toStdString(), look.Bold});
        }
        // The busiest day sets the row count: days with 0, 2 and 1 items make the week 2 rows
        // high.
        maxRows = std::max(maxRows, day.size());
    }
    return maxRows;
}

const std::string* TGlanceCells::StyleEntry(int weekday, size_t row) {
    const auto& day = dayLists_[static_cast<size_t>(weekday)];
    // The week is as high as its busiest day, so shorter days are asked for rows they don't have
    // and answer null.
    if (row >= day.size()) return nullptr;
    const TGlanceDayItem& item = day[row];
    // Only company lines change the font; other entries print in the one already current.
    if (item.Company) {
        report_.SetFont(kReportFace, 9);
        report_.SetBold(true);
    }
    return &item.Text;
}

void PrintGlanceBody(TPageWriter& report, const TCalendarPageLayout& page, const TReportFields& fields) {
    const rtl::TDateParts parts = rtl::DecodeDate(fields.StartDate);
    // Only the end is derived from the month, such as February 29 for a start in February 2024.
    // The start date is passed on as it is.
    const rtl::TDateTime monthEnd =
        rtl::EncodeDate(parts.Year, parts.Month, rtl::DaysInMonth(parts.Year, parts.Month));
    TGlanceCells cells(report, fields);
    PrintCalendarWeeks(report, page, fields.StartDate, monthEnd, cells);
}

}  // namespace

TDayWidths GlanceDayWidths(const std::string& widthMode, const IGlanceGrid& grid, double usableWidth,
                           double weekendWidth) {
    if (widthMode == "Even" || widthMode == "Weekend")
        return CalendarDayWidths(widthMode, usableWidth, weekendWidth);
    std::array<int32_t, kCalendarDays> pixels{};
    for (int col = 0; col < kCalendarDays; ++col)
        pixels[static_cast<size_t>(col)] = std::max(grid.ColWidth(col), 0);
    // Summed as a double, so the division below keeps its fractions. Columns of 50, 100, 100, 100,
    // 100, 100 and 50 pixels total 600 and become about 0.83 and 1.67 inches.
    const double total = std::accumulate(pixels.begin(), pixels.end(), 0.0);
    // A grid without widths has no proportions to keep.
    if (total <= 0) return CalendarDayWidths("Even", kCustomSpan, weekendWidth);
    TDayWidths widths;
    for (size_t col = 0; col < widths.size(); ++col) widths[col] = pixels[col] / total * kCustomSpan;
    return widths;
}

TReportBuilder GlanceReportBuilder() {
    // Both callbacks own the layout together, so it lives as long as either of them, and each page
    // header overwrites what the one before stored.
    auto page = std::make_shared<TCalendarPageLayout>();
    return {.Header = [page](TPageWriter& report,
                             const TReportHost& host) { PrintGlancePageHeader(report, *page, host); },
            .Body = [page](TPageWriter& report,
                           const TReportHost& host) { PrintGlanceBody(report, *page, host.Fields); }};
}

}  // namespace holvane
