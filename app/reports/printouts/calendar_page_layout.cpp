#include "app/reports/printouts/calendar_page_layout.h"

#include <algorithm>

#include "app/reports/host/report_page_header.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

using report::TJustify;

constexpr double kFirstTab = 0.5;
// Room left in a column beside a text cut to its width.
constexpr double kCutMargin = 0.03;
constexpr int kThin = 2;
constexpr int kThick = 5;
constexpr int kSunday = 0;
constexpr double kDateFontSize = 11;
constexpr double kEntryFontSize = 8;
constexpr double kTitleFontSize = 14;
// The writer places a line by its top, so every header line below the
// common header's title starts one title line lower than the positions
// measured from the title's baseline.
const double kTitleLine = report::LineHeightOf(kTitleFontSize);

// The lines of a cell of the weekday's column: thick on the week's outer
// sides, thin inside, the top as given, no bottom.
report::TBoxLines DayCellLines(int weekday, int top) {
    return {.Left = weekday == kSunday ? kThick : kThin,
            .Right = weekday == kSaturdayColumn ? kThick : kThin,
            .Top = top,
            .Bottom = 0};
}

// Empty date cells from Sunday up to the day before the weekday.
void PrintLeadingEmptyDays(report::TPageWriter& report, int weekday) {
    for (int day = kSunday; day < weekday; ++day) report.NextTab(DayCellLines(day, kThin), 0);
}

// Empty date cells after the week's last day up to Saturday.
void PrintTrailingEmptyDays(report::TPageWriter& report, rtl::TDateTime weekEnd) {
    for (int day = WeekdayIndex(weekEnd) + 1; day <= kSaturdayColumn; ++day)
        report.NextTab(DayCellLines(day, kThin), 0);
}

// Seven empty cells with a thick top line, then a new line.
void PrintClosingRow(report::TPageWriter& report) {
    for (int day = kSunday; day <= kSaturdayColumn; ++day) report.NextTab({.Top = kThick}, 0);
    report.NewLine();
}

// Makes room for a week of entryRows rows: a page that already holds weeks
// (fewer lines left than headerLinesLeft) and cannot take the whole block
// is closed and a new one started; so is one with fewer than 3 lines left.
void FitWeekOnPage(report::TPageWriter& report, int entryRows, int headerLinesLeft) {
    const bool belowTop = report.LinesLeft() < headerLinesLeft;
    if (belowTop && report.LinesLeft() < entryRows + 3) {
        report.SetFont(kReportFace, kDateFontSize);
        PrintClosingRow(report);
        while (report.LinesLeft() > 1) report.NewLine();
        report.NewPage();
    }
    if (report.LinesLeft() < 3) {
        PrintClosingRow(report);
        report.NewPage();
    }
}

// Ends an entry row of a week: a new line in the size of the next row (the
// date row's after the last), and a new page when fewer than 2 lines are left.
void EndEntryRow(report::TPageWriter& report, bool lastRow) {
    report.SetFont(kReportFace, lastRow ? kDateFontSize : kEntryFontSize);
    report.NewLine();
    if (report.LinesLeft() < 2) report.NewPage();
}

void PrintDateRow(report::TPageWriter& report, rtl::TDateTime weekStart, rtl::TDateTime weekEnd,
                  ICalendarWeekCells& cells) {
    for (rtl::TDateTime date = weekStart; date <= weekEnd; ++date) {
        const TCalendarDateCell cell = cells.DateCell(date);
        report.SetFont(kReportFace, kDateFontSize);
        report.SetBold(true);
        report.NextTab(DayCellLines(WeekdayIndex(date), kThin), cell.Shade);
        report.Print(cell.Text);
    }
    PrintTrailingEmptyDays(report, weekEnd);
    report.NewLine();
}

void PrintEntryRow(report::TPageWriter& report, const TCalendarPageLayout& layout, size_t row, bool lastRow,
                   ICalendarWeekCells& cells) {
    for (int weekday = kSunday; weekday <= kSaturdayColumn; ++weekday) {
        report.SetFont(kReportFace, kEntryFontSize);
        report.NextTab(DayCellLines(weekday, 0), cells.EntryShade(weekday));
        const std::string* text = cells.StyleEntry(weekday, row);
        if (text == nullptr) continue;
        report.Print(
            report.TruncateToWidth(*text, layout.DayWidths[static_cast<size_t>(weekday)] - kCutMargin));
    }
    EndEntryRow(report, lastRow);
}

}  // namespace

TDayWidths CalendarDayWidths(const std::string& widthMode, double usableWidth, double weekendWidth) {
    TDayWidths widths;
    if (widthMode == "Even") {
        widths.fill(usableWidth / kCalendarDays);
        return widths;
    }
    widths.fill((usableWidth - 2 * weekendWidth) / (kCalendarDays - 2));
    widths[kSunday] = widths[kSaturdayColumn] = weekendWidth;
    return widths;
}

double WeekendNameWidth(report::TPageWriter& report) {
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    return std::max(report.TextWidth(settings.LongDayNames[kSunday]),
                    report.TextWidth(settings.LongDayNames[kSaturdayColumn]));
}

double UsableWidth(const report::TPageWriter& report) {
    return report.PageWidth() - report.LeftMargin() - report.RightMargin();
}

int WeekdayIndex(rtl::TDateTime date) {
    return rtl::DayOfWeek(date) - 1;
}

void PrintCalendarHeadings(report::TPageWriter& report, const std::string& period, const std::string& heading,
                           const std::string& monthHeading) {
    report.SetSectionTop(0.9 + kTitleLine);
    report.SetFont(kReportFace, kTitleFontSize);
    report.SetBold(true);
    report.PrintHeader(period, TJustify::Center);
    if (!heading.empty()) {
        report.SetSectionTop(1.2 + kTitleLine);
        if (!monthHeading.empty()) report.PrintHeader("  " + monthHeading, TJustify::Left);
        report.PrintHeader(heading, TJustify::Center);
        report.SetSectionTop(1.45 + kTitleLine);
    } else {
        if (!monthHeading.empty()) {
            report.SetSectionTop(1.0 + kTitleLine);
            report.PrintHeader("  " + monthHeading, TJustify::Left);
        }
        report.SetSectionTop(1.25 + kTitleLine);
    }
    report.SetTopOfPage();
    report.SetSectionBottom(8.2);
}

int PrintDayNamesRow(report::TPageWriter& report, const TDayWidths& widths) {
    report.Home();
    report.SetFont(kReportFace, kDateFontSize);
    report.ClearTabs();
    double position = kFirstTab;
    for (const double width : widths) {
        report.SetTab({.Position = position, .Width = width, .Justify = TJustify::Left, .Margin = 2});
        position += width;
    }
    report.SetBold(true);
    report.SetTabJustify(TJustify::Center);
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    for (int day = kSunday; day <= kSaturdayColumn; ++day) {
        report::TBoxLines lines = DayCellLines(day, kThick);
        lines.Bottom = kThick;
        report.NextTab(lines, 0);
        report.Print(report.TruncateToWidth(settings.LongDayNames[static_cast<size_t>(day)],
                                            widths[static_cast<size_t>(day)]));
    }
    report.NewLine();
    report.SetTabJustify(std::nullopt);
    return report.LinesLeft();
}

void PrintCalendarWeeks(report::TPageWriter& report, const TCalendarPageLayout& layout,
                        rtl::TDateTime periodStart, rtl::TDateTime periodEnd, ICalendarWeekCells& cells) {
    rtl::TDateTime weekStart = periodStart;
    int week = 1;
    do {
        report.SetFont(kReportFace, kDateFontSize);
        report.SetBold(true);
        PrintLeadingEmptyDays(report, WeekdayIndex(weekStart));
        const rtl::TDateTime saturday = weekStart + (kSaturdayColumn - WeekdayIndex(weekStart));
        const rtl::TDateTime weekEnd = std::min(saturday, periodEnd);
        const size_t entryRows = cells.FillWeek(week, weekStart, weekEnd);
        FitWeekOnPage(report, static_cast<int>(entryRows), layout.HeaderLinesLeft);
        PrintDateRow(report, weekStart, weekEnd, cells);
        for (size_t row = 0; row < entryRows; ++row)
            PrintEntryRow(report, layout, row, row + 1 == entryRows, cells);
        weekStart = saturday + 1;
        ++week;
    } while (weekStart <= periodEnd);
    report.SetFont(kReportFace, kDateFontSize);
    PrintClosingRow(report);
}

}  // namespace holvane
