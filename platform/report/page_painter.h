#pragma once
// Paints a recorded page on any QPainter: the preview, the printer and PDF
// share it. Fills come first, then images, then lines and cell frames, then
// text, so a neighbouring cell's shade never covers a frame or a text.
#include <QPainter>

#include "platform/report/report_page.h"

namespace report {

// Paints page with its top left corner at the painter's origin, at
// dotsPerInch device pixels per inch. An image that does not decode is left
// out.
void PaintPage(QPainter& painter, const TReportPage& page, double dotsPerInch);

}  // namespace report
