// The aligned string grid under the stored grid state and the records'
// grid fills.
#include "app/ui/lists/align_grid_adapters.h"

#include <gtest/gtest.h>

#include "app/ui/application_globals.h"
#include "app/ui/lists/grid_state.h"
#include "app/ui/lists/header_control_sections.h"
#include "app/ui/common/screen_scaling.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"

namespace {

// Pins the screen resolution to 96 for each test, so the expected pixel widths don't depend on the
// machine's display.
class AlignGridAdapters : public testing::Test {
protected:
    // The initializer saves the old value before the body overwrites it. ScreenDpi is global, so
    // the destructor must put it back for later tests.
    AlignGridAdapters() : previousDpi_(holvane::ScreenDpi) { holvane::ScreenDpi = 96; }
    ~AlignGridAdapters() override { holvane::ScreenDpi = previousDpi_; }

    desktoptest::SettingsFolders folders_;

private:
    int32_t previousDpi_;
};

TEST_F(AlignGridAdapters, StoredBalancesWidthsSizeSectionsAndColumnsAndHideTheKey) {
    desktop::TSettingsKey(desktop::TSettingsScope::CurrentUser, std::string(desktop::kProgramKey) + "\\State")
        .WriteString("BalancesSettings", "150,40,50,66,60");
    widgets::TBTHeaderControl header;
    header.resize(380, 20);
    for (int i = 0; i < 5; ++i) header.AddSection();
    // One column more than the header has sections: the sixth holds the key.
    widgets::TStringAlignGrid grid(6, 1);
    holvane::THeaderControlSections sections(header);
    holvane::TAlignGridColumns columns(grid, {135, 41, 51, 65, 61, 19}, 16);
    holvane::LoadHeaderGridWidths(sections, columns, desktop::kProgramKey, "Balances");
    const std::vector<int> sectionWidths = {150, 40, 50, 66, 60};
    // Each column is one pixel narrower than its section, as in 150 to 149. The stored widths win
    // over those given to the adapter, where the first is 135.
    const std::vector<int> columnWidths = {149, 39, 49, 65, 59};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(header.Section(i).Width(), sectionWidths[static_cast<size_t>(i)]);
        EXPECT_EQ(grid.ColWidth(i), columnWidths[static_cast<size_t>(i)]);
    }
    // The key column has no stored width and doesn't keep the 19 given above; -1 is what the grid
    // reports once it is hidden.
    EXPECT_EQ(grid.ColWidth(5), -1);
    EXPECT_EQ(grid.DefaultRowHeight(), 16);
}

TEST_F(AlignGridAdapters, TheFirstRowIsReusedAndEveryRowGetsItsOwnUnpickedMarker) {
    widgets::TStringAlignGrid grid(6, 3);
    holvane::TAlignGridSink sink(grid);
    sink.Clear();
    // A cleared grid still has one blank row, so a row count of 1 doesn't mean there is data.
    // GridHasRows tells the two apart.
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_FALSE(holvane::GridHasRows(grid));
    sink.AddRow({"03/24/2024", "Vacation", "8.00", "E", "1", "255"});
    sink.AddRow({"03/25/2024", "Sick", "4.00", "E*", "2", "0"});
    // The first record fills the blank row and only the second appends one, giving 2 rows rather
    // than 3.
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_TRUE(holvane::GridHasRows(grid));
    EXPECT_EQ(grid.Cells(1, 1), "Sick");
    ASSERT_NE(grid.Object<holvane::TBlockPickClass>(0, 0), nullptr);
    EXPECT_FALSE(grid.Object<holvane::TBlockPickClass>(0, 0)->Selected);
    EXPECT_NE(grid.Object<holvane::TBlockPickClass>(0, 0), grid.Object<holvane::TBlockPickClass>(0, 1));
    // A weak pointer doesn't keep the marker alive, so it expires only if clearing drops the last
    // owner.
    const std::weak_ptr<holvane::TBlockPickClass> gone = grid.Object<holvane::TBlockPickClass>(0, 0);
    sink.Clear();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Cells(1, 0), "");
}

}  // namespace
