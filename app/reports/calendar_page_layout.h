#pragma once
// The page layout the month calendar report and the month-at-a-glance
// printout share: seven day columns from Sunday to Saturday under a row of
// day names, a block per week of a date row and the busiest day's entry
// rows, each cell boxed with thick lines on the week's outer sides and thin
// ones inside, and a closing line under the last week of a page.
//
// A week's block is never split: it starts on a new page unless its date row
// and all its entry rows fit below what the page already holds.
#include <array>
#include <string>

#include "platform/report/page_writer.h"
#include "platform/rtl/date_time.h"

namespace holvane {

inline constexpr int kCalendarDays = 7;
using TDayWidths = std::array<double, kCalendarDays>;

// The day columns, Sunday first, sharing usableWidth: "Even" equally, else
// Sunday and Saturday as wide as weekendWidth and the weekdays sharing the rest.
TDayWidths CalendarDayWidths(const std::string& widthMode, double usableWidth, double weekendWidth);

// The printed width of the wider of the locale's long names of Sunday and
// Saturday, in the writer's current font.
double WeekendNameWidth(report::TPageWriter& report);

// The width between the page's margins.
double UsableWidth(const report::TPageWriter& report);

// 0 for Sunday to 6 for Saturday.
int WeekdayIndex(rtl::TDateTime date);

// The lines of a cell of the weekday's column: thick on the week's outer
// sides, thin inside, the top as given, no bottom.
report::TBoxLines DayCellLines(int weekday, int top);

// The lines under the common header's title, in the 14 pt bold title font
// (still current afterwards): the period centred, then the page's heading
// centred, with the month heading at the left when there is one; the body's
// section then starts below them and ends at 8.2 inches.
void PrintCalendarHeadings(report::TPageWriter& report, const std::string& period, const std::string& heading,
                           const std::string& monthHeading);

// From home: the seven day tab stops from 0.5 inch, then the day names
// centred in boxed cells, each cut to its column. Returns the lines left
// below them, the mark of a page with no week on it yet.
int PrintDayNamesRow(report::TPageWriter& report, const TDayWidths& widths);

// Empty date cells from Sunday up to the day before the weekday.
void PrintLeadingEmptyDays(report::TPageWriter& report, int weekday);

// Empty date cells after the week's last day up to Saturday.
void PrintTrailingEmptyDays(report::TPageWriter& report, rtl::TDateTime weekEnd);

// Seven empty cells with a thick top line, then a new line.
void PrintClosingRow(report::TPageWriter& report);

// Makes room for a week of entryRows rows: a page that already holds weeks
// (fewer lines left than headerLinesLeft) and cannot take the whole block
// is closed and a new one started; so is one with fewer than 3 lines left.
void FitWeekOnPage(report::TPageWriter& report, int entryRows, int headerLinesLeft);

// Ends an entry row of a week: a new line in the size of the next row (the
// date row's after the last), and a new page when fewer than 2 lines are left.
void EndEntryRow(report::TPageWriter& report, bool lastRow);

}  // namespace holvane
