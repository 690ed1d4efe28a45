// The month-at-a-glance printout from grids the tests fill as the window
// does: where the weeks start and end, the lines of a day as the grid keeps
// them, the three width modes, weeks kept whole across pages, and the file
// outputs. February 2026 starts on a Sunday and ends on a Saturday; May 2026
// starts on a Friday and ends on a Sunday.
#include "app/reports/printouts/glance_report.h"

#include <QImage>
#include <cmath>

#include "app/ui/application_globals.h"
#include "report/support/external_tool.h"
#include "reports/support/printout_fixture.h"
#include "reports/support/report_runs.h"
#include "support/temp_folder.h"

namespace holvane::printouttest {
namespace {

// Fills a fake month grid, runs the glance report on it and checks the printed texts by wording,
// position and style. SetUp ties the builder to the report key and shows February 2026; a test
// then adds lines to that grid or shows another one before it calls Run. Body cuts a page down to
// the rows under the day names, and Column and IsDateRow tell which day and which kind of row a
// text belongs to. Positions and widths are in inches from the left edge of the page.
constexpr double kFirstTab = 0.5;
// Seven equal columns share ten inches, about 1.43 inches each.
constexpr double kEvenWidth = 10.0 / 7;
constexpr int kTuesday = 2;

class GlanceReport : public PrintoutTest {
protected:
    void SetUp() override {
        PrintoutTest::SetUp();
        // The builder is stored under the same key that goes into ReportKey, so the two strings
        // must change together.
        services.Builders["Glance"] = GlanceReportBuilder();
        fields.ReportKey = "Glance";
        fields.WidthMode = "Even";
        Show(february, 2026, 2);
    }

    // Only the grid's address is kept, so the grid must live until the last Run that uses it.
    // Lines added to it after this call still reach the report.
    void Show(const TFakeGlanceGrid& grid, int year, int month) {
        fields.GlanceGrid = &grid;
        fields.StartDate = rtl::EncodeDate(year, month, 1);
    }

    // The lines below the day names.
    static std::vector<TPrintedLine> Body(const report::TReportPage& page) {
        std::vector<TPrintedLine> lines = Lines(page);
        const auto names = std::find_if(lines.begin(), lines.end(), [](const TPrintedLine& line) {
            // The row of day names is known by its first text, Sunday. A page without it gives an
            // empty list, which the callers' size checks then report.
            return !line.empty() && line.front().Text == "Sunday";
        });
        return names == lines.end() ? std::vector<TPrintedLine>{}
                                    : std::vector<TPrintedLine>(names + 1, lines.end());
    }

    static int Column(const TPrintedText& text) {
        // Holds for even widths only. A Friday date stands near 0.5 + 5 * 1.4286 + 0.02 = 7.663;
        // less the first tab and divided by the width this is 5.01, and floor gives 5.
        return static_cast<int>(std::floor((text.X - kFirstTab) / kEvenWidth));
    }

    static bool IsDateRow(const TPrintedLine& line) {
        // Dates are printed with a leading space, as in " 1" or " 22", and the entry texts used
        // here have none. That space is all that tells the two kinds of row apart.
        return !line.empty() && line.front().Text.starts_with(" ");
    }

    TFakeGlanceGrid february{2026, 2};
};

TEST_F(GlanceReport, WeeksStartOnTheFirstDayAndEndOnTheLast) {
    const std::vector<report::TReportPage> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<TPrintedLine> lines = Lines(pages[0]);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Joined(lines[1]), "Month At A Glance");
    EXPECT_EQ(Joined(lines[2]), "February 2026");
    std::vector<TPrintedLine> body = Body(pages[0]);
    // The 28 days from a Sunday fill four weeks exactly, and without entries each week is a single
    // row of dates.
    ASSERT_EQ(body.size(), 4u) << "four weeks, no entries";
    EXPECT_EQ(Joined(body[0]), " 1 |  2 |  3 |  4 |  5 |  6 |  7");
    EXPECT_EQ(Column(body[0].front()), 0) << "no empty cells before a Sunday";
    EXPECT_EQ(Joined(body[3]), " 22 |  23 |  24 |  25 |  26 |  27 |  28");

    const TFakeGlanceGrid may(2026, 5);
    Show(may, 2026, 5);
    body = Body(Run()[0]);
    // May has two days in its first week, then four full weeks for days 3 to 30, and day 31 alone:
    // six rows.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(Joined(body[0]), " 1 |  2");
    // Columns count from Sunday as 0, so Friday is 5.
    EXPECT_EQ(Column(body[0].front()), 5) << "Friday";
    EXPECT_EQ(Joined(body[5]), " 31") << "a one-day last week";
    EXPECT_EQ(Column(body[5].front()), 0);
}

TEST_F(GlanceReport, EachLineOfADayPrintsWholeAndCompanyLinesInBold) {
    // The 10th is a Tuesday and the 12th the Thursday of the same week, so their lines share the
    // week's entry rows.
    february.AddLine(10, "*Company*,  - Holiday");
    february.AddLine(10, "Dunn|Fox, Dee - Training");
    february.AddLine(10, "Adams, Ann - Vacation");
    february.AddLine(12, "Wolfeschlegelsteinhausenbergerdorff, Hubert - Vacation");
    const std::vector<TPrintedLine> body = Body(Run()[0]);
    // The week is as tall as its busiest day: the 10th has three lines, so rows 2 to 4 hold
    // entries and row 5 is the next row of dates.
    ASSERT_EQ(body.size(), 4u + 3u) << "the second week has three entry rows";
    EXPECT_TRUE(IsDateRow(body[1]));
    const std::vector<std::string> tuesday{Joined(body[2]), Joined(body[3]), Joined(body[4])};
    // The first entry row holds a text for the 10th and one for the 12th. That is why the company
    // line is compared through its own text and not through tuesday[0], which joins both.
    ASSERT_EQ(body[2].size(), 2u);
    // The grid's "*Company*,  - Holiday" loses its asterisks, comma and dash in print.
    EXPECT_EQ(body[2][0].Text, "Company Holiday");
    // The bar belongs to the surname and must neither split the text nor vanish.
    EXPECT_EQ(tuesday[1], "Dunn|Fox, Dee - Training");
    EXPECT_EQ(tuesday[2], "Adams, Ann - Vacation");
    EXPECT_TRUE(IsDateRow(body[5]));

    const TPrintedText& company = body[2][0];
    EXPECT_EQ(Column(company), kTuesday);
    EXPECT_TRUE(company.Bold);
    EXPECT_EQ(company.FontSize, 9);
    const TPrintedText& training = body[3][0];
    EXPECT_FALSE(training.Bold);
    EXPECT_EQ(training.FontSize, 8);
    EXPECT_EQ(training.Color, 0u) << "no colours";
    // The long name is cut to its column, less 0.03 inch.
    const std::string& cut = body[2][1].Text;
    EXPECT_LT(cut.size(), std::string("Wolfeschlegelsteinhausenbergerdorff, Hubert - Vacation").size());
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // printed text is the beginning of the full one.
    EXPECT_EQ(std::string("Wolfeschlegelsteinhausenbergerdorff, Hubert - Vacation").rfind(cut, 0), 0u);
}

TEST_F(GlanceReport, CustomWidthsKeepTheGridsProportionsOverTenInches) {
    // The widths add up to 600, so 40 becomes 0.667 inch, 100 becomes 1.667 and 60 becomes 1.0,
    // ten inches in all.
    february.Widths = {40, 100, 100, 100, 100, 100, 60};
    const TDayWidths custom = GlanceDayWidths("Custom", february, 10, 1);
    const TDayWidths expected{10 * 40 / 600.0,  10 * 100 / 600.0, 10 * 100 / 600.0, 10 * 100 / 600.0,
                              10 * 100 / 600.0, 10 * 100 / 600.0, 10 * 60 / 600.0};
    for (size_t col = 0; col < custom.size(); ++col) EXPECT_NEAR(custom[col], expected[col], 1e-9) << col;
    EXPECT_EQ(GlanceDayWidths("Even", february, 10, 1), CalendarDayWidths("Even", 10, 1));
    EXPECT_EQ(GlanceDayWidths("Weekend", february, 10, 1), CalendarDayWidths("Weekend", 10, 1));
    // With a sum of zero there are no proportions to keep, and the even widths take over.
    february.Widths.fill(0);
    EXPECT_EQ(GlanceDayWidths("Custom", february, 10, 1), CalendarDayWidths("Even", 10, 1))
        << "a grid without widths prints even columns";

    // The dates stand at the custom cells' left edges.
    february.Widths = {40, 100, 100, 100, 100, 100, 60};
    fields.WidthMode = "Custom";
    const TPrintedLine firstWeek = Body(Run()[0])[0];
    // February starts on a Sunday, so the first week has a date in each of the seven cells and the
    // index is also the column.
    ASSERT_EQ(firstWeek.size(), 7u);
    double left = kFirstTab;
    for (size_t col = 0; col < firstWeek.size(); ++col) {
        // A text stands 0.02 inch inside its cell. The second date, for example, is expected at
        // 0.5 + 0.667 + 0.02 = 1.187.
        EXPECT_NEAR(firstWeek[col].X, left + 0.02, 0.005) << col;
        left += expected[col];
    }
}

TEST_F(GlanceReport, AWeekThatDoesNotFitStartsOnTheNextPageWhole) {
    // The days filled are 3, 10, 17 and 24, a Tuesday in each week. With 24 lines apiece, a week
    // takes 25 rows including its dates.
    for (int day = 1; day <= 28; day += 7)
        for (int entry = 1; entry <= 24; ++entry) february.AddLine(day + 2, QString("Person %1").arg(entry));
    const std::vector<report::TReportPage> pages = Run();
    ASSERT_GT(pages.size(), 1u);
    int weeks = 0;
    for (const report::TReportPage& page : pages) {
        const std::vector<TPrintedLine> body = Body(page);
        ASSERT_FALSE(body.empty());
        for (size_t line = 0; line < body.size(); ++line) {
            if (!IsDateRow(body[line])) continue;
            ++weeks;
            // The 24th entry stands 24 rows below the dates. If a week were split over two pages,
            // that index would lie beyond this page's rows, so the check must come before the
            // access.
            ASSERT_LT(line + 24, body.size()) << "the week's entries are on its page";
            EXPECT_EQ(Joined(body[line + 24]), "Person 24");
        }
    }
    // The count runs over all pages, so a week lost or printed twice shows here.
    EXPECT_EQ(weeks, 4);
}

TEST_F(GlanceReport, FilesHoldTheMonthAndHtmlIsEscaped) {
    february.AddLine(10, "*Company*,  - Holiday");
    february.AddLine(10, "Dunn|Fox, Dee - Train <A&B>");
    february.AddLine(27, "Adams, Ann - Vacation");
    const ostest::TempFolder folder;
    RunToFile(TReportFileKind::TXT, folder / "glance.txt");
    ExpectGoldenText(folder / "glance.txt", "glance_report.txt");

    RunToFile(TReportFileKind::HTML, folder / "glance.html");
    const std::string html = reportstest::ReadFile(folder / "glance.html");
    EXPECT_NE(html.find("Dunn|Fox, Dee - Train &lt;A&amp;B&gt;"), std::string::npos);
    // The company name in the page header holds markup characters too and must be escaped like the
    // entries.
    EXPECT_NE(html.find("Brantel &lt;Test&gt; &amp; Works"), std::string::npos);
    EXPECT_EQ(html.find("<A&B>"), std::string::npos);

    const std::vector<std::string> expected{
        "Month At A Glance",           "February 2026",        "Sunday", "Saturday", "Company Holiday",
        "Dunn|Fox, Dee - Train <A&B>", "Adams, Ann - Vacation"};
    RunToFile(TReportFileKind::PDF, folder / "glance.pdf");
    // The final dash sends the text to standard output, which is where text.Output gets it from.
    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", QString::fromStdString(folder / "glance.pdf"), "-");
    for (const std::string& each : expected) EXPECT_NE(text.Output.find(each), std::string::npos) << each;
    // The page as a picture for a person to look at.
    const QString picture = QString::fromStdString(folder / "glance");
    ASSERT_TOOL_RUNS(png, "pdftoppm", "-png", "-r", "60", "-singlefile",
                     QString::fromStdString(folder / "glance.pdf"), picture);
    const QImage page(picture + ".png");
    EXPECT_GT(page.width(), page.height()) << "landscape";
    // The picture is kept only when the variable names a folder; otherwise it stays in the
    // temporary folder.
    if (const char* shots = std::getenv("HOLVANE_SCREENSHOTS"))
        page.save(QString(shots) + "/glance-printout.png");

    RunToFile(TReportFileKind::RTF, folder / "glance.rtf");
    ASSERT_RTF_READS_BACK(rtf, folder / "glance.rtf", folder / "rtf");
    for (const std::string& each : expected) EXPECT_NE(rtf.Output.find(each), std::string::npos) << each;
}

}  // namespace
}  // namespace holvane::printouttest
