/*
 * Checks that SetVistaFonts restyles a window and its XP-font labels, and which family is drawn
 * when the Vista font is not installed. The XP font name is a global that the first test sets
 * itself, so both tests save it at the start and put it back at the end.
 */
#include "app/ui/common/vista_fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QWidget>

namespace {

QFont Font(const QString& family, int points) {
    QFont font(family);
    font.setPointSize(points);
    return font;
}

TEST(VistaFonts, MoveTheWindowAndItsXPFontLabelsToTheVistaFont) {
    const QString savedXPFont = holvane::XPFont;
    holvane::XPFont = "Tahoma";
    QWidget form;
    form.setFont(Font("Tahoma", 8));
    // Has no font of its own, so Qt hands it the form's, before and after the change.
    auto* inherits = new QLabel("inherits", &form);
    auto* small = new QLabel("Tahoma 8", &form);
    small->setFont(Font("Tahoma", 8));
    auto* large = new QLabel("Tahoma 12", &form);
    // Has the XP family at another size: the family changes but the 12 points stay, where 8 points
    // become 9.
    large->setFont(Font("Tahoma", 12));
    auto* other = new QLabel("Courier", &form);
    other->setFont(Font("Courier New", 8));

    holvane::SetVistaFonts(form);
    EXPECT_EQ(form.font().family(), "Segoe UI");
    EXPECT_EQ(form.font().pointSize(), 9);
    EXPECT_EQ(inherits->font().family(), "Segoe UI");
    EXPECT_EQ(inherits->font().pointSize(), 9);
    EXPECT_EQ(small->font().family(), "Segoe UI");
    EXPECT_EQ(small->font().pointSize(), 9);
    EXPECT_EQ(large->font().family(), "Segoe UI");
    EXPECT_EQ(large->font().pointSize(), 12);
    EXPECT_EQ(other->font().family(), "Courier New");

    // A window already in the Vista font (in any case) keeps its size.
    form.setFont(Font("segoe ui", 10));
    holvane::SetVistaFonts(form);
    EXPECT_EQ(form.font().pointSize(), 10);
    holvane::XPFont = savedXPFont;
}

// Where the Vista font is missing, the system's own fallback is far wider
// than the windows were laid out for.
TEST(VistaFonts, AMissingVistaFontIsDrawnWithArialsWidths) {
    const QString savedXPFont = holvane::XPFont;
    holvane::InitFontNames();
    const QFont vista(holvane::VistaFont, 10);
    const QString drawn = QFontInfo(vista).family();
    if (QFontDatabase::families().contains(holvane::VistaFont))
        EXPECT_EQ(drawn, holvane::VistaFont);
    else
        EXPECT_EQ(drawn, "Liberation Sans");
    // Qt keeps font substitutions for the whole application, so one left behind would reach later
    // tests.
    QFont::removeSubstitutions(holvane::VistaFont);
    holvane::XPFont = savedXPFont;
}

}  // namespace
