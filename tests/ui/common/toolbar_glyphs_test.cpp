// The toolbar glyphs by button name, and the list windows' toolbar styles.
#include "app/ui/common/toolbar_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "qt_support/screenshots.h"
#include "support/temp_folder.h"

namespace {

using widgets::TSpeedButton;

// The share of a glyph's pixels that are not transparent.
double DrawnShare(const QPixmap& glyph) {
    // Any alpha above 0 counts as drawn, so half-transparent edge pixels do too; the result runs
    // from 0 for a blank glyph to 1 for a full one.
    const QImage image = glyph.toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    return double(drawn) / (image.width() * image.height());
}

// Checks size and drawn share together, since a blank pixmap of the right size would pass a size
// check alone.
TEST(ToolbarGlyphs, EveryButtonOfTheTableGetsItsGlyphAtBothSizes) {
    const std::vector<std::string> buttons = {"spdNewRec", "spdEdit", "spdPrint",       "spdUndo",
                                              "spdDelete", "spdHelp", "spdHolvaneView", "spdEmp",
                                              "spdGlobal", "spdDate", "spdGlance"};
    // One library serves every button and both sizes.
    const holvane::TGlyphLibrary library;
    for (const std::string& name : buttons) {
        TSpeedButton button;
        button.setObjectName(QString::fromStdString(name));
        holvane::LoadSmallGlyph(button, library);
        EXPECT_EQ(button.Glyph().size(), QSize(16, 16)) << name;
        // Of the 256 pixels in a small glyph at least 39 must be drawn; of the 576 in a large one,
        // at least 87.
        EXPECT_GT(DrawnShare(button.Glyph()), 0.15) << name;
        // Loaded onto the same button, so the large glyph must also replace the small one already
        // there.
        holvane::LoadLargeGlyph(button, library);
        EXPECT_EQ(button.Glyph().size(), QSize(24, 24)) << name;
        EXPECT_GT(DrawnShare(button.Glyph()), 0.15) << name;
    }
    TSpeedButton other;
    other.setObjectName("spdCalendarUp");
    // At 10 x 10 it matches neither glyph size, so an unchanged size shows that no glyph was
    // loaded over it.
    QPixmap own(10, 10);
    own.fill(Qt::red);
    other.SetGlyph(own);
    holvane::LoadLargeGlyph(other, library);
    EXPECT_EQ(other.Glyph().size(), QSize(10, 10)) << "a button not in the table keeps its glyph";
}

// A list window's toolbar: three numbered buttons side by side as designed
// (44 x 48, captions under 24-pixel glyphs) and one button without a Tag.
class ListWindowToolbar {
public:
    // Saves the global preferences and resolution before the body changes them, for the destructor
    // to put back.
    ListWindowToolbar()
        : previousStyle_(holvane::PrefToolBar),
          previousBorder_(holvane::PrefShowButtonBorder),
          previousDpi_(holvane::ScreenDpi) {
        // At 96 dots per inch sizes are not scaled, so the tests can expect the designed pixel
        // numbers.
        holvane::ScreenDpi = 96;
        const std::vector<std::pair<const char*, const char*>> designed = {
            {"spdNewRec", "&New"}, {"spdEdit", "&Edit"}, {"spdPrint", "&Print"}};
        for (int i = 0; i < 3; ++i) {
            auto* button = new TSpeedButton(&form_);
            button->setObjectName(designed[static_cast<size_t>(i)].first);
            button->SetCaption(designed[static_cast<size_t>(i)].second);
            // Tags run from 1 to 3, in the same order as the buttons stand from left to right.
            button->SetTag(i + 1);
            // The buttons touch: their left edges are 4, 48 and 92.
            button->setGeometry(4 + 44 * i, 4, 44, 48);
        }
        // Has a name from the glyph table but gets no Tag, so the style must pass it over for want
        // of a number, not of a glyph.
        untagged_ = new TSpeedButton(&form_);
        untagged_->setObjectName("spdHelp");
        untagged_->setGeometry(300, 4, 44, 48);
        form_.resize(360, 60);
    }
    ~ListWindowToolbar() {
        holvane::PrefToolBar = previousStyle_;
        holvane::PrefShowButtonBorder = previousBorder_;
        holvane::ScreenDpi = previousDpi_;
    }
    ListWindowToolbar(const ListWindowToolbar&) = delete;
    ListWindowToolbar& operator=(const ListWindowToolbar&) = delete;
    // The name must be one the constructor gave, since findChild returns null for any other and
    // the result is dereferenced.
    TSpeedButton& Button(const char* name) { return *form_.findChild<TSpeedButton*>(name); }

    // Parent of every button, untagged_ included, and deletes them when it is destroyed.
    QWidget form_;
    TSpeedButton* untagged_;

private:
    uint8_t previousStyle_;
    bool previousBorder_;
    int32_t previousDpi_;
};

// Applies each style to a newly designed toolbar and checks size, place, caption, glyph and border
// of the numbered buttons.
TEST(ListToolbar, EachStyleSizesPlacesAndDecoratesTheNumberedButtons) {
    struct TCase {
        uint8_t Style;
        QSize Size;
        int ThirdLeft;
        bool Captions;
        int Glyph;
    };
    // ThirdLeft follows from the width, as the buttons close up to the left: in style 2 each is 12
    // narrower than 44, so the third moves by 2 * 12 = 24 to 68, which is 4 + 2 * 32. In style 0
    // it moves by 2 * 17 = 34 to 58. Styles 3 and 1 keep the width and so the place.
    const std::vector<TCase> cases = {
        {3, {44, 48}, 92, true, 24},
        {2, {32, 32}, 92 - 24, false, 24},
        {1, {44, 40}, 92, true, 16},
        {0, {27, 27}, 92 - 34, false, 16},
    };
    ostest::TempFolder folder;
    for (const TCase& c : cases) {
        // A new toolbar for each case, because applying a style changes sizes, places and captions
        // that the next case expects as designed. It must come before the preferences are set, as
        // its constructor saves the old ones.
        ListWindowToolbar fresh;
        holvane::PrefToolBar = c.Style;
        // Only style 1 asks for borders, so the Flat check below sees both values of the
        // preference.
        holvane::PrefShowButtonBorder = c.Style == 1;
        holvane::ApplyListToolbarStyle(fresh.form_);
        const std::string style = "style " + std::to_string(c.Style);
        for (const char* name : {"spdNewRec", "spdEdit", "spdPrint"}) {
            TSpeedButton& button = fresh.Button(name);
            EXPECT_EQ(button.size(), c.Size) << style << " " << name;
            EXPECT_EQ(!button.Caption().isEmpty(), c.Captions) << style << " " << name;
            EXPECT_EQ(button.Glyph().width(), c.Glyph) << style << " " << name;
            EXPECT_EQ(button.Flat(), c.Style != 1) << style << " " << name;
        }
        EXPECT_EQ(fresh.Button("spdPrint").x(), c.ThirdLeft) << style;
        // The first button is the fixed point from which the others close up.
        EXPECT_EQ(fresh.Button("spdNewRec").x(), 4) << style;
        // The button without a Tag keeps its place and size and gets no glyph in any style.
        EXPECT_EQ(fresh.untagged_->geometry(), QRect(300, 4, 44, 48)) << style;
        EXPECT_TRUE(fresh.untagged_->Glyph().isNull()) << style;
        fresh.form_.show();
        // The picture goes into the temporary folder and is deleted with it; what is checked is
        // that the styled window can be drawn and saved.
        EXPECT_TRUE(qttest::SaveScreenshot(fresh.form_, folder.Path(),
                                           "list-toolbar-" + std::to_string(c.Style) + ".png"));
    }
}

}  // namespace
