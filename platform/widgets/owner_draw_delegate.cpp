/*
 * Offers each cell to the owner's painter and falls back to Qt's when that returns false.
 */
#include "platform/widgets/owner_draw_delegate.h"

#include <QPainter>

namespace widgets {

void TOwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setClipRect(option.rect);
    const bool drawn = painter_(*painter, option.rect, index);
    // Drops the clip before Qt paints.
    painter->restore();
    if (!drawn) QStyledItemDelegate::paint(painter, option, index);
}

}  // namespace widgets
