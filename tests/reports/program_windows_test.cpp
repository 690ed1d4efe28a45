// Every window and dialog of the program, opened the way a user opens them
// from the main window, over a fresh demo folder, as its employee user: no
// caption -- label, button, column header -- is wider than its widget, at
// the screen's default scale and, in a run of its own, at 125 %. Each
// window's screenshot is saved under the test program's folder, in
// "screenshots", for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/reports/report_openers.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/dialogs/new_db_dlg.h"
#include "app/ui/dialogs/status_form.h"
#include "app/ui/dialogs/wait_form.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/startup/holvane_run.h"
#include "app/ui/startup/reg_update.h"
#include "app/ui/startup/splash.h"
#include "app/ui/user_rights.h"
#include "demo_folder.h"
#include "engine/components/engine_component.h"
#include "platform/widgets/modal_dialogs.h"
#include "qt_support/caption_fit.h"
#include "qt_support/screenshots.h"
#include "records/support/seeded_program_folders.h"
#include "report/support/fake_printers.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "ui/support/ui_settings.h"

namespace holvane {
namespace {

const rtl::TDateTime kToday = rtl::EncodeDate(2026, 12, 14);
// The employee user the demo data makes for the person running the program.
constexpr char kLogin[] = "tester";

// The run at 125 % names the scale its screen must have, in percent.
constexpr char kExpectedScale[] = "HOLVANE_EXPECTED_SCALE";

// The screen's scale in percent.
int ScreenScale() {
    return qRound(QGuiApplication::primaryScreen()->devicePixelRatio() * 100);
}

// Shows each dialog the program runs modal, checks and photographs it, opens
// what the user opens from it, and closes it; the preview windows, which
// are not modal, the same as they appear.
class WindowWalk {
public:
    explicit WindowWalk(std::string folder) : folder_(std::move(folder)) {
        previews_.setInterval(0);
        QObject::connect(&previews_, &QTimer::timeout, [this] { VisitPreviews(); });
    }

    // Checks and photographs a shown window, each page of its tabs too.
    void Visit(QWidget& window) {
        const std::string name = NameOf(window);
        Visited.insert(window.metaObject()->className());
        QCoreApplication::processEvents();
        Record(name, window);
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
            for (int page = 1; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                Record(name + "-" + std::to_string(page), window);
            }
    }
    // Runs an action that may bring up a preview window, visited and closed.
    void WithPreviews(const std::function<void()>& action) {
        previews_.start();
        action();
        previews_.stop();
    }
    // What to open from inside a window, by its class name.
    std::map<std::string, std::function<void(QDialog&)>> Inside;

    std::set<std::string> Visited;
    // "instruction / text" of each message box on the way.
    std::vector<std::string> Messages;
    // "window: fault" for every caption that does not fit.
    std::vector<std::string> Faults;

private:
    std::string NameOf(const QWidget& window) {
        std::string name = window.metaObject()->className();
        name = name.substr(name.rfind(':') + 1);
        const int seen = ++seen_[name];
        return std::to_string(ScreenScale()) + "-" + name + (seen > 1 ? "-" + std::to_string(seen) : "");
    }
    void Record(const std::string& name, QWidget& window) {
        for (const std::string& fault : qttest::CaptionFaults(window)) Faults.push_back(name + ": " + fault);
        EXPECT_TRUE(qttest::SaveScreenshot(window, folder_, name + ".png")) << name;
    }
    void Answer(QDialog& dialog) {
        // Message boxes and the toolkit's own file and printer dialogs lay
        // themselves out.
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            Messages.push_back(box->text().toStdString() + " / " + box->informativeText().toStdString());
            dialog.accept();
            return;
        }
        if (qobject_cast<QFileDialog*>(&dialog) != nullptr || qobject_cast<QPrintDialog*>(&dialog) != nullptr)
            return;
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        Visit(dialog);
        if (const auto inside = Inside.find(dialog.metaObject()->className()); inside != Inside.end())
            inside->second(dialog);
        dialog.hide();
    }
    void VisitPreviews() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->inherits("holvane::TBTPreviewForm") && window->isVisible()) {
                previews_.stop();
                Visit(*window);
                if (auto* print = window->findChild<QAbstractButton*>("SBPrint"); print && print->isEnabled())
                    print->click();
                window->hide();
            }
    }

    std::string folder_;
    std::map<std::string, int> seen_;
    QTimer previews_;
    widgets::TScopedModalAnswerer answerer_{[this](QDialog& dialog) { Answer(dialog); }};
};

// Clicks the child button when the user could.
void Click(QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (button != nullptr && button->isEnabled() && button->isVisible()) button->click();
}

// The first item of a report's choice list goes into its report.
void ChooseFirst(QWidget& dialog) {
    auto* source = dialog.findChild<QListWidget*>(QStringLiteral("lstSource"));
    if (source == nullptr || source->count() == 0) return;
    source->clearSelection();
    source->item(0)->setSelected(true);
    Click(dialog, "IncludeBtn");
}

class ProgramWindows : public testing::Test {
protected:
    void SetUp() override {
        recordstest::PrepareProgram(environment_, settings_, data_, private_, [](const std::string& folder) {
            demo::MakeDemoFolder({folder, 7, kToday, kLogin});
        });
        StartupFailed = false;
        CurrentUser = kLogin;
    }
    void TearDown() override {
        window_.reset();
        run_.reset();
        zeltra::GlobalEngine->SetActive(false);
        StartupFailed = false;
        CurrentUser.clear();
        NoPrinter = false;
        PrinterName.clear();
        ScreenDpi = 96;
        XPFont = savedXPFont_;
        QFont::removeSubstitutions(VistaFont);
    }

    // The program as start-up leaves it: its data modules, and the main
    // window after its first tick.
    TfrmMain& StartProgram() {
        run_ =
            std::make_unique<THolvaneRun>([this](TMainWindowOpeners& openers, IUserPreferences& preferences) {
                AddReportOpeners(openers, preferences, printers_);
            });
        TStartupSteps steps = run_->Steps();
        steps.CreateMainDataModule();
        EXPECT_FALSE(StartupFailed);
        steps.CreateDeletedDataModule();
        window_ = steps.CreateMainWindow();
        auto& window = dynamic_cast<TfrmMain&>(*window_);
        window.resize(ScaleByDpi(760), ScaleByDpi(560));
        EXPECT_TRUE(QTest::qWaitFor([&window] { return window.Started(); }));
        window.Timer1Timer();
        // The reports print on the test's printer.
        NoPrinter = false;
        PrinterName = "Laser";
        return window;
    }

    const uitest::ScopedUiSettings settings{"mm/dd/yyyy", rtl::TFormatSettings{}, kToday};
    ostest::ScopedEnvironment environment_;
    ostest::TempFolder settings_;
    ostest::TempFolder data_;
    ostest::TempFolder private_;
    const std::shared_ptr<const report::TPrinterService> printers_ =
        std::make_shared<reporttest::TFakePrinterService>(std::vector<reporttest::TFakePrinter>{{"Laser"}},
                                                          "Laser");
    const QString savedXPFont_ = XPFont;
    std::unique_ptr<THolvaneRun> run_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(ProgramWindows, EveryCaptionIsWholeInEveryWindow) {
    // As the program starts.
    InitFontNames();
    InitScreenDpi();
    const int expectedScale = std::getenv(kExpectedScale) ? std::atoi(std::getenv(kExpectedScale)) : 100;
    ASSERT_EQ(ScreenScale(), expectedScale);
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(shots));
    WindowWalk walk(shots.toStdString());
    walk.Inside["holvane::TfrmTimeList"] = [&walk](QDialog& list) {
        Click(list, "spdNewRec");
        Click(list, "spdEdit");
        // A deleted entry is one to undelete.
        Click(list, "spdDelete");
        Click(list, "spdUndo");
        walk.WithPreviews([&list] { Click(list, "spdPrint"); });
    };
    walk.Inside["holvane::TfrmHolvaneRec"] = [](QDialog& entry) { Click(entry, "spdDate"); };
    for (const char* choices : {"holvane::TfrmSelection", "holvane::TfrmWorkSelect"})
        walk.Inside[choices] = [&walk](QDialog& dialog) {
            ChooseFirst(dialog);
            for (TDateEdit* date : dialog.findChildren<TDateEdit*>()) date->SetDate(kToday);
            walk.WithPreviews([&dialog] { Click(dialog, "cmdPreview"); });
        };
    walk.Inside["holvane::TfrmMonthGlance"] = [&walk](QDialog& glance) {
        // Each way of sharing the width among the days.
        for (const char* mode : {"btnEven", "btnWeekend", "btnCustom"}) {
            Click(glance, mode);
            walk.Visit(glance);
        }
        walk.WithPreviews([&glance] { Click(glance, "cmdPreview"); });
    };

    TfrmMain& window = StartProgram();
    ASSERT_GT(window.EmpBox().count(), 0);
    window.EmpBox().setCurrentIndex(0);
    window.cboEmpBoxClick();
    walk.Visit(window);
    window.mnuHolvaneViewClick(false);
    window.mnuHolvaneViewClick(true);
    for (const char* item : {"mnuReportTimeOff", "mnuReportCalendar", "mnuReportBalances", "mnuReportGlance",
                             "mnuEditPreferences", "mnuHelpTip", "mnuHelpBugs", "mnuHelpAbout"})
        window.MenuItem(item).trigger();
    // A user who sees others' entries chooses among employees.
    const int32_t rights = UserRights;
    UserRights |= RightViewAll;
    window.MenuItem("mnuReportTimeOff").trigger();
    UserRights = rights;
    window.MenuItem("mnuHelpContents").trigger();
    for (QWidget* help : QApplication::topLevelWidgets())
        if (help->inherits("holvane::THelpWindow") && help->isVisible()) walk.Visit(*help);

    // What start-up and the reports show on their own.
    TfrmSplash splash;
    TfrmRegUpdate warning({"/mnt/shared", "actimeo=30"});
    TfrmNewDBDlg folder([](const std::string&) { return std::vector<std::string>{"Holvane"}; });
    folder.SetPath(data_.Path());
    TBTStatusForm status;
    TfrmWait wait;
    wait.SetMessage(QStringLiteral("Your HTML pages are being created.  Please wait..."));
    for (QWidget* shown : std::initializer_list<QWidget*>{&splash, &warning, &folder, &status, &wait}) {
        shown->show();
        walk.Visit(*shown);
        shown->hide();
    }

    for (const char* shown :
         {"holvane::TfrmMain", "holvane::TfrmTimeList", "holvane::TfrmHolvaneRec", "holvane::TfrmPickDate",
          "holvane::TfrmWorkSelect", "holvane::TfrmMonthGlance", "holvane::TBTPreviewForm",
          "holvane::TBTSetupForm", "holvane::TfrmPreferences", "holvane::TfrmTips", "holvane::TfrmBugs",
          "holvane::TAboutBox", "holvane::TfrmUnDelete", "holvane::TfrmSelection", "holvane::THelpWindow"})
        EXPECT_TRUE(walk.Visited.count(shown)) << shown << " was not opened";
    std::string faults;
    for (const std::string& fault : walk.Faults) faults += "\n  " + fault;
    std::string messages;
    for (const std::string& message : walk.Messages) messages += "\n  " + message;
    RecordProperty("messages", messages);
    EXPECT_TRUE(walk.Faults.empty()) << "captions that do not fit:" << faults;
}

// The same walk with every window scaled to 125 %, in a run of the tests of
// its own: the toolkit reads its scale once.
TEST(ProgramWindowsAt125Percent, EveryCaptionIsWholeInEveryWindow) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "1.25");
    environment.insert(kExpectedScale, "125");
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=ProgramWindows.EveryCaptionIsWholeInEveryWindow"});
    ASSERT_TRUE(run.waitForStarted(-1));
    ASSERT_TRUE(run.waitForFinished(-1));
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(run.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace holvane
