// The preview renderer: page changes, zoom steps, the fitted zooms, and
// screenshots of the sample at 100 % and fitted to the page for a person to
// look at (saved also to $HOLVANE_SCREENSHOTS when it names a folder).
#include "platform/report/preview_renderer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>

#include "platform/report/snapshot_stream.h"
#include "report/support/sample_report.h"
#include "support/temp_folder.h"

namespace {

using namespace report;

// Each test gets its own renderer, already showing the sample, and a log of the page and zoom
// callbacks. The log is not empty when a test starts: rendering has put "page 1" into it.
class PreviewRenderer : public testing::Test {
protected:
    // The callbacks are set before Render so that the page change it causes is logged too. Setting
    // them afterwards would lose the first "page 1" that the tests expect.
    PreviewRenderer() {
        reporttest::RecordSampleReport(snapshot_);
        preview_.resize(900, 700);
        preview_.OnPageChange = [this] {
            changes_.push_back("page " + std::to_string(preview_.CurrentPage()));
        };
        preview_.OnZoomChange = [this] {
            // The cast drops the fraction, so a zoom of 62.5 would be logged as "zoom 62".
            changes_.push_back("zoom " + std::to_string(int(preview_.Zoom())));
        };
        preview_.Render(snapshot_);
        preview_.show();
    }

    // The ASSERTs leave just this function, not the calling test, which goes on with its own
    // checks after a failed screenshot.
    void SaveScreenshot(const std::string& name) {
        QCoreApplication::processEvents();  // lays out the scroll bars
        const QImage image = preview_.grab().toImage();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(QString::fromStdString(folder_ / name)));
        // The named folder must exist already, as copy_file does not create it and throws on
        // failure. A picture from an earlier run is replaced.
        if (const char* keep = std::getenv("HOLVANE_SCREENSHOTS"))
            std::filesystem::copy_file(folder_ / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The size of the widget inside the scroll area, which follows the zoom and may be larger than
    // the visible part.
    QSize CanvasSize() { return preview_.widget()->size(); }

    // Declared before preview_, so it is destroyed after the renderer that was given it.
    TMemorySnapshotStream snapshot_;
    TPreviewRenderer preview_;
    std::vector<std::string> changes_;
    ostest::TempFolder folder_;
};

TEST_F(PreviewRenderer, ShowsThePageAtItsRealSizeAndFittedToTheView) {
    // A single entry: rendering at the initial zoom of 100 reports no zoom change.
    EXPECT_EQ(changes_, std::vector<std::string>{"page 1"});
    EXPECT_EQ(preview_.PageCount(), 3u);
    EXPECT_EQ(preview_.Zoom(), 100);
    const double dpi = preview_.logicalDpiX();
    // At zoom 100 the canvas is 1.1 times the paper size. With 96 dpi that is 8.5 * 96 * 1.1 =
    // 897.6 pixels wide and 1161.6 high, well over the window's 700. The tolerance of 4 pixels
    // absorbs rounding.
    EXPECT_NEAR(CanvasSize().width(), 8.5 * dpi * 1.1, 4);
    EXPECT_NEAR(CanvasSize().height(), 11 * dpi * 1.1, 4);
    SaveScreenshot("preview-100.png");
    EXPECT_TRUE(preview_.verticalScrollBar()->isVisible()) << "a Letter page is taller than the view";

    preview_.ZoomPage();
    // The viewport size as if no scroll bars were shown. The visible size would not do, since the
    // bars of the 100 % view still take space from it. The window is not resized later, so the
    // value also serves the page width check.
    const QSize view = preview_.maximumViewportSize();
    EXPECT_LE(CanvasSize().width(), view.width());
    EXPECT_LE(CanvasSize().height(), view.height());
    EXPECT_GE(CanvasSize().height(), view.height() - 3) << "the height decides for a portrait page";
    SaveScreenshot("preview-fit-page.png");
    EXPECT_FALSE(preview_.verticalScrollBar()->isVisible());

    preview_.ZoomPageWidth();
    EXPECT_LE(CanvasSize().width(), view.width());
    EXPECT_GE(CanvasSize().width(), view.width() - 3);
    // A portrait page as wide as this view is taller than it, so fitting the width needs a larger
    // zoom than showing the whole page.
    EXPECT_GT(preview_.Zoom(), preview_.WholePageZoom());
}

TEST_F(PreviewRenderer, PagesAreClampedToTheReport) {
    struct TStep {
        std::function<void(TPreviewRenderer&)> Move;
        uint32_t Expected;
    };
    const TStep steps[] = {
        {[](TPreviewRenderer& p) { p.PrevPage(); }, 1},  {[](TPreviewRenderer& p) { p.NextPage(); }, 2},
        {[](TPreviewRenderer& p) { p.LastPage(); }, 3},  {[](TPreviewRenderer& p) { p.NextPage(); }, 3},
        {[](TPreviewRenderer& p) { p.GotoPage(0); }, 1}, {[](TPreviewRenderer& p) { p.GotoPage(99); }, 3},
        {[](TPreviewRenderer& p) { p.FirstPage(); }, 1},
    };
    // The steps run in order on one renderer, each starting from the page the last one left. Two
    // of the seven do not move, PrevPage on page 1 and NextPage on page 3, so five entries join
    // the initial "page 1" in the log.
    for (const TStep& step : steps) {
        step.Move(preview_);
        EXPECT_EQ(preview_.CurrentPage(), step.Expected);
    }
    // Only real changes are told.
    EXPECT_EQ(changes_,
              (std::vector<std::string>{"page 1", "page 2", "page 3", "page 1", "page 3", "page 1"}));
    preview_.LastPage();
    const double dpi = preview_.logicalDpiX();
    EXPECT_NEAR(CanvasSize().width(), 11 * dpi * 1.1, 4) << "the landscape page";
    EXPECT_NEAR(CanvasSize().height(), 8.5 * dpi * 1.1, 4);
}

TEST_F(PreviewRenderer, ZoomsInStepsWithinItsBounds) {
    struct TCase {
        double From;
        bool In;
        double Expected;
    };
    // A step goes to the next fixed stop in its direction rather than by a fixed amount: from 110
    // it is 125 going in and 100 going out. At the ends, 10 and 800, a further step changes
    // nothing.
    for (const TCase& c :
         {TCase{100, true, 125}, TCase{100, false, 75}, TCase{110, true, 125}, TCase{110, false, 100},
          TCase{10, false, 10}, TCase{800, true, 800}, TCase{700, true, 800}, TCase{12, false, 10}}) {
        preview_.SetZoom(c.From);
        c.In ? preview_.ZoomIn() : preview_.ZoomOut();
        EXPECT_EQ(preview_.Zoom(), c.Expected) << c.From << (c.In ? " in" : " out");
    }
    // Values out of bounds are clamped, not refused or ignored.
    preview_.SetZoom(5);
    EXPECT_EQ(preview_.Zoom(), TPreviewRenderer::MinZoom);
    preview_.SetZoom(5000);
    EXPECT_EQ(preview_.Zoom(), TPreviewRenderer::MaxZoom);
}

// Without the fixture, whose constructor already renders. Page 0 stands for no page, and moving
// must not clamp it up to 1 while the page count is 0. Painting has to work in this state as well.
TEST(PreviewRendererEmpty, ShowsNoPageBeforeARender) {
    TPreviewRenderer preview;
    EXPECT_EQ(preview.PageCount(), 0u);
    EXPECT_EQ(preview.CurrentPage(), 0u);
    preview.NextPage();
    preview.LastPage();
    EXPECT_EQ(preview.CurrentPage(), 0u);
    EXPECT_FALSE(preview.grab().isNull());
}

}  // namespace
