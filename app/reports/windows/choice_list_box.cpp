/*
 * Carries drags between the two choice lists as a mere signal: the drag holds no items, only a
 * format name and the list it started from. A drop hands both sides to OnDrop, whose owner changes
 * the lists and can show them again with ShowItems.
 */
#include "app/reports/windows/choice_list_box.h"
#include "app/ui/guarded_handlers.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QStyle>

#include "platform/desktop/engine_text.h"

namespace holvane {

namespace {

constexpr const char* kChoiceMime = "application/x-holvane-choices";

// Gives the list a drag came from, or null when the format is absent or the source is no
// TChoiceListBox. A drag from another program has no source object, so it gives null too.
const TChoiceListBox* DraggedFrom(const QDropEvent& event) {
    if (!event.mimeData()->hasFormat(QString::fromLatin1(kChoiceMime))) return nullptr;
    return qobject_cast<const TChoiceListBox*>(event.source());
}

}  // namespace

TDragCursor DragCursorFor(int selectedCount) {
    return selectedCount < 2 ? TDragCursor::Single : TDragCursor::Multiple;
}

TChoiceListBox::TChoiceListBox(TChoiceSide side, QWidget* parent) : TBTListBox(parent), side_(side) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
}

void TChoiceListBox::ShowItems(const TChoiceList& list) {
    clear();
    for (const TChoiceItem& item : list.Items) {
        addItem(desktop::DisplayText(item.Text));
        SetItemData(count() - 1, item.ID);
    }
    for (const int index : list.Selected) item(index)->setSelected(true);
    // NoUpdate moves only the current row; a plain setCurrentRow would replace the selection just
    // made.
    if (!list.Selected.empty()) setCurrentRow(*list.Selected.begin(), QItemSelectionModel::NoUpdate);
    setDragEnabled(count() > 0);
}

void TChoiceListBox::startDrag(Qt::DropActions) {
    RunGuarded([&] {
        // An unfocused list starts no drag, even when the toolkit asks for one.
        if (!hasFocus()) return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        // The data is empty because DraggedFrom tests only that the format is present.
        data->setData(QString::fromLatin1(kChoiceMime), {});
        drag->setMimeData(data);
        const QStyle::StandardPixmap cursor =
            DragCursorFor(static_cast<int>(selectedItems().size())) == TDragCursor::Single
                ? QStyle::SP_FileIcon
                : QStyle::SP_DirIcon;
        drag->setPixmap(style()->standardIcon(cursor).pixmap(16, 16));
        // The result is ignored and no rows are removed here, since OnDrop has already run when
        // exec returns.
        drag->exec(Qt::MoveAction);
    });
}

void TChoiceListBox::dragEnterEvent(QDragEnterEvent* event) {
    RunGuarded([&] {
        if (DraggedFrom(*event) != nullptr)
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TChoiceListBox::dragMoveEvent(QDragMoveEvent* event) {
    RunGuarded([&] {
        if (DraggedFrom(*event) != nullptr)
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TChoiceListBox::dropEvent(QDropEvent* event) {
    RunGuarded([&] {
        const TChoiceListBox* from = DraggedFrom(*event);
        if (from == nullptr) {
            event->ignore();
            return;
        }
        // The lists change through OnDrop alone.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // A drop on the list itself is reported as well; TChoiceLists::Drop ignores equal sides.
        if (OnDrop) OnDrop(from->Side(), side_);
    });
}

}  // namespace holvane
