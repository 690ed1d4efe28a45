// RTF output: the sample report converted by LibreOffice to PDF, read back
// with poppler, and the file's own structure.
#include "platform/report/rtf_renderer.h"

#include <gtest/gtest.h>

#include <QString>

#include "platform/report/report_errors.h"
#include "platform/report/snapshot_stream.h"
#include "report/support/external_tool.h"
#include "report/support/sample_report.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

// Braces, backslashes and \par are markup in RTF, so they survive as text only if the renderer
// escapes them. The two hex bytes are é in UTF-8.
constexpr const char* MarkupComment = "Kept as text: {braces}, a back\\slash \\par and caf\xc3\xa9.";

// Counts matches that do not overlap, as the search resumes behind each one: "aa" occurs once in
// "aaa". The part must not be empty, or the search would never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(RtfOutput, ReadsBackThroughLibreOfficeWithEveryText) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot, nullptr, MarkupComment);
    ostest::TempFolder folder;
    RenderRtf(TSnapshotReader(snapshot), folder / "sample.rtf");
    // The comment wraps after "and".

    // One conversion; the profile lives in the test's folder.
    ASSERT_RTF_READS_BACK(text, folder / "sample.rtf", folder.Path());
    for (const char* expected :
         {"Holvane Sample Organization", "Time Off Taken", "Date: 12/13/2026", "Page: 1", "Page: 2",
          "Page: 3", "From 12/1/2026 to 12/31/2026 - Detail Report",
          "Kept as text: {braces}, a back\\slash \\par and", "café.", "Totals:", "Popped", "Week At A Glance",
          "Wednesday", "Sample footer, last page", "Zoë’s naïve café"})
        EXPECT_NE(text.Output.find(expected), std::string::npos) << expected << "\n" << text.Output;
    EXPECT_EQ(Count(text.Output, "\f"), 3) << "three pages";
    // Reads the PDF that the conversion above left beside the RTF file, so it has to come after
    // it. The range 3 to 3 asks for the landscape page alone.
    ASSERT_TOOL_RUNS(info, "pdfinfo", "-f", "3", "-l", "3", QString::fromStdString(folder / "sample.pdf"));
    EXPECT_NE(info.Output.find("Page    3 size:  792 x 612 pts"), std::string::npos) << info.Output;
}

TEST(RtfOutput, WritesSmallTablesAFramePerRunAndABreakBetweenPages) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    const TSnapshotReader reader(snapshot);
    const std::string rtf = PagesAsRtf(reader);
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil Times New Roman;}{\\f1\\fnil Arial;}}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;}"), std::string::npos);
    // Counted from the snapshot itself, so the expected number of frames follows the sample report
    // when it changes.
    size_t runs = 0;
    for (const auto& page : reader.ReadAllPages())
        for (const auto& item : page.Items) runs += std::holds_alternative<TTextRun>(item) ? 1 : 0;
    // These two control words place a frame relative to the page, vertically and horizontally;
    // each text run gets one such pair.
    EXPECT_EQ(Count(rtf, "\\pvpg\\phpg"), runs);
    // Three pages need two breaks. A plain page break keeps the paper's orientation, so the change
    // to landscape takes a new section instead.
    EXPECT_EQ(Count(rtf, "\\page"), 1u) << "portrait to portrait";
    EXPECT_EQ(Count(rtf, "\\sect\\sectd"), 1u) << "portrait to landscape";
    // The header's first line: 0.5 inch down is 720 twips.
    EXPECT_NE(rtf.find("\\posy720"), std::string::npos);
    EXPECT_NE(rtf.find("Zo\\u235?\\u8217?s na\\u239?ve caf\\u233?"), std::string::npos);
    // The cast is needed where char is signed: a byte such as 0xC3 would be negative there and
    // pass the comparison.
    for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "plain ASCII throughout";
}

TEST(RtfOutput, FailsClearlyWhenTheFileCannotBeWritten) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    ostest::TempFolder folder;
    // The "missing" subfolder does not exist in the new folder, so opening the file fails and must
    // surface as an exception rather than a silent loss of the report.
    EXPECT_THROW(RenderRtf(TSnapshotReader(snapshot), folder / "missing/sample.rtf"), EReportOutputError);
}

}  // namespace
