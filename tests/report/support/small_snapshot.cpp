/*
 * Builds the two-page snapshot that tests read back or damage. SmallSnapshot writes the pages of
 * SmallPages to memory, so the same list serves as input and as expected result.
 */
#include "report/support/small_snapshot.h"

#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"

namespace reporttest {

using namespace report;

std::vector<TReportPage> SmallPages() {
    TReportPage first{8.5, 11, {}};
    // The Arial run must stay first, as the offsets in the header count through its fields.
    first.Items = {TTextRun{1.0, 1.5, "Arial", 11, fsBold | fsUnderline, 0x0000FF, "Zoë’s café"},
                   TLineItem{0.5, 1.2, 8.0, 1.2, 0.01, 0x00FF00},
                   TBoxItem{1.0, 2.0, 3.0, 2.2, 0.01, 0.025, 0.01, 0}, TShadeItem{1.0, 2.0, 3.0, 2.2, 5},
                   TImageItem{6.0, 1.0, 7.0, 1.5, {0x89, 'P', 'N', 'G', 1, 2, 3}}};
    TReportPage second{11, 8.5, {TTextRun{0.5, 0.5, "Times New Roman", 9, 0, 0, "second"}}};
    return {first, second};
}

std::vector<uint8_t> SmallSnapshot() {
    TMemorySnapshotStream stream;
    TSnapshotWriter writer(stream);
    for (const auto& page : SmallPages()) writer.AddPage(page);
    // Has to come before the bytes are taken, as the reader refuses an unfinished snapshot.
    writer.Finish();
    return stream.Bytes();
}

}  // namespace reporttest
