// The sample report as PDF, read back with poppler's tools: its texts, its
// pages, its fonts, and pixels of its boxes, shading and image.
#include "platform/report/pdf_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "platform/report/report_errors.h"
#include "platform/report/snapshot_stream.h"
#include "report/support/external_tool.h"
#include "report/support/sample_report.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

// The PDF is written once for the suite; every test only reads it.
class SamplePdf : public testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, so the fairly slow recording
    // and rendering are not repeated per test. The folder must be made first, because Pdf()
    // dereferences folder_ to build the output path.
    static void SetUpTestSuite() {
        folder_ = new ostest::TempFolder;
        TMemorySnapshotStream snapshot;
        reporttest::RecordSampleReport(snapshot);
        RenderPdf(TSnapshotReader(snapshot), Pdf().toStdString(),
                  {.Title = "Holvane 2 Report", .Creator = "Holvane 2 (report tests)"});
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Dereferences folder_, so it may be called only between SetUpTestSuite and TearDownTestSuite.
    static QString Pdf() { return QString::fromStdString(*folder_ / "sample.pdf"); }
    // Page number (from 1) rendered at 100 dpi.
    static QImage PagePicture(int page) {
        const QString prefix = QString::fromStdString(*folder_ / "page");
        const auto number = QString::number(page);
        // The same number for -f and -l picks one page, and -singlefile keeps pdftoppm from adding
        // a page number to the name, so the result is exactly prefix + ".png". A second call
        // overwrites that file, which does no harm to an earlier QImage, as its pixels are already
        // in memory.
        const auto result = reporttest::RunTool(
            "pdftoppm", {"-png", "-r", "100", "-f", number, "-l", number, "-singlefile", Pdf(), prefix});
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(result.Found) << "pdftoppm is missing: install poppler-utils (scripts/install-deps)";
        return QImage(prefix + ".png");
    }

    static ostest::TempFolder* folder_;
};

ostest::TempFolder* SamplePdf::folder_ = nullptr;

TEST_F(SamplePdf, HoldsTheTextsOfEveryPage) {
    // The final "-" sends the text to standard output, where text.Output picks it up.
    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", Pdf(), "-");
    for (const char* expected :
         {"Holvane Sample Organization", "Time Off Taken", "Date: 12/13/2026", "Page: 1", "Page: 2",
          "Page: 3", "From 12/1/2026 to 12/31/2026 - Detail Report", "Annual family trip to the coast",
          "Totals:", "Popped", "Week At A Glance", "Wednesday", "Saturday", "Sample footer, last page",
          "Zoë’s naïve café"})
        EXPECT_NE(text.Output.find(expected), std::string::npos) << expected;
    // pdftotext ends each page with a form feed, so three of them mean three pages.
    EXPECT_EQ(std::count(text.Output.begin(), text.Output.end(), '\f'), 3);
}

TEST_F(SamplePdf, HasLetterPagesInTheirOrientationWithTitleAndCreator) {
    // With -f and -l pdfinfo prints a numbered size line per page instead of a single "Page size"
    // line. Sizes are in points, 72 to the inch: 8.5 x 11 inches give 612 x 792.
    ASSERT_TOOL_RUNS(info, "pdfinfo", "-f", "1", "-l", "3", Pdf());
    for (const char* expected :
         {"Title:           Holvane 2 Report", "Creator:         Holvane 2 (report tests)",
          "Pages:           3", "Page    1 size:  612 x 792 pts (letter)",
          "Page    3 size:  792 x 612 pts (letter)"})
        EXPECT_NE(info.Output.find(expected), std::string::npos) << expected << "\n" << info.Output;
}

TEST_F(SamplePdf, DrawsTimesNewRomanAndArialInTheirLiberationStandIns) {
    // An embedded subset carries a tag before its font name, so the names are looked for as
    // substrings.
    ASSERT_TOOL_RUNS(fonts, "pdffonts", Pdf());
    EXPECT_NE(fonts.Output.find("LiberationSerif-Bold"), std::string::npos) << fonts.Output;
    EXPECT_NE(fonts.Output.find("LiberationSerif"), std::string::npos) << fonts.Output;
    EXPECT_NE(fonts.Output.find("LiberationSans"), std::string::npos) << fonts.Output;
}

// Turns a place in inches into a pixel of a 100 dpi picture, cutting off the fraction: 1.83 inches
// is pixel 183. The result runs from 0 for black to 255 for white. The point must lie inside the
// image.
int Grey(const QImage& image, double xInches, double yInches) {
    return qGray(image.pixel(static_cast<int>(xInches * 100), static_cast<int>(yInches * 100)));
}

TEST_F(SamplePdf, PaintsBoxesShadingAndTheImage) {
    // Page 3, the week grid: the day names row from 1.5 inch, the dates row
    // below it; Sunday's date cell is shaded, Monday's is not.
    const QImage week = PagePicture(3);
    // 11 x 8.5 inches at 100 dpi. ASSERT ends the test here if the page could not be rendered,
    // before pixels are read from an empty image.
    ASSERT_EQ(week.size(), QSize(1100, 850));
    // Seven equal cells share 10 inches from x = 0.5, so one is about 1.43 inches wide.
    const double cell = 10.0 / 7;
    EXPECT_LT(Grey(week, 3.0, 1.5), 100) << "thick top line of the day names";
    EXPECT_LT(Grey(week, 0.5, 1.6), 100) << "thick left line of Sunday";
    // Sunday ends at about 1.93 inches; 0.1 inch before that edge is pixel column 182, clear of
    // the border. A 5 % shade of black on white is near 242 (0.95 * 255), which the two bounds
    // below enclose with room for rounding.
    const int shaded = Grey(week, 0.5 + cell - 0.1, 1.8);
    EXPECT_GT(shaded, 225) << "5 % shade is light";
    EXPECT_LT(shaded, 250) << "5 % shade is not white";
    EXPECT_GE(Grey(week, 0.5 + 2 * cell - 0.1, 1.8), 250) << "no shade on Monday";

    const QImage first = PagePicture(1);
    const QRgb checker = first.pixel(742, 122);  // the image's first square: blue
    EXPECT_GT(qBlue(checker), qRed(checker) + 60);
    EXPECT_LT(Grey(first, 4.0, 1.15), 150) << "the line under the title";
}

TEST(PdfOutput, FailsClearlyWhenTheFileCannotBeWritten) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    // A fresh folder has no "missing" subfolder, so the path below cannot be opened for writing.
    ostest::TempFolder folder;
    EXPECT_THROW(RenderPdf(TSnapshotReader(snapshot), folder / "missing/sample.pdf", {}), EReportOutputError);
}

}  // namespace
