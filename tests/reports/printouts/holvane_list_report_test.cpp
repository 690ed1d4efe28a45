// The time-off list printout from rows the tests fill as the window does:
// the heading, the three columns, global rows, colours by the printer, pages
// and the file outputs.
#include "app/reports/printouts/holvane_list_report.h"

#include <QImage>

#include "report/support/external_tool.h"
#include "reports/support/printout_fixture.h"
#include "reports/support/report_runs.h"
#include "support/temp_folder.h"

namespace holvane::printouttest {
namespace {

// Fills a fake list grid with rows of text, runs the time-off list report and checks the lines,
// colours and files that come out. SetUp registers the builder, picks employee 1 and the year
// 2026, and hands the report the address of the fixture's grid, so a test can change rows,
// employee or printer and simply run again. A printed page starts with the common header and the
// heading line, and the list rows follow from the third line on. Each row prints three texts:
// date, reason and hours.
constexpr uint32_t kVacationBlue = 0xC00000;
constexpr uint32_t kHolidayGreen = 0x00A000;

class HolvaneList : public PrintoutTest {
protected:
    void SetUp() override {
        PrintoutTest::SetUp();
        services.Builders["HolvaneList"] = HolvaneListReportBuilder();
        fields.ReportKey = "HolvaneList";
        fields.ListEmpID = 1;
        fields.ListYear = 2026;
        fields.ListGrid = &grid;
        // The cells are texts, as in the window: date, reason, hours and a type code come first,
        // and the last is the colour as a decimal number. The row with the code "G*" is the one
        // that prints with " - Global" after its reason.
        grid.Rows = {{"01/02/2026", "Vacation", "8.0", "E", "1", QString::number(kVacationBlue)},
                     {"01/19/2026", "Holiday", "8.0", "G*", "3", QString::number(kHolidayGreen)},
                     {"02/03/2026", "Train <A&B>", "-4.5", "E*", "4", "255"}};
    }

    // The lines below the common header.
    static std::vector<TPrintedLine> Rows(const report::TReportPage& page) {
        const std::vector<TPrintedLine> lines = Lines(page);
        // The first two lines are the header and the heading. The size test keeps begin() + 2 from
        // running past the end on a shorter page.
        return lines.size() < 2 ? std::vector<TPrintedLine>{}
                                : std::vector<TPrintedLine>(lines.begin() + 2, lines.end());
    }

    TFakeListGrid grid;
};

TEST_F(HolvaneList, TheHeadingThenDateReasonAndHoursAndGlobalsEndInGlobal) {
    const std::vector<report::TReportPage> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<TPrintedLine> lines = Lines(pages[0]);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Joined(lines[0]), "Date: 12/13/2026 | Brantel <Test> & Works | Page: 1");
    EXPECT_EQ(Joined(lines[1]), "Ann Adams - 2026");
    EXPECT_EQ(Joined(lines[2]), "01/02/2026 | Vacation | 8.0");
    EXPECT_EQ(Joined(lines[3]), "01/19/2026 | Holiday - Global | 8.0");
    EXPECT_EQ(Joined(lines[4]), "02/03/2026 | Train <A&B> | -4.5");
    for (size_t row = 2; row < lines.size(); ++row) {
        EXPECT_NEAR(lines[row][0].X, 0.52, 0.005);
        EXPECT_NEAR(lines[row][1].X, 1.77, 0.005);
        EXPECT_GT(lines[row][2].X, 6.0) << "the hours at the right of their column";
    }
    // "-4.5" is one character longer than "8.0"; both end at the same right edge, so it must begin
    // further left.
    EXPECT_LT(lines[4][2].X, lines[2][2].X) << "right-aligned: the longer text starts further left";

    // An employee ID of 0 stands for the global list, and the heading then names no employee.
    fields.ListEmpID = 0;
    EXPECT_EQ(Joined(Lines(Run()[0])[1]), "Global Time Off - 2026");
}

TEST_F(HolvaneList, ReasonsPrintInTheirColoursOnlyOnAColourPrinter) {
    // Each call runs the report again, so it sees the printer set just before. The colours come
    // back in print order, three to a row.
    const auto colors = [&] {
        std::vector<uint32_t> found;
        for (const TPrintedLine& line : Rows(Run()[0]))
            for (const TPrintedText& text : line) found.push_back(text.Color);
        return found;
    };
    // Three rows of three texts give nine colours.
    EXPECT_EQ(colors(), std::vector<uint32_t>(9, 0u)) << "the default printer prints in black";
    printer = "Color Ink";
    // Only the middle text of each row, the reason, takes the colour from the grid; date and hours
    // stay black.
    EXPECT_EQ(colors(), (std::vector<uint32_t>{0, kVacationBlue, 0, 0, kHolidayGreen, 0, 0, 255, 0}));
    printer = "Mono Laser";
    EXPECT_EQ(colors(), std::vector<uint32_t>(9, 0u));
}

TEST_F(HolvaneList, ALongListGoesOnOverPagesEachUnderTheHeading) {
    grid.Rows.clear();
    for (int row = 0; row < 150; ++row)
        grid.Rows.push_back({QString("Row %1").arg(row), "Vacation", "8.0", "E", "1", "0"});
    const std::vector<report::TReportPage> pages = Run();
    // At least three pages are wanted, so that a page with neither the start nor the end of the
    // list is checked as well.
    ASSERT_GT(pages.size(), 2u);
    // The counter is not reset between pages: a row that is skipped, repeated or moved at a page
    // break makes the comparisons after it fail.
    int next = 0;
    for (size_t page = 0; page < pages.size(); ++page) {
        const std::vector<TPrintedLine> lines = Lines(pages[page]);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[0].back().Text, "Page: " + std::to_string(page + 1));
        EXPECT_EQ(Joined(lines[1]), "Ann Adams - 2026");
        for (size_t line = 2; line < lines.size(); ++line)
            EXPECT_EQ(lines[line][0].Text, "Row " + std::to_string(next++));
        // Rows must stop above the bottom margin; the last one on a page may start no lower than
        // 10.5 inches.
        EXPECT_LE(lines.back()[0].Y, 10.5);
    }
    EXPECT_EQ(next, 150) << "every row once, in the grid's order";
}

TEST_F(HolvaneList, FilesHoldTheListAndHtmlIsEscaped) {
    const ostest::TempFolder folder;
    RunToFile(TReportFileKind::TXT, folder / "list.txt");
    // The plain text output is compared as a whole with a stored file, so a wanted change of
    // layout needs that file updated too.
    ExpectGoldenText(folder / "list.txt", "holvane_list.txt");

    RunToFile(TReportFileKind::HTML, folder / "list.html");
    const std::string html = reportstest::ReadFile(folder / "list.html");
    EXPECT_NE(html.find("Train &lt;A&amp;B&gt;"), std::string::npos);
    // The raw form must be absent as well, since a page could hold the escaped text in one place
    // and the bare one in another.
    EXPECT_EQ(html.find("<A&B>"), std::string::npos);

    const std::vector<std::string> expected{"Ann Adams - 2026", "01/02/2026", "Holiday - Global",
                                            "Train <A&B>", "-4.5"};
    RunToFile(TReportFileKind::PDF, folder / "list.pdf");
    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", QString::fromStdString(folder / "list.pdf"), "-");
    for (const std::string& each : expected) EXPECT_NE(text.Output.find(each), std::string::npos) << each;
    const QString picture = QString::fromStdString(folder / "list");
    // With -singlefile the tool adds just .png to the given name, which is the file opened below.
    ASSERT_TOOL_RUNS(png, "pdftoppm", "-png", "-r", "60", "-singlefile",
                     QString::fromStdString(folder / "list.pdf"), picture);
    const QImage page(picture + ".png");
    EXPECT_LT(page.width(), page.height()) << "portrait";
    if (const char* shots = std::getenv("HOLVANE_SCREENSHOTS"))
        page.save(QString(shots) + "/list-printout.png");

    RunToFile(TReportFileKind::RTF, folder / "list.rtf");
    // LibreOffice's result goes to a subfolder, apart from the files written above.
    ASSERT_RTF_READS_BACK(rtf, folder / "list.rtf", folder / "rtf");
    for (const std::string& each : expected) EXPECT_NE(rtf.Output.find(each), std::string::npos) << each;
}

}  // namespace
}  // namespace holvane::printouttest
