#pragma once
// A synthetic three-page report that uses every drawing operation of the page
// writer: the common page header, header and footer lines, boxed and shaded
// tab cells, a wrapped comment column, truncation, pushed and popped tabs, a
// colour, a line, an image, and a landscape last page.
#include <string>
#include <vector>

#include "platform/report/page_writer.h"
#include "platform/report/snapshot_stream.h"

namespace reporttest {

inline constexpr const char* SampleOrganization = "Holvane Sample Organization";
inline constexpr const char* SampleComment =
    "Annual family trip to the coast; the return flight leaves on Sunday evening, so Monday morning "
    "may start late. Covering colleague: Ana.";

// What the run did, in order: "before", "header N", "body", "status: ...".
struct TSampleTrace {
    std::vector<std::string> Events;
};

// comment is the text of the wrapped comment column.
report::TRunResult RecordSampleReport(report::TSnapshotStream& output, TSampleTrace* trace = nullptr,
                                      const std::string& comment = SampleComment);

// The page header every sample page starts with: date, organisation, page
// number on three tabs, then the title.
void PrintSamplePageHeader(report::TPageWriter& writer, const std::string& title, bool landscape);

}  // namespace reporttest
