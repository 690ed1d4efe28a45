/*
 * Draws the two header lines at the top of a page: date, organisation and page number in three tab
 * columns, then the title in the middle column. The same tab stops serve both lines, so they are
 * set first and cleared last.
 */
#include "app/reports/host/report_page_header.h"

#include "app/ui/application_globals.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"

namespace holvane {

namespace {

using report::TJustify;

constexpr double kPortraitNameWidth = 5.1;

void SetHeaderTab(report::TPageWriter& report, double position, double width, TJustify justify) {
    report.SetTab({.Position = position, .Width = width, .Justify = justify, .Margin = 2});
}

}  // namespace

void PrintReportPageHeader(report::TPageWriter& report, const std::string& title, bool landscape) {
    report.ClearTabs();
    // The columns adjoin: in portrait the centre runs from 1.75 for 5 inches to 6.75, where the
    // right one starts; in landscape 1.75 plus 7.5 gives 9.25.
    SetHeaderTab(report, 0.5, 1.25, TJustify::Left);
    SetHeaderTab(report, 1.75, landscape ? 7.5 : 5, TJustify::Center);
    SetHeaderTab(report, landscape ? 9.25 : 6.75, 1.25, TJustify::Right);
    report.SetYPos(0.5);

    report.SetFont(kReportFace, 11);
    report.NextTab();
    report.Print("Date: " +
                 rtl::FormatDateTime(ProgramDateFormat, rtl::Date(), rtl::DefaultFormatSettings()));

    report.NextTab();
    report.SetFont(kReportFace, 18);
    report.SetBold(true);
    std::string organization = desktop::FromEngineText(OrganizationName).toStdString();
    if (!landscape) organization = report.TruncateToWidth(organization, kPortraitNameWidth);
    report.Print(organization);

    report.NextTab();
    report.SetFont(kReportFace, 11);
    report.PrintLn("Page: " + std::to_string(report.CurrentPage()));

    report.SetYPos(0.9);
    report.SetFont(kReportFace, 14);
    report.SetBold(true);
    // The first step passes the date column, the second reaches the centre.
    report.NextTab();
    report.NextTab();
    report.PrintLn(title);
    report.ClearTabs();
}

}  // namespace holvane
