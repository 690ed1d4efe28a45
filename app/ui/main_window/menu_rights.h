#pragma once
// Menu items carry the rights they need as a mask in their Tag. An item whose
// Tag is above 0 is shown only to a user whose rights share a bit with it;
// an item without a Tag is shown or hidden by its window alone.
#include <QAction>
#include <QWidget>
#include <cstdint>

namespace holvane {

void SetMenuTag(QAction& item, int32_t tag);
// 0 for an item that was given none.
int32_t MenuTag(const QAction& item);

// Applies the rule to the items of a menu bar or menu and of every menu
// below them, the menus themselves included.
void ApplyMenuRights(QWidget& menu, int32_t rights);

}  // namespace holvane
