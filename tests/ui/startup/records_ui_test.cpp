// What the records show through the program's windows: their messages in the
// program's message box, their questions answered Yes or No.
#include "app/ui/startup/records_ui.h"

#include <gtest/gtest.h>

#include "qt_support/message_answers.h"

namespace {

class RecordsUi : public ::testing::Test {
protected:
    // ui_ is already built when the constructor body registers its address, and the destructor
    // body withdraws it before ui_ is destroyed, so the registered pointer does not outlive the
    // object.
    RecordsUi() { holvane::SetRecordsUi(&ui_); }
    ~RecordsUi() override { holvane::SetRecordsUi(nullptr); }

    holvane::TRecordsUi ui_;
};

TEST_F(RecordsUi, NoticesShowTheirKindAndOk) {
    // One object gathers both notices, so shown keeps them in the order of the calls.
    qttest::MessageAnswers answers(QMessageBox::Ok);
    holvane::ShowNotice("Missing data file", "At least one of your data files is missing.\r\rReally.",
                        holvane::TNoticeKind::Information);
    holvane::ShowNotice("Data file corruption", "Gone", holvane::TNoticeKind::Error);
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].Text, "Missing data file");
    // Each carriage return comes out as a line feed, which keeps the blank line between the two
    // paragraphs.
    EXPECT_EQ(answers.shown[0].InformativeText, "At least one of your data files is missing.\n\nReally.");
    EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Information);
    EXPECT_EQ(answers.shown[0].Buttons, QMessageBox::Ok);
    EXPECT_EQ(answers.shown[1].Icon, QMessageBox::Critical);
}

TEST_F(RecordsUi, AQuestionIsTrueOnlyForYes) {
    // NoButton is the case without a choice, and it must count as a No.
    for (const auto& [press, expected] :
         {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false},
          std::pair{QMessageBox::NoButton, false}}) {
        qttest::MessageAnswers answers(press);
        EXPECT_EQ(holvane::AskYesNo("Delete", "Delete it?"), expected) << press;
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Question);
    }
}

}  // namespace
