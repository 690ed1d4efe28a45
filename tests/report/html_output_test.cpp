// HTML output, one file per page, and the escaping every user's text gets in
// HTML and RTF.
#include "platform/report/html_renderer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/report/markup_escape.h"
#include "platform/report/report_errors.h"
#include "platform/report/snapshot_stream.h"
#include "report/support/sample_report.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

// Renders the recorded sample report to HTML and searches the page files for the expected markup.
// The page file names and the escaping for HTML and RTF are then checked on their own, with tables
// of cases. This comment travels through the snapshot into the rendered page, where it would
// become a real tag if the text were passed on as it stands.
constexpr const char* HostileComment = "<script>alert(1)</script> & Co";

TEST(HtmlOutput, WritesTheSampleOneFilePerPageWithItsTextsEscaped) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot, nullptr, HostileComment);
    ostest::TempFolder folder;
    const auto files = RenderHtml(TSnapshotReader(snapshot), folder / "sample.html");
    ASSERT_EQ(files, (std::vector<std::string>{folder / "sample.html", folder / "sample_2.html",
                                               folder / "sample_3.html"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "sample_4.html"));

    const std::string first = ostest::ReadText(files[0]);
    EXPECT_NE(first.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"), std::string::npos);
    // Searched without the closing bracket, so a tag with attributes would be found too.
    for (const auto& file : files)
        EXPECT_EQ(ostest::ReadText(file).find("<script"), std::string::npos) << file;
    // Pages in inches, each at its own orientation; blocks placed in inches.
    EXPECT_NE(first.find("width:8.5000in;height:11.0000in"), std::string::npos);
    EXPECT_NE(first.find("top:0.5000in"), std::string::npos) << "the page header's first line";
    EXPECT_NE(first.find(">Page: 1</div>"), std::string::npos);
    // The quotes around the font names are escaped because a bare double quote would end a
    // double-quoted attribute.
    EXPECT_NE(first.find("font-family:&quot;Liberation Serif&quot;,&quot;Times New Roman&quot;"),
              std::string::npos);
    EXPECT_NE(first.find("color:#c00000"), std::string::npos) << "the red reasons";
    EXPECT_NE(first.find("src=\"data:image/png;base64,iVBOR"), std::string::npos);
    EXPECT_NE(first.find("<rect "), std::string::npos) << "shaded cells";
    EXPECT_NE(ostest::ReadText(files[1]).find(">Page: 2</div>"), std::string::npos);
    const std::string last = ostest::ReadText(files[2]);
    EXPECT_NE(last.find("width:11.0000in;height:8.5000in"), std::string::npos);
    EXPECT_NE(last.find(">Week At A Glance</div>"), std::string::npos);
    EXPECT_NE(last.find("Zoë’s naïve café"), std::string::npos) << "UTF-8 kept";
}

TEST(HtmlOutput, NamesPageFilesAfterTheFirst) {
    struct TCase {
        const char* Path;
        uint32_t Page;
        const char* Expected;
    };
    // The number goes in front of the last extension, or at the end when there is none: page 2 of
    // name.x.html is name.x_2.html. Page 1 keeps the name as given.
    for (const TCase& c :
         {TCase{"/r/name.html", 1, "/r/name.html"}, TCase{"/r/name.html", 2, "/r/name_2.html"},
          TCase{"/r.d/name.htm", 12, "/r.d/name_12.htm"}, TCase{"/r/name", 3, "/r/name_3"},
          TCase{"name.x.html", 2, "name.x_2.html"}})
        EXPECT_EQ(HtmlPageFileName(c.Path, c.Page), c.Expected) << c.Path << " " << c.Page;
}

TEST(HtmlOutput, FailsClearlyWhenAFileCannotBeWritten) {
    TMemorySnapshotStream snapshot;
    reporttest::RecordSampleReport(snapshot);
    ostest::TempFolder folder;
    EXPECT_THROW(RenderHtml(TSnapshotReader(snapshot), folder / "missing/sample.html"), EReportOutputError);
}

TEST(MarkupEscape, TurnsEveryMarkupCharacterIntoText) {
    struct TCase {
        const char* Text;
        const char* Html;
        const char* Rtf;
    };
    // RTF gets a character beyond ASCII as a signed 16-bit decimal, with ? for readers that lack
    // Unicode. U+FFFD is 65533 - 65536 = -3. The emoji is a surrogate pair in UTF-16 and needs two
    // numbers: 0xD83D gives 55357 - 65536 = -10179 and 0xDE00 gives -8704. Tabs and line breaks
    // are dropped for RTF but kept for HTML.
    for (const TCase& c : {
             TCase{"plain text 123", "plain text 123", "plain text 123"},
             TCase{"<b>\"O'Neil\" & Co</b>", "&lt;b&gt;&quot;O&#39;Neil&quot; &amp; Co&lt;/b&gt;",
                   "<b>\"O'Neil\" & Co</b>"},
             TCase{"{\\rtf1 \\par}", "{\\rtf1 \\par}", "\\{\\\\rtf1 \\\\par\\}"},
             TCase{"café", "café", "caf\\u233?"},
             TCase{"€ ’", "€ ’", "\\u8364? \\u8217?"},
             TCase{"\xef\xbf\xbd\xef\xbc\xa1", "\xef\xbf\xbd\xef\xbc\xa1", "\\u-3?\\u-223?"},
             TCase{"😀", "😀", "\\u-10179?\\u-8704?"},
             TCase{"tab\there\r\nnext", "tab\there\r\nnext", "tabherenext"},
         }) {
        EXPECT_EQ(EscapeHtml(c.Text), c.Html) << c.Text;
        EXPECT_EQ(EscapeRtf(c.Text), c.Rtf) << c.Text;
    }
}

}  // namespace
