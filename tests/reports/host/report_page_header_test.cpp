// The common page header as the writer records it: where each text stands,
// in which font, and the organisation's name cut to fit in portrait only.
#include <gtest/gtest.h>

#include "app/reports/host/report_page_header.h"
#include "app/ui/application_globals.h"
#include "platform/report/report_fonts.h"
#include "platform/rtl/clock.h"
#include "report/support/recorded_pages.h"

namespace {

using report::TTextRun;

// Records a document with a second page and returns the texts of its last page in print order, so
// the tests can address them by index: 0 to 3 belong to the header and 4 is the body's line. The
// first callback prints the body, the second the header. The orientation is set before NewPage, so
// the examined page is laid out in it.
std::vector<TTextRun> HeaderRuns(bool landscape) {
    const auto pages = reporttest::RecordPages(
        [landscape](report::TPageWriter& w) {
            if (landscape) w.SetOrientation(report::TOrientation::Landscape);
            w.NewPage();
            w.PrintLn("body");
        },
        [landscape](report::TPageWriter& w) {
            holvane::PrintReportPageHeader(w, "Time Off Taken", landscape);
        });
    return reporttest::ItemsOf<TTextRun>(pages.back());
}

class ReportPageHeader : public testing::Test {
protected:
    // Both globals are set again for each test, so a test may put its own name in OrganizationName
    // without disturbing the next one.
    ReportPageHeader() {
        holvane::ProgramDateFormat = "mm/dd/yyyy";
        holvane::OrganizationName = "Brantel";
    }
    rtl::TScopedFixedClock today{rtl::EncodeDate(2026, 12, 13)};
};

TEST_F(ReportPageHeader, DateOrganisationPageAndTitleStandOnTheirTabs) {
    const auto runs = HeaderRuns(false);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].Text, "Date: 12/13/2026");
    EXPECT_DOUBLE_EQ(runs[0].FontSize, 11);
    EXPECT_NEAR(runs[0].X, 0.52, 1e-9) << "tab 1 at 0.5 with its margin of 0.02";
    EXPECT_DOUBLE_EQ(runs[0].Y, 0.5);
    EXPECT_EQ(runs[1].Text, "Brantel");
    EXPECT_DOUBLE_EQ(runs[1].FontSize, 18);
    EXPECT_TRUE(runs[1].Style & report::fsBold);
    EXPECT_EQ(runs[2].Text, "Page: 2");
    EXPECT_DOUBLE_EQ(runs[2].FontSize, 11);
    EXPECT_EQ(runs[2].Style, 0) << "a new font is plain";
    // X is the left edge of a run, so its right edge is X plus the measured width: 8.0 less the
    // margin of 0.02 gives 7.98.
    EXPECT_NEAR(runs[2].X + report::TTextMeasure().Width("Times New Roman", 11, 0, "Page: 2"), 7.98, 1e-6)
        << "right-justified in tab 3 ending at 8.0";
    EXPECT_EQ(runs[3].Text, "Time Off Taken");
    EXPECT_DOUBLE_EQ(runs[3].FontSize, 14);
    EXPECT_DOUBLE_EQ(runs[3].Y, 0.9);
    EXPECT_TRUE(runs[3].Style & report::fsBold);
    EXPECT_TRUE(runs[4].Style & report::fsBold)
        << "the header never switches bold off; the body sets its fonts";
    EXPECT_EQ(runs[4].Text, "body");
}

TEST_F(ReportPageHeader, ALongOrganisationNameIsCutInPortraitOnly) {
    holvane::OrganizationName =
        "The Very Long Name Of An Organisation That Keeps Going Well Past Five Inches Of Paper";
    report::TTextMeasure measure;
    const auto portrait = HeaderRuns(false);
    EXPECT_LT(portrait[1].Text.size(), holvane::OrganizationName.size());
    // Searching from position 0 backwards can only match at the start, so a result of 0 means the
    // printed text is a prefix of the full name.
    EXPECT_EQ(holvane::OrganizationName.rfind(portrait[1].Text, 0), 0u) << "cut at its end";
    EXPECT_LE(measure.Width("Times New Roman", 18, report::fsBold, portrait[1].Text), 5.1);
    const auto landscape = HeaderRuns(true);
    EXPECT_EQ(landscape[1].Text, holvane::OrganizationName);
    // In landscape tab 3 ends at 10.5, and less the margin of 0.02 that is 10.48.
    EXPECT_NEAR(landscape[2].X + measure.Width("Times New Roman", 11, 0, "Page: 2"), 10.48, 1e-6);
}

TEST_F(ReportPageHeader, TheNameIsEngineTextAndPrintsAsItReads) {
    // The bytes E9 and FC are é and ü in this code page, while the recorded text is compared as
    // UTF-8.
    holvane::OrganizationName = "Caf\xE9 M\xFCller";  // Windows-1252
    EXPECT_EQ(HeaderRuns(true)[1].Text, "Café Müller");
}

}  // namespace
