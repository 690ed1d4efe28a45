#pragma once
// Plain-text output of a snapshot: 10 characters per inch and 6 lines per
// inch, a text run starting in column round(x x 10) of row round(y x 6) (its
// line's top), later runs writing over earlier ones. Pages are separated by a
// form feed; lines lose trailing blanks; boxes, shading, lines and images are
// left out. UTF-8.
#include <string>

#include "platform/report/snapshot_format.h"

namespace report {

std::string PagesAsText(const TSnapshotReader& snapshot);
// EReportOutputError when the file cannot be written.
void RenderText(const TSnapshotReader& snapshot, const std::string& path);

}  // namespace report
