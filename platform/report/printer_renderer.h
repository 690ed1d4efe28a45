#pragma once
// Sends a snapshot's pages to a printer through QPrinter, or to a PDF file
// as a printer would print them. Each page keeps its own size and
// orientation. Copies are laid out here, so every printer and the PDF file
// get the same sheets: collated copies repeat the whole run, uncollated ones
// repeat each page.
#include <cstdint>
#include <string>

#include "platform/report/snapshot_format.h"

namespace report {

enum class TDuplex { Simplex, LongSide, ShortSide };

struct TPrintSettings {
    std::string PrinterName;  // empty: the system's default printer
    std::string OutputFile;   // a PDF file printed instead of a printer
    uint32_t FirstPage = 1;   // from 1
    uint32_t LastPage = 0;    // 0: the last page
    std::string Selection;    // such as "1-3,5"; wins over the range when set
    int Copies = 1;
    bool Collate = true;
    TDuplex Duplex = TDuplex::Simplex;
    std::string JobTitle = "Holvane 2 Report";
};

// The page numbers (from 1) in the order they are sent, copies included.
// With duplex, a collated copy of an odd number of pages is followed by a
// blank page (0), so every copy starts on a sheet of its own.
std::vector<uint32_t> PrintSequence(const TPrintSettings& settings, uint32_t pageCount);

// Prints and returns the pages sent (blank ones included); nothing is sent
// when the range or selection holds no page. The chosen pages are read
// before the job starts, so a damaged snapshot fails with ESnapshotError
// before anything is printed; EReportOutputError when the printer is unknown
// or the printer or file cannot be opened.
uint32_t RenderPrinter(const TSnapshotReader& snapshot, const TPrintSettings& settings);

}  // namespace report
