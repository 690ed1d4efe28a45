/*
 * Shows one page of a snapshot at a time in a scroll area. Render opens the snapshot, GotoPage
 * reads a page into current_, and SetZoom changes the scale; both of these call Relayout, which
 * sizes and repaints the canvas. The canvas paints from the owner's page_, current_ and zoom_, so
 * these must be set before Relayout runs.
 */
#include "platform/report/preview_renderer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "platform/report/page_painter.h"

namespace report {

// The page on its desk, sized to the page at the current zoom plus margins.
class TPreviewRenderer::TCanvas : public QWidget {
public:
    explicit TCanvas(TPreviewRenderer& owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        if (owner_.page_ == 0) return;
        // At 96 pixels per inch and a zoom of 150 this is 144 pixels per inch.
        const double dpi = owner_.PixelsPerInch() * owner_.zoom_ / 100;
        const double width = owner_.current_.Width * dpi;
        const double height = owner_.current_.Height * dpi;
        const QRectF paper(width * MarginPercent / 100, height * MarginPercent / 100, width, height);
        painter.fillRect(paper.translated(ShadowDepth, ShadowDepth), Qt::black);
        painter.fillRect(paper, Qt::white);
        // The clip is in the painter's coordinates, so it must be set before the translation,
        // which would otherwise shift it by the margin a second time.
        painter.setClipRect(paper);
        painter.translate(paper.topLeft());
        PaintPage(painter, owner_.current_, dpi);
    }

private:
    TPreviewRenderer& owner_;
};

TPreviewRenderer::TPreviewRenderer(QWidget* parent) : QScrollArea(parent), canvas_(new TCanvas(*this)) {
    setWidget(canvas_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
}

TPreviewRenderer::~TPreviewRenderer() = default;

void TPreviewRenderer::Render(const TSnapshotStream& stream) {
    reader_.emplace(stream);
    // Forgets the page shown before, or GotoPage would take page 1 of the new snapshot for the one
    // already on screen. For an empty snapshot page_ stays 0 and only the desk is painted.
    page_ = 0;
    GotoPage(1);
    Relayout();
}

uint32_t TPreviewRenderer::PageCount() const {
    return reader_ ? reader_->PageCount() : 0;
}

void TPreviewRenderer::GotoPage(uint32_t page) {
    page = std::clamp(page, 1u, std::max(PageCount(), 1u));
    if (PageCount() == 0 || page == page_) return;
    current_ = reader_->ReadPage(page - 1);
    page_ = page;
    Relayout();
    verticalScrollBar()->setValue(0);
    if (OnPageChange) OnPageChange();
}

void TPreviewRenderer::SetZoom(double percent) {
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == zoom_) return;
    zoom_ = percent;
    Relayout();
    if (OnZoomChange) OnZoomChange();
}

void TPreviewRenderer::ZoomIn() {
    // Finds the first step strictly above the zoom, so a zoom that is itself a step still moves
    // on; ZoomSteps must be ascending.
    const auto* next = std::upper_bound(std::begin(ZoomSteps), std::end(ZoomSteps), zoom_);
    SetZoom(next == std::end(ZoomSteps) ? MaxZoom : *next);
}

void TPreviewRenderer::ZoomOut() {
    const auto* next = std::lower_bound(std::begin(ZoomSteps), std::end(ZoomSteps), zoom_);
    SetZoom(next == std::begin(ZoomSteps) ? MinZoom : *(next - 1));
}

double TPreviewRenderer::PageWidthZoom() const {
    const double page = std::max(current_.Width, 1.0) * (1 + 2 * MarginPercent / 100) * PixelsPerInch();
    // maximumViewportSize leaves scroll bars out of account, so the result does not change as they
    // come and go.
    return std::clamp(100 * (maximumViewportSize().width() - ShadowDepth) / page, MinZoom, MaxZoom);
}

double TPreviewRenderer::WholePageZoom() const {
    const double page = std::max(current_.Height, 1.0) * (1 + 2 * MarginPercent / 100) * PixelsPerInch();
    return std::min(PageWidthZoom(), std::clamp(100 * (maximumViewportSize().height() - ShadowDepth) / page,
                                                MinZoom, MaxZoom));
}

double TPreviewRenderer::PixelsPerInch() const {
    return logicalDpiX();
}

void TPreviewRenderer::Relayout() {
    // Must match paintEvent: a margin on both sides of the page, with the shadow added once.
    const double scale = PixelsPerInch() * zoom_ / 100 * (1 + 2 * MarginPercent / 100);
    canvas_->resize(static_cast<int>(std::ceil(current_.Width * scale)) + ShadowDepth,
                    static_cast<int>(std::ceil(current_.Height * scale)) + ShadowDepth);
    canvas_->update();
}

}  // namespace report
