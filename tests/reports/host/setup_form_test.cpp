// The setup window in print-range mode over fake printers: what it shows for
// a report, the keys its fields take, the range, copies, collation and
// duplex OK writes into the print settings and the pages that then print,
// the printer's own dialog, and a system without printers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/reports/host/setup_form.h"
#include "app/ui/application_globals.h"
#include "app/ui/preferences/printer_state.h"
#include "platform/widgets/modal_dialogs.h"
#include "qt_support/screenshots.h"
#include "report/support/fake_printers.h"
#include "reports/support/help_key.h"
#include "support/temp_folder.h"
#include "ui/support/children.h"

namespace holvane {
namespace {

using reporttest::TFakePrinterService;
using uitest::Child;

// Each test gets fresh settings, fake printers and a dialog that is answered in code. A test fills
// settings first, then calls Open, works the child widgets by their object names and reads
// settings again after OK.
class SetupForm : public testing::Test {
protected:
    // The form over settings for a report of pages pages, filled as it is
    // shown; the printer's own dialog chooses "Ink" in landscape.
    std::unique_ptr<TBTSetupForm> Open(uint32_t pages, const report::TPrinterService& from) {
        // The fake dialog changes the choice even when it then returns false. That is what lets a
        // test tell whether the form ignores the choice of a cancelled dialog.
        auto form =
            std::make_unique<TBTSetupForm>(nullptr, from, [this](QWidget*, TPrinterSetupChoice& choice) {
                dialogOpenedWith = choice.PrinterName;
                choice.PrinterName = "Ink";
                choice.Orientation = report::TOrientation::Landscape;
                return confirmPrinterDialog;
            });
        // The range and settings must be in place before FormShow, which fills the fields from
        // them.
        form->SetPrintRange(settings, pages);
        form->FormShow();
        return form;
    }

    static QString Text(const TBTSetupForm& form, const char* name) {
        return Child<QLineEdit>(form, name).text();
    }

    TFakePrinterService printers{{{"Laser"}, {"Ink"}}, "Laser"};
    TFakePrinterService noPrinters{{}};
    // OK writes back into this very object, so it has to outlive the form; as a member it does,
    // since the forms are locals of the tests.
    report::TPrintSettings settings;
    std::string dialogOpenedWith;
    bool confirmPrinterDialog = true;
    ostest::TempFolder folder;
};

TEST_F(SetupForm, ASevenPageReportOpensWithItsWholeRangeAndAllChecked) {
    settings.Copies = 2;
    auto form = Open(7, printers);
    EXPECT_EQ(form->windowTitle(), "Report Setup");
    EXPECT_EQ(Text(*form, "FromED"), "1");
    EXPECT_EQ(Text(*form, "ToED"), "7");
    EXPECT_EQ(Text(*form, "SelectionED"), "1-7");
    EXPECT_EQ(Text(*form, "CopiesED"), "2");
    EXPECT_EQ(Child<QLabel>(*form, "PrinterLabel").text(), "Laser");
    EXPECT_TRUE(Child<QRadioButton>(*form, "AllRB").isChecked());
    // isHidden tells whether the widget itself was hidden. isVisible would also depend on the
    // window being on the screen.
    EXPECT_TRUE(Child<QLineEdit>(*form, "FromED").isHidden());
    EXPECT_TRUE(Child<QLineEdit>(*form, "ToED").isHidden());
    // With all pages chosen the selection field stays in view with the text 1-7, but it can't be
    // edited.
    EXPECT_FALSE(Child<QLineEdit>(*form, "SelectionED").isEnabled());
    for (const char* option : {"CopiesED", "CollateCK", "DuplexCK", "SetupBB"})
        EXPECT_TRUE(Child<QWidget>(*form, option).isEnabled()) << option;
    EXPECT_TRUE(qttest::SaveScreenshot(*form, folder.Path(), "setup-form.png"));
}

TEST_F(SetupForm, TheHelpKeyShowsTheWindowsHelpPage) {
    auto form = Open(7, printers);
    // The expected page is looked up from the form's own help context, so the test holds no page
    // name that would have to be kept in step.
    EXPECT_EQ(reportstest::PageShownByHelpKey(*form), reportstest::HelpPageFor(form->HelpContext()));
}

TEST_F(SetupForm, TheRangeChoicesShowTheirOwnFields) {
    auto form = Open(7, printers);
    Child<QRadioButton>(*form, "PagesRB").click();
    EXPECT_FALSE(Child<QLineEdit>(*form, "FromED").isHidden());
    EXPECT_TRUE(Child<QLineEdit>(*form, "ToED").isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(*form, "SelectionED").isHidden());
    Child<QRadioButton>(*form, "SelectionRB").click();
    EXPECT_TRUE(Child<QLineEdit>(*form, "FromED").isHidden());
    EXPECT_FALSE(Child<QLineEdit>(*form, "SelectionED").isHidden());
    EXPECT_TRUE(Child<QLineEdit>(*form, "SelectionED").isEnabled());
    // Going back to all pages must also undo what the two earlier clicks enabled, for the field
    // and its label alike.
    Child<QRadioButton>(*form, "AllRB").click();
    EXPECT_FALSE(Child<QLineEdit>(*form, "SelectionED").isEnabled());
    EXPECT_FALSE(Child<QLabel>(*form, "SelectionLabel").isEnabled());
}

// Each case goes the whole way from the typed texts through OK to the sequence of pages the print
// settings yield. OK accepts the form even where that sequence is empty, as for 5 to 3.
TEST_F(SetupForm, OkSendsThePagesOfTheChosenRangeAndNothingPastTheLast) {
    struct Case {
        const char* Radio;
        const char* From;
        const char* To;
        const char* Selection;
        std::vector<uint32_t> Printed;
    };
    // The first case fills in the other fields as well, to show that they don't count while all
    // pages are chosen. In the last one page 9 is dropped because the report has 7 pages.
    const Case cases[] = {
        {"AllRB", "3", "4", "2", {1, 2, 3, 4, 5, 6, 7}},
        {"PagesRB", "2", "", "", {2, 3, 4, 5, 6, 7}},  // an empty "to": to the end
        {"PagesRB", "", "3", "", {1, 2, 3}},           // an empty "From": from page 1
        {"PagesRB", "0", "2", "", {1, 2}},
        {"PagesRB", "6", "12", "", {6, 7}},  // not past the last page
        {"PagesRB", "5", "3", "", {}},       // From above To
        {"PagesRB", "9", "", "", {}},        // From above the page count
        {"PagesRB", "1", "0", "", {}},
        {"SelectionRB", "", "", "1-2,5,9", {1, 2, 5}},
    };
    for (const Case& c : cases) {
        // OK of the case before has written its range into settings, so each case starts from the
        // defaults.
        settings = {};
        auto form = Open(7, printers);
        Child<QRadioButton>(*form, c.Radio).click();
        // setText works on hidden and disabled fields too and sends no key events, so each case
        // can fill all three fields whatever the radio button shows.
        Child<QLineEdit>(*form, "FromED").setText(c.From);
        Child<QLineEdit>(*form, "ToED").setText(c.To);
        Child<QLineEdit>(*form, "SelectionED").setText(c.Selection);
        Child<QPushButton>(*form, "bbtnOK").click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(report::PrintSequence(settings, 7), c.Printed)
            << c.Radio << " " << c.From << "-" << c.To << " '" << c.Selection << "'";
    }
    // An open end is stored as LastPage 0 and not as the page count known to the form. The same
    // settings therefore still cover 12000 pages, though the form was opened for 7.
    settings = {};
    auto form = Open(7, printers);
    Child<QRadioButton>(*form, "PagesRB").click();
    Child<QLineEdit>(*form, "ToED").clear();
    Child<QPushButton>(*form, "bbtnOK").click();
    EXPECT_EQ(settings.FirstPage, 1u);
    EXPECT_EQ(settings.LastPage, 0u) << "an empty To prints to the end";
    EXPECT_EQ(report::PrintSequence(settings, 12000).size(), 12000u) << "however long the report";
}

TEST_F(SetupForm, TheFieldsTakeOnlyTheirOwnCharacters) {
    auto form = Open(7, printers);
    Child<QRadioButton>(*form, "PagesRB").click();
    struct Case {
        const char* Field;
        const char* Typed;
        const char* Kept;
    };
    // Minus and comma are dropped from the number of copies but kept in the selection, where they
    // form ranges and lists: "a1b-2," leaves 12, and "1-3,x5 ;" leaves 1-3,5.
    const Case cases[] = {
        {"CopiesED", "a1b-2,", "12"},
        {"FromED", "x3 .", "3"},
        {"ToED", "7z", "7"},
        {"SelectionED", "1-3,x5 ;", "1-3,5"},
    };
    for (const Case& c : cases) {
        auto& edit = Child<QLineEdit>(*form, c.Field);
        // Simulated keys need an enabled field, and the selection field belongs to another radio
        // button than the one clicked here.
        edit.setEnabled(true);
        edit.clear();
        // The keys are sent one by one, so each character passes the field's own key handling,
        // which setText would go round.
        QTest::keyClicks(&edit, c.Typed);
        EXPECT_EQ(edit.text(), c.Kept) << c.Field;
        QTest::keyClick(&edit, Qt::Key_Backspace);
        EXPECT_EQ(edit.text(), QString(c.Kept).chopped(1)) << "backspace works in " << c.Field;
    }
}

TEST_F(SetupForm, CopiesThatAreNoNumberOfAtLeastOneKeepTheOldOnes) {
    // Each pair holds the pasted text and the copies expected after OK, starting from 2. The long
    // number doesn't fit a 32-bit integer and counts as no number, while blanks around a 4 do no
    // harm.
    const std::pair<const char*, int> cases[] = {{"abc", 2},         {"", 2},  {"0", 2},  {"-3", 2},
                                                 {"99999999999", 2}, {"3", 3}, {" 4 ", 4}};
    for (const auto& [typed, copies] : cases) {
        settings = {};
        settings.Copies = 2;
        auto form = Open(7, printers);
        Child<QLineEdit>(*form, "CopiesED").setText(typed);  // as pasted
        Child<QPushButton>(*form, "bbtnOK").click();
        EXPECT_EQ(settings.Copies, copies) << '"' << typed << '"';
    }
}

TEST_F(SetupForm, CollateAndDuplexFollowTheirBoxes) {
    settings.Collate = true;
    auto form = Open(3, printers);
    EXPECT_TRUE(Child<QCheckBox>(*form, "CollateCK").isChecked());
    EXPECT_FALSE(Child<QCheckBox>(*form, "DuplexCK").isChecked());
    Child<QCheckBox>(*form, "CollateCK").setChecked(false);
    // Duplex was off in the settings, so checking the box has to pick a mode, and the long side is
    // the one it picks.
    Child<QCheckBox>(*form, "DuplexCK").setChecked(true);
    Child<QPushButton>(*form, "bbtnOK").click();
    EXPECT_FALSE(settings.Collate);
    EXPECT_EQ(settings.Duplex, report::TDuplex::LongSide) << "the first duplex mode";

    // The box only knows on and off, but the settings know two duplex modes. If OK wrote the long
    // side for each checked box, a short side chosen earlier would be lost just by opening the
    // window.
    settings.Duplex = report::TDuplex::ShortSide;
    form = Open(3, printers);
    EXPECT_TRUE(Child<QCheckBox>(*form, "DuplexCK").isChecked());
    Child<QPushButton>(*form, "bbtnOK").click();
    EXPECT_EQ(settings.Duplex, report::TDuplex::ShortSide) << "a checked box keeps the mode";
    form = Open(3, printers);
    Child<QCheckBox>(*form, "DuplexCK").setChecked(false);
    Child<QPushButton>(*form, "bbtnOK").click();
    EXPECT_EQ(settings.Duplex, report::TDuplex::Simplex);
}

TEST_F(SetupForm, ThePrintersOwnDialogChoosesThePrinterOkKeeps) {
    // The orientation is a global that the confirmed dialog changes, so it is put back at the end
    // for the tests that follow.
    const report::TOrientation before = PrinterOrientation;
    confirmPrinterDialog = false;
    auto form = Open(3, printers);
    Child<QPushButton>(*form, "SetupBB").click();
    EXPECT_EQ(dialogOpenedWith, "Laser") << "the system's default printer";
    EXPECT_EQ(Child<QLabel>(*form, "PrinterLabel").text(), "Laser") << "a cancelled dialog changes nothing";
    EXPECT_EQ(PrinterOrientation, before);

    confirmPrinterDialog = true;
    // The same form is used again, so the second click also shows that a cancelled dialog doesn't
    // block the next one.
    Child<QPushButton>(*form, "SetupBB").click();
    EXPECT_EQ(Child<QLabel>(*form, "PrinterLabel").text(), "Ink");
    // The orientation already holds here, before OK is clicked; the printer's name is looked for
    // in the settings only after OK.
    EXPECT_EQ(PrinterOrientation, report::TOrientation::Landscape);
    Child<QPushButton>(*form, "bbtnOK").click();
    EXPECT_EQ(settings.PrinterName, "Ink");
    PrinterOrientation = before;
}

TEST_F(SetupForm, CancelLeavesTheSettingsAsTheyWere) {
    settings.Copies = 2;
    settings.FirstPage = 3;
    // ShowSetupForm doesn't return until its dialog is closed, so the answerer must be in place
    // before the call. It changes two inputs and then cancels, which gives the settings something
    // to be wrongly changed by.
    const widgets::TScopedModalAnswerer answerer([](QDialog& dialog) {
        Child<QLineEdit>(dialog, "CopiesED").setText("5");
        Child<QRadioButton>(dialog, "PagesRB").click();
        Child<QPushButton>(dialog, "CancelBB").click();
    });
    EXPECT_FALSE(ShowSetupForm(nullptr, printers, settings, 7));
    EXPECT_EQ(settings.Copies, 2);
    EXPECT_EQ(settings.FirstPage, 3u);
    EXPECT_EQ(settings.LastPage, 0u);
}

TEST_F(SetupForm, WithoutPrintersTheLabelSaysSoAndTheOptionsAreOff) {
    settings.Copies = 4;
    auto form = Open(7, noPrinters);
    EXPECT_EQ(Child<QLabel>(*form, "PrinterLabel").text(), "No printers installed!");
    // The copies from the settings are still shown although the field can't be edited.
    EXPECT_EQ(Text(*form, "CopiesED"), "4");
    for (const char* option : {"CopiesED", "CopiesLabel", "CollateCK", "DuplexCK", "SetupBB"})
        EXPECT_FALSE(Child<QWidget>(*form, option).isEnabled()) << option;
    EXPECT_TRUE(qttest::SaveScreenshot(*form, folder.Path(), "setup-form-no-printers.png"));
}

TEST_F(SetupForm, TheSystemsPrintServiceWithoutPrintersOffersNone) {
    const report::TSystemPrinterService system;
    // The result depends on the computer the test runs on, so it is skipped where printers are
    // found.
    if (!system.PrinterNames().empty()) GTEST_SKIP() << "this computer has printers";
    auto form = Open(7, system);
    EXPECT_EQ(Child<QLabel>(*form, "PrinterLabel").text(), "No printers installed!");
    for (const char* option : {"CopiesED", "CollateCK", "DuplexCK", "SetupBB"})
        EXPECT_FALSE(Child<QWidget>(*form, option).isEnabled()) << option;
}

}  // namespace
}  // namespace holvane
