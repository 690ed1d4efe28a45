/*
 * Prints the rows of a list grid in three columns, with the reason in its own colour where the
 * printer has colour. The builder has no header callback, so the body sets up every page itself:
 * after each NewPage it must call StartListPage, which prints the heading and sets the stops
 * again. Grid texts are Qt strings and need no conversion from engine text, unlike the heading.
 */
#include "app/reports/printouts/holvane_list_report.h"

#include <QString>

#include "app/reports/host/printed_grids.h"
#include "app/reports/host/report_page_header.h"
#include "platform/desktop/engine_text.h"

namespace holvane {

namespace {

using report::TJustify;
using report::TPageWriter;

// Below the common header's title line.
constexpr double kBodyTop = 1.25;

// Every page: the common header, then the body's three columns.
void StartListPage(TPageWriter& report, const TReportHost& host) {
    PrintReportPageHeader(report, desktop::FromEngineText(host.PageHeading()).toStdString(), false);
    report.SetSectionTop(kBodyTop + report::LineHeightOf(14));
    report.SetTopOfPage();
    report.SetFont(kReportFace, 11);
    report.ClearTabs();
    // The stops adjoin, from 0.5 to 1.75, 5.75 and 7.0 inches, and each row steps through them in
    // this order.
    report.SetTab({.Position = 0.5, .Width = 1.25, .Justify = TJustify::Left, .Margin = 2});
    report.SetTab({.Position = 1.75, .Width = 4.0, .Justify = TJustify::Left, .Margin = 2});
    report.SetTab({.Position = 5.75, .Width = 1.25, .Justify = TJustify::Right, .Margin = 2});
}

// The row's reason colour; the window's text colour when the cell holds none.
report::TColor RowColor(const IListGrid& grid, int row) {
    // The flag is needed because a failed conversion also returns 0, which would look like a
    // stored colour of 0.
    bool valid = false;
    const qlonglong color = grid.Cells(colColor, row).toLongLong(&valid);
    return valid ? static_cast<report::TColor>(color) : report::clWindowText;
}

void PrintHolvaneList(TPageWriter& report, const TReportHost& host) {
    StartListPage(report, host);
    const IListGrid* grid = host.Fields.ListGrid;
    // Without a grid the page still carries its heading.
    if (grid == nullptr) return;
    const bool colors = host.PrinterPrintsColor();
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (report.LinesLeft() < 2) {
            report.NewPage();
            StartListPage(report, host);
        }
        report.NextTab();
        report.Print(grid->Cells(colDate, row).toStdString());
        report.NextTab();
        if (colors) report.SetFontColor(RowColor(*grid, row));
        std::string reason = grid->Cells(colReason, row).toStdString();
        if (grid->Cells(colKind, row).contains(QLatin1Char('G'))) reason += " - Global";
        report.Print(reason);
        // Put back before the hours, so the colour covers the reason alone.
        report.SetFontColor(report::clWindowText);
        report.NextTab();
        report.Print(grid->Cells(colHours, row).toStdString());
        report.NewLine();
    }
}

}  // namespace

TReportBuilder HolvaneListReportBuilder() {
    return {.Header = {}, .Body = PrintHolvaneList};
}

}  // namespace holvane
