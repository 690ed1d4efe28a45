/*
 * Checks how column widths and the sort state of a grid are loaded from and saved to the program
 * settings. A test puts text under the State key or leaves it absent, runs the load on Qt-backed
 * header and grid helpers, and compares the resulting widths; the save tests go the other way and
 * read the text back. Widths and row heights depend on the global ScreenDpi, so the fixture fixes
 * it at 96 and a test that needs scaling raises it before loading.
 */
#include "app/ui/lists/grid_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ui/lists/alt_registry.h"
#include "app/ui/common/screen_scaling.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "ui/support/qt_sized_columns.h"

namespace {

using uitest::QtGridColumns;
using uitest::QtHeaderSections;

constexpr std::string_view kBase = desktop::kProgramKey;

// The balances grid: five sections above six columns, the last holding the
// reason's key.
QtHeaderSections BalancesHeader(
    std::vector<QtHeaderSections::Limits> limits = std::vector<QtHeaderSections::Limits>(5)) {
    // The bar is 600 wide, which decides the width of the last section when the designed widths
    // are used.
    return QtHeaderSections(600, std::move(limits));
}
QtGridColumns BalancesGrid() {
    // The last argument is the number of columns with a caption. It is 0 here because the captions
    // stand in the separate header.
    return QtGridColumns({100, 30, 200, 50, 60, 10}, 18, 0);
}

class GridState : public ::testing::Test {
protected:
    // The initializer reads the global before the body overwrites it, so the destructor can put
    // the old value back for later tests.
    GridState() : previousDpi_(holvane::ScreenDpi) { holvane::ScreenDpi = 96; }
    ~GridState() override { holvane::ScreenDpi = previousDpi_; }

    // The value name is the grid's name plus "Settings", so "Balances" is stored as
    // "BalancesSettings".
    void Store(const std::string& name, const std::string& widths) {
        desktop::TSettingsKey(desktop::TSettingsScope::CurrentUser, std::string(kBase) + "\\State")
            .WriteString(name + "Settings", widths);
    }
    // Reads past the load functions, so a test sees the raw text. "(no key)" tells a key that was
    // never created from a value that is empty.
    std::string Stored(const std::string& name) {
        holvane::TAltRegistry registry;
        return registry.OpenKeyReadOnly(std::string(kBase) + "\\State")
                   ? registry.ReadString(name + "Settings")
                   : "(no key)";
    }

    // Holds the user settings file for one test. GoogleTest builds a new fixture for each test, so
    // widths stored in one are not seen by the next.
    desktoptest::SettingsFolders folders_;

private:
    int32_t previousDpi_;
};

std::vector<int32_t> SectionWidths(const QtHeaderSections& header) {
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < header.SectionCount(); ++i) widths.push_back(header.SectionWidth(i));
    return widths;
}

std::vector<int32_t> ColumnWidths(const QtGridColumns& grid) {
    std::vector<int32_t> widths;
    for (int32_t col = 0; col < grid.ColCount(); ++col) widths.push_back(grid.ColWidth(col));
    return widths;
}

// Each column is one pixel narrower than its section, as in 150 to 149. The sixth column has no
// section, so it is hidden and reports -1.
TEST_F(GridState, StoredWidthsSizeTheSectionsAndTheColumnsOnePixelInside) {
    Store("Balances", "150,40,50,66,60");
    QtHeaderSections header = BalancesHeader();
    QtGridColumns grid = BalancesGrid();
    holvane::LoadHeaderGridWidths(header, grid, kBase, "Balances");
    EXPECT_EQ(SectionWidths(header), (std::vector<int32_t>{150, 40, 50, 66, 60}));
    EXPECT_EQ(ColumnWidths(grid), (std::vector<int32_t>{149, 39, 49, 65, 59, -1}));
    EXPECT_TRUE(grid.Hidden(5));
    EXPECT_EQ(grid.DefaultRowHeight(), 18);
}

// A width before the last comma is taken whole, while the last one is cut to four digits, so
// 123456 becomes 1234. The 5000 case shows that a last width of exactly four digits passes
// unchanged.
TEST_F(GridState, OnlyTheFirstFourDigitsOfTheLastWidthCount) {
    struct Case {
        std::string Stored;
        std::vector<int32_t> Sections;  // the first ones
    };
    const std::vector<Case> cases = {
        {"150,40,50,66,123456", {150, 40, 50, 66, 1234}},
        {"123456", {1234}},
        {"150,40,5000", {150, 40, 5000}},
    };
    for (const Case& c : cases) {
        Store("Balances", c.Stored);
        QtHeaderSections header = BalancesHeader();
        QtGridColumns grid = BalancesGrid();
        holvane::LoadHeaderGridWidths(header, grid, kBase, "Balances");
        // Only the sections with a stored width are compared; the table says nothing of the
        // others.
        for (size_t i = 0; i < c.Sections.size(); ++i) {
            EXPECT_EQ(header.SectionWidth(static_cast<int32_t>(i)), c.Sections[i]) << c.Stored;
            EXPECT_EQ(grid.ColWidth(static_cast<int32_t>(i)), c.Sections[i] - 1) << c.Stored;
        }
        // The columns after the stored ones are hidden.
        for (int32_t col = static_cast<int32_t>(c.Sections.size()); col < grid.ColCount(); ++col)
            EXPECT_TRUE(grid.Hidden(col)) << c.Stored << " column " << col;
    }
    Store("MonthGlance", "80,123456");
    // A grid that carries its own captions gets the stored widths without the one pixel taken off.
    // The third column has nothing stored and keeps its designed 100.
    QtGridColumns glance({100, 100, 100}, 18, 3);
    holvane::LoadGridColumnWidths(glance, kBase, "MonthGlance");
    EXPECT_EQ(ColumnWidths(glance), (std::vector<int32_t>{80, 1234, 100}));
}

// At 120 dpi the factor is 1.25: 100 becomes 125 and the row height 18 becomes 22. The limits
// apply to the section, so the second is raised to 40 and its column is 39, the third is held at
// 200 and its column is 199. The last section takes the remaining 171, but its column stays at the
// scaled 75. Loading must not create the key.
TEST_F(GridState, WithNothingStoredTheDesignedWidthsAreScaledWithinTheSectionsLimits) {
    holvane::ScreenDpi = 120;
    // Scaled, the second column (37) falls below its section's minimum and
    // the third (250) above its maximum.
    QtHeaderSections header = BalancesHeader({{}, {40, 10000}, {0, 200}, {}, {}});
    QtGridColumns grid = BalancesGrid();
    holvane::LoadHeaderGridWidths(header, grid, kBase, "Balances");
    EXPECT_EQ(ColumnWidths(grid), (std::vector<int32_t>{125, 39, 199, 62, 75, -1}));
    // The sections follow the columns; the last fills the header bar.
    EXPECT_EQ(SectionWidths(header), (std::vector<int32_t>{126, 40, 200, 63, 600 - 126 - 40 - 200 - 63}));
    EXPECT_EQ(grid.DefaultRowHeight(), 22);
    EXPECT_EQ(Stored("Balances"), "(no key)");
}

TEST_F(GridState, SavedWidthsAreJoinedByCommasAndComeBack) {
    QtHeaderSections header = BalancesHeader();
    const std::vector<int32_t> widths = {150, 40, 50, 66, 60};
    for (int32_t i = 0; i < 5; ++i) header.SetSectionWidth(i, widths[i]);
    holvane::SaveHeaderWidths(header, kBase, "Balances");
    EXPECT_EQ(Stored("Balances"), "150,40,50,66,60");
    // The raw file is searched as well, closing quote and line end included, so that nothing may
    // follow the last width.
    EXPECT_NE(ostest::ReadText(folders_.UserFile()).find("BalancesSettings=\"150,40,50,66,60\"\n"),
              std::string::npos);

    QtHeaderSections reopened = BalancesHeader();
    QtGridColumns grid = BalancesGrid();
    holvane::LoadHeaderGridWidths(reopened, grid, kBase, "Balances");
    EXPECT_EQ(SectionWidths(reopened), widths);

    // Only the columns with a caption are kept.
    QtGridColumns glance({120, 35, 36, 37, 500}, 18, 4);
    holvane::SaveGridColumnWidths(glance, kBase, "MonthGlance");
    EXPECT_EQ(Stored("MonthGlance"), "120,35,36,37");
}

// Stored widths are pixels and are not scaled, even at 144 dpi, while the row height is: 18 times
// 1.5 is 27. The fourth column has a caption but no stored width and keeps 37; the fifth has no
// caption and is hidden.
TEST_F(GridState, GridColumnsWithoutACaptionGetNoWidth) {
    holvane::ScreenDpi = 144;
    Store("MonthGlance", "70,80,90");
    QtGridColumns glance({120, 35, 36, 37, 500}, 18, 4);
    holvane::LoadGridColumnWidths(glance, kBase, "MonthGlance");
    EXPECT_EQ(ColumnWidths(glance), (std::vector<int32_t>{70, 80, 90, 37, -1}));
    EXPECT_EQ(glance.DefaultRowHeight(), 27);
    EXPECT_EQ(glance.FixedRowHeight(), 30);
}

TEST_F(GridState, TheSortStateIsTheColumnACommaAndTheDirection) {
    const auto storeSort = [](const std::string& value) {
        desktop::TSettingsKey(desktop::TSettingsScope::CurrentUser, holvane::GridStateKey(kBase))
            .WriteString("BalancesSort", value);
    };
    EXPECT_EQ(holvane::LoadSortState(kBase, "Balances").Column, 0) << "no key";
    struct Case {
        std::string Stored;
        int32_t Column;
        bool Ascending;
    };
    // The number after the comma is 0 for ascending. Text without a comma or with an unusable
    // column falls back to column 0 ascending, dropping the direction too. With a valid column,
    // "10" or nothing after the comma reads as descending.
    const std::vector<Case> cases = {
        {"2,1", 2, false}, {"3,0", 3, true},  {"", 0, true},      {"4", 0, true},
        {"x,1", 0, true},  {"-1,1", 0, true}, {"1,10", 1, false}, {"1,", 1, false},
    };
    for (const Case& c : cases) {
        storeSort(c.Stored);
        const holvane::TSortState state = holvane::LoadSortState(kBase, "Balances");
        EXPECT_EQ(state.Column, c.Column) << c.Stored;
        EXPECT_EQ(state.Ascending, c.Ascending) << c.Stored;
    }
    const auto storedSort = [] {
        holvane::TAltRegistry registry;
        return registry.OpenKeyReadOnly(holvane::GridStateKey(kBase)) ? registry.ReadString("BalancesSort")
                                                                      : "(no key)";
    };
    holvane::SaveSortState({4, false}, kBase, "Balances");
    EXPECT_EQ(storedSort(), "4,1");
    // A default state is column 0 ascending, which is written out as "0,0" and not left empty.
    holvane::SaveSortState({}, kBase, "Balances");
    EXPECT_EQ(storedSort(), "0,0");
}

TEST_F(GridState, AStoredValueThatIsNotAStringIsRefusedByName) {
    // Store writes strings only, so the file is written directly to get a value of another type.
    desktoptest::SettingsFolders::Write(folders_.UserFile(),
                                        "[State]\nBalancesSettings=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    QtHeaderSections header = BalancesHeader();
    QtGridColumns grid = BalancesGrid();
    try {
        holvane::LoadHeaderGridWidths(header, grid, kBase, "Balances");
        // Reached only if the load returns normally; without it the test would pass when nothing
        // is thrown.
        ADD_FAILURE() << "no error";
    } catch (const desktop::ERegistryException& error) {
        EXPECT_EQ(error.Message(), "Invalid data type for 'BalancesSettings'");
    }
}

}  // namespace
