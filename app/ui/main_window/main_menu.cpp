/*
 * Builds the menu bar from a constant table and finds its items again by name. BuildMainMenu turns
 * the rows into menus, actions and separators and gives them the object name, the Tag and the
 * starting state from the table. MenuItem later searches the bar for that object name, so the
 * names in the table are the link between the design and the handlers bound to it.
 */
#include "app/ui/main_window/main_menu.h"

#include <QMenu>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "app/ui/main_window/menu_rights.h"

namespace holvane {

namespace {

struct TItemDesign {
    const char* Name;  // empty for a separator
    const char* Caption;
    int32_t Tag = 0;
    bool Hidden = false;
    bool Disabled = false;
};

struct TMenuDesign {
    const char* Name;
    const char* Caption;
    int32_t Tag;
    std::initializer_list<TItemDesign> Items;
};

// A Tag is a mask of rights, and a separator carries the bits of the items it goes with: 112 is 16
// + 32 + 64, the Tags of the three items above it, and 304 is 32 + 16 + 256, those of the three
// below. A new item with a new bit needs that bit in its separator too.
const std::initializer_list<TMenuDesign> kMainMenu = {
    {"mnuFile",
     "&File",
     0,
     {
         {"mnuFileBackup", "&Backup Database...", 1024},
         {"mnuFileRestore", "&Restore from Backup...", 1024},
         {"", "", 1024},
         {"mnuFileSetup", "&Printer Setup..."},
         {"", ""},
         {"mnuFileImport", "&Import Data...", 1024},
         {"mnuFileExport", "&Export Data...", 6156},
         {"", "", 4},
         {"mnuFileExit", "E&xit"},
     }},
    {"mnuEdit",
     "&Edit",
     0,
     {
         {"mnuEditTimeOff", "&Time Off Entries...", 6159, false, true},
         {"mnuEditGlobal", "&Global Time Off Entries...", 128, false, true},
         {"", "", 143},
         {"mnuEditEmp", "&Employees...", 16},
         {"mnuEditDept", "&Departments...", 32},
         {"mnuEditFields", "&Custom Employee Data Items...", 64},
         {"", "", 112},
         {"mnuEditBenefit", "&Benefit Policies...", 256},
         {"mnuEditReason", "Time Off &Reasons...", 512},
         {"", "", 768},
         {"mnuEditUsers", "Holvane &Users...", 1024},
         {"mnuEditPreferences", "&Preferences..."},
     }},
    {"mnuReport",
     "&Report",
     319,
     {
         {"mnuReportTimeOff", "&Time Off Taken...", 6159},
         {"mnuReportCalendar", "&Month Calendar...", 6159},
         {"mnuReportGlance", "Month At A &Glance..."},
         {"mnuReportBalances", "Time Off &Balances...", 6159},
         {"mnuReportOutOfOffice", "&Out of the Office...", 0, true},
         {"mnuReportPayables", "&Vacation Payables...", 0, true},
         {"", "", 304},
         {"mnuReportDept", "&Department Information...", 32},
         {"mnuReportEmp", "&Employee Information...", 16},
         {"mnuReportBenefit", "&Benefit Policy Information...", 256},
     }},
    {"mnuHelp",
     "&Help",
     0,
     {
         {"mnuHelpContents", "Holvane &Help"},
         {"mnuHelpSearch", "&Search for Help On...", 0, true},
         {"mnuHelpQuickStart", "&Quick Start", 2044},
         {"", ""},
         {"mnuHelpTip", "Tip of the &Day..."},
         {"", ""},
         {"mnuHelpTechSupport", "&Technical Support"},
         {"mnuHelpBugs", "&Reporting Problems..."},
         {"", ""},
         {"mnuHelpAbout", "&About Holvane..."},
     }},
};

}  // namespace

void BuildMainMenu(QMenuBar& bar) {
    for (const TMenuDesign& design : kMainMenu) {
        QMenu* menu = bar.addMenu(QString::fromUtf8(design.Caption));
        menu->setObjectName(design.Name);
        // The bar lists a menu by its action, so the action needs the name too for MenuItem to
        // find it.
        menu->menuAction()->setObjectName(design.Name);
        SetMenuTag(*menu->menuAction(), design.Tag);
        for (const TItemDesign& item : design.Items) {
            QAction* action = *item.Name == '\0' ? menu->addSeparator() : menu->addAction(item.Caption);
            action->setObjectName(item.Name);
            SetMenuTag(*action, item.Tag);
            action->setVisible(!item.Hidden);
            // Disabled is a starting state: the main window enables mnuEditGlobal once reasons
            // exist.
            action->setEnabled(!item.Disabled);
        }
    }
}

// Looks at each top entry and then at its direct items, one level deep, and returns the first
// match; a name used twice would hide the second item.
QAction& MenuItem(QMenuBar& bar, const char* name) {
    for (QAction* top : bar.actions()) {
        if (top->objectName() == name) return *top;
        if (top->menu() == nullptr) continue;
        for (QAction* item : top->menu()->actions())
            if (item->objectName() == name) return *item;
    }
    throw std::out_of_range(std::string("no menu item ") + name);
}

}  // namespace holvane
