/*
 * Checks how a set of rights bits decides which menu entries are visible. A table of captions and
 * tags is built into a real menu bar by the fixture, ApplyMenuRights is run over it with different
 * rights, and the captions still visible are compared with the expected list. The rule under test
 * is a bitwise one: a tag of zero leaves the entry alone, and another tag needs at least one bit
 * in common with the rights. Entries hidden at design stay hidden whatever the rights are.
 */
#include "app/ui/main_window/menu_rights.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "app/ui/user_rights.h"

namespace {

// One entry of a menu. The tag is a mask of rights bits, and several bits mean that one of them is
// enough.
struct Item {
    const char* Caption;  // "-" for a separator
    int32_t Tag;
    bool HiddenAtDesign = false;
};

// A top-level menu has a tag of its own, so it can disappear as a whole, whatever its entries
// would show.
struct Menu {
    const char* Caption;
    int32_t Tag;
    std::vector<Item> Items;
};

// The main window's menus with their Tags.
const std::vector<Menu> kMainMenus = {
    {"&File",
     0,
     {{"&Backup Database...", 1024},
      {"&Restore from Backup...", 1024},
      {"-", 1024},
      {"&Printer Setup...", 0},
      {"-", 0},
      {"&Import Data...", 1024},
      {"&Export Data...", 6156},
      {"-", 4},
      {"E&xit", 0}}},
    {"&Edit",
     0,
     {{"&Time Off Entries...", 6159},
      {"&Global Time Off Entries...", 128},
      {"-", 143},
      {"&Employees...", 16},
      {"&Departments...", 32},
      {"&Custom Employee Data Items...", 64},
      {"-", 112},
      {"&Benefit Policies...", 256},
      {"Time Off &Reasons...", 512},
      {"-", 768},
      {"Holvane &Users...", 1024},
      {"&Preferences...", 0}}},
    {"&Report",
     319,
     {{"&Time Off Taken...", 6159},
      {"&Month Calendar...", 6159},
      {"Month At A &Glance...", 0},
      {"Time Off &Balances...", 6159},
      {"&Out of the Office...", 0, true},
      {"&Vacation Payables...", 0, true},
      {"-", 304},
      {"&Department Information...", 32},
      {"&Employee Information...", 16},
      {"&Benefit Policy Information...", 256}}},
};

class MenuRights : public ::testing::Test {
protected:
    MenuRights() {
        for (const Menu& menu : kMainMenus) {
            QMenu* submenu = bar_.addMenu(menu.Caption);
            // The tag goes on the menu's own action, because that is the object the menu bar lists
            // and shows or hides.
            holvane::SetMenuTag(*submenu->menuAction(), menu.Tag);
            for (const Item& item : menu.Items) {
                // The caption is turned into a std::string because comparing two char pointers
                // with == would compare addresses, not text.
                QAction* action = std::string(item.Caption) == "-" ? submenu->addSeparator()
                                                                   : submenu->addAction(item.Caption);
                holvane::SetMenuTag(*action, item.Tag);
                // The design state has to be set before the rights are applied, as it is what they
                // must respect.
                action->setVisible(!item.HiddenAtDesign);
            }
        }
    }

    // The captions shown, menu by menu: "&Report: &Time Off Taken..." and so on.
    std::vector<std::string> Shown() const {
        std::vector<std::string> shown;
        for (QAction* menu : bar_.actions()) {
            // Entries of a hidden menu keep their own visible flag, so the menu must be checked
            // first or they would be listed as shown.
            if (!menu->isVisible()) continue;
            for (QAction* item : menu->menu()->actions())
                if (item->isVisible())
                    shown.push_back(menu->text().toStdString() + ": " +
                                    (item->isSeparator() ? "-" : item->text().toStdString()));
        }
        return shown;
    }

    QMenuBar bar_;
};

TEST_F(MenuRights, AnEmployeeSeesHisOwnEntriesAndTheReports) {
    // Under File one separator remains, the one with tag 0. The one with tag 4 stays hidden, as it
    // would set off entries that this user does not see.
    holvane::ApplyMenuRights(bar_, holvane::kDefaultEmpSecLevel);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"&File: &Printer Setup...", "&File: -", "&File: E&xit",
                                        "&Edit: &Time Off Entries...", "&Edit: -", "&Edit: &Preferences...",
                                        "&Report: &Time Off Taken...", "&Report: &Month Calendar...",
                                        "&Report: Month At A &Glance...", "&Report: Time Off &Balances..."}));
}

TEST_F(MenuRights, AManagerAlsoSeesExportAndEmployeeInformation) {
    // Separators follow the entries they set off. Employees has tag 16, and the line below it has
    // 112, which is 64 + 32 + 16, so it appears as soon as one of its three entries does. The
    // report line with 304, or 256 + 32 + 16, works the same way.
    holvane::ApplyMenuRights(bar_, holvane::kDefaultManagerSecLevel);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"&File: &Printer Setup...", "&File: -", "&File: &Export Data...",
                                        "&File: -", "&File: E&xit", "&Edit: &Time Off Entries...", "&Edit: -",
                                        "&Edit: &Employees...", "&Edit: -", "&Edit: &Preferences...",
                                        "&Report: &Time Off Taken...", "&Report: &Month Calendar...",
                                        "&Report: Month At A &Glance...", "&Report: Time Off &Balances...",
                                        "&Report: -", "&Report: &Employee Information..."}));
}

TEST_F(MenuRights, AnAdministratorSeesEverythingButTheItemsHiddenAtDesign) {
    // The employee's rights are applied first so that many entries are hidden. The second call
    // must bring them back without also showing the two hidden at design.
    holvane::ApplyMenuRights(bar_, holvane::kDefaultEmpSecLevel);
    holvane::ApplyMenuRights(bar_, holvane::kDefaultAdminSecLevel);
    std::size_t items = 0;
    for (const Menu& menu : kMainMenus)
        for (const Item& item : menu.Items) items += item.HiddenAtDesign ? 0 : 1;
    // The table gives 9 + 12 + 8 = 29 entries, since two of the ten reports are left out.
    EXPECT_EQ(Shown().size(), items);
}

TEST_F(MenuRights, NoReportMenuWithoutAnyOfItsBits) {
    // The Report menu's tag 319 is 256 + 32 + 16 + 8 + 4 + 2 + 1, and the right used here is not
    // among these bits. File and Edit have tag 0 and stay.
    holvane::ApplyMenuRights(bar_, holvane::RightUsers);
    for (QAction* menu : bar_.actions()) EXPECT_EQ(menu->isVisible(), menu->text() != "&Report");
}

TEST_F(MenuRights, AnItemIsShownWhenItsTagSharesABitWithTheRights) {
    QMenu menu;
    QAction* item = menu.addAction("Employees and Departments");
    // 0x30 is 0x10 and 0x20 together, so either bit alone is enough: 0x10 & 0x30 is 0x10, while
    // 0x40 & 0x30 is 0.
    holvane::SetMenuTag(*item, 0x30);
    QAction* untagged = menu.addAction("Help");
    for (int32_t rights : {0x10, 0x20, 0x30, 0x7FF}) {
        holvane::ApplyMenuRights(menu, rights);
        EXPECT_TRUE(item->isVisible()) << rights;
    }
    for (int32_t rights : {0, 0x1, 0x40, 0x4000}) {
        holvane::ApplyMenuRights(menu, rights);
        EXPECT_FALSE(item->isVisible()) << rights;
        EXPECT_TRUE(untagged->isVisible());
    }
    // Applying rights changes the visibility and leaves the tags as they were. An action that was
    // given no tag reads as 0, which is why it stays visible even with no rights.
    EXPECT_EQ(holvane::MenuTag(*item), 0x30);
    EXPECT_EQ(holvane::MenuTag(*untagged), 0);
}

}  // namespace
