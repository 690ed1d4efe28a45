/*
 * Prints the month at a glance from the text and column widths of an on-screen grid, without
 * reading records. GlanceReportBuilder hands out a header and a body callback that share one
 * TGlancePage: the header measures the column widths and the lines left, and the body relies on
 * both, so the header has to run first. TGlanceBody then walks the month week by week, collecting
 * a week's items before it prints them, because the page break depends on the busiest day.
 */
#include "app/reports/glance_report.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "app/reports/month_glance.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

using report::TPageWriter;

constexpr const char* kFace = "Times New Roman";
constexpr double kCustomSpan = 10;
constexpr double kCutMargin = 0.03;
constexpr int kThin = 2;
constexpr int kSaturday = kCalendarDays - 1;

// A host given no grid prints the month's days without entries.
class TNoGlanceGrid : public IGlanceGrid {
public:
    // Widths of 0 send GlanceDayWidths to its even columns.
    int32_t ColWidth(int) const override { return 0; }
    std::vector<QString> DayLines(int, int) const override { return {}; }
};

const IGlanceGrid& GridOf(const TReportFields& fields) {
    // Static, so the returned reference outlives the call; TGlanceBody keeps it as a member.
    static const TNoGlanceGrid none;
    return fields.GlanceGrid != nullptr ? *fields.GlanceGrid : none;
}

// What the header measures and the body keeps to.
struct TGlancePage {
    TDayWidths DayWidths{};
    int HeaderLinesLeft = 0;
};

// An entry line of a grid cell. Company is set when the line's look is bold, and PrintEntryRow
// then prints it in 9 pt bold instead of 8 pt.
struct TDayItem {
    std::string Text;
    bool Company = false;
};

void PrintGlancePageHeader(TPageWriter& report, TGlancePage& page, const TReportHost& host) {
    const TReportFields& fields = host.Fields;
    // The period line already names the month, so the month heading is passed empty.
    PrintCalendarHeadings(report,
                          rtl::FormatDateTime("mmmm yyyy", fields.StartDate, rtl::DefaultFormatSettings()),
                          desktop::FromEngineText(host.PageHeading()).toStdString(), "");
    // The weekend is measured in the title's font, which is still current.
    page.DayWidths =
        GlanceDayWidths(fields.WidthMode, GridOf(fields), UsableWidth(report), WeekendNameWidth(report));
    page.HeaderLinesLeft = PrintDayNamesRow(report, page.DayWidths);
}

// One run of the body: the month of the start date, week by week, each week
// from the grid's row of that week.
class TGlanceBody {
public:
    TGlanceBody(TPageWriter& report, const TGlancePage& page, const TReportFields& fields)
        : report_(report), page_(page), grid_(GridOf(fields)), monthStart_(fields.StartDate) {}

    void Print();

private:
    void FillDayLists(int row);
    void PrintGlanceWeek(rtl::TDateTime weekStart, rtl::TDateTime weekEnd);
    void PrintDateRow(rtl::TDateTime weekStart, rtl::TDateTime weekEnd);
    void PrintEntryRow(size_t row);

    TPageWriter& report_;
    const TGlancePage& page_;
    const IGlanceGrid& grid_;
    rtl::TDateTime monthStart_;
    std::array<std::vector<TDayItem>, kCalendarDays> dayLists_;
    size_t maxRows_ = 0;
};

// Grid row 1 is taken as the week of the start date, and the rows then advance together with the
// weeks.
void TGlanceBody::Print() {
    const rtl::TDateParts parts = rtl::DecodeDate(monthStart_);
    const rtl::TDateTime monthEnd =
        rtl::EncodeDate(parts.Year, parts.Month, rtl::DaysInMonth(parts.Year, parts.Month));
    report_.SetFont(kFace, 11);
    report_.SetBold(true);
    // These cells belong to the first week's date row, so no new line follows. The lines left
    // still equal HeaderLinesLeft, and FitWeekOnPage does not take the page as already holding a
    // week.
    PrintLeadingEmptyDays(report_, WeekdayIndex(monthStart_));

    rtl::TDateTime weekStart = monthStart_;
    // The first week is cut at its Saturday and the last at the month's end. July 2026 starts on a
    // Wednesday (3), so the weeks run 1 + (6 - 3) = 4, then 5-11, 12-18, 19-25 and 26-31; the next
    // start, 1 August, ends the loop.
    rtl::TDateTime weekEnd = std::min(weekStart + (kSaturday - WeekdayIndex(weekStart)), monthEnd);
    for (int row = 1; weekStart <= monthEnd; ++row) {
        FillDayLists(row);
        PrintGlanceWeek(weekStart, weekEnd);
        weekStart = weekEnd + 1;
        weekEnd = std::min(weekEnd + kCalendarDays, monthEnd);
    }
    report_.SetFont(kFace, 11);
    PrintClosingRow(report_);
}

// Each line after the day number is an item; the grid keeps them apart.
void TGlanceBody::FillDayLists(int row) {
    maxRows_ = 0;
    for (int col = 0; col < kCalendarDays; ++col) {
        std::vector<TDayItem>& day = dayLists_[static_cast<size_t>(col)];
        day.clear();
        const std::vector<QString> lines = grid_.DayLines(col, row);
        // Starts at 1 to pass over the day number; a cell with no further line, or no line at all,
        // adds no item.
        for (size_t index = 1; index < lines.size(); ++index) {
            const TGlanceLineLook look = GlanceLineLook(lines[index], index);
            day.push_back({look.Text.toStdString(), look.Bold});
        }
        maxRows_ = std::max(maxRows_, day.size());
    }
}

void TGlanceBody::PrintGlanceWeek(rtl::TDateTime weekStart, rtl::TDateTime weekEnd) {
    // Needs the maxRows_ that FillDayLists has just set for this week. A week without entries has
    // 0 and prints its date row alone.
    FitWeekOnPage(report_, static_cast<int>(maxRows_), page_.HeaderLinesLeft);
    PrintDateRow(weekStart, weekEnd);
    for (size_t row = 0; row < maxRows_; ++row) PrintEntryRow(row);
}

void TGlanceBody::PrintDateRow(rtl::TDateTime weekStart, rtl::TDateTime weekEnd) {
    for (rtl::TDateTime date = weekStart; date <= weekEnd; ++date) {
        report_.SetFont(kFace, 11);
        report_.SetBold(true);
        report_.NextTab(DayCellLines(WeekdayIndex(date), kThin), 0);
        report_.Print(" " + std::to_string(rtl::DecodeDate(date).Day));
    }
    PrintTrailingEmptyDays(report_, weekEnd);
    report_.NewLine();
}

void TGlanceBody::PrintEntryRow(size_t row) {
    for (int weekday = 0; weekday < kCalendarDays; ++weekday) {
        const auto& day = dayLists_[static_cast<size_t>(weekday)];
        report_.SetFont(kFace, 8);
        report_.NextTab(DayCellLines(weekday, 0), 0);
        // Tested after NextTab, so a day with fewer items than the busiest one still gets the side
        // lines of its cell.
        if (row >= day.size()) continue;
        const TDayItem& item = day[row];
        if (item.Company) {
            report_.SetFont(kFace, 9);
            report_.SetBold(true);
        }
        // Cut slightly narrower than the column, so the text stays clear of the cell's right line.
        report_.Print(
            report_.TruncateToWidth(item.Text, page_.DayWidths[static_cast<size_t>(weekday)] - kCutMargin));
    }
    EndEntryRow(report_, row + 1 == maxRows_);
}

}  // namespace

TDayWidths GlanceDayWidths(const std::string& widthMode, const IGlanceGrid& grid, double usableWidth,
                           double weekendWidth) {
    if (widthMode == "Even" || widthMode == "Weekend")
        return CalendarDayWidths(widthMode, usableWidth, weekendWidth);
    std::array<int32_t, kCalendarDays> pixels{};
    // A negative width counts as 0, so it cannot shrink the total the others are measured against.
    for (int col = 0; col < kCalendarDays; ++col)
        pixels[static_cast<size_t>(col)] = std::max(grid.ColWidth(col), 0);
    const double total = std::accumulate(pixels.begin(), pixels.end(), 0.0);
    // A grid without widths has no proportions to keep.
    if (total <= 0) return CalendarDayWidths("Even", kCustomSpan, weekendWidth);
    TDayWidths widths;
    // Pixels become shares of the span: widths of 50, five times 100 and 50 total 600, which gives
    // 50 / 600 * 10 = 0.83 and 100 / 600 * 10 = 1.67.
    for (size_t col = 0; col < widths.size(); ++col) widths[col] = pixels[col] / total * kCustomSpan;
    return widths;
}

TReportBuilder GlanceReportBuilder() {
    // Both callbacks hold this pointer, so the measurements live as long as either of them, and
    // two builders never share a page.
    auto page = std::make_shared<TGlancePage>();
    return {.Header = [page](TPageWriter& report,
                             const TReportHost& host) { PrintGlancePageHeader(report, *page, host); },
            .Body = [page](TPageWriter& report,
                           const TReportHost& host) { TGlanceBody(report, *page, host.Fields).Print(); }};
}

}  // namespace holvane
