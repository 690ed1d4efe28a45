#pragma once
// Writes a snapshot as one small RTF file: a font table and a colour table,
// then every text run in a frame of its own, placed in twips from the
// page's edge, with a page break between pages (a new section where the page
// turns to another size or orientation). Lines, frames, shades and images
// are left out: the file carries the texts where they stand. Texts are
// escaped; characters beyond ASCII are written as \uN?.
#include <string>

#include "platform/report/snapshot_format.h"

namespace report {

std::string PagesAsRtf(const TSnapshotReader& snapshot);
// EReportOutputError when the file cannot be written.
void RenderRtf(const TSnapshotReader& snapshot, const std::string& path);

}  // namespace report
