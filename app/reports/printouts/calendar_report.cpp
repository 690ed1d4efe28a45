/*
 * Prints a calendar of time off, week by week, for the selected employees or departments.
 * CalendarReportBuilder gives the header and the body one shared TCalendarPage: the header stores
 * the measured column widths and free lines in it, and the body stores the month heading there
 * before it starts a new month's page. TCalendarBody splits the date range into periods and hands
 * each to PrintCalendarWeeks, which calls back for the cells. For each week FillWeek must come
 * first, as it fills the day lists; DateCell then settles the shades that EntryShade returns, and
 * StyleEntry reads the lists row by row.
 */
#include "app/reports/printouts/calendar_report.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/records/base/list_items.h"
#include "app/records/people/employee_lists.h"
#include "app/records/record_errors.h"
#include "app/records/time_off/employment_period.h"
#include "app/records/time_off/global_removals.h"
#include "app/records/time_off/holvane_lists.h"
#include "app/reports/host/report_page_header.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

using report::TPageWriter;

constexpr int kMonthShade = 5;

std::string Printable(const std::string& engineText) {
    return desktop::FromEngineText(engineText).toStdString();
}

// Either right is enough. The answer decides both whether entries carry the employee's name and
// which font they get.
bool ViewsOthers() {
    return (UserRights & (RightViewDept | RightViewAll)) != 0;
}

// The page layout the header measures and the body keeps to; shared by the
// header and the body of one builder.
struct TCalendarPage : TCalendarPageLayout {
    // The heading of the month the body moved on to; until then the host's.
    std::optional<std::string> MonthHeading;
};

// Entry is one employee's time off, Global a company-wide entry, and Department a name line put
// above a selected item's entries.
enum class TItemKind { Entry, Global, Department };

struct TDayItem {
    TItemKind Kind;
    std::string Text;
    report::TColor Color;
};

// An employee whose time off a day lists.
struct TCalendarUser {
    std::string Text;
    int32_t ID = 0;
    TEmploymentPeriod Period;
};

// Both ends count as employed, and an EndDate of 0 means still employed.
bool EmployedOn(const TEmploymentPeriod& period, rtl::TDateTime date) {
    return date >= period.StartDate && (period.EndDate == 0 || date <= period.EndDate);
}

// Tests for an overlap of at least one day: employment from day 10 to 20 counts for a period from
// day 20 to 30, since 20 >= 20 and 10 <= 30.
bool EmployedIn(const TEmploymentPeriod& period, rtl::TDateTime from, rtl::TDateTime to) {
    return (period.EndDate == 0 || period.EndDate >= from) && period.StartDate <= to;
}

// The entries of the week for the selector (an employee, hsGlobalEntries or
// hsEveryRow).
std::unique_ptr<THolvaneReportListClass> WeekRows(int32_t selector, rtl::TDateTime weekStart,
                                                  rtl::TDateTime weekEnd) {
    auto rows = std::make_unique<THolvaneReportListClass>();
    rows->EmpSelector = selector;
    rows->FromDate = weekStart;
    rows->ToDate = weekEnd;
    rows->Load();
    return rows;
}

// The index of the last user with the key; -1 when none has it.
int FindUserIndex(const std::vector<TCalendarUser>& users, int32_t empID) {
    for (int index = static_cast<int>(users.size()) - 1; index >= 0; --index)
        if (users[static_cast<size_t>(index)].ID == empID) return index;
    return -1;
}

void PrintCalendarPageHeader(TPageWriter& report, TCalendarPage& page, const TReportHost& host) {
    const TReportFields& fields = host.Fields;
    const std::string heading = Printable(host.PageHeading());
    const std::string month = Printable(page.MonthHeading.value_or(host.MonthHeading()));
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();

    PrintCalendarHeadings(report,
                          "From " + rtl::FormatDateTime(ProgramDateFormat, fields.StartDate, settings) +
                              " to " + rtl::FormatDateTime(ProgramDateFormat, fields.EndDate, settings),
                          heading, month);
    // Measured in the title's font, which is still current.
    page.DayWidths = CalendarDayWidths(fields.WidthMode, UsableWidth(report), WeekendNameWidth(report));
    // Must follow the measuring above: it needs the widths, and it switches to the smaller font of
    // the day names.
    page.HeaderLinesLeft = PrintDayNamesRow(report, page.DayWidths);
}

// One run of the body over the host's fields.
class TCalendarBody : public ICalendarWeekCells {
public:
    TCalendarBody(TPageWriter& report, TCalendarPage& page, const TReportHost& host)
        : report_(report), page_(page), fields_(host.Fields), selection_(host.SelectedIDs()) {}

    void Print();

private:
    size_t FillWeek(int week, rtl::TDateTime weekStart, rtl::TDateTime weekEnd) override;
    TCalendarDateCell DateCell(rtl::TDateTime date) override;
    // Valid for a week once its dates have gone through DateCell, which may flip the shade; the
    // week loop prints the date row before the entry rows.
    int EntryShade(int weekday) const override { return dayShades_[static_cast<size_t>(weekday)]; }
    const std::string* StyleEntry(int weekday, size_t row) override;

    void PrintCalendarPeriod(rtl::TDateTime periodStart, rtl::TDateTime periodEnd);
    std::vector<TCalendarUser> UsersOf(const TSelectedItem& item, rtl::TDateTime periodStart,
                                       rtl::TDateTime periodEnd);
    void FillCalendarWeek(const std::vector<TCalendarUser>& users, bool first,
                          const THolvaneReportListClass& rows);
    void Insert(int weekday, TDayItem item, bool atTop);
    const TEmploymentPeriod& PeriodOf(int32_t empID);

    TPageWriter& report_;
    TCalendarPage& page_;
    const TReportFields& fields_;
    // Held by reference like the fields, so a body must not outlive what it was built from.
    const TSelectedIDs& selection_;
    // Who is employed in the period does not change from week to week.
    std::vector<std::vector<TCalendarUser>> usersOfSelection_;
    // One list per weekday, Sunday first, in print order, refilled for each week.
    std::array<std::vector<TDayItem>, kCalendarDays> dayLists_;
    // The length of the longest day list, which becomes the week's number of entry rows.
    size_t maxRows_ = 0;
    TGlobalRemovals removalList_;
    // Kept from week to week, so a column stays shaded until DateCell flips it.
    std::array<int, kCalendarDays> dayShades_{};
    int32_t firstMonth_ = 0;
    // Filled on demand by PeriodOf. Map entries stay in place when others are added, so the
    // references it returns remain valid.
    std::map<int32_t, TEmploymentPeriod> periods_;
};

void TCalendarBody::Print() {
    firstMonth_ = rtl::DecodeDate(fields_.StartDate).Month;
    // Read once for the whole range, so the weekly filling needs no further reads for removals.
    removalList_ = LoadGlobalRemovals(0, fields_.StartDate, fields_.EndDate);
    if (!fields_.NewPagePerMonth) {
        PrintCalendarPeriod(fields_.StartDate, fields_.EndDate);
        return;
    }
    rtl::TDateTime cur = fields_.StartDate;
    // Cuts the range at month ends: January 20 to March 10 gives January 20 to 31, all of
    // February, and March 1 to 10.
    while (cur <= fields_.EndDate) {
        const rtl::TDateParts parts = rtl::DecodeDate(cur);
        const rtl::TDateTime monthEnd =
            std::min(rtl::EncodeDate(parts.Year, parts.Month, rtl::DaysInMonth(parts.Year, parts.Month)),
                     fields_.EndDate);
        PrintCalendarPeriod(cur, monthEnd);
        cur = monthEnd + 1;
        // No page is started after the last month. The heading is set before NewPage so that the
        // new page's header can show it.
        if (cur <= fields_.EndDate) {
            page_.MonthHeading = rtl::FormatDateTime("mmmm yyyy", cur, rtl::DefaultFormatSettings());
            report_.NewPage();
        }
    }
}

void TCalendarBody::PrintCalendarPeriod(rtl::TDateTime periodStart, rtl::TDateTime periodEnd) {
    // Rebuilt for each period, since a monthly run has other people employed in each month. The
    // lists stand in the order of selection_, and FillWeek pairs the two by index.
    usersOfSelection_.clear();
    for (const TSelectedItem& item : selection_)
        usersOfSelection_.push_back(UsersOf(item, periodStart, periodEnd));
    PrintCalendarWeeks(report_, page_, periodStart, periodEnd, *this);
}

size_t TCalendarBody::FillWeek(int, rtl::TDateTime weekStart, rtl::TDateTime weekEnd) {
    // The lists still hold the previous week's items.
    for (auto& day : dayLists_) day.clear();
    // The days after the period's end stay unshaded.
    for (int weekday = WeekdayIndex(weekEnd) + 1; weekday <= kSaturdayColumn; ++weekday)
        dayShades_[static_cast<size_t>(weekday)] = 0;
    maxRows_ = 0;
    // Department runs read everybody's rows: one read serves every department.
    const std::unique_ptr<THolvaneReportListClass> everyRow =
        fields_.ByEmployee || selection_.empty() ? nullptr : WeekRows(hsEveryRow, weekStart, weekEnd);
    for (size_t index = 0; index < selection_.size(); ++index) {
        const TSelectedItem& item = selection_[index];
        const std::vector<TCalendarUser>& users = usersOfSelection_[index];
        // The name goes onto all seven days before the item's entries are known, so that entries
        // appended later stand below it.
        if (fields_.IncludeDeptNames)
            for (auto& day : dayLists_)
                day.push_back({TItemKind::Department, Printable(item.Text), report::clWindowText});
        // By employee with nobody employed in the period, the week still
        // reads the company-wide entries, which a once-per-day calendar prints.
        const std::unique_ptr<THolvaneReportListClass> ownRows =
            everyRow ? nullptr
                     : WeekRows(users.empty() ? hsGlobalEntries : users.front().ID, weekStart, weekEnd);
        // Only the first selected item is flagged, so that a company entry shown once per day is
        // not repeated for each further item.
        FillCalendarWeek(users, index == 0, everyRow ? *everyRow : *ownRows);
        if (fields_.IncludeDeptNames) {
            // A department without entries that day shows no name.
            maxRows_ = 0;
            // A name that is still last got no entry after it: a list of name A, an entry, name B
            // loses name B. The maximum is counted anew because Insert also counted names that are
            // now removed.
            for (auto& day : dayLists_) {
                if (!day.empty() && day.back().Kind == TItemKind::Department) day.pop_back();
                maxRows_ = std::max(maxRows_, day.size());
            }
        }
    }
    // With 0 the week prints its date row alone.
    return maxRows_;
}

std::vector<TCalendarUser> TCalendarBody::UsersOf(const TSelectedItem& item, rtl::TDateTime periodStart,
                                                  rtl::TDateTime periodEnd) {
    std::vector<TCalendarUser> users;
    // Gives one user, or none when the employee was not employed in the period; FillWeek handles
    // the empty list.
    if (fields_.ByEmployee) {
        const TEmploymentPeriod& period = PeriodOf(item.ID);
        if (EmployedIn(period, periodStart, periodEnd)) users.push_back({item.Text, item.ID, period});
        return users;
    }
    TListItems employees;
    FillEmployeesInPeriod(employees, item.ID, periodStart, periodEnd);
    // The period goes along with each user because company entries are checked against the exact
    // day, not just the calendar period.
    for (const TListItem& employee : employees.Items)
        users.push_back({employee.Text, employee.Key, PeriodOf(employee.Key)});
    return users;
}

// An employee without a row was never employed.
const TEmploymentPeriod& TCalendarBody::PeriodOf(int32_t empID) {
    auto found = periods_.find(empID);
    if (found != periods_.end()) return found->second;
    // An end before the start makes both employment tests fail for any real date. The value stays
    // when no record is found and is stored like a loaded one, so the lookup is not repeated;
    // other exceptions pass through.
    TEmploymentPeriod period{.StartDate = 1, .EndDate = -1};
    try {
        period = LoadEmploymentPeriod(empID);
    } catch (const ERecNotFoundError&) {
    }
    return periods_.emplace(empID, period).first->second;
}

void TCalendarBody::FillCalendarWeek(const std::vector<TCalendarUser>& users, bool first,
                                     const THolvaneReportListClass& rows) {
    const bool namesShown = ViewsOthers();
    for (const auto& row : rows.Items) {
        const int weekday = WeekdayIndex(row->WeekDate());
        const auto color = static_cast<report::TColor>(row->GetReasonColor());
        if (row->RecType() == "G") {
            const TDayItem global{TItemKind::Global, "Company " + Printable(row->GetReasonName()), color};
            // Works without looking at users, so the entry appears even when nobody is employed in
            // the period.
            if (fields_.GlobalsOncePerDay) {
                if (first) Insert(weekday, global, true);
                continue;
            }
            // Otherwise the day gets one line per user who is employed on it and has not had the
            // entry removed: three users with one removal give two equal lines.
            for (const TCalendarUser& user : users)
                if (!IsGlobalRemoved(removalList_, "G", user.ID, row->WeekDate(), row->ReasonID()) &&
                    EmployedOn(user.Period, row->WeekDate()))
                    Insert(weekday, global, true);
            continue;
        }
        const int user = FindUserIndex(users, row->EmpID);
        // In a department run the rows cover everybody, so those of people outside this department
        // are dropped here.
        if (user < 0) continue;
        std::string text = Printable(row->GetReasonName());
        if (namesShown) text = Printable(users[static_cast<size_t>(user)].Text) + " - " + text;
        Insert(weekday, {TItemKind::Entry, text, color}, false);
    }
}

void TCalendarBody::Insert(int weekday, TDayItem item, bool atTop) {
    auto& day = dayLists_[static_cast<size_t>(weekday)];
    // Each company entry goes to the very front, so one read later stands above one read earlier,
    // and above any department name.
    day.insert(atTop ? day.begin() : day.end(), std::move(item));
    maxRows_ = std::max(maxRows_, day.size());
}

TCalendarDateCell TCalendarBody::DateCell(rtl::TDateTime date) {
    const bool monthsShaded = !fields_.NewPagePerMonth;
    const rtl::TDateParts parts = rtl::DecodeDate(date);
    int& shade = dayShades_[static_cast<size_t>(WeekdayIndex(date))];
    // The first seven days of a month hit each weekday once, so each column flips once per month.
    // From a start in March, April 1 to 7 turn the columns from 0 to kMonthShade, and May 1 to 7
    // turn them back. A second call for the same date would undo the flip.
    if (monthsShaded && parts.Day <= kCalendarDays && parts.Month != firstMonth_)
        shade = shade == 0 ? kMonthShade : 0;
    return {CalendarDayText(date, monthsShaded, ProgramDateFormat), shade};
}

const std::string* TCalendarBody::StyleEntry(int weekday, size_t row) {
    const auto& day = dayLists_[static_cast<size_t>(weekday)];
    if (row >= day.size()) return nullptr;
    const TDayItem& item = day[row];
    // Company entries and department names are 9 point bold. Without view rights an entry is 9
    // point too; with them it keeps the 8 point font that the row loop set before asking.
    if (item.Kind != TItemKind::Entry) {
        report_.SetFont(kReportFace, 9);
        report_.SetBold(true);
    } else if (!ViewsOthers()) {
        report_.SetFont(kReportFace, 9);
    }
    // Set for each entry, so that no colour carries over from the cell before.
    report_.SetFontColor(fields_.UseReasonColors ? item.Color : report::clWindowText);
    return &item.Text;
}

}  // namespace

std::string CalendarDayText(rtl::TDateTime date, bool monthLabel, const std::string& dateFormat) {
    const rtl::TDateParts parts = rtl::DecodeDate(date);
    const std::string day = " " + std::to_string(parts.Day);
    if (!monthLabel || parts.Day != 1) return day;
    const std::string month =
        rtl::DefaultFormatSettings().ShortMonthNames[static_cast<size_t>(parts.Month - 1)];
    // The month goes on the side where the date format has it: "mm/dd/yyyy" gives " Jan 1" and
    // "dd.mm.yyyy" gives " 1 Jan". A format without a month letter puts the day first.
    const size_t m = dateFormat.find_first_of("mM");
    const size_t d = dateFormat.find_first_of("dD");
    return m < d ? " " + month + day : day + " " + month;
}

TReportBuilder CalendarReportBuilder() {
    // Both functions hold a copy of the pointer, so the page lives as long as either and both work
    // on the same one.
    auto page = std::make_shared<TCalendarPage>();
    return {.Header = [page](TPageWriter& report,
                             const TReportHost& host) { PrintCalendarPageHeader(report, *page, host); },
            .Body =
                [page](TPageWriter& report, const TReportHost& host) {
                    // The next run starts with the host's month heading again,
                    // also after a body that threw.
                    struct TMonthReset {
                        TCalendarPage& Page;
                        ~TMonthReset() { Page.MonthHeading.reset(); }
                    } reset{*page};
                    // Each run gets a new body, so day lists, shades and cached employment periods
                    // start empty.
                    TCalendarBody(report, *page, host).Print();
                }};
}

}  // namespace holvane
