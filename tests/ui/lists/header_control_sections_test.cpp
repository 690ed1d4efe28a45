// The header control under the stored grid state, and the list headers'
// sort arrow beside a section's text.
#include "app/ui/lists/header_control_sections.h"

#include <gtest/gtest.h>

#include "app/ui/lists/grid_state.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/lists/sort_images.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "qt_support/screenshots.h"
#include "ui/support/qt_sized_columns.h"

namespace {

// Runs the same load and save functions against the real header control, reached through an
// adapter that holds the header. The adapter is built from header_, so header_ must stay declared
// before it.
class HeaderControlSections : public testing::Test {
protected:
    HeaderControlSections() : previousDpi_(holvane::ScreenDpi) {
        holvane::ScreenDpi = 96;
        header_.resize(400, 20);
        for (const char* text : {"Reason", "Available", "Taken"}) header_.AddSection().SetText(text);
    }
    ~HeaderControlSections() override { holvane::ScreenDpi = previousDpi_; }

    desktoptest::SettingsFolders folders_;
    widgets::TBTHeaderControl header_;
    holvane::THeaderControlSections sections_{header_};
    uitest::QtGridColumns grid_{{150, 80, 80}, 18, 0};

private:
    int32_t previousDpi_;
};

// Section 1 is never given a width, so it is saved at its initial 50, under the limit of 60. The
// second header allows it only 40, and the load respects that. The grid column follows its
// section, 170 giving 169.
TEST_F(HeaderControlSections, StoredWidthsComeBackWithinTheSectionsLimits) {
    header_.Section(1).SetMaxWidth(60);
    header_.Section(0).SetWidth(170);
    holvane::SaveHeaderWidths(sections_, desktop::kProgramKey, "Balances");

    widgets::TBTHeaderControl reopened;
    reopened.resize(400, 20);
    for (int i = 0; i < 3; ++i) reopened.AddSection();
    reopened.Section(1).SetMaxWidth(40);
    holvane::THeaderControlSections reopenedSections(reopened);
    holvane::LoadHeaderGridWidths(reopenedSections, grid_, desktop::kProgramKey, "Balances");
    EXPECT_EQ(reopened.Section(0).Width(), 170);
    EXPECT_EQ(reopened.Section(1).Width(), 40) << "stored 50, held by the limit";
    EXPECT_EQ(reopened.Section(2).Width(), 50);
    EXPECT_EQ(grid_.ColWidth(0), 169);
}

// Nothing is stored, so the sections come from the grid's designed columns plus one pixel: 150
// gives 151 and 80 gives 81. The last takes the remaining 168 of 400, well above its minimum of
// 30.
TEST_F(HeaderControlSections, DesignedWidthsFollowTheColumnsAndTheLastFillsTheBar) {
    header_.Section(2).SetMinWidth(30);
    holvane::LoadHeaderGridWidths(sections_, grid_, desktop::kProgramKey, "Balances");
    EXPECT_EQ(header_.Section(0).Width(), 151);
    EXPECT_EQ(header_.Section(1).Width(), 81);
    EXPECT_EQ(header_.Section(2).Width(), 400 - 151 - 81);
}

TEST_F(HeaderControlSections, TheSortArrowStandsRightOfReason) {
    widgets::TImageList arrows;
    holvane::LoadSortImages(arrows);
    header_.SetImages(&arrows);
    header_.Section(0).SetWidth(150);
    header_.Section(0).SetImageIndex(holvane::kSortDescendingImage);
    EXPECT_GT(header_.SectionImageRect(0).left(), header_.SectionTextRect(0).right());
    // The text rectangle is as wide as the word itself, so the arrow follows the word and does not
    // wait for the far edge of the 150 wide section.
    EXPECT_EQ(header_.SectionTextRect(0).width(), header_.fontMetrics().horizontalAdvance("Reason"));
    EXPECT_TRUE(header_.SectionImageRect(1).isEmpty());
    header_.show();
    EXPECT_TRUE(qttest::SaveScreenshot(header_, folders_.Folder().Path(), "header-reason-arrow.png"));
}

}  // namespace
