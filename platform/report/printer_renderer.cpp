/*
 * Turns a snapshot and its print settings into one QPrinter job. The order of pages, with copies
 * and blank duplex sides already expanded, is worked out first; then each distinct page is read,
 * and only after that is the printer set up and painted to. Each page's layout is handed to the
 * printer before that page is started.
 */
#include "platform/report/printer_renderer.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <map>

#include "platform/report/page_layout.h"
#include "platform/report/page_painter.h"
#include "platform/report/page_selection.h"
#include "platform/report/report_errors.h"

namespace report {

namespace {

constexpr uint32_t BlankPage = 0;

QPrinter::DuplexMode DuplexOf(TDuplex duplex) {
    switch (duplex) {
        case TDuplex::LongSide:
            return QPrinter::DuplexLongSide;
        case TDuplex::ShortSide:
            return QPrinter::DuplexShortSide;
        case TDuplex::Simplex:
            break;
    }
    return QPrinter::DuplexNone;
}

void SetUp(QPrinter& printer, const TPrintSettings& settings) {
    // An output file wins over a printer name; with both empty, QPrinter keeps the system's
    // default printer.
    if (!settings.OutputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(settings.OutputFile));
    } else if (!settings.PrinterName.empty()) {
        // Qt would turn an unknown name into PDF output without a file.
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(settings.PrinterName));
        if (info.isNull()) throw EReportOutputError("There is no printer named " + settings.PrinterName);
        printer.setPrinterName(info.printerName());
    }
    printer.setDocName(QString::fromStdString(settings.JobTitle));
    printer.setCreator(QString::fromStdString(settings.JobTitle));
    // Page positions count from the paper's edge, so the origin must not move to the printable
    // area.
    printer.setFullPage(true);
    // The sequence already holds the copies; a higher count here would multiply them.
    printer.setCopyCount(1);
    printer.setDuplex(DuplexOf(settings.Duplex));
}

[[noreturn]] void CannotPrint(const TPrintSettings& settings) {
    throw EReportOutputError("Cannot print to " + (settings.OutputFile.empty()
                                                       ? "the printer " + settings.PrinterName
                                                       : settings.OutputFile));
}

}  // namespace

std::vector<uint32_t> PrintSequence(const TPrintSettings& settings, uint32_t pageCount) {
    const std::vector<uint32_t> pages = settings.Selection.empty()
                                            ? PagesInRange(settings.FirstPage, settings.LastPage, pageCount)
                                            : PagesInSelection(settings.Selection, pageCount);
    const int copies = std::max(settings.Copies, 1);
    std::vector<uint32_t> sequence;
    // Pages 1 to 3 in two copies give 1,1,2,2,3,3 here, and 1,2,3,1,2,3 when collated.
    if (!settings.Collate) {
        for (const uint32_t page : pages) sequence.insert(sequence.end(), static_cast<size_t>(copies), page);
        return sequence;
    }
    // Two collated duplex copies of pages 1 to 3 give 1,2,3,0,1,2,3: the blank takes the back of
    // page 3's sheet. No blank follows the last copy.
    const bool padToSheet = settings.Duplex != TDuplex::Simplex && pages.size() % 2 == 1;
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 && padToSheet) sequence.push_back(BlankPage);
        sequence.insert(sequence.end(), pages.begin(), pages.end());
    }
    return sequence;
}

uint32_t RenderPrinter(const TSnapshotReader& snapshot, const TPrintSettings& settings) {
    const std::vector<uint32_t> sequence = PrintSequence(settings, snapshot.PageCount());
    if (sequence.empty()) return 0;
    std::map<uint32_t, TReportPage> pages;
    // A page repeated by copies is read once. Sequence numbers count from 1, ReadPage from 0.
    for (const uint32_t number : sequence)
        if (number != BlankPage && !pages.contains(number))
            pages.emplace(number, snapshot.ReadPage(number - 1));

    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, settings);
    const TReportPage* previous = &pages.begin()->second;
    // A blank page takes the layout of the page sent before it. The sequence cannot start with a
    // blank, and the map no longer changes, so the pointer stays valid.
    const auto layoutOf = [&](uint32_t number) -> const TReportPage& {
        if (number != BlankPage) previous = &pages.at(number);
        return *previous;
    };
    printer.setPageLayout(PageLayoutOf(layoutOf(sequence.front())));
    QPainter painter;
    if (!painter.begin(&printer)) CannotPrint(settings);
    for (size_t i = 0; i < sequence.size(); ++i) {
        const TReportPage& page = layoutOf(sequence[i]);
        if (i > 0) {
            // A new layout takes effect with the page newPage starts, so it is set first.
            printer.setPageLayout(PageLayoutOf(page));
            if (!printer.newPage()) CannotPrint(settings);
        }
        if (sequence[i] != BlankPage) PaintPage(painter, page, printer.resolution());
    }
    if (!painter.end()) CannotPrint(settings);
    return static_cast<uint32_t>(sequence.size());
}

}  // namespace report
