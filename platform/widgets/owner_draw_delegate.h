#pragma once
// Hands the painting of a view's cells to its owner's drawing, clipped to
// the cell; a view without one paints as Qt does.
#include <QStyledItemDelegate>
#include <functional>

namespace widgets {

class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    // Asked for each cell: true when the owner drew it.
    using TPainter = std::function<bool(QPainter&, const QRect&, const QModelIndex&)>;

    TOwnerDrawDelegate(QObject& view, TPainter painter)
        : QStyledItemDelegate(&view), painter_(std::move(painter)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TPainter painter_;
};

}  // namespace widgets
