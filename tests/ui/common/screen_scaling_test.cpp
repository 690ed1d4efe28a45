/*
 * Checks the conversion of sizes between 96 dots per inch and the screen's own resolution, and the
 * values read from the offscreen screen. The functions work from global variables, which the tests
 * set before each call.
 */
#include "app/ui/common/screen_scaling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScreenScaling, ScalesSizesWrittenFor96DotsPerInch) {
    struct Case {
        int32_t Dpi;
        int32_t Value;
        int32_t Scaled;
        int32_t Unscaled;
    };
    // Scaled is Value * Dpi / 96 and Unscaled is Value * 96 / Dpi, both cut toward zero: 15 at 72
    // gives 11.25, so 11, and exactly 20 the other way.
    const std::vector<Case> cases = {
        {96, 15, 15, 15},  {120, 15, 18, 12},     // 18.75 and 12 exactly
        {120, 13, 16, 10}, {144, 10, 15, 6},      // 16.25; 6.67
        {192, 7, 14, 3},   {120, -13, -16, -10},  // toward zero also below 0
        {72, 15, 11, 20},  {120, 0, 0, 0},
    };
    const int32_t saved = holvane::ScreenDpi;
    for (const Case& c : cases) {
        holvane::ScreenDpi = c.Dpi;
        EXPECT_EQ(holvane::ScaleByDpi(c.Value), c.Scaled) << c.Value << " at " << c.Dpi;
        EXPECT_EQ(holvane::UnscaleByDpi(c.Value), c.Unscaled) << c.Value << " at " << c.Dpi;
    }
    holvane::ScreenDpi = saved;
}

TEST(ScreenScaling, TheOffscreenScreenHasSmallFonts) {
    // Zeroed first, so that the 96 expected below can only come from the calls themselves.
    holvane::ScreenLogPixels = 0;
    holvane::ScreenDpi = 0;
    EXPECT_TRUE(holvane::IsSmallFonts());
    EXPECT_EQ(holvane::ScreenLogPixels, 96);
    holvane::InitScreenDpi();
    EXPECT_EQ(holvane::ScreenDpi, 96);
    EXPECT_GE(holvane::GetColorDepth(), 16);
}

}  // namespace
