#pragma once
// Writes a snapshot's pages as a PDF file, each page at its own size and
// orientation, painted by the shared page painter.
#include <string>

#include "platform/report/snapshot_format.h"

namespace report {

struct TPdfSettings {
    std::string Title;
    std::string Creator;
    int Resolution = 1200;  // dots per inch of the drawing
};

// EReportOutputError when the file cannot be written.
void RenderPdf(const TSnapshotReader& snapshot, const std::string& path, const TPdfSettings& settings);

}  // namespace report
