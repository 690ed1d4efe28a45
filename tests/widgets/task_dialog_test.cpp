/*
 * Executes the task dialog with prepared answers and checks the buttons it shows, the result it
 * returns, and its texts and icon. MessageAnswers has to exist before the dialog is executed,
 * since it supplies the answer and records each box shown. The last test covers the scoped
 * answerer used for modal dialogs, including one nested inside another.
 */
#include "platform/widgets/task_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "qt_support/message_answers.h"

namespace {

using widgets::TModalResult;
using widgets::TTaskDialogIcon;

TEST(TaskDialog, ShowsTheCommonButtonsAndReturnsThePressedOne) {
    struct Case {
        widgets::TMsgDlgButtons Buttons;
        QMessageBox::StandardButtons Shown;
        QMessageBox::StandardButton Pressed;
        TModalResult Result;
    };
    using widgets::mbAbort, widgets::mbAll, widgets::mbCancel, widgets::mbHelp, widgets::mbIgnore,
        widgets::mbNo, widgets::mbNoToAll, widgets::mbOK, widgets::mbRetry, widgets::mbYes,
        widgets::mbYesToAll;
    // Buttons without a counterpart are dropped, and if none remain the box falls back to OK. Help
    // disappears beside OK, while All, NoToAll, YesToAll and Help together leave OK alone.
    const std::vector<Case> cases = {
        {mbOK, QMessageBox::Ok, QMessageBox::Ok, widgets::mrOk},
        {mbYes | mbNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, widgets::mrNo},
        {mbYes | mbNo | mbCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         widgets::mrYes},
        {mbOK | mbCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, widgets::mrCancel},
        {mbRetry | mbCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, widgets::mrRetry},
        // Abort is offered as "Close"; Ignore has no common button.
        {mbAbort | mbRetry | mbIgnore, QMessageBox::Close | QMessageBox::Retry, QMessageBox::Close,
         widgets::mrAbort},
        {mbOK | mbHelp, QMessageBox::Ok, QMessageBox::Ok, widgets::mrOk},
        {mbAll | mbNoToAll | mbYesToAll | mbHelp, QMessageBox::Ok, QMessageBox::Ok, widgets::mrOk},
    };
    for (const Case& c : cases) {
        qttest::MessageAnswers answers(c.Pressed);
        const TModalResult result = widgets::ExecuteTaskDialog(
            {"Title", "Instruction", "Content", TTaskDialogIcon::Warning, c.Buttons});
        EXPECT_EQ(result, c.Result) << c.Buttons;
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].Buttons, c.Shown) << c.Buttons;
    }
}

TEST(TaskDialog, ClosedWithoutAButtonIsCancel) {
    // NoButton stands for closing the box without pressing anything; the result is mrCancel even
    // though only Yes and No were offered.
    qttest::MessageAnswers answers(QMessageBox::NoButton);
    EXPECT_EQ(widgets::ExecuteTaskDialog(
                  {"Title", "Save changes?", "", TTaskDialogIcon::Question, widgets::mbYes | widgets::mbNo}),
              widgets::mrCancel);
}

TEST(TaskDialog, ShowsTextsAsTheyAre) {
    qttest::MessageAnswers answers(QMessageBox::Ok);
    // Tags, ampersand and line break must reach the box neither stripped nor escaped.
    widgets::ExecuteTaskDialog({"Holvane 2", "Reason <b>Sick</b>", "Name: <i>R&D</i>\nline two",
                                TTaskDialogIcon::Error, widgets::mbOK});
    ASSERT_EQ(answers.shown.size(), 1u);
    const qttest::ShownMessage& shown = answers.shown[0];
    EXPECT_EQ(shown.Title, "Holvane 2");
    EXPECT_EQ(shown.Text, "Reason <b>Sick</b>");
    EXPECT_EQ(shown.InformativeText, "Name: <i>R&D</i>\nline two");
    EXPECT_EQ(shown.Icon, QMessageBox::Critical);
}

TEST(ModalDialogs, AnAnswererHoldsForItsScopeOnly) {
    std::vector<int> seenBy;
    // The inner answerer takes over until its block ends. It records 2 but leaves the dialog open,
    // so ExecModal returns Rejected; the outer one then records 1 and accepts, which gives the
    // order 2, 1.
    widgets::TScopedModalAnswerer outer([&](QDialog& dialog) {
        seenBy.push_back(1);
        dialog.accept();
    });
    QDialog dialog;
    {
        widgets::TScopedModalAnswerer inner([&](QDialog&) { seenBy.push_back(2); });
        EXPECT_EQ(widgets::ExecModal(dialog), QDialog::Rejected);  // left open: no choice
    }
    EXPECT_EQ(widgets::ExecModal(dialog), QDialog::Accepted);
    EXPECT_EQ(seenBy, (std::vector<int>{2, 1}));
}

}  // namespace
