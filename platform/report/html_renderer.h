#pragma once
// Writes a snapshot as HTML, one file per page: the first page in the file
// named, page n in the same name with "_n" before the extension
// ("name.html", "name_2.html", ...). Every block is placed in inches from the
// page's top left edge; lines, cell frames and shades are drawn in an SVG
// layer under the texts; images are embedded as PNG. Texts are escaped.
#include <string>
#include <vector>

#include "platform/report/snapshot_format.h"

namespace report {

// The file of page pageNumber (from 1) when the first page goes to path.
std::string HtmlPageFileName(const std::string& path, uint32_t pageNumber);

// Returns the files written, in page order; EReportOutputError when one
// cannot be written.
std::vector<std::string> RenderHtml(const TSnapshotReader& snapshot, const std::string& path);

}  // namespace report
