// The employee reports written by the host to each kind of file and read
// back with the tools a user's programs would use: the PDF through poppler
// (text and a picture of the page), the RTF through LibreOffice, the HTML
// pages as text, with a name and a comment that hold markup characters.
#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/application_globals.h"
#include "report/support/external_tool.h"
#include "reports/support/employee_report_fixture.h"

namespace holvane::recordstest {
namespace {

// Writes one report of two employees to a file of each kind and reads it back with an outside tool
// or as plain text. SetUp adds employee 7 and two time-off entries, calls StartModule, then fills
// the shared fields; each test passes these and selection to RunToFile before opening the result.
// The settings give each employee a page of their own, so Ann Adams is on page 1 and Al Ng, whose
// name and comment hold markup characters, on page 2. The checks on page 2 rest on that order.
class EmployeeReportOutputs : public EmployeeReportTest {
protected:
    void SetUp() override {
        EmployeeReportTest::SetUp();
        Append("Employee", {{{"EmpID", 7},
                             {"LastName", "Ng <b>&"},
                             {"FirstName", "Al"},
                             {"DeptID", 2},
                             {"StartDate", rtl::EncodeDate(2024, 2, 1)}}});
        Append("Holvane", {EntryRow(7, rtl::EncodeDate(2026, 2, 10), 1, 8, "<b>& friends"),
                           EntryRow(1, rtl::EncodeDate(2026, 2, 11), 2, 4, "Dentist")});
        StartModule();
        fields.ReportKey = "Holvane";
        fields.StartDate = rtl::EncodeDate(2026, 1, 1);
        fields.EndDate = rtl::EncodeDate(2026, 3, 31);
        fields.DetailReport = true;
        fields.ByEmployee = true;
        fields.NewPage = true;
    }

    std::string Path(const char* name) const { return output_ / name; }

    TReportFields fields;
    // Each pair holds the listed name and the employee's ID; 7 must match the EmpID appended in
    // SetUp.
    const TSelectedIDs selection{{"Adams, Ann", 1}, {"Ng <b>&, Al", 7}};
};

TEST_F(EmployeeReportOutputs, PdfHoldsTheTextsAndDrawsEveryPage) {
    ASSERT_TRUE(RunToFile(fields, selection, TReportFileKind::PDF, Path("taken.pdf")));
    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", QString::fromStdString(Path("taken.pdf")), "-");
    for (const char* expected :
         {"Date: 12/13/2026", "Brantel Test Works", "Page: 1", "Page: 2", "Time Off Taken",
          "From 01/01/2026 to 03/31/2026 - Detail Report", "Ann Adams", "Al Ng <b>&", "02/11/2026", "Sick",
          "4.0", "Dentist", "<b>& friends", "Totals:"})
        EXPECT_NE(text.Output.find(expected), std::string::npos) << expected << "\n" << text.Output;
    // The options -f 2 -l 2 draw the second page alone, and -singlefile keeps the page number out
    // of the name, so the picture is page2.png.
    ASSERT_TOOL_RUNS(picture, "pdftoppm", "-png", "-r", "60", "-f", "2", "-l", "2", "-singlefile",
                     QString::fromStdString(Path("taken.pdf")), QString::fromStdString(Path("page2")));
    const QImage page(QString::fromStdString(Path("page2.png")));
    ASSERT_FALSE(page.isNull());
    // At 60 dots per inch a Letter page of 8.5 by 11 inches gives 510 by 660 pixels.
    EXPECT_EQ(page.width(), 510);
    EXPECT_EQ(page.height(), 660);
    if (const char* keep = std::getenv("HOLVANE_KEEP_PICTURES"))
        page.save(QString(keep) + "/taken_page2.png");
}

TEST_F(EmployeeReportOutputs, HtmlEscapesNamesAndComments) {
    ASSERT_TRUE(RunToFile(fields, selection, TReportFileKind::HTML, Path("taken.html")));
    // The HTML output has a file for each page, and the second one, with Al Ng, carries _2 in its
    // name.
    const std::string second = ReadFile(Path("taken_2.html"));
    EXPECT_NE(second.find("Al Ng &lt;b&gt;&amp;"), std::string::npos) << second;
    EXPECT_NE(second.find("&lt;b&gt;&amp; friends"), std::string::npos);
    // The search is for the tag and the ampersand together, so a lone bold tag elsewhere in the
    // page does not fail it.
    EXPECT_EQ(second.find("<b>&"), std::string::npos) << "no raw markup from the data";
}

TEST_F(EmployeeReportOutputs, RtfOpensInLibreOffice) {
    ASSERT_TRUE(RunToFile(fields, selection, TReportFileKind::RTF, Path("taken.rtf")));
    // The macro declares the variable text, whose Output the loop below searches.
    ASSERT_RTF_READS_BACK(text, Path("taken.rtf"), output_.Path());
    for (const char* expected : {"Brantel Test Works", "Page: 2", "Ann Adams", "Al Ng <b>&", "<b>& friends"})
        EXPECT_NE(text.Output.find(expected), std::string::npos) << expected << "\n" << text.Output;
}

}  // namespace
}  // namespace holvane::recordstest
