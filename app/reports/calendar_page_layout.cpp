/*
 * Draws the pieces of a seven-column calendar page through a TPageWriter and keeps no state of its
 * own: font, tab stops and lines left live in the writer, so the order of calls matters.
 * PrintDayNamesRow sets the tab stops that the later cells step through with NextTab, and the line
 * count it returns is what FitWeekOnPage later compares with. A report prints a week between those
 * two bounds and ends the last one with PrintClosingRow.
 */
#include "app/reports/calendar_page_layout.h"

#include <algorithm>

#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

using report::TJustify;

constexpr const char* kFace = "Times New Roman";
constexpr double kFirstTab = 0.5;
constexpr int kThin = 2;
constexpr int kThick = 5;
constexpr int kSunday = 0;
constexpr int kSaturday = kCalendarDays - 1;
constexpr double kDateFontSize = 11;
constexpr double kEntryFontSize = 8;
constexpr double kTitleFontSize = 14;
// The writer places a line by its top, so every header line below the
// common header's title starts one title line lower than the positions
// measured from the title's baseline.
const double kTitleLine = report::LineHeightOf(kTitleFontSize);

}  // namespace

TDayWidths CalendarDayWidths(const std::string& widthMode, double usableWidth, double weekendWidth) {
    TDayWidths widths;
    if (widthMode == "Even") {
        widths.fill(usableWidth / kCalendarDays);
        return widths;
    }
    // With usableWidth 10 and weekendWidth 1, the weekdays get (10 - 2) / 5 = 1.6 each.
    widths.fill((usableWidth - 2 * weekendWidth) / (kCalendarDays - 2));
    widths[kSunday] = widths[kSaturday] = weekendWidth;
    return widths;
}

double WeekendNameWidth(report::TPageWriter& report) {
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    return std::max(report.TextWidth(settings.LongDayNames[kSunday]),
                    report.TextWidth(settings.LongDayNames[kSaturday]));
}

double UsableWidth(const report::TPageWriter& report) {
    return report.PageWidth() - report.LeftMargin() - report.RightMargin();
}

int WeekdayIndex(rtl::TDateTime date) {
    // DayOfWeek counts Sunday as 1; one is taken off because the widths and the day names are
    // indexed from 0.
    return rtl::DayOfWeek(date) - 1;
}

report::TBoxLines DayCellLines(int weekday, int top) {
    // The bottom stays open because the row below draws the boundary as its own top; under the
    // last week PrintClosingRow does it.
    return {.Left = weekday == kSunday ? kThick : kThin,
            .Right = weekday == kSaturday ? kThick : kThin,
            .Top = top,
            .Bottom = 0};
}

void PrintCalendarHeadings(report::TPageWriter& report, const std::string& period, const std::string& heading,
                           const std::string& monthHeading) {
    report.SetSectionTop(0.9 + kTitleLine);
    report.SetFont(kFace, kTitleFontSize);
    report.SetBold(true);
    report.PrintHeader(period, TJustify::Center);
    // A page heading takes a line at 1.2 and pushes the body down to 1.45. Without one, the month
    // heading moves up to 1.0 and the body starts at 1.25. One title line is added to all of
    // these.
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
    report.SetFont(kFace, kDateFontSize);
    report.ClearTabs();
    // A column starts where the one before it ends: widths of 1, 1.6 and 1.6 put the stops at 0.5,
    // 1.5 and 3.1.
    double position = kFirstTab;
    for (const double width : widths) {
        report.SetTab({.Position = position, .Width = width, .Justify = TJustify::Left, .Margin = 2});
        position += width;
    }
    report.SetBold(true);
    // Centring is for the names alone; it is taken back after the row, so the date and entry cells
    // follow their stops' left justification.
    report.SetTabJustify(TJustify::Center);
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    for (int day = kSunday; day <= kSaturday; ++day) {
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

void PrintLeadingEmptyDays(report::TPageWriter& report, int weekday) {
    for (int day = kSunday; day < weekday; ++day) report.NextTab(DayCellLines(day, kThin), 0);
}

void PrintTrailingEmptyDays(report::TPageWriter& report, rtl::TDateTime weekEnd) {
    // A week ending on Wednesday (3) gets cells 4 to 6; one ending on Saturday starts the loop at
    // 7 and prints none.
    for (int day = WeekdayIndex(weekEnd) + 1; day <= kSaturday; ++day)
        report.NextTab(DayCellLines(day, kThin), 0);
}

void PrintClosingRow(report::TPageWriter& report) {
    for (int day = kSunday; day <= kSaturday; ++day) report.NextTab({.Top = kThick}, 0);
    report.NewLine();
}

void FitWeekOnPage(report::TPageWriter& report, int entryRows, int headerLinesLeft) {
    // With 30 lines below the header, 12 left and 10 entry rows, 12 is under both 30 and 13, so
    // the page is closed. A page with no week on it fails the first test, so a week taller than a
    // page starts there instead of leaving it blank.
    const bool belowTop = report.LinesLeft() < headerLinesLeft;
    if (belowTop && report.LinesLeft() < entryRows + 3) {
        report.SetFont(kFace, kDateFontSize);
        PrintClosingRow(report);
        while (report.LinesLeft() > 1) report.NewLine();
        report.NewPage();
    }
    if (report.LinesLeft() < 3) {
        PrintClosingRow(report);
        report.NewPage();
    }
}

void EndEntryRow(report::TPageWriter& report, bool lastRow) {
    report.SetFont(kFace, lastRow ? kDateFontSize : kEntryFontSize);
    report.NewLine();
    // A week too tall even for a fresh page goes on to the next one here, between two entry rows.
    if (report.LinesLeft() < 2) report.NewPage();
}

}  // namespace holvane
