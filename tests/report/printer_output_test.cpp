// Printer output through QPrinter, printed to a PDF file and read back; the
// pages a range, a selection and copies send; the choice of a printer.
#include "platform/report/printer_renderer.h"

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "platform/report/printer_service.h"
#include "platform/report/report_errors.h"
#include "platform/report/snapshot_stream.h"
#include "report/support/external_tool.h"
#include "report/support/fake_printers.h"
#include "report/support/sample_report.h"
#include "report/support/small_snapshot.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

// Splits pdftotext's output at its form feeds. Each page ends with one, so text after the last is
// dropped: "a\fb\f" gives "a" and "b", and empty text gives no pages.
std::vector<std::string> PagesOf(const std::string& text) {
    std::vector<std::string> pages;
    size_t start = 0;
    for (size_t end = text.find('\f'); end != std::string::npos; end = text.find('\f', start)) {
        pages.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pages;
}

TEST(PrinterOutput, PrintsCollatedCopiesOfARangeToAFile) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    ostest::TempFolder folder;
    const std::string pdf = folder / "printed.pdf";
    // The result counts the pages sent, copies included: two pages twice make 4.
    EXPECT_EQ(RenderPrinter(TSnapshotReader(snapshot),
                            {.OutputFile = pdf, .FirstPage = 2, .LastPage = 3, .Copies = 2, .Collate = true}),
              4u);

    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", QString::fromStdString(pdf), "-");
    const auto pages = PagesOf(text.Output);
    // ASSERT, because the loop indexes expected, which has four entries, and pages[1] is read
    // after it.
    ASSERT_EQ(pages.size(), 4u) << text.Output;
    const char* const expected[] = {"Page: 2", "Page: 3", "Page: 2", "Page: 3"};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NE(pages[i].find(expected[i]), std::string::npos) << "sheet " << i + 1;
        EXPECT_EQ(pages[i].find("Page: 1"), std::string::npos) << "sheet " << i + 1;
    }
    EXPECT_NE(pages[1].find("Week At A Glance"), std::string::npos);
    ASSERT_TOOL_RUNS(info, "pdfinfo", "-f", "1", "-l", "4", QString::fromStdString(pdf));
    // Page 2 of the report is portrait and page 3 landscape, so the orientation has to change
    // between pages within one print job, and back again for the second copy.
    for (const char* size :
         {"Page    1 size:  612 x 792 pts (letter)", "Page    2 size:  792 x 612 pts (letter)",
          "Page    3 size:  612 x 792 pts (letter)", "Page    4 size:  792 x 612 pts (letter)",
          "Title:           Holvane 2 Report"})
        EXPECT_NE(info.Output.find(size), std::string::npos) << size << "\n" << info.Output;
}

TEST(PrinterOutput, SendsNothingWhenNoPageIsChosen) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    ostest::TempFolder folder;
    // The report has three pages, so 7-9 lies outside it, and x is no number. With nothing left to
    // print the result is 0 and no file appears, so the pages must be worked out before the output
    // is opened.
    EXPECT_EQ(
        RenderPrinter(TSnapshotReader(snapshot), {.OutputFile = folder / "none.pdf", .Selection = "7-9,x"}),
        0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "none.pdf"));
}

TEST(PrinterOutput, FailsBeforePrintingOnADamagedPageAnUnknownPrinterOrAnUnwritableFile) {
    std::vector<uint8_t> damaged = reporttest::SmallSnapshot();
    // The fourth byte of a little-endian length weighs 2^24, so 0x7F makes the length more than
    // two thousand million, far past the end of the snapshot.
    damaged[reporttest::TextLengthAt + 3] = 0x7F;  // a text longer than its page
    const TMemorySnapshotStream damagedSnapshot(damaged);
    ostest::TempFolder folder;
    EXPECT_THROW(RenderPrinter(TSnapshotReader(damagedSnapshot), {.OutputFile = folder / "damaged.pdf"}),
                 ESnapshotError);
    // No file may be left behind, which means the damage has to be found before printing starts.
    EXPECT_FALSE(std::filesystem::exists(folder / "damaged.pdf"));

    const TMemorySnapshotStream snapshot(reporttest::SmallSnapshot());
    EXPECT_THROW(RenderPrinter(TSnapshotReader(snapshot), {.PrinterName = "No such printer 7f3a"}),
                 EReportOutputError);
    EXPECT_THROW(RenderPrinter(TSnapshotReader(snapshot), {.OutputFile = folder / "missing/printed.pdf"}),
                 EReportOutputError);
}

// In a range, a first page of 0 means 1 and a last page of 0 means the end. A selection takes the
// place of the range: with range 2-2 and selection "3", page 3 is printed. Its pages come out in
// rising order without duplicates, so " 5 , 1 - 2,2" gives 1, 2, 5. Spans are clamped, so "0-2"
// gives 1, 2, while a lone 0, a reversed span such as 3-1 and a number too large are dropped
// without spoiling the other parts.
TEST(PrinterOutput, ClampsRangesAndIgnoresMalformedSelectionParts) {
    struct TCase {
        TPrintSettings Settings;
        uint32_t PageCount;
        // Page numbers from 1 in the order they are sent; 0 stands for a blank side.
        std::vector<uint32_t> Expected;
    };
    // With two-sided collated copies, an odd number of pages is followed by a blank side, so that
    // the next copy starts on a fresh sheet: three pages twice give 1, 2, 3, 0, 1, 2, 3. Two pages
    // fill their sheet and need none, no blank follows the last copy, and the uncollated case gets
    // none either. Zero copies count as one.
    const TCase cases[] = {
        {{}, 3, {1, 2, 3}},
        {{.FirstPage = 2, .LastPage = 0}, 3, {2, 3}},
        {{.FirstPage = 0, .LastPage = 2}, 3, {1, 2}},
        {{.FirstPage = 2, .LastPage = 10}, 3, {2, 3}},
        {{.FirstPage = 5, .LastPage = 9}, 3, {}},
        {{.FirstPage = 3, .LastPage = 2}, 3, {}},
        {{}, 0, {}},
        {{.Selection = "1-3,5"}, 6, {1, 2, 3, 5}},
        {{.Selection = " 5 , 1 - 2,2"}, 6, {1, 2, 5}},
        {{.Selection = "2-10,8"}, 3, {2, 3}},
        {{.Selection = "0-2"}, 3, {1, 2}},
        {{.Selection = "x,3-1,2-,-2,1-2-3,,1.5,+1,-,0,99999999999,4"}, 6, {4}},
        {{.FirstPage = 2, .LastPage = 2, .Selection = "3"}, 3, {3}},
        {{.FirstPage = 2, .LastPage = 3, .Copies = 2, .Collate = true}, 3, {2, 3, 2, 3}},
        {{.FirstPage = 2, .LastPage = 3, .Copies = 2, .Collate = false}, 3, {2, 2, 3, 3}},
        {{.Copies = 0}, 2, {1, 2}},
        {{.Copies = 2, .Duplex = TDuplex::LongSide}, 3, {1, 2, 3, 0, 1, 2, 3}},
        {{.Copies = 2, .Duplex = TDuplex::ShortSide}, 2, {1, 2, 1, 2}},
        {{.Copies = 2, .Collate = false, .Duplex = TDuplex::LongSide}, 1, {1, 1}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PrintSequence(c.Settings, c.PageCount), c.Expected)
            << c.Settings.FirstPage << "-" << c.Settings.LastPage << " \"" << c.Settings.Selection << "\" x"
            << c.Settings.Copies << (c.Settings.Collate ? " collated" : "") << " of " << c.PageCount;
}

TEST(PrinterChoice, MatchesTheExactNameElseTheLastContainingIt) {
    // The order of the names matters. "aser" occurs in four of them and the last, "Colour Laser",
    // wins, while "Laser" is matched exactly by the first entry despite later names containing it.
    // Case counts, so "laser" finds nothing. The default printer, Inkjet, is no fallback here, as
    // MatchPrinter is given just the names.
    const reporttest::TFakePrinterService printers(
        {{"Laser"}, {"Office Laser 2"}, {"Laser 2"}, {"Inkjet"}, {"Colour Laser"}}, "Inkjet");
    struct TCase {
        const char* Wanted;
        std::optional<std::string> Expected;
    };
    for (const TCase& c :
         {TCase{"Plotter", std::nullopt}, TCase{"", std::nullopt}, TCase{"Laser", "Laser"},
          TCase{"Laser 2", "Laser 2"}, TCase{"Colour", "Colour Laser"}, TCase{"aser", "Colour Laser"},
          TCase{"laser", std::nullopt}, TCase{"Office", "Office Laser 2"}})
        EXPECT_EQ(MatchPrinter(printers.PrinterNames(), c.Wanted), c.Expected) << '"' << c.Wanted << '"';
    EXPECT_EQ(MatchPrinter({}, "Laser"), std::nullopt);
}

// Makes no assumption about the printers installed, so it also holds on a machine with none.
// Asking about an unknown printer's copies answers false instead of throwing.
TEST(PrinterChoice, TheSystemServiceKnowsNoPrinterItDoesNotList) {
    const TSystemPrinterService printers;
    const auto names = printers.PrinterNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), "No such printer 7f3a"), names.end());
    EXPECT_FALSE(printers.MakesCopies("No such printer 7f3a"));
}

}  // namespace
