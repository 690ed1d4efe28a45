/*
 * Asks the application's current style for the extent at each call.
 */
#include "platform/widgets/scroll_width.h"

#include <QApplication>
#include <QStyle>

namespace widgets {

int32_t ScrollWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

}  // namespace widgets
