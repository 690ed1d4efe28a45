// The tips of the day: where the window opens in the tips, paging round,
// the place and the start-up choice it stores when it closes, and the tips
// file however it is spelt and whatever is wrong with it.
#include "app/ui/dialogs/tips_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "app/ui/common/ui_messages.h"
#include "platform/widgets/modal_dialogs.h"
#include "qt_support/screenshots.h"
#include "support/temp_folder.h"
#include "ui/support/memory_preferences.h"

namespace {

using holvane::TfrmTips;

// Holds what outlives a window, the tips file and the stored preferences, so a test can open
// window after window and check what each one left behind.
class TipsWindow : public testing::Test {
protected:
    // The three tips as the file beside the program holds them.
    void WriteTips(const std::string& text = "First tip\nSecond tip\nThird tip\n",
                   const std::string& name = "HOLVANE.TIP") {
        ostest::WriteText(folder_ / name, text);
    }

    // Shown over the file "HOLVANE.TIP" in the folder, as the main window asks.
    TfrmTips& Open() {
        // A further call replaces the window and destroys the one before it, while the preferences
        // stay. Values from an earlier case therefore carry over unless the test resets them.
        window_ = std::make_unique<TfrmTips>(preferences_);
        window_->SetTipsFile(folder_ / "HOLVANE.TIP");
        window_->show();
        return *window_;
    }

    std::string Tip() const { return window_->findChild<QLabel*>("lblTip")->text().toStdString(); }
    QCheckBox& ShowTips() const { return *window_->findChild<QCheckBox*>("chkShowTips"); }
    void Click(const char* button) const { window_->findChild<QPushButton*>(button)->click(); }
    std::string Stored(const std::string& name) const { return preferences_.Read(name); }

    ostest::TempFolder folder_;
    // Declared before window_, which is built on it, so the window is destroyed first.
    uitest::MemoryPreferences preferences_;
    std::unique_ptr<TfrmTips> window_;
};

TEST_F(TipsWindow, OpensAtTheStoredTipAndClosingStoresTheOneAfterIt) {
    struct Case {
        const char* nextTip;  // nullptr: never stored
        const char* shown;
        const char* storedOnClose;
    };
    // The stored place counts from 0 and closing stores the place after the tip shown, going round
    // at the end: "2" shows the third tip and 3 wraps to "0". A place outside the three tips, such
    // as "9" or "-1", opens at the first and so stores "1".
    const Case cases[] = {
        {"2", "Third tip", "0"},  {"9", "First tip", "1"},  {nullptr, "First tip", "1"},
        {"1", "Second tip", "2"}, {"-1", "First tip", "1"},
    };
    WriteTips();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nextTip ? c.nextTip : "missing");
        // Closing in the case before has stored values, which would otherwise hide the meaning of
        // a missing "NextTip".
        preferences_.Values.clear();
        if (c.nextTip) preferences_.Values["NextTip"] = c.nextTip;
        Open();
        EXPECT_EQ(Tip(), c.shown);
        EXPECT_TRUE(ShowTips().isChecked()) << "no \"ShowTips\" stored";
        Click("cmdClose");
        EXPECT_FALSE(window_->isVisible());
        EXPECT_EQ(Stored("NextTip"), c.storedOnClose);
        // The stored value is the reverse of the tick: a ticked box stores "0", an unticked one
        // "1".
        EXPECT_EQ(Stored("ShowTips"), "0");
    }
}

TEST_F(TipsWindow, PagingGoesRoundInBothDirectionsAndClosingStoresTheTipAfterTheLastShown) {
    WriteTips();
    Open();
    std::vector<std::string> shown{Tip()};
    // From place 0 the clicks lead to 2, 1, 2, 0 and 1, so each end of the list is crossed once.
    // The last place is 1, which makes the stored one "2".
    for (const char* button : {"cmdPrevious", "cmdPrevious", "cmdNext", "cmdNext", "cmdNext"}) {
        Click(button);
        shown.push_back(Tip());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"First tip", "Third tip", "Second tip", "Third tip",
                                               "First tip", "Second tip"}));
    // Closes the window itself and not through cmdClose, so storing must hang on the closing and
    // not on the button.
    window_->close();
    EXPECT_EQ(Stored("NextTip"), "2");
}

TEST_F(TipsWindow, ATipsFileThatCannotServeShowsTheFailureAndClosingStillStoresBoth) {
    struct Case {
        const char* what;
        const char* file;  // nullptr: no file
        const char* nextTip;
    };
    const Case cases[] = {
        {"no file", nullptr, "1"},
        {"a file without lines", "", "1"},
        {"a place that is no number", "First tip\nSecond tip\n", "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a file that is not there is no error, so the first case needs no special
        // treatment; for the others it clears the file of the case before.
        std::filesystem::remove(folder_ / "HOLVANE.TIP");
        if (c.file) WriteTips(c.file);
        // Replaces all stored values at once. "0" opens the box ticked, so the click below unticks
        // it and "1" is expected.
        preferences_.Values = {{"NextTip", c.nextTip}, {"ShowTips", "0"}};
        Open();
        EXPECT_EQ(Tip(), holvane::kTipsLoadFailure);
        // Both directions are tried because going round a list without tips has no valid place to
        // land on.
        Click("cmdNext");
        Click("cmdPrevious");
        EXPECT_EQ(Tip(), holvane::kTipsLoadFailure) << "paging shows no tip";
        ShowTips().click();
        Click("cmdClose");
        // The pointer is tested before the text it points to. Without tips the stored place
        // becomes "0"; with tips but an unreadable place it becomes "1", the place after the first
        // tip, although the failure text was shown.
        EXPECT_EQ(Stored("NextTip"), c.file && *c.file ? "1" : "0");
        EXPECT_EQ(Stored("ShowTips"), "1");
    }
}

TEST_F(TipsWindow, TheTickFollowsTheStoredChoiceAndClosingStoresTheTicked) {
    struct Case {
        const char* stored;
        bool ticked;
        bool click;
        const char* storedOnClose;
    };
    // Just "0" ticks the box in these cases. Another text counts as unticked and is stored as a
    // plain "1" on closing, so odd values do not survive.
    const Case cases[] = {
        {"0", true, true, "1"},
        {"1", false, false, "1"},
        {"1", false, true, "0"},
        {"anything else", false, false, "1"},
    };
    WriteTips();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.click ? " clicked" : ""));
        preferences_.Values = {{"ShowTips", c.stored}};
        Open();
        EXPECT_EQ(ShowTips().isChecked(), c.ticked);
        if (c.click) ShowTips().click();
        Click("cmdClose");
        EXPECT_EQ(Stored("ShowTips"), c.storedOnClose);
    }
}

TEST_F(TipsWindow, TheFileIsFoundWhateverItsCaseAndEveryLineBreakEndsATip) {
    // The three tips end in CR LF, a lone CR and a lone LF. The accented letter is the single byte
    // E9 and not UTF-8, and the name is in lower case where Open() asks for upper case.
    WriteTips("One\r\nTwo\rCaf\xe9 time\n", "holvane.tip");
    Open();
    std::vector<std::string> shown{Tip()};
    // Three steps from the first tip must arrive at it again. An empty tip between CR and LF, or
    // after the final break, would make the round longer.
    for (int i = 0; i < 3; ++i) {
        Click("cmdNext");
        shown.push_back(Tip());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"One", "Two", "Caf\u00e9 time", "One"}));
}

TEST_F(TipsWindow, TheMainWindowsOpenerShowsTheTipsModallyOverItsOwner) {
    WriteTips();
    QWidget owner;
    std::string seen;
    {
        widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
            auto* tips = qobject_cast<TfrmTips*>(&dialog);
            // An assertion in a callback leaves the callback and not the test, which is enough to
            // keep the null pointer from being used below.
            ASSERT_NE(tips, nullptr);
            EXPECT_EQ(tips->parentWidget(), &owner);
            EXPECT_EQ(tips->windowTitle(), "Tip of the Day");
            tips->show();
            seen = tips->findChild<QLabel*>("lblTip")->text().toStdString();
            // Moves to the second tip before closing, so the stored place becomes "2" and not the
            // "1" that closing at the first tip would leave.
            tips->findChild<QPushButton*>("cmdNext")->click();
            tips->findChild<QPushButton*>("cmdClose")->click();
        });
        // TipsOpener gives back a function bound to the preferences, which is called here with the
        // owner and the file. It returns after the modal window has closed, so seen is filled by
        // then.
        holvane::TipsOpener(preferences_)(owner, folder_ / "HOLVANE.TIP");
    }
    EXPECT_EQ(seen, "First tip");
    EXPECT_EQ(Stored("NextTip"), "2");
}

TEST_F(TipsWindow, TheWindowAsAPersonSeesIt) {
    // A tip too long for one line, so that the screenshot shows the wrapping.
    WriteTips(
        "The Report menu previews or prints time off taken, balances and vacation payables; a long tip wraps "
        "onto the lines below it.\n");
    TfrmTips& window = Open();
    EXPECT_EQ(window.size(), QSize(409, 233));
    EXPECT_FALSE(window.findChild<QPushButton*>("cmdEditTips")->isVisible());
    EXPECT_GE(ShowTips().width(), ShowTips().sizeHint().width()) << "the choice's caption is cut";
    EXPECT_TRUE(qttest::SaveScreenshot(window, folder_.Path(), "tips_window.png"));
}

}  // namespace
