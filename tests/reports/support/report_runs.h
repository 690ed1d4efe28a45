#pragma once
// What every report test does with the host's output: a run into pages in
// memory, a page's texts by line, and a text held against a golden file.
#include <string>
#include <vector>

#include "app/reports/host/report_host.h"
#include "platform/report/report_page.h"
#include "platform/report/snapshot_stream.h"

namespace holvane::reportstest {

// Runs the report the host is set up for through its three events into the
// snapshot and reads the pages back.
std::vector<report::TReportPage> RunIntoMemory(TReportHost& host, report::TMemorySnapshotStream& snapshot);

// A page's text runs by line, top to bottom, each line from left to right.
std::vector<std::vector<report::TTextRun>> TextLines(const report::TReportPage& page);

// The text against a golden file beside the tests; HOLVANE_UPDATE_GOLDEN set
// renews it.
void ExpectGoldenText(const std::string& text, const std::string& goldenName);

std::string ReadFile(const std::string& path);

}  // namespace holvane::reportstest
