#pragma once
// The two printouts of windows' grids without the windows: grids a test
// fills, a run of a key through the host's three events into pages in
// memory, the pages' texts by line, and the host's file output.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/reports/host/printed_grids.h"
#include "app/reports/host/report_host.h"
#include "platform/report/report_page.h"
#include "platform/rtl/clock.h"
#include "report/support/fake_printers.h"

namespace holvane::printouttest {

// A month laid out as the glance window lays it out: the day numbers in
// week rows from 1, Sunday first, and entry lines a test adds to a day.
class TFakeGlanceGrid : public IGlanceGrid {
public:
    TFakeGlanceGrid(int year, int month);
    void AddLine(int day, const QString& line);
    std::array<int32_t, 7> Widths{81, 81, 81, 81, 81, 81, 81};

    int32_t ColWidth(int col) const override { return Widths[static_cast<size_t>(col)]; }
    std::vector<QString> DayLines(int col, int row) const override;

private:
    std::map<std::pair<int, int>, std::vector<QString>> cells_;
    std::map<int, std::pair<int, int>> dayCells_;
};

// Rows of the time-off list: date, reason, hours, kind, reason key, colour.
class TFakeListGrid : public IListGrid {
public:
    std::vector<std::array<QString, 6>> Rows;
    int RowCount() const override { return static_cast<int>(Rows.size()); }
    QString Cells(int col, int row) const override {
        return Rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
    }
};

// A line of a page: its texts from left to right.
struct TPrintedText {
    std::string Text;
    double X = 0;
    double Y = 0;
    double FontSize = 0;
    bool Bold = false;
    uint32_t Color = 0;
};
using TPrintedLine = std::vector<TPrintedText>;

class PrintoutTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::vector<report::TReportPage> Run();
    // Through the host to a file; fails the test when it made none.
    void RunToFile(TReportFileKind kind, const std::string& path);
    // The lines of a page from top to bottom.
    static std::vector<TPrintedLine> Lines(const report::TReportPage& page);
    // The texts of a line joined by " | ".
    static std::string Joined(const TPrintedLine& line);
    // The text output against a golden file beside the tests;
    // HOLVANE_UPDATE_GOLDEN set renews it.
    void ExpectGoldenText(const std::string& path, const std::string& goldenName);

    rtl::TScopedFixedClock today{rtl::EncodeDate(2026, 12, 13)};
    reporttest::TFakePrinterService printers{{{"Mono Laser"}, {"Color Ink", false, true}}, "Mono Laser"};
    TReportHostServices services;
    TReportFields fields;
    std::string printer;
};

}  // namespace holvane::printouttest
