/*
 * Stores one integer per item under a single Qt data role, and reads 0 for an item that has none.
 */
#include "app/ui/controls/bt_combo.h"

namespace holvane {

namespace {

// Qt uses the roles below this one itself, for the text and check state among others.
constexpr int kItemDataRole = Qt::UserRole;

}  // namespace

void TBTComboBox::SetItemData(int index, int32_t data) {
    setItemData(index, data, kItemDataRole);
}

int32_t TBTComboBox::GetItemData(int index) const {
    return itemData(index, kItemDataRole).toInt();
}

void TBTListBox::SetItemData(int index, int32_t data) {
    // An index outside the list yields a null item, and the call then does nothing.
    if (QListWidgetItem* listItem = item(index)) listItem->setData(kItemDataRole, data);
}

int32_t TBTListBox::GetItemData(int index) const {
    const QListWidgetItem* listItem = item(index);
    return listItem != nullptr ? listItem->data(kItemDataRole).toInt() : 0;
}

bool TBTCheckListBox::Checked(int index) const {
    const QListWidgetItem* listItem = item(index);
    // A missing item and a partially checked one both count as unchecked.
    return listItem != nullptr && listItem->checkState() == Qt::Checked;
}

void TBTCheckListBox::SetChecked(int index, bool checked) {
    if (QListWidgetItem* listItem = item(index))
        listItem->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace holvane
