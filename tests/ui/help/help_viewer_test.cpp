// The help: a page for every help context the windows use, the contents
// page for any other, and one help window for the run.
#include "app/ui/help/help_viewer.h"

#include <gtest/gtest.h>

#include <QTextBrowser>

#include "qt_support/screenshots.h"
#include "support/temp_folder.h"

namespace {

// Every help context a window or message of the program opens.
const std::vector<int> kContexts = {10,   30,   50,   510,  520,  550,  710,  1110, 1210, 1220,
                                    1240, 1242, 1244, 2110, 2120, 2130, 2310, 2320, 7100, 7400};

TEST(Help, EveryContextHasItsOwnPageListedInTheContents) {
    holvane::THelpWindow window;
    window.ShowContents();
    // The contents are captured before the loop because ShowContext loads each page into this same
    // browser. HTML is kept rather than plain text, since the link targets checked below appear
    // only in the markup.
    const QString contents = window.Browser().toHtml();
    for (int context : kContexts) {
        const QString page = holvane::HelpPageOf(context);
        // An assertion, not an expectation: an unmapped context ends the test here, before an
        // empty name is compared as a page.
        ASSERT_FALSE(page.isEmpty()) << context;
        window.ShowContext(context);
        EXPECT_EQ(window.Page(), page);
        const QString title = window.Browser().documentTitle();
        EXPECT_FALSE(title.isEmpty()) << context;
        // The bound grows with the title: "The Main Window" has 15 characters, so its page needs
        // at least 56.
        EXPECT_GT(window.Browser().toPlainText().size(), title.size() + 40)
            << context << ": more than a title";
        EXPECT_TRUE(contents.contains(QStringLiteral("%1.html").arg(context))) << context;
    }
}

TEST(Help, AContextWithoutAPageShowsTheContents) {
    // First establishes that 4711 has no page, so the contents shown below can only come from the
    // fallback.
    EXPECT_TRUE(holvane::HelpPageOf(4711).isEmpty());
    holvane::THelpWindow window;
    window.ShowContext(4711);
    EXPECT_EQ(window.Page(), "qrc:/help/contents.html");
    EXPECT_EQ(window.Browser().documentTitle(), "Holvane 2 Help");
}

TEST(Help, TheRunSharesOneHelpWindow) {
    holvane::THelpWindow& first = holvane::ShowHelpContext(1110);
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(first.Browser().documentTitle(), "The Main Window");
    ostest::TempFolder folder;
    EXPECT_TRUE(qttest::SaveScreenshot(first, folder.Path(), "help-1110.png"));
    holvane::THelpWindow& second = holvane::ShowHelpContents();
    // Comparing addresses proves the same window was reused, not a second one that looks alike.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.Browser().documentTitle(), "Holvane 2 Help");
    EXPECT_TRUE(qttest::SaveScreenshot(second, folder.Path(), "help-contents.png"));
    second.close();
}

}  // namespace
