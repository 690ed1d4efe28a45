/*
 * Runs print callbacks through the page writer, which records what they draw into a snapshot
 * stream, and reads the pages back to compare the items on them. A test sets fonts, sections or
 * tab stops first, prints, and then checks the recorded positions, which are in inches. Where a
 * position depends on the width of a text, the writer itself measures it in the font in use. The
 * sample report tests and the abort test hold their own stream, since they need its bytes, the
 * trace or the run result.
 */
#include "platform/report/page_writer.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"
#include "report/support/recorded_pages.h"
#include "report/support/sample_report.h"

namespace {

using namespace report;
using reporttest::ItemsOf;
using reporttest::RecordPages;

// ---- the sample report as a whole ----

TEST(SampleReport, RecordedTwiceGivesTheSameBytes) {
    TMemorySnapshotStream first, second;
    EXPECT_EQ(reporttest::RecordSampleReport(first).Pages, 3u);
    EXPECT_EQ(reporttest::RecordSampleReport(second).Pages, 3u);
    // Equal bytes mean the snapshot holds nothing that changes from one recording to the next,
    // such as the time.
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

TEST(SampleReport, RaisesTheHeaderOncePerPageBeforeTheBody) {
    TMemorySnapshotStream stream;
    reporttest::TSampleTrace trace;
    reporttest::RecordSampleReport(stream, &trace);
    const std::vector<std::string> expected{
        "before",   "status: Printing page 1", "header 1", "body", "status: Printing page 2",
        "header 2", "status: Printing page 3", "header 3"};
    EXPECT_EQ(trace.Events, expected);
}

TEST(SampleReport, MemoryAndFileRoundTripsGiveEqualPages) {
    TMemorySnapshotStream memory;
    reporttest::RecordSampleReport(memory);
    auto file = TFileSnapshotStream::CreateTemporary();
    reporttest::RecordSampleReport(*file);

    const auto fromMemory = TSnapshotReader(memory).ReadAllPages();
    const auto fromFile = TSnapshotReader(*file).ReadAllPages();
    ASSERT_EQ(fromMemory.size(), 3u);
    EXPECT_EQ(fromMemory, fromFile);
    EXPECT_EQ(fromMemory[0].Width, 8.5);
    EXPECT_EQ(fromMemory[0].Height, 11);
    EXPECT_EQ(fromMemory[2].Width, 11);
    EXPECT_EQ(fromMemory[2].Height, 8.5);
    // Every kind of item is on the pages.
    EXPECT_FALSE(ItemsOf<TImageItem>(fromMemory[0]).empty());
    EXPECT_FALSE(ItemsOf<TLineItem>(fromMemory[1]).empty());
    EXPECT_FALSE(ItemsOf<TShadeItem>(fromMemory[2]).empty());
    EXPECT_FALSE(ItemsOf<TBoxItem>(fromMemory[2]).empty());
}

// ---- lines left and new page ----

struct TLinesCase {
    double FontSize;
    // Inches from the top of the paper. The expected count is the band divided by the line height,
    // rounded down: 11 pt lines are 0.18333 high, so 9 / 0.18333 = 49.09 gives 49, and a bottom of
    // 8.2 gives 6.7 / 0.18333 = 36.5, so 36.
    double SectionBottom;
    int Lines;  // from a section top of 1.5 inches
};

class LinesLeft : public testing::TestWithParam<TLinesCase> {};

TEST_P(LinesLeft, CountsWholeLinesToTheSectionBottomOnEveryPage) {
    const TLinesCase c = GetParam();
    std::vector<int> atTopOfPage;
    int printed = 0;
    const auto pages = RecordPages(
        [&](TPageWriter& w) {
            while (w.LinesLeft() > 0) {
                w.PrintLn("line");
                ++printed;
            }
            EXPECT_LE(w.YPos(), c.SectionBottom + 1e-9);
            w.NewPage();
        },
        [&](TPageWriter& w) {
            w.SetSectionTop(1.5);
            w.SetSectionBottom(c.SectionBottom);
            w.Home();
            // The count depends on the line height, so the font is set before LinesLeft is read.
            // This callback runs at the start of both pages, which gives atTopOfPage its two
            // entries.
            w.SetFont("Times New Roman", c.FontSize);
            atTopOfPage.push_back(w.LinesLeft());
        });
    EXPECT_EQ(printed, c.Lines);
    EXPECT_EQ(atTopOfPage, (std::vector<int>{c.Lines, c.Lines}));
    ASSERT_EQ(pages.size(), 2u);
    const auto runs = ItemsOf<TTextRun>(pages[0]);
    ASSERT_EQ(runs.size(), static_cast<size_t>(c.Lines));
    // Y is the top of a line, so one line height is added to reach its lower edge. At 11 pt the
    // last of 49 lines starts at 1.5 + 48 x 0.18333 = 10.3 and ends at 10.4833, just above the
    // bottom of 10.5.
    EXPECT_NEAR(runs.back().Y + 1.2 * c.FontSize / 72, 1.5 + c.Lines * 1.2 * c.FontSize / 72, 1e-9);
}

// Line heights are 1.2 x the size / 72 inch: 3 pt 0.05, 9 pt 0.15, 12 pt 0.2
// and 18 pt 0.3 divide the 9-inch band exactly, which rounding must not lose.
INSTANTIATE_TEST_SUITE_P(Sizes, LinesLeft,
                         testing::Values(TLinesCase{3, 10.5, 180}, TLinesCase{8, 10.5, 67},
                                         TLinesCase{9, 10.5, 60}, TLinesCase{11, 10.5, 49},
                                         TLinesCase{12, 10.5, 45}, TLinesCase{14, 10.5, 38},
                                         TLinesCase{18, 10.5, 30}, TLinesCase{3, 8.2, 134},
                                         TLinesCase{8, 8.2, 50}, TLinesCase{9, 8.2, 44},
                                         TLinesCase{11, 8.2, 36}, TLinesCase{12, 8.2, 33},
                                         TLinesCase{14, 8.2, 28}, TLinesCase{18, 8.2, 22}),
                         [](const auto& info) {
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores, so 8.2 is written 8_2. The cast drops a fraction:
                             // sizes 8 and 8.5 with the same bottom would get the same name.
                             const TLinesCase& c = info.param;
                             return "Font" + std::to_string(static_cast<int>(c.FontSize)) + "Bottom" +
                                    (c.SectionBottom < 10 ? "8_2" : "10_5");
                         });

TEST(LinesLeftBelowTheSection, IsZero) {
    RecordPages([](TPageWriter& w) {
        w.SetSectionBottom(2.0);
        w.SetYPos(2.5);
        // The cursor is half an inch past the bottom, and the count stops at zero instead of going
        // negative.
        EXPECT_EQ(w.LinesLeft(), 0);
    });
}

// ---- tab cells ----

struct TJustifyCase {
    TJustify Justify;
    // The cell runs from 1.0 to 3.0. For a text 0.4 wide the results are 1.02, 1.8 and 2.58; the
    // margin plays no part in centring.
    double Expected(double width) const {
        // A stop at 1.0 inch, 2.0 wide, with a margin of 0.02 inch.
        switch (Justify) {
            case TJustify::Left:
                return 1.02;
            case TJustify::Center:
                return 2.0 - width / 2;
            case TJustify::Right:
                return 2.98 - width;
        }
        return 0;
    }
};

class TabJustification : public testing::TestWithParam<TJustifyCase> {};

TEST_P(TabJustification, PlacesTheTextInsideTheCell) {
    double width = 0;
    const auto pages = RecordPages([&](TPageWriter& w) {
        w.SetFont("Times New Roman", 11);
        // The margin is given in hundredths of an inch, so 2 is the 0.02 used in Expected.
        w.SetTab({.Position = 1.0, .Width = 2.0, .Justify = GetParam().Justify, .Margin = 2});
        w.NextTab();
        width = w.TextWidth("Hours");
        w.Print("Hours");
    });
    const auto runs = ItemsOf<TTextRun>(pages[0]);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].X, GetParam().Expected(width), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TabJustification,
                         testing::Values(TJustifyCase{TJustify::Left}, TJustifyCase{TJustify::Center},
                                         TJustifyCase{TJustify::Right}),
                         [](const auto& info) {
                             return std::string(info.param.Justify == TJustify::Left     ? "Left"
                                                : info.param.Justify == TJustify::Center ? "Center"
                                                                                         : "Right");
                         });

TEST(TabCells, ATabCharacterMovesOnAndPastTheLastStopTextFollowsTheCursor) {
    double afterB = 0;
    const auto pages = RecordPages([&](TPageWriter& w) {
        w.SetTab({.Position = 1.0, .Width = 1.0});
        w.SetTab({.Position = 3.0, .Width = 1.0});
        w.Print("\tA\tB");
        afterB = w.XPos();
        // No third stop is left, so the cursor stays where B ended and C starts there.
        w.NextTab();
        w.Print("C");
    });
    const auto runs = ItemsOf<TTextRun>(pages[0]);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Text, "A");
    EXPECT_DOUBLE_EQ(runs[0].X, 1.0);
    EXPECT_DOUBLE_EQ(runs[1].X, 3.0);
    EXPECT_DOUBLE_EQ(runs[2].X, afterB);
}

TEST(TabCells, PoppedStopsComeBackFromTheirFirst) {
    const auto pages = RecordPages([](TPageWriter& w) {
        w.SetTab({.Position = 1.0, .Width = 1.0});
        w.SetTab({.Position = 2.0, .Width = 1.0});
        w.PushTabs();
        w.ClearTabs();
        w.SetTab({.Position = 5.0, .Width = 1.0});
        w.Print("\tpushed");
        w.PopTabs();
        // Popping also starts the stops over: the tab goes to 1.0, not on to 2.0.
        w.Print("\tpopped");
    });
    const auto runs = ItemsOf<TTextRun>(pages[0]);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].X, 5.0);
    EXPECT_DOUBLE_EQ(runs[1].X, 1.0);
}

TEST(TabCells, DrawTheirShadeAndLinesThroughOneWidthMapping) {
    const auto pages = RecordPages([](TPageWriter& w) {
        w.SetFont("Times New Roman", 15);  // lines of 0.25 inch, exact in binary
        w.SetYPos(2.0);
        w.SetTab({.Position = 1.0, .Width = 2.0, .Lines = {2, 5, 2, 0}, .Shade = 5});
        w.SetTab({.Position = 3.0, .Width = 1.0});
        w.NextTab();
        w.NextTab();  // no lines, no shade: nothing drawn
        // A new line returns to the first stop, so the next NextTab draws the cell from 1.0 to 3.0
        // again, one line lower.
        w.NewLine();
        w.NextTab({5, 0, 0, 2}, 0);  // given lines replace the stop's own
    });
    const auto shades = ItemsOf<TShadeItem>(pages[0]);
    const auto boxes = ItemsOf<TBoxItem>(pages[0]);
    ASSERT_EQ(shades.size(), 1u);
    EXPECT_EQ(shades[0], (TShadeItem{1.0, 2.0, 3.0, 2.25, 5}));
    ASSERT_EQ(boxes.size(), 2u);
    // Line widths 2 and 5 are recorded as 0.01 and 0.025 inch. The second and third figures change
    // places on the way: the stop's {2, 5, 2, 0} becomes 0.01, 0.01, 0.025, 0.
    EXPECT_EQ(boxes[0], (TBoxItem{1.0, 2.0, 3.0, 2.25, 0.01, 0.01, 0.025, 0}));
    EXPECT_EQ(boxes[1], (TBoxItem{1.0, 2.25, 3.0, 2.5, 0.025, 0, 0, 0.01}));
}

// ---- fonts, sections, header and footer lines ----

TEST(Fonts, SelectingAFaceResetsStyleAndColourAndSystemColoursPrintBlack) {
    const auto pages = RecordPages([](TPageWriter& w) {
        w.SetFont("Times New Roman", 11);
        w.SetBold(true);
        w.SetUnderline(true);
        w.SetFontColor(0x0000FF);
        w.Print("red");
        w.SetFont("Arial", 9);
        w.Print("plain");
        w.SetFontColor(clWindowText);
        w.Print("window text");
    });
    const auto runs = ItemsOf<TTextRun>(pages[0]);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Style, fsBold | fsUnderline);
    EXPECT_EQ(runs[0].Color, 0x0000FFu);
    // SetFont drops the style and the colour, so bold, underline or a colour must be set after it,
    // not before.
    EXPECT_EQ(runs[1].Style, 0);
    EXPECT_EQ(runs[1].Color, 0u);
    EXPECT_EQ(runs[1].FontName, "Arial");
    EXPECT_EQ(runs[2].Color, 0u);
}

TEST(Sections, ATopBelowTheCursorMovesItAndHeaderAndFooterLinesLeaveItAlone) {
    const auto pages = RecordPages([](TPageWriter& w) {
        w.SetFont("Times New Roman", 12);
        // The cursor starts above 2.0 and is pushed down to it. The later top of 1.0 lies above
        // the cursor and leaves it in place.
        w.SetSectionTop(2.0);
        EXPECT_DOUBLE_EQ(w.YPos(), 2.0);
        w.SetSectionTop(1.0);
        EXPECT_DOUBLE_EQ(w.YPos(), 2.0);
        w.SetSectionLeft(1.0);
        w.SetSectionRight(7.0);
        w.SetSectionBottom(10.0);
        w.PrintHeader("centred", TJustify::Center);
        w.PrintFooter("right", TJustify::Right);
        EXPECT_DOUBLE_EQ(w.YPos(), 2.0);
        w.SetTopOfPage();
        EXPECT_DOUBLE_EQ(w.YPos(), 1.0);
    });
    const auto runs = ItemsOf<TTextRun>(pages[0]);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].Y, 1.0);
    EXPECT_GT(runs[0].X, 3.0);
    EXPECT_LT(runs[0].X, 4.0);
    // A 12 pt line is 0.2 high, so the footer starts at 9.8 and ends on the section's bottom.
    EXPECT_NEAR(runs[1].Y, 10.0 - 0.2, 1e-12);
    EXPECT_LT(runs[1].X, 7.0);
}

TEST(Orientation, LandscapeTurnsThePageAndMovesTheRightAndBottomEdges) {
    const auto pages = RecordPages([](TPageWriter& w) {
        w.SetRightMargin(0.55);
        w.SetOrientation(TOrientation::Landscape);
        // The edges change at once, though the page already begun stays portrait: 11 - 0.55 =
        // 10.45 and 8.5 - 0.5 = 8.0. The 0.5 is the bottom margin in force without a call to set
        // it.
        EXPECT_DOUBLE_EQ(w.SectionRight(), 11 - 0.55);
        EXPECT_DOUBLE_EQ(w.SectionBottom(), 8.5 - 0.5);
        w.NewPage();
    });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Width, 8.5);
    EXPECT_EQ(pages[1].Width, 11);
}

// ---- fitting texts ----

struct TTruncateCase {
    std::string Text;
    std::string FitsExactly;  // the width limit is this text's width
    std::string Expected;
};

class Truncation : public testing::TestWithParam<TTruncateCase> {};

TEST_P(Truncation, CutsWholeCharactersUntilTheTextFits) {
    const TTruncateCase c = GetParam();
    RecordPages([&](TPageWriter& w) {
        w.SetFont("Times New Roman", 9);
        // An empty text has no width to measure, so a limit narrower than a character is used to
        // force an empty result.
        const double limit = c.FitsExactly.empty() ? 0.001 : w.TextWidth(c.FitsExactly);
        EXPECT_EQ(w.TruncateToWidth(c.Text, limit), c.Expected);
    });
}

// Å takes two bytes in UTF-8, so a cut by bytes could split one. A text that fits comes back
// unchanged, and a cut one gets no dots or other mark.
INSTANTIATE_TEST_SUITE_P(Texts, Truncation,
                         testing::Values(TTruncateCase{"Bereavement leave", "Bereave", "Bereave"},
                                         TTruncateCase{"Short", "Short text", "Short"},
                                         TTruncateCase{"ÅÅÅÅÅ", "ÅÅ", "ÅÅ"},
                                         TTruncateCase{"Zoë’s café", "Zoë’", "Zoë’"},
                                         TTruncateCase{"Wide", "", ""}));

struct TWrapCase {
    std::string Text;
    std::string Width;  // the column is as wide as this text
    std::vector<std::string> Lines;
};

class Wrapping : public testing::TestWithParam<TWrapCase> {};

TEST_P(Wrapping, TakesOneFittingLinePerCall) {
    const TWrapCase c = GetParam();
    RecordPages([&](TPageWriter& w) {
        w.SetFont("Times New Roman", 11);
        // From the paper's edge, so the column is exactly the text's width.
        w.SetSectionLeft(0);
        w.SetSectionRight(w.TextWidth(c.Width));
        w.SetColumns(1, 0);
        // WrapLine takes its line off the front of rest. The limit of 20 lines ends the loop if a
        // call should take nothing.
        std::string rest = c.Text;
        std::vector<std::string> lines;
        while (!rest.empty() && lines.size() < 20) lines.push_back(w.WrapLine(rest));
        EXPECT_EQ(lines, c.Lines);
    });
}

// Spaces at a break are dropped, a word wider than the column is cut inside, and a carriage return
// with its line feed counts as one break.
INSTANTIATE_TEST_SUITE_P(
    Texts, Wrapping,
    testing::Values(TWrapCase{"one two three", "one two", {"one two", "three"}},
                    TWrapCase{"one two   three", "one two", {"one two", "three"}},
                    TWrapCase{"abcdefghij", "abcd", {"abcd", "efgh", "ij"}},
                    TWrapCase{"first\r\nsecond\nthird", "a much wider column", {"first", "second", "third"}},
                    TWrapCase{"ééééé", "éé", {"éé", "éé", "é"}}));

TEST(Columns, DivideTheSectionWithSpacingBetween) {
    RecordPages([](TPageWriter& w) {
        w.SetSectionLeft(1.0);
        w.SetSectionRight(7.0);
        w.SetColumns(3, 0.3);
        // Two gaps of 0.3 leave 6.0 - 0.6 = 5.4 for three columns, 1.8 apiece. Columns are counted
        // from 0, so number 2 starts at 1.0 + 2 x (1.8 + 0.3) = 5.2 and ends at the section's
        // right edge.
        EXPECT_DOUBLE_EQ(w.ColumnWidth(), 1.8);
        EXPECT_DOUBLE_EQ(w.ColumnLeft(2), 1.0 + 2 * 2.1);
    });
}

// ---- status and abort ----

TEST(Abort, RequestedFromTheStatusHookEndsTheRunKeepingFinishedPages) {
    TMemorySnapshotStream stream;
    TPageWriter writer(stream);
    std::vector<std::string> statuses;
    writer.StatusFormat = "Generating page %p";
    writer.OnStatus = [&](const std::string& text) {
        statuses.push_back(text);
        if (statuses.size() == 2) writer.Abort();
    };
    int pagesAsked = 0;
    writer.OnPrint = [&](TPageWriter& w) {
        for (; pagesAsked < 5; ++pagesAsked) {
            w.PrintLn("page text");
            w.NewPage();
        }
    };
    const TRunResult result = writer.Execute();
    EXPECT_TRUE(result.Aborted);
    EXPECT_EQ(result.Pages, 1u);
    // Abort does not cut off the first NewPage: that call returns and the count goes to 1. A
    // writer call in the second round then leaves the callback, or the count would reach 5. The
    // page begun second is not kept.
    EXPECT_EQ(pagesAsked, 1);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Generating page 1", "Generating page 2"}));
    EXPECT_EQ(TSnapshotReader(stream).PageCount(), 1u);
}

TEST(Lines, AndImagesAreRecordedWhereTheyAreDrawn) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const auto pages = RecordPages([&](TPageWriter& w) {
        w.Line(1, 2, 3, 2, 0.02, 0xFF0000);
        w.PrintImage(1, 1, 2, 1.5, image);
    });
    const auto lines = ItemsOf<TLineItem>(pages[0]);
    const auto images = ItemsOf<TImageItem>(pages[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (TLineItem{1, 2, 3, 2, 0.02, 0xFF0000}));
    ASSERT_EQ(images.size(), 1u);
    // The image is stored as a PNG with its own 4 by 2 pixels, whatever size it is drawn at. PNG
    // is lossless, so the colour can be compared exactly.
    const QImage back = QImage::fromData(images[0].Png.data(), static_cast<int>(images[0].Png.size()), "PNG");
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::red));
}

}  // namespace
