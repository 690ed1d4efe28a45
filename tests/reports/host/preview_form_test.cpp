// The preview window, shown and active offscreen: its page actions, the keys
// that reach it through the edits, the page moves it allows, printing
// through the setup window with and without a driver that makes copies, and
// saving by the save dialog's filters, also onto a file it may not replace.
// A real Calendar report on the seeded folder is paged through as the host
// shows it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

#include "app/reports/host/preview_form.h"
#include "app/reports/host/report_windows.h"
#include "app/reports/host/setup_form.h"
#include "app/reports/printouts/calendar_report.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "platform/report/printer_renderer.h"
#include "platform/report/snapshot_stream.h"
#include "qt_support/screenshots.h"
#include "qt_support/virtual_display.h"
#include "report/support/fake_printers.h"
#include "reports/support/employee_report_fixture.h"
#include "reports/support/help_key.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "ui/support/children.h"

namespace holvane {
namespace {

using reporttest::TFakePrinterService;
using uitest::Child;

// A report of pages pages, each saying its number.
std::unique_ptr<report::TMemorySnapshotStream> PagesSnapshot(int pages) {
    // The stream is handed back to the caller while the writer is local, so the recording has to
    // be finished by Execute before the return.
    auto stream = std::make_unique<report::TMemorySnapshotStream>();
    report::TPageWriter writer(*stream);
    // OnPrint runs inside Execute, so it must be set before that call; pages is captured by value.
    writer.OnPrint = [pages](report::TPageWriter& w) {
        for (int page = 1; page <= pages; ++page) {
            for (int line = 0; line < 40; ++line) w.PrintLn("page " + std::to_string(page));
            // No break follows the last page, so the snapshot holds exactly the pages asked for:
            // with 3, breaks come after pages 1 and 2 only. A break after the last would add an
            // empty page and upset the "of 3" labels.
            if (page < pages) w.NewPage();
        }
    };
    writer.Execute();
    return stream;
}

bool Enabled(const TBTPreviewForm& form, const char* action) {
    return Child<QAction>(form, action).isEnabled();
}

// Answers the save dialog with a file and a filter; a question whether to
// replace the file with Yes; keeps the message boxes' instructions.
class SaveAnswers {
public:
    // The handler keeps this, so the object must stay where it was built while dialogs are
    // answered. One save can call it several times: first for the file dialog, then for each
    // message box that follows. filterIndex counts from 1.
    SaveAnswers(std::string file, int filterIndex)
        : answerer_([this, file, filterIndex](QDialog& dialog) {
              // Message boxes are sorted out first, because the reference cast below throws
              // std::bad_cast on a dialog that is not a QFileDialog.
              if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                  Messages.push_back(box->text().toStdString());
                  // button() gives null when the box has no such button, so a question is answered
                  // with Yes and a plain notice is closed with Ok.
                  QAbstractButton* yes = box->button(QMessageBox::Yes);
                  (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
                  return;
              }
              auto& files = dynamic_cast<QFileDialog&>(dialog);
              EXPECT_EQ(files.windowTitle(), "Save Report As");
              // Filter 1 is the first entry of the list, hence the minus one; a filter of 0 would
              // fall outside it.
              files.selectNameFilter(files.nameFilters().at(filterIndex - 1));
              files.selectFile(QString::fromStdString(file));
              // QFileDialog declares accept as protected, so it can't be called directly here and
              // is invoked by name through the meta-object.
              QMetaObject::invokeMethod(&files, "accept");
          }) {}
    // Declared before answerer_, so it is built first and destroyed last, and the handler never
    // writes into a vector that is gone.
    std::vector<std::string> Messages;

private:
    widgets::TScopedModalAnswerer answerer_;
};

// Holds one report and the window over it. A test fills services first, then calls Open, then
// drives the window by its child names and reads the result back through Page, Bar and the edits.
class PreviewForm : public testing::Test {
protected:
    // NoPrinter is a global that also turns the print action off. It is reset on both sides of a
    // test, so a value left by an earlier test can't reach this one, nor this one's value the
    // next.
    PreviewForm() { NoPrinter = false; }
    ~PreviewForm() override { NoPrinter = false; }

    // The window over a report of pages pages, shown and active.
    TBTPreviewForm& Open(int pages) {
        snapshot_ = PagesSnapshot(pages);
        // Assigning form_ destroys the window of an earlier Open, so a test that opens in a loop
        // must take the new reference each round and drop the old one.
        form_ = std::make_unique<TBTPreviewForm>(nullptr, services);
        // The size is fixed because the scrolling test depends on it: at 100 percent a page has to
        // be higher than the view.
        form_->resize(800, 600);
        form_->StartPreview(*snapshot_);
        form_->show();
        form_->activateWindow();
        // Qt matches window shortcuts only in the active window, so key clicks sent before
        // activation could miss their actions.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return *form_;
    }

    // Read from the viewer and not from the page edit, so a test can tell a real page move from a
    // mere change of text.
    uint32_t Page() const { return form_->Preview().CurrentPage(); }
    QLineEdit& PageEdit() const { return Child<QLineEdit>(*form_, "PageEdit"); }
    QLineEdit& ZoomEdit() const { return Child<QLineEdit>(*form_, "ZoomEdit"); }
    // Value 0 is the top of the shown page and maximum() its bottom; a maximum of 0 would mean
    // that the page fits the view.
    QScrollBar& Bar() const { return *form_->Preview().verticalScrollBar(); }

    TPreviewServices services;
    ostest::TempFolder folder;

private:
    // Declared before form_, so on destruction the window goes first and the report it shows goes
    // after it.
    std::unique_ptr<report::TMemorySnapshotStream> snapshot_;
    std::unique_ptr<TBTPreviewForm> form_;
};

TEST_F(PreviewForm, OnOnePageThePageActionsAreOffAndTheLabelReadsOfOne) {
    TBTPreviewForm& form = Open(1);
    // The only page is both first and last, so there is nowhere to go in either direction.
    for (const char* action : {"actnPage_First", "actnPage_Previous", "actnPage_Next", "actnPage_Last"}) {
        EXPECT_FALSE(Enabled(form, action)) << action;
        EXPECT_FALSE(Child<QWidget>(form, "SBFirstPage").isEnabled());
    }
    EXPECT_TRUE(Enabled(form, "actnFile_Print"));
    EXPECT_TRUE(Enabled(form, "actnFile_Save"));
    EXPECT_EQ(Child<QLabel>(form, "PageLabel").text(), "of 1");
    EXPECT_EQ(PageEdit().text(), "1");
    EXPECT_EQ(ZoomEdit().text(), "100.0");
    EXPECT_EQ(Child<QLabel>(form, "sbarMainText").text(), "Page 1 of 1");
    EXPECT_EQ(form.windowTitle(), "Report Preview");
}

TEST_F(PreviewForm, ThePageActionsFollowThePage) {
    TBTPreviewForm& form = Open(3);
    EXPECT_FALSE(Enabled(form, "actnPage_First"));
    EXPECT_TRUE(Enabled(form, "actnPage_Next"));
    // Page 2 of 3 is the middle, where moves both ways are open. No events are processed between
    // the trigger and the checks, so the actions have to be brought up to date within the page
    // move itself.
    Child<QAction>(form, "actnPage_Next").trigger();
    EXPECT_EQ(Page(), 2u);
    EXPECT_TRUE(Enabled(form, "actnPage_Previous"));
    EXPECT_TRUE(Enabled(form, "actnPage_Last"));
    Child<QAction>(form, "actnPage_Last").trigger();
    EXPECT_EQ(Page(), 3u);
    EXPECT_FALSE(Enabled(form, "actnPage_Next"));
    EXPECT_FALSE(Enabled(form, "actnPage_Last"));
    EXPECT_EQ(Child<QLabel>(form, "PageLabel").text(), "of 3");
    EXPECT_EQ(Child<QLabel>(form, "sbarMainText").text(), "Page 3 of 3");
    EXPECT_TRUE(qttest::SaveScreenshot(form, folder.Path(), "preview-form.png"));
}

TEST_F(PreviewForm, LettersInTheEditsAreCommandsNotText) {
    TBTPreviewForm& form = Open(3);
    PageEdit().setFocus();
    QTest::keyClick(&PageEdit(), 'f');
    // The viewer computes the expected zoom for its present size, so the test holds no fixed
    // percentage and compares with floating-point tolerance.
    EXPECT_DOUBLE_EQ(form.Preview().Zoom(), form.Preview().WholePageZoom());
    EXPECT_EQ(PageEdit().text(), "1") << "no f typed";
    EXPECT_EQ(PageEdit().selectedText(), "1") << "the whole text selected";

    // Edit receives the key; Page is the page expected afterwards.
    struct Case {
        QLineEdit* Edit;
        char Key;
        uint32_t Page;
    };
    // The rows build on each other, so their order matters. From page 1: n goes to 2, E to the
    // last page 3, p back to 2, b to the first page 1. Another p at page 1 stays there, and q
    // moves nothing and is not typed either. The capital E shows that case makes no difference for
    // that key.
    const Case cases[] = {{&PageEdit(), 'n', 2}, {&ZoomEdit(), 'E', 3}, {&PageEdit(), 'p', 2},
                          {&ZoomEdit(), 'b', 1}, {&PageEdit(), 'p', 1}, {&PageEdit(), 'q', 1}};
    for (const Case& c : cases) {
        const QString before = c.Edit->text();
        QTest::keyClick(c.Edit, c.Key);
        EXPECT_EQ(Page(), c.Page) << c.Key;
        // The page edit follows the page, so its text becomes the new number; the zoom edit must
        // read as it did before the key.
        EXPECT_EQ(c.Edit->text(), c.Edit == &PageEdit() ? QString::number(c.Page) : before) << c.Key;
    }
    // The fit command above left a zoom that depends on the window size. Starting from 100 gives
    // known steps: plus leads to 125, minus back to 100.
    form.Preview().SetZoom(100);
    QTest::keyClick(&ZoomEdit(), '+');
    EXPECT_EQ(form.Preview().Zoom(), 125);
    QTest::keyClick(&PageEdit(), '-');
    EXPECT_EQ(form.Preview().Zoom(), 100);
    QTest::keyClick(&PageEdit(), 'w');
    EXPECT_DOUBLE_EQ(form.Preview().Zoom(), form.Preview().PageWidthZoom());
    // Without Ctrl, End only scrolls within the page, as the paging test shows; with Ctrl it goes
    // to the last page, and Ctrl+Home to the first.
    QTest::keyClick(&PageEdit(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Page(), 3u) << "the shortcut wins over the edit";
    QTest::keyClick(&ZoomEdit(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Page(), 1u);
}

TEST_F(PreviewForm, PagingKeysScrollThroughThePagesAndStopAtTheEnd) {
    TBTPreviewForm& form = Open(2);
    // If the whole page fitted, the first Page Down would already change the page and the steps
    // below would prove nothing, so the test stops here.
    ASSERT_GT(Bar().maximum(), 0) << "a page higher than the view";
    PageEdit().setFocus();
    // The first press only scrolls within page 1; the page changes only once the bar stands at its
    // end.
    QTest::keyClick(&PageEdit(), Qt::Key_PageDown);
    EXPECT_EQ(Page(), 1u);
    EXPECT_GT(Bar().value(), 0);
    QTest::keyClick(&PageEdit(), Qt::Key_End);
    EXPECT_EQ(Bar().value(), Bar().maximum());
    QTest::keyClick(&PageEdit(), Qt::Key_PageDown);
    EXPECT_EQ(Page(), 2u) << "past the bottom: the next page";
    EXPECT_EQ(Bar().value(), 0) << "at its top";
    // Page 2 stands at its top, so a single line up crosses to page 1 and lands at its bottom,
    // which keeps the reading position continuous.
    QTest::keyClick(&PageEdit(), Qt::Key_Up);
    EXPECT_EQ(Page(), 1u) << "above the top: the previous page";
    EXPECT_EQ(Bar().value(), Bar().maximum()) << "at its bottom";
    QTest::keyClick(&PageEdit(), Qt::Key_Home);
    EXPECT_EQ(Bar().value(), 0);

    // e goes to the last page and End to its bottom. From there nothing is left to scroll to, so
    // three more presses must change neither the page nor the bar.
    QTest::keyClick(&PageEdit(), 'e');
    QTest::keyClick(&PageEdit(), Qt::Key_End);
    for (int press = 0; press < 3; ++press) QTest::keyClick(&PageEdit(), Qt::Key_PageDown);
    EXPECT_EQ(Page(), 2u) << "the last page stays";
    EXPECT_EQ(Bar().value(), Bar().maximum()) << "at its bottom";
    // The key goes to the scroll area itself this time, not through an edit, and the end of the
    // report must hold there too.
    QTest::keyClick(&Child<QWidget>(form, "ScrollBox1"), Qt::Key_Down);
    EXPECT_EQ(Page(), 2u);
}

TEST_F(PreviewForm, OnlyPagesOfTheReportCanBeGoneTo) {
    TBTPreviewForm& form = Open(3);
    // Refused input leaves the page as it was, so the expected numbers carry over from row to row:
    // 0, 99, -2 and "two" stay on 1, then 3 is reached. 4294967298 is 2^32 + 2 and would wrap to
    // page 2 in 32 bits; it has to be refused, so page 3 stays. The last row then really goes to
    // 2.
    for (const auto& [typed, page] : std::vector<std::pair<QString, uint32_t>>{
             {"0", 1}, {"99", 1}, {"-2", 1}, {"two", 1}, {"3", 3}, {"4294967298", 3}, {"2", 2}}) {
        // The answerer has to be in place before the trigger, because the modal box opens and
        // closes inside that call.
        const widgets::TScopedModalAnswerer answerer([&typed = typed](QDialog& dialog) {
            auto& box = dynamic_cast<QInputDialog&>(dialog);
            EXPECT_EQ(box.windowTitle(), "Go to Page");
            EXPECT_EQ(box.labelText(), "Enter page to move to:");
            box.setTextValue(typed);
            box.accept();
        });
        Child<QAction>(form, "actnPage_GotoPage").trigger();
        EXPECT_EQ(Page(), page) << typed.toStdString();
    }
    // The loop above left page 2, so 0 and 99 must stay there. 3 is then reached, and "1." still
    // leads to page 1 despite its point.
    for (const auto& [typed, page] :
         std::vector<std::pair<const char*, uint32_t>>{{"0", 2}, {"99", 2}, {"3", 3}, {"1.", 1}}) {
        PageEdit().clear();
        // Typed key by key so that the edit's own key handling sees each character; setText would
        // go around it.
        QTest::keyClicks(&PageEdit(), typed);
        QTest::keyClick(&PageEdit(), Qt::Key_Return);
        EXPECT_EQ(Page(), page) << typed;
    }
    EXPECT_EQ(PageEdit().selectedText(), PageEdit().text()) << "Enter selects the text";
}

TEST_F(PreviewForm, TheZoomEditTakesOneDecimalPoint) {
    TBTPreviewForm& form = Open(1);
    ZoomEdit().clear();
    // The second point is dropped but the digit after it is kept, so "62.5.1" ends as "62.51".
    QTest::keyClicks(&ZoomEdit(), "62.5.1");
    EXPECT_EQ(ZoomEdit().text(), "62.51");
    ZoomEdit().setText("62.5");
    QTest::keyClick(&ZoomEdit(), Qt::Key_Return);
    // 62.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(form.Preview().Zoom(), 62.5);
    EXPECT_EQ(ZoomEdit().text(), "62.5");
}

TEST_F(PreviewForm, TheReportGoesOutOnceWithTheCopiesAndCollationChosen) {
    for (const bool collate : {true, false}) {
        const TFakePrinterService printers({{"Laser", false}}, "Laser");
        // Made anew in each round, so a size of 1 means one print for this choice and not a total
        // over both.
        std::vector<report::TPrintSettings> sent;
        // The real setup window runs over the fake printers; the answerer below fills it in. Both
        // callbacks are set before Open, which passes services to the window.
        services.Setup = [&](QWidget* owner, report::TPrintSettings& settings, uint32_t pages) {
            return ShowSetupForm(owner, printers, settings, pages);
        };
        services.Send = [&](const report::TSnapshotReader& pages, const report::TPrintSettings& settings) {
            // Two pages although three copies are asked for: the copies live in the settings, not
            // in the report handed over.
            EXPECT_EQ(pages.PageCount(), 2u);
            sent.push_back(settings);
        };
        TBTPreviewForm& form = Open(2);
        const widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
            Child<QLineEdit>(dialog, "CopiesED").setText("3");
            Child<QCheckBox>(dialog, "CollateCK").setChecked(collate);
            Child<QPushButton>(dialog, "bbtnOK").click();
        });
        Child<QAction>(form, "actnFile_Print").trigger();
        // An assertion and not an expectation, since sent[0] is read below.
        ASSERT_EQ(sent.size(), 1u) << collate;
        // Three copies of two pages make six entries. Collated, the pair 1, 2 comes three times;
        // otherwise page 1 comes three times before page 2.
        const std::vector<uint32_t> expected =
            collate ? std::vector<uint32_t>{1, 2, 1, 2, 1, 2} : std::vector<uint32_t>{1, 1, 1, 2, 2, 2};
        EXPECT_EQ(report::PrintSequence(sent[0], 2), expected) << collate;
    }
}

TEST_F(PreviewForm, ACancelledSetupPrintsNothingAndNoPrinterOffersNoPrint) {
    int sent = 0;
    // False stands for a cancelled setup window, after which Send must not be reached.
    services.Setup = [](QWidget*, report::TPrintSettings&, uint32_t) { return false; };
    services.Send = [&](const report::TSnapshotReader&, const report::TPrintSettings&) { ++sent; };
    TBTPreviewForm& form = Open(2);
    Child<QAction>(form, "actnFile_Print").trigger();
    EXPECT_EQ(sent, 0);
    NoPrinter = true;
    // Setting the global tells the window nothing, so the actions are refreshed by hand before
    // they are checked.
    form.UpdateActions();
    EXPECT_FALSE(Enabled(form, "actnFile_Print"));
    EXPECT_FALSE(Child<QWidget>(form, "SBPrint").isEnabled());
}

// A name typed without an extension is saved under the extension of the
// kind chosen, never as a ".pdf" holding another kind.
TEST_F(PreviewForm, SaveWritesTheKindOfItsFilter) {
    TBTPreviewForm& form = Open(2);
    struct Case {
        int Filter;
        const char* Typed;
        const char* Saved;
        const char* Starts;
    };
    // The eight saved names all differ, so no question about replacing a file comes up and
    // Messages can be expected empty. The four rows with "March" show the extension being added:
    // filter 2 gives March.rtf, filter 1 March.pdf.
    const Case cases[] = {{1, "r.pdf", "r.pdf", "%PDF"},
                          {2, "r.rtf", "r.rtf", "{\\rtf1"},
                          {3, "r.txt", "r.txt", "page 1"},
                          {4, "r.html", "r.html", "<!DOCTYPE html>"},
                          {2, "March", "March.rtf", "{\\rtf1"},
                          {3, "March", "March.txt", "page 1"},
                          {4, "March", "March.html", "<!DOCTYPE html>"},
                          {1, "March", "March.pdf", "%PDF"}};
    for (const Case& c : cases) {
        // Built anew in each round, so the messages of one save can't be taken for those of
        // another.
        SaveAnswers answers(folder / c.Typed, c.Filter);
        Child<QAction>(form, "actnFile_Save").trigger();
        QFile file(QString::fromStdString(folder / c.Saved));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.Saved;
        // Trimming drops blank lines and spaces at the start, so text output may begin with empty
        // space before "page 1".
        EXPECT_TRUE(file.readAll().trimmed().startsWith(c.Starts)) << c.Saved;
        EXPECT_TRUE(answers.Messages.empty()) << c.Saved;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "r_2.html")) << "one HTML file per page";
}

// The working folder is never where the dialog opens, and nothing is made
// for it.
TEST_F(PreviewForm, TheSaveDialogOpensInTheDocumentsFolderOrElseTheHomeFolder) {
    TBTPreviewForm& form = Open(1);
    const ostest::TempFolder home;
    ostest::ScopedEnvironment environment;
    // The environment changes after the window was built, so the folder has to be looked up when
    // the dialog opens. The config folder is never created here, which keeps the machine's own
    // setting for the documents folder out of the result.
    environment.Set("HOME", home.Path());
    environment.Set("XDG_CONFIG_HOME", home / "config");
    environment.Unset("XDG_DOCUMENTS_DIR");
    // The missing folder comes first, since it would stay once created. The same window serves
    // both rounds, so a folder remembered from the first would fail the second.
    for (const bool documentsExist : {false, true}) {
        SCOPED_TRACE(documentsExist);
        if (documentsExist) std::filesystem::create_directory(home / "Documents");
        std::string opened;
        const widgets::TScopedModalAnswerer answerer([&opened](QDialog& dialog) {
            opened = dynamic_cast<QFileDialog&>(dialog).directory().absolutePath().toStdString();
        });
        Child<QAction>(form, "actnFile_Save").trigger();
        EXPECT_EQ(opened, documentsExist ? home / "Documents" : home.Path());
        // In the first round this proves that the save did not create the folder itself.
        EXPECT_EQ(std::filesystem::exists(home / "Documents"), documentsExist);
    }
}

TEST_F(PreviewForm, SavingOntoAReadOnlyFileSaysTheFileIsBusyAndStaysOpen) {
    TBTPreviewForm& form = Open(2);
    const std::string path = folder / "held.pdf";
    {
        // The inner block closes the file, so its content is on disk before the permissions change
        // and the save begins.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("held by another program");
    }
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    SaveAnswers answers(path, 1);
    Child<QAction>(form, "actnFile_Save").trigger();
    // The order counts: first the question about replacing the file, which SaveAnswers answers
    // with Yes, then the notice that the writing failed.
    EXPECT_EQ(answers.Messages, (std::vector<std::string>{"held.pdf already exists.", "File busy error"}));
    EXPECT_TRUE(form.isVisible());
    // Read back to show that the failed save neither emptied nor overwrote the file.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "held by another program");
}

TEST_F(PreviewForm, TheHelpKeyShowsTheWindowsHelpPage) {
    TBTPreviewForm& form = Open(2);
    EXPECT_EQ(reportstest::PageShownByHelpKey(form), reportstest::HelpPageFor(form.HelpContext()));
}

TEST_F(PreviewForm, EscapeAndXCloseTheWindow) {
    for (const char* focus : {"PageEdit", "ZoomEdit", "ScrollBox1"}) {
        for (const auto key : {Qt::Key_Escape, Qt::Key_X}) {
            // Each key closes the window, so each of the six pairs of focus and key needs a new
            // one.
            TBTPreviewForm& form = Open(1);
            QTest::keyClick(&Child<QWidget>(form, focus), key, Qt::NoModifier);
            EXPECT_FALSE(form.isVisible()) << focus << " " << key;
        }
    }
}

// The host's preview opens maximised: on the screen's available area, also
// where no window manager maximises it (the test below runs this one on such
// a display).
TEST(PreviewPlacement, TheHostsPreviewOpensOnTheScreensAvailableArea) {
    const std::unique_ptr<report::TMemorySnapshotStream> snapshot = PagesSnapshot(2);
    const TFakePrinterService printers({{"Laser"}}, "Laser");
    // The shared pointer gets a deleter that does nothing, because printers lives on the stack. It
    // must therefore outlive windows, which the order of declaration ensures.
    const TReportWindows windows =
        ReportWindows(std::shared_ptr<const report::TPrinterService>(&printers, [](auto*) {}));
    const std::unique_ptr<QWidget> preview = windows.CreatePreview(nullptr, *snapshot);
    preview->show();
    // The state and geometry are read only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    EXPECT_TRUE(preview->isMaximized());
    // The maximised flag alone says nothing about the size where no window manager acts on it, so
    // the outer frame is compared with the screen as well.
    EXPECT_EQ(preview->frameGeometry(), preview->screen()->availableGeometry());
    const ostest::TempFolder shots;
    EXPECT_TRUE(qttest::SaveScreenshot(*preview, shots.Path(), "preview-maximised.png"));
}

TEST(PreviewPlacement, OnAVirtualDisplayWithoutAWindowManagerThePreviewFillsTheScreen) {
    // The test above is picked by its full name, suite and test joined by a point, so renaming it
    // means changing this string too. The expected 0 stands for success.
    EXPECT_EQ(
        qttest::RunTestOnVirtualDisplay("PreviewPlacement.TheHostsPreviewOpensOnTheScreensAvailableArea"), 0);
}

// The Calendar report on the seeded folder, three months on pages of their own, as
// the host shows it through the program's own preview window.
class CalendarPreview : public recordstest::EmployeeReportTest {};

TEST_F(CalendarPreview, TheHostShowsARealReportThatPagesThrough) {
    StartModule();
    UserRights = RightViewAll;
    const TFakePrinterService printers({{"Laser"}}, "Laser");
    TReportHostServices services{.Builders = {{"Calendar", CalendarReportBuilder()}}};
    services.Windows = ReportWindows(std::shared_ptr<const report::TPrinterService>(&printers, [](auto*) {}));
    TReportHost host(nullptr, services);
    // With the status window off, the preview is the one dialog the handler should meet; its cast
    // to TBTPreviewForm throws on another kind.
    host.Options.ShowStatus = false;
    // Modal, so that the preview comes to the answerer as a dialog while RunPreview is still
    // running.
    host.Options.PreviewModal = true;
    host.Fields.ReportKey = "Calendar";
    host.Fields.StartDate = rtl::EncodeDate(2024, 1, 1);
    host.Fields.EndDate = rtl::EncodeDate(2024, 3, 31);
    // January to March with a new page for each month gives at least three pages, which the check
    // after the run relies on.
    host.Fields.NewPagePerMonth = true;
    host.Fields.WidthMode = "Even";
    const TSelectedIDs departments{{"Sales", 1}, {"Office", 2}};
    host.SetSelectedIDs(departments);
    // Gets one entry per call of the handler, so comparing it with a single label also proves that
    // the preview came up exactly once.
    std::vector<std::string> labels;
    const widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
        auto& form = dynamic_cast<TBTPreviewForm&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Report Preview");
        EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMaximized));
        // The window opens maximised, so it must return to its normal state before the size for
        // the picture can take effect.
        form.showNormal();
        form.resize(900, 700);
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        auto& pageEdit = Child<QLineEdit>(form, "PageEdit");
        const uint32_t count = form.Preview().PageCount();
        labels.push_back(Child<QLabel>(form, "PageLabel").text().toStdString());
        QTest::keyClick(&pageEdit, 'f');
        EXPECT_TRUE(qttest::SaveScreenshot(form, output_.Path(), "calendar-preview.png"));
        // Page 1 is already shown, so the presses start with page 2: a report of three pages takes
        // two of them.
        for (uint32_t page = 2; page <= count; ++page) {
            QTest::keyClick(&pageEdit, 'n');
            EXPECT_EQ(form.Preview().CurrentPage(), page);
            EXPECT_EQ(pageEdit.text(), QString::number(page));
        }
        EXPECT_FALSE(Child<QAction>(form, "actnPage_Next").isEnabled());
        QTest::keyClick(&pageEdit, 'b');
        EXPECT_EQ(form.Preview().CurrentPage(), 1u);
        // Closing the window ends the modal preview and lets RunPreview return.
        QTest::keyClick(&pageEdit, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    });
    ASSERT_TRUE(host.RunPreview());
    // A lower bound only, since one month may need more than one page.
    EXPECT_GE(host.PageCount(), 3u) << "a month a page at least";
    EXPECT_EQ(labels, std::vector<std::string>{"of " + std::to_string(host.PageCount())});
}

}  // namespace
}  // namespace holvane
