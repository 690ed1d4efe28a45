/*
 * Runs a page writer with the caller's two handlers over a stream in memory, and opens a reader on
 * that same stream once Execute has returned.
 */
#include "report/support/recorded_pages.h"

#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"

namespace reporttest {

std::vector<report::TReportPage> RecordPages(const report::TWriterEvent& body,
                                             const report::TWriterEvent& header) {
    report::TMemorySnapshotStream stream;
    report::TPageWriter writer(stream);
    writer.OnPrintHeader = header;
    writer.OnPrint = body;
    writer.Execute();
    return report::TSnapshotReader(stream).ReadAllPages();
}

}  // namespace reporttest
