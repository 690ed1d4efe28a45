/*
 * Records a fixed report, entry pages in portrait and then a week grid in landscape, through one
 * TPageWriter. RecordSampleReport installs the handlers and calls Execute; the header handler
 * prints the top of a page and sets its section and font, and the body handler prints into what it
 * left. Tabs, font, colour and section edges live in the writer and are shared by the helpers, so
 * PrintEntry and PrintTotals put back what they change.
 */
#include "report/support/sample_report.h"

#include <QColor>
#include <QImage>

namespace reporttest {

using namespace report;

namespace {

// Red sits in the low byte: 0x0000C0 is red 192 with no green or blue.
constexpr TColor ReasonRed = 0x0000C0;

void AddTab(TPageWriter& writer, double position, double width, TJustify justify, TBoxLines lines = {},
            int shade = 0) {
    writer.SetTab({.Position = position,
                   .Width = width,
                   .Justify = justify,
                   .Margin = 2,
                   .Lines = lines,
                   .Shade = shade});
}

// Draws a checkerboard of 8-pixel squares, six across and three down: at (8, 0) the sum is 1 and
// odd, at (8, 8) it is 2 and even. The loops set each pixel because a new QImage starts with
// undefined contents.
QImage SampleImage() {
    QImage image(48, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, (x / 8 + y / 8) % 2 == 0 ? QColor(30, 90, 160) : QColor(240, 200, 40));
    return image;
}

// The three boxed cells touch: 1.0 + 0.9 = 1.9 and 1.9 + 1.6 = 3.5. The last tab spans 4.6 to 7.5,
// the same edges PrintEntry gives the comment's section.
void SetEntryTabs(TPageWriter& writer) {
    writer.ClearTabs();
    AddTab(writer, 0.75, 0.25, TJustify::Left);
    AddTab(writer, 1.0, 0.9, TJustify::Left, {2, 2, 2, 2});
    AddTab(writer, 1.9, 1.6, TJustify::Left, {2, 2, 2, 2}, 5);
    AddTab(writer, 3.5, 0.6, TJustify::Right, {2, 5, 2, 2});
    AddTab(writer, 4.6, 2.9, TJustify::Left);
}

void PrintEntry(TPageWriter& writer, int entry, const std::string& reason, double hours,
                const std::string& comment) {
    // The first tab, at 0.75, stays blank; the second is the date cell.
    writer.NextTab();
    writer.NextTab();
    // Both months are taken as 30 days: entry 30 gives 11/30/26, entry 31 gives 12/1/26 and entry
    // 60, the last, gives 12/30/26.
    writer.Print(std::to_string(11 + (entry - 1) / 30) + "/" + std::to_string((entry - 1) % 30 + 1) + "/26");
    writer.NextTab();
    const TColor before = writer.FontColor();
    writer.SetFontColor(ReasonRed);
    writer.Print(writer.TruncateToWidth(reason, 1.5));
    writer.SetFontColor(before);
    writer.NextTab();
    writer.Print(std::to_string(static_cast<int>(hours)) + ".0");
    if (comment.empty()) {
        writer.NewLine();
        return;
    }
    writer.SetSectionLeft(4.6);
    writer.SetSectionRight(7.5);
    writer.SetColumns(1, 0);
    std::string rest = comment;
    bool first = true;
    while (!rest.empty()) {
        // WrapLine takes the line it returns off the front of rest, which is what ends the loop.
        const std::string line = writer.WrapLine(rest);
        if (first) {
            // The first line of the comment belongs on the entry's own row, beside the hours.
            writer.PrintAt(line, writer.ColumnLeft(0), TJustify::Left);
            writer.NewLine();
        } else {
            writer.PrintLn(line);
        }
        first = false;
    }
    // Without this the next entry would print in the comment's narrow section. The edges are fixed
    // numbers, not saved values.
    writer.ClearColumns();
    writer.SetSectionLeft(0.5);
    writer.SetSectionRight(8.0);
}

void PrintTotals(TPageWriter& writer) {
    writer.PushTabs();
    writer.ClearTabs();
    AddTab(writer, 1.0, 0.9, TJustify::Left);
    AddTab(writer, 1.9, 1.6, TJustify::Left);
    AddTab(writer, 3.5, 0.6, TJustify::Right, {0, 0, 5, 0});
    writer.SetBold(true);
    // Each tab character moves to the next tab, so the three texts land at 1.0, 1.9 and 3.5.
    writer.PrintLn("\tTotals:\tVacation\t24.0");
    writer.SetBold(false);
    writer.PopTabs();
}

// The entry tabs and font come from the page header of every portrait page.
void PrintEntryPages(TPageWriter& writer, const std::string& comment) {
    const std::string longReason = "Bereavement leave for an extended family member";
    for (int entry = 1; entry <= 60; ++entry) {
        if (writer.LinesLeft() < 3) writer.NewPage();
        // Entries 1, 10, 19 and so on up to 55 carry the comment.
        const bool withComment = entry % 9 == 1;
        PrintEntry(writer, entry, entry % 4 == 0 ? longReason : "Vacation", 8, withComment ? comment : "");
    }
    if (writer.LinesLeft() < 4) writer.NewPage();
    PrintTotals(writer);
    // Lines up with the entry cells only if PopTabs brought them back; it takes two tab characters
    // to reach the date cell, where the totals needed one.
    writer.PrintLn("\t\tPopped\tentry tabs again\t4.0");
}

void PrintWeekGrid(TPageWriter& writer) {
    static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
    writer.SetFont("Times New Roman", 11);
    writer.ClearTabs();
    const double width = (writer.PageWidth() - 1.0) / 7;
    // Seven equal cells between margins of 0.5: on a page 11 wide, 10 / 7 gives about 1.43 for
    // each.
    for (int i = 0; i < 7; ++i) AddTab(writer, 0.5 + i * width, width, TJustify::Left);
    writer.SetBold(true);
    writer.SetTabJustify(TJustify::Center);
    for (int i = 0; i < 7; ++i) {
        // The outer sides of the first and last cell get 5, the sides between days get 2.
        writer.NextTab({i == 0 ? 5 : 2, i == 6 ? 5 : 2, 5, 5}, 0);
        writer.Print(days[i]);
    }
    writer.SetTabJustify(std::nullopt);
    writer.NewLine();
    for (int i = 0; i < 7; ++i) {
        // i % 6 is 0 for 0 and 6, which shades Sunday and Saturday.
        writer.NextTab({i == 0 ? 5 : 2, i == 6 ? 5 : 2, 2, 0}, i % 6 == 0 ? 5 : 0);
        writer.Print(" " + std::to_string(13 + i));
    }
    writer.NewLine();
    writer.SetFont("Times New Roman", 9);
    writer.SetBold(true);
    writer.NextTab({5, 2, 0, 0}, 5);
    writer.Print(writer.TruncateToWidth("Company Holiday Closing Week", width - 0.03));
    writer.SetFont("Times New Roman", 11);
    writer.NewLine();
    for (int i = 0; i < 7; ++i) writer.NextTab({0, 0, 5, 0}, 0);
    writer.NewLine();
    writer.SetFont("Arial", 10);
    writer.SetFontColor(clWindowText);
    writer.PrintLn("System colours print in black; Zoë’s naïve café line keeps its UTF-8.");
}

}  // namespace

void PrintSamplePageHeader(TPageWriter& writer, const std::string& title, bool landscape) {
    writer.ClearTabs();
    AddTab(writer, 0.5, 1.25, TJustify::Left);
    // The three tabs join up in both orientations: 1.75 + 5 = 6.75 in portrait and 1.75 + 7.5 =
    // 9.25 in landscape.
    AddTab(writer, 1.75, landscape ? 7.5 : 5, TJustify::Center);
    AddTab(writer, landscape ? 9.25 : 6.75, 1.25, TJustify::Right);
    writer.SetYPos(0.5);
    writer.SetFont("Times New Roman", 11);
    writer.NextTab();
    writer.Print("Date: 12/13/2026");
    writer.NextTab();
    writer.SetFont("Times New Roman", 18);
    writer.SetBold(true);
    std::string name = SampleOrganization;
    if (!landscape) name = writer.TruncateToWidth(name, 5.1);
    writer.Print(name);
    writer.NextTab();
    writer.SetFont("Times New Roman", 11);
    writer.PrintLn("Page: " + std::to_string(writer.CurrentPage()));
    writer.SetYPos(0.9);
    writer.SetFont("Times New Roman", 14);
    writer.SetBold(true);
    writer.NextTab();
    writer.NextTab();
    writer.PrintLn(writer.Orientation() == TOrientation::Landscape ? "Week At A Glance" : title);
    writer.ClearTabs();
}

TRunResult RecordSampleReport(TSnapshotStream& output, TSampleTrace* trace, const std::string& comment) {
    TPageWriter writer(output);
    // A null trace is allowed, and the events are then dropped.
    const auto note = [trace](const std::string& event) {
        if (trace) trace->Events.push_back(event);
    };
    writer.OnStatus = [note](const std::string& text) { note("status: " + text); };
    writer.OnBeforePrint = [note](TPageWriter&) { note("before"); };
    writer.OnPrintHeader = [note](TPageWriter& w) {
        note("header " + std::to_string(w.CurrentPage()));
        const bool landscape = w.Orientation() == TOrientation::Landscape;
        PrintSamplePageHeader(w, "Time Off Taken", landscape);
        w.Line(0.5, 1.15, w.PageWidth() - 0.5, 1.15, 0.01);
        // The section top is 1.2 for the header line and then moves to 1.5, so that the body
        // starts below it.
        w.SetSectionTop(1.2);
        w.SetFont("Times New Roman", 12);
        w.PrintHeader("From 12/1/2026 to 12/31/2026 - Detail Report", TJustify::Center);
        w.SetSectionTop(1.5);
        w.SetTopOfPage();
        w.SetSectionBottom(landscape ? 8.2 : 10.5);
        w.Home();
        w.SetFont("Times New Roman", 11);
        if (!landscape) SetEntryTabs(w);
    };
    writer.OnPrint = [note, &comment](TPageWriter& w) {
        note("body");
        w.PrintImage(7.4, 1.2, 7.9, 1.45, SampleImage());
        PrintEntryPages(w, comment);
        // Must come before NewPage, since the header handler reads the orientation to lay out the
        // page being opened.
        w.SetOrientation(TOrientation::Landscape);
        w.NewPage();
        PrintWeekGrid(w);
        w.SetSectionBottom(8.0);
        w.SetFont("Times New Roman", 9);
        w.PrintFooter("Sample footer, last page", TJustify::Right);
    };
    return writer.Execute();
}

}  // namespace reporttest
