/*
 * Builds the Qt layout from a page's width and height alone.
 */
#include "platform/report/page_layout.h"

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <algorithm>

namespace report {

QPageLayout PageLayoutOf(const TReportPage& page) {
    // QPageSize is given upright: 11 by 8.5 becomes 8.5 by 11, and Landscape then swaps the sides
    // back.
    const QPageSize size(QSizeF(std::min(page.Width, page.Height), std::max(page.Width, page.Height)),
                         QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, page.Width > page.Height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

}  // namespace report
