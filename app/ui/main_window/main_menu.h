#pragma once
// The main window's menu as designed: every item with its caption, its
// rights Tag (menu_rights.h) and whether it starts hidden or disabled. Items
// are QActions named like the designed items ("mnuFileExit"); separators
// carry Tags too, so they vanish with the items they separate.
#include <QAction>
#include <QMenuBar>

namespace holvane {

void BuildMainMenu(QMenuBar& bar);

// The item of that name; throws std::out_of_range when there is none.
QAction& MenuItem(QMenuBar& bar, const char* name);

}  // namespace holvane
