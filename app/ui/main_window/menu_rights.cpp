/*
 * Keeps each item's rights mask in a dynamic Qt property and walks the menus recursively, going
 * into a submenu even when its own item was just hidden, so its items are set too.
 */
#include "app/ui/main_window/menu_rights.h"

#include <QMenu>

namespace holvane {

namespace {

constexpr char kTagProperty[] = "Tag";

}  // namespace

void SetMenuTag(QAction& item, int32_t tag) {
    item.setProperty(kTagProperty, tag);
}

int32_t MenuTag(const QAction& item) {
    return item.property(kTagProperty).toInt();
}

void ApplyMenuRights(QWidget& menu, int32_t rights) {
    for (QAction* item : menu.actions()) {
        const int32_t tag = MenuTag(*item);
        if (tag > 0) item->setVisible((tag & rights) != 0);
        if (QMenu* submenu = item->menu()) ApplyMenuRights(*submenu, rights);
    }
}

}  // namespace holvane
