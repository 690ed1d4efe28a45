// The Time Off Taken report on the seeded data folder with a first quarter
// of 2026 busy enough for several pages: Adams and Brown of Sales take most
// weekdays off (Vacation or Sick), some with long comments; Clark of Office
// every other weekday, twice under a reason that is gone; Ng of Office has "<b>&" in
// his name and comment; Archive's only employee left before the period. A
// company holiday on 1 January counts for everyone but Brown, who withdrew.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/records/people/employee_record.h"
#include "app/reports/printouts/time_off_taken.h"
#include "platform/report/report_fonts.h"
#include "report/support/recorded_pages.h"
#include "reports/support/employee_report_fixture.h"

namespace holvane::recordstest {
namespace {

using report::TTextRun;

// Runs the Time Off Taken report over a busy first quarter of 2026 and checks its pages as text
// and as positioned runs. SetUp builds the entries by a counting pattern, so the totals and page
// breaks are the same on each run. A test picks detail or summary, employees or departments, and
// page breaks through Fields, calls Run with the matching selection and then reads PageTexts,
// which reflects the latest run and so must come after it. FindRun and Joined help to look at one
// text or at all pages together.
rtl::TDateTime Day(int month, int day) {
    return rtl::EncodeDate(2026, month, day);
}

// No reason with the ID 99 is added here; its entries print as "<Reason Not Found>" and must still
// be counted.
constexpr int32_t kVacation = 1, kSick = 2, kHoliday = 3, kGoneReason = 99;
constexpr int32_t kAdams = 1, kBrown = 2, kClark = 3, kNg = 7;

// Adds people and entries on top of the base fixture's data, then starts the module. The two
// selections at the end serve the two ways of grouping.
class TimeOffTaken : public EmployeeReportTest {
protected:
    void SetUp() override {
        EmployeeReportTest::SetUp();
        Append("Dept", {{{"DeptID", 3}, {"DeptName", "Archive"}, {"DeptCode", "A"}, {"ActiveFlag", true}}});
        // Gil Gone left on 30 June 2025 and is alone in Archive, so that department has nobody in
        // the period and must not print even when selected.
        Append("Employee", {{{"EmpID", 6},
                             {"LastName", "Gone"},
                             {"FirstName", "Gil"},
                             {"DeptID", 3},
                             {"StartDate", rtl::EncodeDate(2018, 1, 1)},
                             {"EndDate", rtl::EncodeDate(2025, 6, 30)}},
                            {{"EmpID", kNg},
                             {"LastName", "Ng <b>&"},
                             {"FirstName", "Al"},
                             {"DeptID", 2},
                             {"StartDate", rtl::EncodeDate(2024, 2, 1)}}});
        // An entry with employee 0 is a company holiday and counts for everyone; the same day and
        // reason under a negative ID, here -2, takes employee 2 out of it.
        std::vector<TSampleRow> entries{EntryRow(0, Day(1, 1), kHoliday, 8),
                                        EntryRow(-kBrown, Day(1, 1), kHoliday, 8),
                                        EntryRow(kClark, Day(1, 12), kSick, 4, "Dentist"),
                                        EntryRow(kClark, Day(2, 3), kGoneReason, 2),
                                        EntryRow(kClark, Day(3, 9), kGoneReason, 3),
                                        EntryRow(kNg, Day(2, 10), kVacation, 8, "<b>& friends")};
        int weekday = 0;
        for (rtl::TDateTime day = Day(1, 5); day <= Day(3, 31); day += 1) {
            // DayOfWeek counts from Sunday as 1, so 1 and 7 are the weekend.
            if (rtl::DayOfWeek(day) == 1 || rtl::DayOfWeek(day) == 7) continue;
            // Counts weekdays only, from 1 on Monday 5 January to 62 on Tuesday 31 March. The
            // remainders below are taken of this number, not of the date, so moving the start of
            // the loop changes all the entries and the golden text.
            ++weekday;
            // Every fifth weekday is Sick; as the count starts on a Monday, these are the Fridays.
            const int32_t reason = weekday % 5 == 0 ? kSick : kVacation;
            const std::string comment =
                weekday % 9 == 0 ? "Family trip to the coast; the return flight leaves on Sunday evening, so "
                                   "Monday morning may start late."
                                 : "";
            // Adams is off on three weekdays of four, 47 entries; Brown on two of three, 42; Clark
            // on every second one, 31.
            if (weekday % 4 != 0) entries.push_back(EntryRow(kAdams, day, reason, 8, comment));
            if (weekday % 3 != 0) entries.push_back(EntryRow(kBrown, day, reason, 4));
            if (weekday % 2 == 0) entries.push_back(EntryRow(kClark, day, kVacation, 2));
        }
        Append("Holvane", entries);
        StartModule();
    }

    TReportFields Fields(bool detail, bool byEmployee, bool newPage) const {
        TReportFields fields;
        fields.ReportKey = "Holvane";
        fields.StartDate = Day(1, 1);
        fields.EndDate = Day(3, 31);
        fields.DetailReport = detail;
        fields.ByEmployee = byEmployee;
        fields.NewPage = newPage;
        return fields;
    }

    const TSelectedIDs employees{{"Adams, Ann", kAdams}, {"Brown, Bob", kBrown}, {"Clark, Cy", kClark}};
    // Archive is selected on purpose, between the two departments that do print, to show that it
    // leaves no trace.
    const TSelectedIDs departments{{"Sales", 1}, {"Archive", 3}, {"Office", 2}};
};

// Looks for a run whose text matches exactly. If there is none, it returns a run that says which
// text is missing, so a later check that prints run.Text names it.
TTextRun FindRun(const std::vector<TTextRun>& runs, const std::string& text) {
    const auto found =
        std::find_if(runs.begin(), runs.end(), [&](const TTextRun& run) { return run.Text == text; });
    return found != runs.end() ? *found : TTextRun{.Text = "missing: " + text};
}

std::string Joined(const std::vector<std::string>& pages) {
    std::string all;
    // The line break after each page keeps its last line from joining the first line of the next.
    for (const std::string& page : pages) all += page + "\n";
    return all;
}

TEST_F(TimeOffTaken, DetailByEmployeeRunsOverPagesWithContinuedHeadingsAndEqualsItsGoldenText) {
    const auto pages = Run(Fields(true, true, false), employees);
    ASSERT_GT(pages.size(), 3u);
    const auto texts = PageTexts();
    EXPECT_EQ(LinesWith(texts[0], "Date: 12/13/2026").size(), 1u);
    EXPECT_EQ(LinesWith(texts[1], "Page: 2").size(), 1u);
    for (const std::string& page : texts)
        EXPECT_EQ(LinesWith(page, "From 01/01/2026 to 03/31/2026 - Detail Report").size(), 1u);
    // A break inside an employee repeats his name first thing on the page.
    size_t continued = 0;
    // Starts at the second page, as nothing can be continued on the first.
    for (size_t p = 1; p < pages.size(); ++p) {
        const auto runs = reporttest::ItemsOf<TTextRun>(pages[p]);
        // The column title Comments marks the end of the page's headings; runs below it belong to
        // the body.
        const double headingsY = FindRun(runs, "Comments").Y;
        // 99 lies below the foot of the page, so the first body run found replaces it.
        double firstY = 99;
        for (const TTextRun& run : runs)
            if (run.Y > headingsY) firstY = std::min(firstY, run.Y);
        for (const TTextRun& run : runs) {
            if (run.Text.find(" - Continued") == std::string::npos) continue;
            ++continued;
            // A continued name must be on the topmost body line; a lower one would mean that other
            // rows were printed before it.
            EXPECT_DOUBLE_EQ(run.Y, firstY) << run.Text << " on page " << p + 1;
            EXPECT_TRUE(run.Style & report::fsBold);
        }
    }
    EXPECT_GE(continued, 2u);
    const std::string all = Joined(texts);
    EXPECT_TRUE(LinesWith(all, "Sales").empty()) << "no department headings in employee runs";
    EXPECT_TRUE(LinesWith(all, "Opening").empty());
    EXPECT_TRUE(LinesWith(all, "Closing Balance may not").empty()) << "the footnote only with balances";
    ExpectGoldenText("taken_detail_by_employee.txt");
}

TEST_F(TimeOffTaken, TalliesCountEveryEntryOnceAtEachLevel) {
    Run(Fields(false, false, false), departments);
    const std::string all = Joined(PageTexts());
    // Clark: 4 h Sick, the company holiday and 5 h under the reason that is gone.
    const auto clark = all.substr(all.find("Clark, Cy"));
    EXPECT_NE(clark.find("Holiday"), std::string::npos);
    const auto missing = LinesWith(all, "<Reason Not Found>");
    // Clark alone has entries under the missing reason, 2 h and 3 h. The 5.0 therefore appears
    // once in his totals and once in those of his department, unchanged.
    ASSERT_EQ(missing.size(), 2u) << "his own totals and Office's";
    EXPECT_NE(missing[0].find("5.0"), std::string::npos) << missing[0];
    EXPECT_NE(missing[1].find("5.0"), std::string::npos) << missing[1];
    EXPECT_EQ(LinesWith(all, "Sales Totals").size(), 1u);
    EXPECT_EQ(LinesWith(all, "Office Totals").size(), 1u);
    EXPECT_TRUE(LinesWith(all, "Archive").empty()) << "a department without employees in the period";
    // Brown withdrew from the company holiday; Adams did not.
    const auto sales = all.substr(all.find("Sales"), all.find("Sales Totals") - all.find("Sales"));
    EXPECT_EQ(LinesWith(sales, "Holiday").size(), 1u) << sales;
    const auto salesTotals = all.substr(all.find("Sales Totals"));
    // The first Holiday line after the heading of the totals is that of Sales: 8.0 for Adams
    // alone, where counting Brown as well would give 16.0.
    EXPECT_NE(LinesWith(salesTotals, "Holiday").at(0).find("8.0"), std::string::npos);
}

TEST_F(TimeOffTaken, SummaryWithANewPagePerEmployeeNamesHimUnderTheTitleOnly) {
    const auto pages = Run(Fields(false, true, true), employees);
    const auto texts = PageTexts();
    // Each summary fits on one page, so three employees make three pages in the order of the
    // selection.
    ASSERT_EQ(texts.size(), 3u);
    const char* names[] = {"Ann Adams", "Bob Brown", "Cy Clark"};
    // The same people in the form used for a name line in the body. With a page per employee the
    // heading already names them, so this form must not appear.
    const char* listed[] = {"Adams, Ann", "Brown, Bob", "Clark, Cy"};
    for (size_t p = 0; p < texts.size(); ++p) {
        EXPECT_EQ(LinesWith(texts[p], names[p]).size(), 1u) << texts[p];
        EXPECT_TRUE(LinesWith(texts[p], listed[p]).empty()) << "no name line in the body";
        EXPECT_EQ(LinesWith(texts[p], "Summary Report").size(), 1u);
        EXPECT_EQ(LinesWith(texts[p], "Hours").size(), 1u) << "a single heading line";
        EXPECT_TRUE(LinesWith(texts[p], "Opening").empty());
    }
    // Title, period and heading are centred on the page and never overlap.
    const auto runs = reporttest::ItemsOf<TTextRun>(pages[1]);
    const TTextRun title = FindRun(runs, "Time Off Taken");
    const TTextRun period = FindRun(runs, "From 01/01/2026 to 03/31/2026 - Summary Report");
    const TTextRun heading = FindRun(runs, "Bob Brown");
    report::TTextMeasure measure;
    for (const TTextRun& run : {title, period, heading}) {
        // The start of the text plus half its measured width must be 4.25 inches, the middle of an
        // 8.5-inch page. The measure uses the run's own font, size and style, as any other would
        // shift the centre.
        EXPECT_NEAR(run.X + measure.Width(run.FontName, run.FontSize, run.Style, run.Text) / 2, 4.25, 1e-6)
            << run.Text;
        EXPECT_TRUE(run.Style & report::fsBold) << run.Text;
    }
    // Each line must begin at least one line height of 14-point text below the line before it; the
    // 1e-9 only allows for rounding.
    EXPECT_GE(period.Y, title.Y + report::LineHeightOf(14) - 1e-9);
    EXPECT_GE(heading.Y, period.Y + report::LineHeightOf(14) - 1e-9);
}

TEST_F(TimeOffTaken, DetailWithANewPagePerDepartmentHeadsEachPageWithIt) {
    Run(Fields(true, false, true), departments);
    const auto texts = PageTexts();
    ASSERT_GE(texts.size(), 2u);
    // The details of Sales run past the first page, so its totals line is not there yet and the
    // name occurs once.
    EXPECT_EQ(LinesWith(texts.front(), "Sales").size(), 1u) << "the heading only:\n" << texts.front();
    // The last page ends with "Office Totals", which also holds the name, hence two lines.
    EXPECT_EQ(LinesWith(texts.back(), "Office").size(), 2u) << "the heading and its totals:\n"
                                                            << texts.back();
    const std::string all = Joined(texts);
    EXPECT_TRUE(LinesWith(all, "Archive").empty());
    EXPECT_TRUE(LinesWith(all, " - Continued").size() >= 1u);
    // Employees cut by a page break are continued in the body, but the department is not, because
    // its name heads each page.
    EXPECT_TRUE(LinesWith(all, "Sales - Continued").empty()) << "no department heading in the body";
    EXPECT_EQ(LinesWith(all, "Sales Totals").size(), 1u);
    EXPECT_EQ(LinesWith(all, "Office Totals").size(), 1u);
    // Ng has a single entry in the quarter and is reached only through his department, not by
    // name.
    EXPECT_FALSE(LinesWith(all, "Ng <b>&, Al").empty()) << "employed in the period, in Office";
}

}  // namespace
}  // namespace holvane::recordstest
