/*
 * Checks how ShowMessageBox turns its arguments into a Qt message box and the pressed button back
 * into a modal result. Each test sets up a MessageAnswers with the button to press, makes the
 * call, then compares the result or the recorded message. The fixture fixes the application's
 * display name, which the box is expected to show as its title.
 */
#include "app/ui/common/message_box.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <vector>

#include "qt_support/message_answers.h"

namespace {

class MessageBox : public ::testing::Test {
protected:
    // The display name belongs to the whole process, so the old one is kept here and put back by
    // the destructor, even after a failed assertion.
    MessageBox() : previousTitle_(QGuiApplication::applicationDisplayName()) {
        QGuiApplication::setApplicationDisplayName("Holvane 2");
    }
    ~MessageBox() override { QGuiApplication::setApplicationDisplayName(previousTitle_); }

private:
    QString previousTitle_;
};

TEST_F(MessageBox, EachKindShowsItsIconInstructionAndText) {
    struct Case {
        holvane::TMessageKind Kind;
        QMessageBox::Icon Icon;
        widgets::TMsgDlgButtons Buttons;
        QMessageBox::StandardButton Pressed;
        widgets::TModalResult Result;
    };
    // Confirmation appears twice with the same buttons but different answers, so a result that
    // ignored the pressed button would fail one of the two rows.
    const std::vector<Case> cases = {
        {holvane::mkWarning, QMessageBox::Warning, widgets::mbOK, QMessageBox::Ok, widgets::mrOk},
        {holvane::mkError, QMessageBox::Critical, widgets::mbOK, QMessageBox::Ok, widgets::mrOk},
        {holvane::mkInformation, QMessageBox::Information, widgets::mbOK | widgets::mbCancel,
         QMessageBox::Cancel, widgets::mrCancel},
        {holvane::mkConfirmation, QMessageBox::Question, widgets::mbYes | widgets::mbNo, QMessageBox::Yes,
         widgets::mrYes},
        {holvane::mkConfirmation, QMessageBox::Question, widgets::mbYes | widgets::mbNo, QMessageBox::No,
         widgets::mrNo},
        {holvane::mkPlain, QMessageBox::NoIcon, widgets::mbRetry | widgets::mbCancel, QMessageBox::Retry,
         widgets::mrRetry},
    };
    for (const Case& c : cases) {
        // Built anew for each case and before the call, so the answer is ready when the box opens
        // and shown holds this case's message alone.
        qttest::MessageAnswers answers(c.Pressed);
        EXPECT_EQ(
            holvane::ShowMessageBox("Record save error", "The record could not be saved.", c.Kind, c.Buttons),
            c.Result);
        // An ASSERT, because shown[0] below would be out of range if no box had been recorded.
        ASSERT_EQ(answers.shown.size(), 1u);
        const qttest::ShownMessage& shown = answers.shown[0];
        EXPECT_EQ(shown.Title, "Holvane 2");
        // The first argument becomes the box's main text and the second its informative text;
        // neither goes to the title.
        EXPECT_EQ(shown.Text, "Record save error");
        EXPECT_EQ(shown.InformativeText, "The record could not be saved.");
        EXPECT_EQ(shown.Icon, c.Icon) << c.Kind;
    }
}

TEST_F(MessageBox, CarriageReturnsBreakLinesAndEngineTextIsConverted) {
    qttest::MessageAnswers answers(QMessageBox::Ok);
    // The byte E9 is é in the engine's single-byte text and is not valid UTF-8 by itself, so the
    // expected string shows that a conversion took place. Each carriage return becomes one line
    // feed, hence two in a row leave an empty line.
    holvane::ShowMessageBox("Invalid Holvane user",
                            "Your Network UserID - Ren\xE9 - has not been added to Holvane.\r\rPlease check.",
                            holvane::mkWarning, widgets::mbOK);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(
        answers.shown[0].InformativeText,
        QString::fromUtf8("Your Network UserID - René - has not been added to Holvane.\n\nPlease check."));
}

TEST_F(MessageBox, ClosingWithoutAButtonIsCancel) {
    // NoButton stands for closing the box; the result is mrCancel although only Yes and No were
    // offered.
    qttest::MessageAnswers answers(QMessageBox::NoButton);
    EXPECT_EQ(holvane::ShowMessageBox("Delete entries", "Delete the selected entries?",
                                      holvane::mkConfirmation, widgets::mbYes | widgets::mbNo),
              widgets::mrCancel);
}

}  // namespace
