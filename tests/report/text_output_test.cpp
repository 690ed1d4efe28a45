// Plain-text output: the placement rule on hand-made pages, and the sample
// report against its golden file. To renew the golden file after a wanted
// change, run the test with HOLVANE_UPDATE_GOLDEN=1 and review the diff.
#include "platform/report/text_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/report/report_errors.h"
#include "platform/report/snapshot_stream.h"
#include "report/support/sample_report.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

TTextRun TextAt(double x, double y, const std::string& text) {
    return TTextRun{x, y, "Times New Roman", 11, 0, 0, text};
}

std::string TextOf(const std::vector<TReportPage>& pages) {
    TMemorySnapshotStream stream;
    TSnapshotWriter writer(stream);
    for (const auto& page : pages) writer.AddPage(page);
    writer.Finish();
    return PagesAsText(TSnapshotReader(stream));
}

TEST(TextOutput, PlacesRunsAtTenCharactersAndSixLinesPerInch) {
    TReportPage page{8.5, 11, {}};
    page.Items = {TextAt(1.0, 0.5, "abc"),   // row 3, column 10
                  TextAt(1.25, 0.5, "XY"),   // column 12.5 rounds to even: 12, over "c"
                  TextAt(0.0, 1.0, "café"),  // row 6; one column per character
                  TBoxItem{0, 0, 8, 10, 0.01, 0.01, 0.01, 0.01},
                  TShadeItem{0, 0, 1, 1, 5},
                  TLineItem{0, 0, 8, 0, 0.01, 0},
                  TextAt(-0.2, 0.75, "cut"),   // row 4.5 rounds to even: 4; column -2 loses "cu"
                  TextAt(0.3, 1.5, "end  ")};  // trailing blanks dropped
    TReportPage second{11, 8.5, {TextAt(0, 0, "second page")}};
    EXPECT_EQ(TextOf({page, second}), "\n\n\n          abXY\nt\n\ncafé\n\n\n   end\n\fsecond page\n");
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(TextOutput, OfTheSampleReportEqualsTheGoldenFile) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    ostest::TempFolder folder;
    RenderText(TSnapshotReader(snapshot), folder / "sample.txt");
    const std::string text = ReadFile(folder / "sample.txt");
    const std::string golden = std::string(HOLVANE_REPORT_TEST_DATA) + "/golden/sample_report.txt";
    if (std::getenv("HOLVANE_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(golden));
}

TEST(TextOutput, FailsClearlyWhenTheFileCannotBeWritten) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    ostest::TempFolder folder;
    EXPECT_THROW(RenderText(TSnapshotReader(snapshot), folder / "missing/sample.txt"), EReportOutputError);
}

}  // namespace
