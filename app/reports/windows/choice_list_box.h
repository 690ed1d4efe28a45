#pragma once
// A list of the report choices that items are dragged from and dropped on.
// A drag starts only from the focused list; a drop from either list of the
// pair is reported as a move from one side to the other, and the lists change
// only through that report, never by the toolkit's own item moves.
#include <functional>

#include "app/reports/windows/choice_lists.h"
#include "app/ui/controls/bt_combo.h"

namespace holvane {

enum class TDragCursor { Single, Multiple };
// The single-item cursor for fewer than two items, else the multiple one.
TDragCursor DragCursorFor(int selectedCount);

class TChoiceListBox : public TBTListBox {
    Q_OBJECT

public:
    TChoiceListBox(TChoiceSide side, QWidget* parent);

    TChoiceSide Side() const { return side_; }
    // Shows the items; the selected ones selected.
    void ShowItems(const TChoiceList& list);
    // Told a drop of items dragged from `from` onto this list.
    std::function<void(TChoiceSide from, TChoiceSide onto)> OnDrop;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TChoiceSide side_;
};

}  // namespace holvane
