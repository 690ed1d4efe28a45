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
inline constexpr int kSaturdayColumn = kCalendarDays - 1;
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

// What the page header measures and the weeks below it keep to.
struct TCalendarPageLayout {
    TDayWidths DayWidths{};
    // The lines left below the day names: the mark of a page with no week on it yet.
    int HeaderLinesLeft = 0;
};

// The date cell of a week's date row.
struct TCalendarDateCell {
    std::string Text;
    int Shade = 0;
};

// What a calendar-shaped report puts into the cells of its weeks; the week
// loop asks, in the order it prints.
class ICalendarWeekCells {
public:
    // Gathers the entries of the period's week-th week (1 for the first) and
    // returns the number of entry rows of its busiest day.
    virtual size_t FillWeek(int week, rtl::TDateTime weekStart, rtl::TDateTime weekEnd) = 0;
    // Asked once for each date of the week, in order.
    virtual TCalendarDateCell DateCell(rtl::TDateTime date) = 0;
    // The shade of the weekday's cells in the entry rows of the week.
    virtual int EntryShade(int weekday) const = 0;
    // Sets the font of the weekday's entry in the row and returns its text;
    // null when the day has fewer entries.
    virtual const std::string* StyleEntry(int weekday, size_t row) = 0;

protected:
    ~ICalendarWeekCells() = default;
};

// The period week by week from Sunday to Saturday (the first and last weeks
// cut to the period), each a date row and its busiest day's entry rows, the
// entries cut to their column; then the closing line.
void PrintCalendarWeeks(report::TPageWriter& report, const TCalendarPageLayout& layout,
                        rtl::TDateTime periodStart, rtl::TDateTime periodEnd, ICalendarWeekCells& cells);

}  // namespace holvane
