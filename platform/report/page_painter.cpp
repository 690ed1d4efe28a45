/*
 * Draws the recorded items of a page through overloads of Paint, in font units rather than device
 * pixels. PaintPage sets the scale from those units to the device, then runs PaintAll kind by
 * kind, so the layering comes from the order of these passes and not from the order of recording.
 * Boxes are broken into lines and share their drawing.
 */
#include "platform/report/page_painter.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QRectF>

#include "platform/report/report_fonts.h"

namespace report {

namespace {

// Everything is drawn in FontUnitsPerInch units, the scale fonts are measured in.
double Units(double inches) {
    return inches * FontUnitsPerInch;
}

QRectF UnitRect(double left, double top, double right, double bottom) {
    return QRectF(QPointF(Units(left), Units(top)), QPointF(Units(right), Units(bottom)));
}

// Red is in the lowest byte: 0x0000FF gives red 255 with no green or blue.
QColor ColorOf(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void DrawLine(QPainter& painter, double x1, double y1, double x2, double y2, double width, uint32_t color) {
    // Qt draws a pen of width 0 as a one pixel line, so a width of zero must stop here.
    if (width <= 0) return;
    painter.setPen(QPen(ColorOf(color), Units(width), Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(QLineF(Units(x1), Units(y1), Units(x2), Units(y2)));
}

void Paint(QPainter& painter, const TShadeItem& shade) {
    const int level = GreyOf(shade);
    painter.fillRect(UnitRect(shade.Left, shade.Top, shade.Right, shade.Bottom), QColor(level, level, level));
}

void Paint(QPainter& painter, const TImageItem& image) {
    const QImage decoded = QImage::fromData(image.Png.data(), static_cast<int>(image.Png.size()), "PNG");
    if (!decoded.isNull())
        painter.drawImage(UnitRect(image.Left, image.Top, image.Right, image.Bottom), decoded);
}

void Paint(QPainter& painter, const TLineItem& line) {
    DrawLine(painter, line.X1, line.Y1, line.X2, line.Y2, line.Width, line.Color);
}

void Paint(QPainter& painter, const TBoxItem& box) {
    for (const TLineItem& side : SidesOf(box)) Paint(painter, side);
}

void Paint(QPainter& painter, const TTextRun& run) {
    painter.setFont(MakeReportFont(run.FontName, run.FontSize, run.Style));
    painter.setPen(ColorOf(run.Color));
    // drawText wants the baseline while Y is the top of the line; at 36 points the baseline lies
    // half of BaselineInEm inches lower.
    const double baseline = run.Y + BaselineInEm * run.FontSize / 72.0;
    painter.drawText(QPointF(Units(run.X), Units(baseline)),
                     QString::fromUtf8(run.Text.data(), static_cast<qsizetype>(run.Text.size())));
}

template <typename TItem>
void PaintAll(QPainter& painter, const TReportPage& page) {
    for (const auto& item : page.Items)
        if (const auto* each = std::get_if<TItem>(&item)) Paint(painter, *each);
}

}  // namespace

void PaintPage(QPainter& painter, const TReportPage& page, double dotsPerInch) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Two inches are 2 * FontUnitsPerInch units and become 2 * dotsPerInch pixels. save and
    // restore keep this scale from piling up when one painter draws several pages.
    painter.scale(dotsPerInch / FontUnitsPerInch, dotsPerInch / FontUnitsPerInch);
    PaintAll<TShadeItem>(painter, page);
    PaintAll<TImageItem>(painter, page);
    PaintAll<TLineItem>(painter, page);
    PaintAll<TBoxItem>(painter, page);
    PaintAll<TTextRun>(painter, page);
    painter.restore();
}

}  // namespace report
