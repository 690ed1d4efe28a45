#pragma once
// The preview renderer: a scrolling view that paints one page of a snapshot
// at a time with the page painter, on a grey desk with a shadow under the
// page. Zoom is in percent of the page's real size on the screen; the fitted
// zooms leave a margin of MarginPercent of the page on every side.
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>

#include "platform/report/report_page.h"
#include "platform/report/snapshot_format.h"

namespace report {

class TPreviewRenderer : public QScrollArea {
public:
    static constexpr double MinZoom = 10;
    static constexpr double MaxZoom = 800;
    static constexpr double MarginPercent = 5;
    static constexpr int ShadowDepth = 2;  // pixels

    explicit TPreviewRenderer(QWidget* parent = nullptr);
    ~TPreviewRenderer() override;

    // Shows the first page of the snapshot in stream, which must stay alive
    // while the renderer shows it. ESnapshotError for a damaged snapshot.
    void Render(const TSnapshotStream& stream);

    uint32_t PageCount() const;
    uint32_t CurrentPage() const { return page_; }  // from 1; 0 before Render
    // Goes to page, clamped to the pages there are.
    void GotoPage(uint32_t page);
    void FirstPage() { GotoPage(1); }
    void LastPage() { GotoPage(PageCount()); }
    void NextPage() { GotoPage(page_ + 1); }
    void PrevPage() { GotoPage(page_ > 1 ? page_ - 1 : 1); }

    double Zoom() const { return zoom_; }
    // Clamped to MinZoom..MaxZoom.
    void SetZoom(double percent);
    // The next step of ZoomSteps above or below the current zoom.
    void ZoomIn();
    void ZoomOut();
    // The zoom at which the page with its margins fills the view's width, or
    // fits in the view whole.
    double PageWidthZoom() const;
    double WholePageZoom() const;
    void ZoomPageWidth() { SetZoom(PageWidthZoom()); }
    void ZoomPage() { SetZoom(WholePageZoom()); }

    std::function<void()> OnPageChange;
    std::function<void()> OnZoomChange;

private:
    class TCanvas;
    double PixelsPerInch() const;
    void Relayout();

    std::optional<TSnapshotReader> reader_;
    TReportPage current_;
    uint32_t page_ = 0;
    double zoom_ = 100;
    TCanvas* canvas_;
};

// The zoom steps of ZoomIn and ZoomOut, ascending.
inline constexpr double ZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 600, 800};

}  // namespace report
