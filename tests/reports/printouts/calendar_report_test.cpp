// The month calendar report over the main data module on the seeded folder,
// with early 2024 added: Sales (Adams, Brown, and Dunn who left on 10
// February), Office (Clark, Evans who starts on 1 March, and Wolfeschlegel-
// steinhausenbergerdorff, whose name is too long for a day). Adams and Clark
// are off on Thursday 1 February, the company on Wednesday 14 February (Brown
// withdrew), Adams trains on the 20th, Wolfe... is off on 5 March and Adams
// on 1 April. Pages are read back as a grid: one row per printed line below
// the day names, one text per day column.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "app/records/data/sample_data.h"
#include "app/reports/printouts/calendar_report.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "engine/components/engine_component.h"
#include "platform/report/html_renderer.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"
#include "platform/report/text_renderer.h"
#include "platform/rtl/clock.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "report/support/external_tool.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {
namespace {

using report::TReportPage;
using report::TShadeItem;
using report::TTextRun;
using TRow = std::array<std::string, kCalendarDays>;

constexpr double kFirstTab = 0.5;
// All seven columns have this width only in the "Even" mode, which the fixture chooses. ColumnAt
// relies on it.
constexpr double kEvenWidth = 10.0 / 7;  // landscape Letter less 0.45 and 0.55 inch
constexpr int32_t kTrainingColor = 0x00C000;
constexpr const char* kLongName = "Wolfeschlegelsteinhausenbergerdorff";

// 2024 is a leap year, so the February of these tests has 29 days.
rtl::TDateTime Day(int month, int day) {
    return rtl::EncodeDate(2024, month, day);
}

// Turns a horizontal position into a day column, 0 for Sunday. A text at 6.23 gives (6.23 - 0.5) /
// 1.43, about 4.01, and so column 4, Thursday. A position left of the first tab would give a
// negative column.
int ColumnAt(double x) {
    return static_cast<int>(std::floor((x - kFirstTab) / kEvenWidth));
}

class CalendarReport : public DataModuleTest {
protected:
    // Seeds the folder, starts the data module on it and sets up the globals and fields of a plain
    // run. The order matters: the rows are written over a connection of their own, which is closed
    // before the module opens the data.
    void SetUp() override {
        DataModuleTest::SetUp();
        {
            FixtureConnection connection(data_.Path());
            AppendRows(kFixtureSession, kFixtureDatabase, "Reason",
                       {{{"ReasonID", 4},
                         {"Reason", "Train <A&B>"},
                         {"ReasonCode", "T"},
                         {"ActiveFlag", true},
                         {"DisplayColor", kTrainingColor}}});
            const auto employee = [](int32_t id, const char* last, const char* first, int32_t dept,
                                     rtl::TDateTime start, rtl::TDateTime end) {
                TSampleRow row{{"EmpID", id},
                               {"LastName", last},
                               {"FirstName", first},
                               {"DeptID", dept},
                               {"StartDate", start}};
                // An end of 0 stands for an employee who is still there. The field is then left
                // out of the row, so that no end date is stored.
                if (end != 0) row.push_back({"EndDate", end});
                return row;
            };
            AppendRows(kFixtureSession, kFixtureDatabase, "Employee",
                       {employee(4, "Dunn", "Dee", 1, rtl::EncodeDate(2018, 1, 1), Day(2, 10)),
                        employee(5, "Evans", "Eve", 2, Day(3, 1), 0),
                        employee(6, kLongName, "Hubert", 2, rtl::EncodeDate(2010, 1, 1), 0)});
            // Builds a full day of 8 hours. Employee 0 with type G is the company's entry for
            // everyone, and -2 with type D takes employee 2, Brown, out of it; the entries of type
            // E belong to one employee.
            const auto entry = [](int32_t emp, rtl::TDateTime date, int32_t reason, const char* type) {
                return TSampleRow{{"EmpID", emp},
                                  {"WeekDate", date},
                                  {"ReasonID", reason},
                                  {"Hours", 8.0},
                                  {"RecType", type}};
            };
            AppendRows(
                kFixtureSession, kFixtureDatabase, "Holvane",
                {entry(1, Day(2, 1), 1, "E"), entry(3, Day(2, 1), 2, "E"), entry(0, Day(2, 14), 3, "G"),
                 entry(-2, Day(2, 14), 3, "D"), entry(1, Day(2, 20), 4, "E"), entry(6, Day(3, 5), 1, "E"),
                 entry(1, Day(4, 1), 1, "E")});
        }
        // The engine is made inactive after the seeding, so the module starts on it afresh.
        zeltra::GlobalEngine->SetActive(false);
        Start();
        // A fatal failure in SetUp keeps the test's body from running, so no test works without a
        // started module.
        ASSERT_FALSE(StartupFailed);
        // The global only borrows the module, which the fixture owns; TearDown clears it again.
        HolvaneDataMod = module_.get();
        ProgramDateFormat = "mm/dd/yyyy";
        // The markup characters are there for the HTML test, which looks for them escaped.
        OrganizationName = "Holvane <Test> & Co";
        UserRights = RightViewAll;
        // The host finds the builder by the report key, so this name and the ReportKey in the
        // fields must agree.
        services.Builders["Calendar"] = CalendarReportBuilder();
        fields.ReportKey = "Calendar";
        // From a Wednesday to a Thursday five weeks later, with the whole of February in between.
        // The entry on 1 April lies outside until a test moves the end.
        fields.StartDate = Day(1, 31);
        fields.EndDate = Day(3, 7);
        fields.GlobalsOncePerDay = true;
        fields.WidthMode = "Even";
    }

    void TearDown() override {
        // Cleared before the base class takes down the module, so that the global doesn't point to
        // a destroyed object.
        HolvaneDataMod = nullptr;
        DataModuleTest::TearDown();
    }

    // The pages of one run, as the host makes them.
    std::vector<TReportPage> Run(const TSelectedIDs& selection) {
        // Each run has a host of its own and takes the fields as they are at that moment, so a
        // test can change a field and run again.
        TReportHost host(nullptr, services);
        host.Fields = fields;
        host.SetSelectedIDs(selection);
        // The writer puts its pages into this stream and the reader takes them out again after
        // Execute, so the tests see what was recorded and not a rendered output.
        report::TMemorySnapshotStream stream;
        report::TPageWriter writer(stream);
        host.ConnectWriter(writer);
        writer.Execute();
        return report::TSnapshotReader(stream).ReadAllPages();
    }

    // The file of one kind, written by the host.
    void RunToFile(const TSelectedIDs& selection, TReportFileKind kind, const std::string& path) {
        TReportHost host(nullptr, services);
        // Keeps the status window from coming up during the test.
        host.Options.ShowStatus = false;
        host.Fields = fields;
        host.SetSelectedIDs(selection);
        ASSERT_TRUE(host.RunToFile(kind, path));
    }

    // The texts below the day names, a row per line.
    static std::vector<TRow> Grid(const TReportPage& page) {
        // The height of the day names must be known before any text can be placed, hence the two
        // passes over the items.
        double dayNames = 0;
        // The key is the height in thousandths of an inch. Texts of one line thus share a row
        // despite tiny rounding differences, and the map sorts the rows from top to bottom.
        std::map<long, TRow> rows;
        for (const auto& item : page.Items)
            if (const auto* run = std::get_if<TTextRun>(&item); run != nullptr && run->Text == "Sunday")
                dayNames = run->Y;
        for (const auto& item : page.Items) {
            const auto* run = std::get_if<TTextRun>(&item);
            // The small allowance keeps the day names themselves out of the grid, along with the
            // page header above them.
            if (run == nullptr || run->Y <= dayNames + 0.01) continue;
            rows[std::lround(run->Y * 1000)][static_cast<size_t>(ColumnAt(run->X))] = run->Text;
        }
        std::vector<TRow> grid;
        for (const auto& [y, row] : rows) grid.push_back(row);
        return grid;
    }

    // Matches the whole text, not a part of it. The result points into the page, so the page must
    // be kept in a variable for as long as the result is used.
    static const TTextRun* Find(const TReportPage& page, const std::string& text) {
        for (const auto& item : page.Items)
            if (const auto* run = std::get_if<TTextRun>(&item); run != nullptr && run->Text == text)
                return run;
        return nullptr;
    }

    // The lines of the day whose date text is given, below its date.
    static std::vector<std::string> DayLines(const std::vector<TRow>& grid, int column,
                                             const std::string& date) {
        std::vector<std::string> lines;
        bool inDay = false;
        for (const TRow& row : grid) {
            const std::string& text = row[static_cast<size_t>(column)];
            // Date texts begin with a blank and entries don't, which is how the days of a column
            // are told apart. A date row opens the day if it is the one asked for and closes it
            // otherwise, so the date has to be given with its blank, as in " 14".
            if (text.starts_with(" ")) {
                inDay = text == date;
            } else if (inDay && !text.empty()) {
                // Empty cells are left out. They arise where another day of the same week has more
                // lines.
                lines.push_back(text);
            }
        }
        return lines;
    }

    const TSelectedIDs departments{{"Sales", 1}, {"Office", 2}};
    rtl::TScopedFixedClock today{rtl::EncodeDate(2026, 12, 13)};
    TReportHostServices services;
    TReportFields fields;
};

// Columns of the grid, counted from 0 for Sunday.
constexpr int kTue = 2, kWed = 3, kThu = 4, kFri = 5, kSat = 6;

TEST_F(CalendarReport, APeriodAcrossMonthsLabelsAndShadesTheSecondMonth) {
    const std::vector<TReportPage> pages = Run(departments);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<TRow> grid = Grid(pages[0]);
    ASSERT_GE(grid.size(), 3u);
    // 31 January is a Wednesday, so the cells for Sunday to Tuesday stay empty. The month's name
    // appears where the month changes, not on the first date of the period.
    EXPECT_EQ(grid[0], (TRow{"", "", "", " 31", " Feb 1", " 2", " 3"})) << "three empty cells first";
    EXPECT_EQ(grid[1][kThu], "Adams, Ann - Vacation");
    EXPECT_EQ(grid[2][kThu], "Clark, Cy - Sick");
    const TRow* lastDates = nullptr;
    // The last row with a date under Sunday is the last week, 3 to 7 March. The first week has no
    // Sunday and can't be taken for it.
    for (const TRow& row : grid)
        if (row[0].starts_with(" ")) lastDates = &row;
    ASSERT_NE(lastDates, nullptr);
    EXPECT_EQ(*lastDates, (TRow{" 3", " 4", " 5", " 6", " 7", "", ""})) << "Friday and Saturday empty";

    // The date rows' shades: February's columns, neither January's nor March's.
    std::map<long, std::set<int>> shaded;
    // Collects the shaded columns for each height. A shade starts right on the edge of its column,
    // where rounding could place it in the one before, so it is looked up 0.01 further right.
    for (const auto& item : pages[0].Items)
        if (const auto* shade = std::get_if<TShadeItem>(&item); shade != nullptr && shade->Percent == 5)
            shaded[std::lround(shade->Top * 1000)].insert(ColumnAt(shade->Left + 0.01));
    ASSERT_FALSE(shaded.empty());
    // The map is sorted by height, so its first entry is the top week and its last the lowest week
    // with a shade, 25 February to 2 March.
    EXPECT_EQ(shaded.begin()->second, (std::set<int>{kThu, kFri, kSat})) << "the first week from 1 February";
    EXPECT_EQ(shaded.rbegin()->second, (std::set<int>{0, 1, 2, 3, 4})) << "to 29 February, not 1 and 2 March";

    // With the day first in the date format.
    ProgramDateFormat = "dd/mm/yyyy";
    // The format is read anew in each run, and with the day first the month's name follows the
    // day.
    EXPECT_EQ(Grid(Run(departments)[0])[0][kThu], " 1 Feb");
}

TEST_F(CalendarReport, ANewPagePerMonthPrintsALastFirstDayAloneUnderItsMonth) {
    fields.StartDate = Day(3, 1);
    fields.EndDate = Day(4, 1);
    // The period ends on the first day of a second month, so that month's page holds just one day.
    // 1 April is a Monday, column 1.
    fields.NewPagePerMonth = true;
    fields.ByEmployee = true;
    const std::vector<TReportPage> pages = Run({{"Adams, Ann", 1}});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(Find(pages[0], "  March 2024"), nullptr);
    EXPECT_NE(Find(pages[1], "  April 2024"), nullptr);
    EXPECT_EQ(Find(pages[1], "  March 2024"), nullptr);
    const std::vector<TRow> april = Grid(pages[1]);
    // One row for the dates and one for the entry; no empty weeks are printed after the last day.
    ASSERT_EQ(april.size(), 2u);
    EXPECT_EQ(april[0], (TRow{"", " 1", "", "", "", "", ""}));
    EXPECT_EQ(april[1][1], "Adams, Ann - Vacation");
    // 1 March is a Friday. It carries no month name here because the page names the month itself.
    EXPECT_EQ(Grid(pages[0])[0], (TRow{"", "", "", "", "", " 1", " 2"})) << "no month label, no shade";
    for (const TReportPage& page : pages)
        for (const auto& item : page.Items) EXPECT_FALSE(std::holds_alternative<TShadeItem>(item));
}

TEST_F(CalendarReport, GlobalsPrintOncePerDayOrForEachEmployeeWhoHasThem) {
    // Does a run and counts the company's entry in the cell of 14 February, a Wednesday. It also
    // sets ByEmployee in the shared fields, which therefore keeps its value for the next run.
    const auto companyOn14th = [&](const TSelectedIDs& selection, bool byEmployee = true) {
        fields.ByEmployee = byEmployee;
        const std::vector<std::string> lines = DayLines(Grid(Run(selection)[0]), kWed, " 14");
        return static_cast<int>(std::count(lines.begin(), lines.end(), "Company Holiday"));
    };
    const TSelectedIDs employees{{"Adams, Ann", 1}, {"Clark, Cy", 3}, {"Brown, Bob", 2}};
    EXPECT_EQ(companyOn14th(departments, false), 1);
    EXPECT_EQ(companyOn14th(employees), 1);
    fields.GlobalsOncePerDay = false;
    // Adams, Clark and Wolfe...; not Brown (withdrew), Dunn (gone), Evans (not yet).
    EXPECT_EQ(companyOn14th(departments, false), 3);
    // Of the three chosen employees Brown withdrew, which leaves Adams and Clark.
    EXPECT_EQ(companyOn14th(employees), 2);

    // The first employee chosen is not employed in the period: the globals
    // still print once per day.
    fields.GlobalsOncePerDay = true;
    // With this end the period is over before Evans starts on 1 March. Up to 7 March she would be
    // employed in part of it.
    fields.EndDate = Day(2, 20);
    EXPECT_EQ(companyOn14th({{"Evans, Eve", 5}}), 1);
    EXPECT_EQ(companyOn14th({{"Evans, Eve", 5}, {"Clark, Cy", 3}}), 1);
    fields.GlobalsOncePerDay = false;
    // Counted for each employee, the entry needs someone employed on that day, and Evans isn't.
    EXPECT_EQ(companyOn14th({{"Evans, Eve", 5}}), 0);
}

TEST_F(CalendarReport, DepartmentLinesShowOnlyOverTheirEntries) {
    fields.IncludeDeptNames = true;
    fields.UseReasonColors = true;
    const TReportPage page = Run(departments)[0];
    const std::vector<TRow> grid = Grid(page);
    // A department's name comes once above its entries, and the departments follow the order of
    // the selection.
    EXPECT_EQ(DayLines(grid, kThu, " Feb 1"),
              (std::vector<std::string>{"Sales", "Adams, Ann - Vacation", "Office", "Clark, Cy - Sick"}));
    EXPECT_EQ(DayLines(grid, kTue, " 20"), (std::vector<std::string>{"Sales", "Adams, Ann - Train <A&B>"}));
    EXPECT_EQ(DayLines(grid, kWed, " 14"), (std::vector<std::string>{"Company Holiday"}))
        << "the company's day names no department";
    EXPECT_TRUE(DayLines(grid, kFri, " 2").empty()) << "no name over a day without entries";

    const TTextRun* sales = Find(page, "Sales");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->FontSize, 9);
    EXPECT_TRUE(sales->Style & report::fsBold);
    const TTextRun* training = Find(page, "Adams, Ann - Train <A&B>");
    // A failed ASSERT ends the test here, so the lines below never follow a null pointer.
    ASSERT_NE(training, nullptr);
    EXPECT_EQ(training->FontSize, 8) << "names shown: the smaller font";
    // UseReasonColors gives the entry the display color that SetUp stored with its reason.
    EXPECT_EQ(training->Color, static_cast<uint32_t>(kTrainingColor));
}

TEST_F(CalendarReport, LongTextsAreCutToTheirColumnNeverWrapped) {
    const TReportPage page = Run(departments)[0];
    const std::vector<TRow> grid = Grid(page);
    // The text as it would be printed if it had room; the line in the calendar has to be a shorter
    // beginning of it.
    const std::string full = std::string(kLongName) + ", Hubert - Vacation";
    int found = 0;
    for (const TRow& row : grid) {
        const std::string& text = row[kTue];
        // 5 March is a Tuesday, so the entry is looked for in that column only.
        if (!text.starts_with("Wolfe")) continue;
        ++found;
        EXPECT_LT(text.size(), full.size());
        EXPECT_EQ(full.rfind(text, 0), 0u) << text;
    }
    EXPECT_EQ(found, 1) << "one line, not wrapped";

    // An employee's own view: the reason alone, in the larger font.
    UserRights = RightViewOwn;
    fields.ByEmployee = true;
    const TReportPage own = Run({{"Adams, Ann", 1}})[0];
    const TTextRun* vacation = Find(own, "Vacation");
    ASSERT_NE(vacation, nullptr);
    EXPECT_EQ(vacation->FontSize, 9);
    // The name is left out of the entry, not just added to it on another line.
    EXPECT_EQ(Find(own, "Adams, Ann - Vacation"), nullptr);
}

// Reads the file in binary mode, so line ends are compared as they were written. A file that can't
// be opened gives an empty text, and the comparisons then fail.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// To renew the golden file after a wanted change, run the test with
// HOLVANE_UPDATE_GOLDEN=1 and review the diff.
TEST_F(CalendarReport, TextOutputEqualsTheGoldenFileAndHtmlIsEscaped) {
    ostest::TempFolder folder;
    RunToFile(departments, TReportFileKind::TXT, folder / "calendar.txt");
    const std::string text = ReadFile(folder / "calendar.txt");
    const std::string golden = std::string(HOLVANE_REPORTS_TEST_DATA) + "/golden/calendar_report.txt";
    // The stream is a temporary that is closed at the end of this statement, so the comparison
    // below already reads the renewed file.
    if (std::getenv("HOLVANE_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(golden));

    RunToFile(departments, TReportFileKind::HTML, folder / "calendar.html");
    const std::string html = ReadFile(folder / "calendar.html");
    EXPECT_NE(html.find("Train &lt;A&amp;B&gt;"), std::string::npos);
    EXPECT_NE(html.find("Holvane &lt;Test&gt; &amp; Co"), std::string::npos);
    // The escaped form alone would not show that the raw text is gone, so that is checked too.
    EXPECT_EQ(html.find("<A&B>"), std::string::npos);
}

TEST_F(CalendarReport, PdfAndRtfHoldTheCalendarsTexts) {
    ostest::TempFolder folder;
    fields.NewPagePerMonth = true;
    // The other width mode is used here; the texts are searched in the whole output, so no column
    // has to be worked out.
    fields.WidthMode = "Weekend";
    // The period now touches January, February, March and April, and with a page for each month
    // that makes four pages.
    fields.EndDate = Day(4, 1);
    const TSelectedIDs selection{{"Sales", 1}};
    RunToFile(selection, TReportFileKind::PDF, folder / "calendar.pdf");
    RunToFile(selection, TReportFileKind::RTF, folder / "calendar.rtf");
    const std::vector<std::string> expected{"Time Off Calendar",
                                            "From 01/31/2024 to 04/01/2024",
                                            "January 2024",
                                            "April 2024",
                                            "Sunday",
                                            "Wednesday",
                                            "Company Holiday",
                                            "Adams, Ann - Vacation"};

    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", QString::fromStdString(folder / "calendar.pdf"), "-");
    for (const std::string& each : expected) EXPECT_NE(text.Output.find(each), std::string::npos) << each;
    // pdftotext ends each page with a form feed, so counting them counts the pages.
    EXPECT_EQ(std::count(text.Output.begin(), text.Output.end(), '\f'), 4) << "January to April";
    // The first page as a picture for a person to look at.
    const QString picture = QString::fromStdString(folder / "calendar-page1");
    // The options -f 2 and -l 2 pick the second page, February, as January has the first.
    ASSERT_TOOL_RUNS(png, "pdftoppm", "-png", "-r", "60", "-f", "2", "-l", "2", "-singlefile",
                     QString::fromStdString(folder / "calendar.pdf"), picture);
    const QImage page(picture + ".png");
    EXPECT_GT(page.width(), page.height()) << "landscape";
    // A folder named in this variable receives a copy of the picture.
    if (const char* shots = std::getenv("HOLVANE_SCREENSHOTS"))
        page.save(QString(shots) + "/calendar-february.png");

    ASSERT_RTF_READS_BACK(rtf, folder / "calendar.rtf", folder / "rtf");
    for (const std::string& each : expected) EXPECT_NE(rtf.Output.find(each), std::string::npos) << each;
}

// Calls the two layout functions directly, without a database or a page writer.
TEST(CalendarLayout, DayWidthsAndDayTexts) {
    const TDayWidths even = CalendarDayWidths("Even", 10, 1);
    for (const double width : even) EXPECT_DOUBLE_EQ(width, 10.0 / 7);
    const TDayWidths weekend = CalendarDayWidths("Weekend", 10, 1);
    // Saturday and Sunday take the given 1 inch each, and the other five days share the rest: (10
    // - 2) / 5 = 1.6.
    EXPECT_EQ(weekend, (TDayWidths{1, 1.6, 1.6, 1.6, 1.6, 1.6, 1}));
    EXPECT_EQ(CalendarDayText(Day(2, 1), true, "mm/dd/yyyy"), " Feb 1");
    // The place of the day in the format decides the order, whichever separator it uses.
    EXPECT_EQ(CalendarDayText(Day(2, 1), true, "dd.mm.yyyy"), " 1 Feb");
    EXPECT_EQ(CalendarDayText(Day(2, 1), false, "mm/dd/yyyy"), " 1");
    // The month's name needs both the flag and the first day of a month, so the 2nd stays without
    // it.
    EXPECT_EQ(CalendarDayText(Day(2, 2), true, "mm/dd/yyyy"), " 2");
}

}  // namespace
}  // namespace holvane::recordstest
