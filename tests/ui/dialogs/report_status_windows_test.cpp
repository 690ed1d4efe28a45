// The report status window over a real report run (progress, Cancel, the
// wait for Ok) and the wait window of file output, with screenshots.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/ui/dialogs/status_form.h"
#include "app/ui/dialogs/wait_form.h"
#include "platform/report/snapshot_stream.h"
#include "qt_support/screenshots.h"
#include "support/temp_folder.h"

namespace {

using report::TPageWriter;

// A report of five pages, one line each.
void FivePages(TPageWriter& writer) {
    // The writer puts the page number in place of %p, which gives texts such as "Generating page
    // 3" that the tests wait for.
    writer.StatusFormat = "Generating page %p";
    writer.OnPrint = [](TPageWriter& w) {
        for (int page = 1; page <= 5; ++page) {
            w.PrintLn("page " + std::to_string(page));
            // A new page is started between pages but not after the fifth, so a full run counts
            // five pages.
            if (page < 5) w.NewPage();
        }
    };
}

QPushButton& CancelButton(holvane::TBTStatusForm& form) {
    // Found by object name and not by caption, since the caption changes to "Ok" while the button
    // stays the same.
    return *form.findChild<QPushButton*>("CancelButton");
}

// The user presses the button as soon as the events waiting are processed.
void PressSoon(QPushButton& button) {
    // The queued call returns at once and the click happens when events are next processed. A
    // direct click would come too early for WaitForOK, which has to be waiting already when the
    // press arrives.
    QMetaObject::invokeMethod(&button, &QPushButton::click, Qt::QueuedConnection);
}

// A five-page run with the status window shown for it.
class ReportStatus : public testing::Test {
protected:
    ReportStatus() {
        FivePages(writer);
        // Connects the form to the writer, including the writer's OnStatus, which the first test
        // wraps. It has to come before Execute, or the run would not report to the window.
        form.SetReportSystem(writer);
        form.show();
    }

    // The order of the members matters: the writer is built on the stream, and the form, connected
    // to the writer, is declared last so that it is destroyed first.
    report::TMemorySnapshotStream stream;
    TPageWriter writer{stream};
    holvane::TBTStatusForm form;
};

TEST_F(ReportStatus, ShowsEachPageAndCancelStopsTheRun) {
    EXPECT_EQ(form.windowTitle(), "Report Status");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    auto* label = form.findChild<QLabel*>("StatusLabel");
    // A copy of the form's own handler, taken before it is replaced. The test's handler passes
    // each text on to it, or the label would not change.
    const auto formStatus = writer.OnStatus;
    std::vector<std::string> shown;
    writer.OnStatus = [&](const std::string& text) {
        // The press is queued before the form handles the text for page 3, so it takes effect
        // around that status. The third text is still shown, but just two pages are counted.
        if (text == "Generating page 3") PressSoon(CancelButton(form));
        formStatus(text);
        shown.push_back(label->text().toStdString());
    };
    const report::TRunResult result = writer.Execute();
    EXPECT_TRUE(result.Aborted);
    EXPECT_EQ(result.Pages, 2u);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Generating page 1", "Generating page 2", "Generating page 3"}));
    EXPECT_EQ(label->font().family(), "Segoe UI");
    EXPECT_TRUE(label->font().bold());
    ostest::TempFolder folder;
    EXPECT_TRUE(qttest::SaveScreenshot(form, folder.Path(), "report-status.png"));
}

TEST_F(ReportStatus, OnceTheButtonReadsOkAPressOnlyEndsTheWait) {
    // Queued before the wait begins; otherwise nothing would end WaitForOK.
    PressSoon(CancelButton(form));
    form.WaitForOK();
    EXPECT_TRUE(form.Done());
    EXPECT_EQ(CancelButton(form).text(), "Ok");
    ostest::TempFolder folder;
    EXPECT_TRUE(qttest::SaveScreenshot(form, folder.Path(), "report-status-ok.png"));
    // The run comes after the press on Ok, so an abort wrongly passed to the writer would show
    // here as fewer than five pages.
    const report::TRunResult result = writer.Execute();
    EXPECT_FALSE(result.Aborted) << "the press told the writer nothing";
    EXPECT_EQ(result.Pages, 5u);
}

TEST_F(ReportStatus, EscapePressesCancel) {
    // The key comes before the run and the abort is seen in the Execute that follows, so the
    // writer remembers it. The window stays visible, although Escape would close an ordinary
    // QDialog.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible()) << "the host frees the window";
    EXPECT_TRUE(writer.Execute().Aborted);
}

TEST(FileOutputWait, StaysOnTopWithTheHostsTexts) {
    holvane::TfrmWait wait;
    EXPECT_EQ(wait.windowTitle(), "Save As PDF File");
    EXPECT_EQ(wait.Message(), "Your PDF file is being generated.  Please wait...");
    EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(wait.windowFlags() & Qt::WindowCloseButtonHint);
    auto* message = wait.findChild<QLabel*>("lblWaitMsg");
    EXPECT_TRUE(message->font().bold());
    EXPECT_EQ(message->alignment(), Qt::AlignCenter);
    // The window opens with texts for PDF; the host replaces both for another kind of output, and
    // the label has to follow SetMessage.
    wait.setWindowTitle("Save As HTML Pages");
    wait.SetMessage("Your HTML pages are being created.  Please wait...");
    wait.show();
    EXPECT_EQ(message->text(), "Your HTML pages are being created.  Please wait...");
    ostest::TempFolder folder;
    EXPECT_TRUE(qttest::SaveScreenshot(wait, folder.Path(), "wait.png"));
}

}  // namespace
