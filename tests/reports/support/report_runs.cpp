/*
 * Runs a report into a memory snapshot and reads it back as pages, sorts a page's text runs into
 * lines, and compares text with golden files. ConnectWriter has to come before Execute, as the
 * writer reaches the host's report through that connection.
 */
#include "reports/support/report_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/report/page_writer.h"
#include "platform/report/snapshot_format.h"

namespace holvane::reportstest {

std::vector<report::TReportPage> RunIntoMemory(TReportHost& host, report::TMemorySnapshotStream& snapshot) {
    report::TPageWriter writer(snapshot);
    host.ConnectWriter(writer);
    writer.Execute();
    return report::TSnapshotReader(snapshot).ReadAllPages();
}

std::vector<std::vector<report::TTextRun>> TextLines(const report::TReportPage& page) {
    // Runs of one line share their top to the thousandth of an inch.
    std::map<long, std::vector<report::TTextRun>> lines;
    // Tops of 1.2336 and 1.2344 both round to the key 1234 and join one line; the map's key order
    // then gives top to bottom.
    for (const auto& item : page.Items)
        if (const auto* run = std::get_if<report::TTextRun>(&item))
            lines[std::lround(run->Y * 1000)].push_back(*run);
    std::vector<std::vector<report::TTextRun>> ordered;
    for (auto& [y, line] : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const report::TTextRun& a, const report::TTextRun& b) { return a.X < b.X; });
        ordered.push_back(std::move(line));
    }
    return ordered;
}

void ExpectGoldenText(const std::string& text, const std::string& goldenName) {
    const std::string golden = std::string(HOLVANE_REPORTS_TEST_DATA) + "/golden/" + goldenName;
    // The temporary stream closes at the end of this statement, so the comparison below reads the
    // renewed file.
    if (std::getenv("HOLVANE_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(golden)) << "against " << golden;
}

std::string ReadFile(const std::string& path) {
    // A missing file reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace holvane::reportstest
