// The month at a glance over the main data module on the seeded data folder
// with a busy August 2026 (it starts on a Saturday): what each kind of user
// sees, the lines and colours of the day cells, row heights, the three width
// modes, the stored placement and widths, and Print and Preview through the
// report host.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/records/data/sample_data.h"
#include "app/reports/host/employee_names.h"
#include "app/reports/printouts/glance_report.h"
#include "app/reports/windows/month_glance.h"
#include "app/ui/application_globals.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/user_rights.h"
#include "engine/components/engine_component.h"
#include "platform/report/snapshot_format.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/speed_button.h"
#include "qt_support/screenshots.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "report/support/fake_printers.h"
#include "ui/support/fixture_records.h"
#include "ui/support/memory_preferences.h"

namespace holvane::recordstest {
namespace {

using widgets::TGridCellLine;

// Written to the Training reason as its DisplayColor and expected back as the colour of that
// reason's line in the grid.
constexpr uint32_t kTrainingRed = 0x0000C0;
constexpr uint32_t kWindowText = 0x80000008;

rtl::TDateTime August(int day) {
    return rtl::EncodeDate(2026, 8, day);
}

// August 2026: five people off on Monday the 10th (Dunn|Fox in training, in
// red), a company holiday on Thursday the 20th that Brown withdrew from,
// with Adams off that day too.
class MonthGlance : public DataModuleTest {
protected:
    // The window goes first because it works over the data module. The global pointer is cleared
    // before the base class tears down, since module_ owns what it points to.
    void TearDown() override {
        window.reset();
        HolvaneDataMod = nullptr;
        DataModuleTest::TearDown();
    }

    // The rows are appended through a connection of their own, whose block ends before the engine
    // is switched off and Start opens the module, so the module starts on a finished folder. The
    // globals for rights and printer are set after Start, and the report services are filled
    // before a test opens its window.
    void SetUp() override {
        DataModuleTest::SetUp();
        {
            FixtureConnection connection(data_.Path());
            AppendRows(kFixtureSession, kFixtureDatabase, "Reason",
                       {{{"ReasonID", 4},
                         {"Reason", "Training"},
                         {"ReasonCode", "T"},
                         {"ActiveFlag", true},
                         {"DisplayColor", static_cast<int32_t>(kTrainingRed)}}});
            AppendRows(kFixtureSession, kFixtureDatabase, "Employee",
                       {{{"EmpID", 4}, {"LastName", "Dunn|Fox"}, {"FirstName", "Dee"}, {"DeptID", 1}},
                        {{"EmpID", 5}, {"LastName", "Evans"}, {"FirstName", "Eve"}, {"DeptID", 1}}});
            // Employee 0 with type G makes the company entry, and a withdrawal is stored under the
            // negated number: -2 with type D is Brown, employee 2, leaving the holiday of the
            // 20th.
            const auto entry = [](int32_t emp, int day, int32_t reason, const char* type) {
                return TSampleRow{{"EmpID", emp},
                                  {"WeekDate", August(day)},
                                  {"ReasonID", reason},
                                  {"Hours", 8.0},
                                  {"RecType", type}};
            };
            AppendRows(
                kFixtureSession, kFixtureDatabase, "Holvane",
                {entry(1, 10, 1, "E"), entry(2, 10, 1, "E"), entry(3, 10, 2, "E"), entry(4, 10, 4, "E"),
                 entry(5, 10, 2, "E"), entry(0, 20, 3, "G"), entry(-2, 20, 3, "D"), entry(1, 20, 1, "E")});
        }
        zeltra::GlobalEngine->SetActive(false);
        Start();
        ASSERT_FALSE(StartupFailed);
        HolvaneDataMod = module_.get();
        UserRights = RightViewAll;
        NoPrinter = false;
        PrinterName.clear();
        options.ReportServices.Printers = &printers;
        // The preview is an empty widget that a zero timer hides once an event loop runs, so a
        // wait for it to close ends without a user. The local window hides the fixture's member of
        // that name.
        options.ReportServices.Windows.CreatePreview = [this](QWidget*, const report::TSnapshotStream&) {
            ++previews;
            auto window = std::make_unique<QWidget>();
            QTimer::singleShot(0, window.get(), &QWidget::hide);
            return window;
        };
        // Answers false, yet a print is still expected to reach the Body below.
        options.ReportServices.Windows.Setup = [this](QWidget*, report::TPrintSettings&, uint32_t) {
            ++setups;
            return false;
        };
        // The grid is compared while the report runs and the window is still open. The tests look
        // at handed later, so it keeps the outcome as a flag and not the pointer.
        options.ReportServices.Builders["Glance"].Body = [this](report::TPageWriter&,
                                                                const TReportHost& host) {
            handed.push_back({host.Fields.ReportKey, host.Fields.StartDate,
                              ReadsWindowGrid(host.Fields.GlanceGrid), host.Fields.WidthMode});
        };
    }

    // Opened and activated at August 2026.
    TfrmMonthGlance& Open(rtl::TDateTime date = August(10)) {
        // The new window is built before the assignment destroys an earlier one. A test sets
        // preferences and options before this call, as the window takes them in its constructor.
        window = std::make_unique<TfrmMonthGlance>(preferences, options);
        window->SetGlanceDate(date);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    std::vector<std::string> Lines(int col, int row) {
        std::vector<std::string> texts;
        for (const TGridCellLine& line : window->Grid().CellLines(col, row))
            texts.push_back(line.Text.toStdString());
        return texts;
    }

    template <typename Widget>
    Widget& Find(const char* name) {
        // The name must belong to a child that is a Widget, since the pointer is dereferenced at
        // once.
        return *window->findChild<Widget*>(name);
    }

    // Whether the host reads the window's own cells and widths.
    bool ReadsWindowGrid(const IGlanceGrid* grid) {
        if (grid == nullptr) return false;
        // Row 0 holds the weekday names and is left out. The empty cells around the month are
        // compared as well, so a grid that is shifted by a day does not pass.
        for (int col = 0; col < window->Grid().ColCount(); ++col) {
            if (grid->ColWidth(col) != window->Grid().ColWidth(col)) return false;
            for (int row = 1; row < window->Grid().RowCount(); ++row) {
                std::vector<QString> texts;
                for (const TGridCellLine& line : window->Grid().CellLines(col, row))
                    texts.push_back(line.Text);
                if (grid->DayLines(col, row) != texts) return false;
            }
        }
        return true;
    }

    struct THanded {
        std::string Key;
        rtl::TDateTime StartDate;
        bool ReadsGrid;
        std::string WidthMode;
    };

    uitest::MemoryPreferences preferences;
    const reporttest::TFakePrinterService printers{{{"Laser"}}, "Laser"};
    TMonthGlanceOptions options;
    std::unique_ptr<TfrmMonthGlance> window;
    std::vector<THanded> handed;
    int previews = 0;
    int setups = 0;
};

// Monday the 10th lies in the third week row, Thursday the 20th in the fourth.
constexpr int kMonday = 1, kThursday = 4, kTenthRow = 3, kTwentiethRow = 4;

TEST_F(MonthGlance, EachKindOfUserSeesWhatHisRightsAllow) {
    struct Case {
        const char* Who;
        int32_t Rights;
        int32_t DeptID;
        int32_t EmpID;
        std::vector<std::string> Tenth;
    };
    const Case cases[] = {
        {"everyone's",
         RightViewAll | RightViewOwn,
         0,
         2,
         {"10", "Adams, Ann - Vacation", "Brown, Bob - Vacation", "Clark, Cy - Sick",
          "Dunn|Fox, Dee - Training", "Evans, Eve - Sick"}},
        {"department 2's", RightViewDept | RightViewOwn, 2, 2, {"10", "Clark, Cy - Sick"}},
        {"own only", kDefaultEmpSecLevel, 1, 4, {"10", "Dunn|Fox, Dee - Training"}},
    };
    for (const Case& c : cases) {
        UserRights = c.Rights;
        UserDeptID = c.DeptID;
        UserEmpID = c.EmpID;
        Open();
        EXPECT_EQ(Lines(kMonday, kTenthRow), c.Tenth) << c.Who;
        EXPECT_EQ(Lines(kThursday, kTwentiethRow).at(1), "*Company*,  - Holiday") << c.Who;
        // Rights and user are globals, so the window is dropped and the next case opens one under
        // its own values.
        window.reset();
    }
}

TEST_F(MonthGlance, ACompanyEntryStaysAboveTheNamesAfterAWithdrawalAndReadsInBold) {
    UserRights = kDefaultEmpSecLevel;
    UserEmpID = 2;  // Brown, who withdrew from the holiday
    Open();
    EXPECT_EQ(Lines(kThursday, kTwentiethRow), (std::vector<std::string>{"20", "*Company*,  - Holiday"}));
    UserRights = RightViewAll;
    // BuildMonth and then FillGlance refill the open window, so the wider rights show without
    // opening it anew.
    window->BuildMonth();
    window->FillGlance();
    EXPECT_EQ(Lines(kThursday, kTwentiethRow),
              (std::vector<std::string>{"20", "*Company*,  - Holiday", "Adams, Ann - Vacation"}));
    // The grid keeps the raw text: the surname *Company* with an empty first name in "surname,
    // first name - reason" leaves two spaces after the comma. GlanceLineLook turns it into the
    // text to draw, and its second argument is the line's index, by which the day number at 0 is
    // bold.
    const TGlanceLineLook company =
        GlanceLineLook(QString::fromStdString(Lines(kThursday, kTwentiethRow)[1]), 1);
    EXPECT_EQ(company.Text, "Company Holiday");
    EXPECT_TRUE(company.Bold);
    EXPECT_TRUE(GlanceLineLook("20", 0).Bold);
    EXPECT_FALSE(GlanceLineLook("Adams, Ann - Vacation", 2).Bold);
}

TEST_F(MonthGlance, ASurnameWithABarStaysOneLineInItsReasonsColour) {
    Open();
    const std::vector<TGridCellLine> tenth = window->Grid().CellLines(kMonday, kTenthRow);
    // The day number and five entries make six lines. A bar taken as a line break would make seven
    // and push Evans from index 5 to 6.
    ASSERT_EQ(tenth.size(), 6u);
    EXPECT_EQ(tenth[0], (TGridCellLine{"10", kWindowText}));
    EXPECT_EQ(tenth[4], (TGridCellLine{"Dunn|Fox, Dee - Training", kTrainingRed}));
    EXPECT_EQ(tenth[5].Text, "Evans, Eve - Sick") << "the lines after it keep their places";
}

// The 1st stands alone in column 6 of row 1, rows 2 to 5 hold the 2nd to the 29th, and the 30th
// and 31st need row 6.
TEST_F(MonthGlance, AMonthStartingOnSaturdayUsesSixWeekRows) {
    Open();
    EXPECT_EQ(window->Grid().Cells(6, 1), "1");
    for (int col = 0; col < 6; ++col) EXPECT_TRUE(window->Grid().CellLines(col, 1).empty()) << col;
    EXPECT_EQ(Lines(0, 6), (std::vector<std::string>{"30"}));
    EXPECT_EQ(Lines(1, 6), (std::vector<std::string>{"31"}));
    // QLocale counts from Monday as 1, so 7 is Sunday, the first column.
    EXPECT_EQ(window->Grid().Cells(0, 0), QLocale().dayName(7));
    // July starts on a Wednesday and needs five.
    window->SetGlanceDate(rtl::EncodeDate(2026, 7, 1));
    window->BuildMonth();
    // August had the 30th in this cell, so an empty one shows that the earlier month is cleared.
    EXPECT_TRUE(window->Grid().CellLines(0, 6).empty());
    EXPECT_EQ(Lines(5, 5), (std::vector<std::string>{"31"}));
}

// A row's height is its longest cell's lines times 13, or 15 with VistaLines, plus 2. The 10th has
// a number and five entries, so 6 * 13 + 2 = 80 or 6 * 15 + 2 = 92; the 20th has three lines, so
// 41 or 47. Weeks without entries stay at 39 in both modes.
TEST_F(MonthGlance, RowsGrowWithTheirBusiestDay) {
    for (const bool vista : {false, true}) {
        options.VistaLines = vista;
        Open();
        widgets::TAdvStringGrid& grid = window->Grid();
        EXPECT_EQ(grid.RowHeight(kTenthRow), vista ? (5 + 1) * 15 + 2 : (5 + 1) * 13 + 2) << vista;
        EXPECT_EQ(grid.RowHeight(kTwentiethRow), vista ? 3 * 15 + 2 : 3 * 13 + 2) << vista;
        EXPECT_EQ(grid.RowHeight(1), 39) << "a week without entries";
        EXPECT_EQ(grid.RowHeight(6), 39);
        EXPECT_EQ(grid.RowHeight(0), 22);
        window.reset();
    }
}

// The width is divided by 7 and the remainder handed out one pixel at a time, evenly around column
// 3. For 564 that is 80 each with 4 left, which go to columns 1, 2, 4 and 5; a remainder of 1 goes
// to column 3 itself.
TEST(GlanceLayout, EvenWidthsShareTheRemainderFromTheMiddle) {
    struct Case {
        int32_t Width;
        TGlanceColumnWidths Widths;
    };
    const Case cases[] = {
        {564, {80, 81, 81, 80, 81, 81, 80}}, {560, {80, 80, 80, 80, 80, 80, 80}},
        {561, {80, 80, 80, 81, 80, 80, 80}}, {562, {80, 80, 81, 80, 81, 80, 80}},
        {566, {80, 81, 81, 81, 81, 81, 81}}, {0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(EvenColumnWidths(c.Width), c.Widths) << c.Width;
}

// Each weekend column gets the given width plus 6, here 56, and the five weekdays share the rest:
// 597 - 112 = 485, or 97 each. With a width of 100 the rest would be -12, and the weekdays are
// held at 0 instead of going negative.
TEST(GlanceLayout, SmallWeekendsShareWhatTheWeekendLeaves) {
    struct Case {
        int32_t Width;
        int32_t Weekend;
        TGlanceColumnWidths Widths;
    };
    const Case cases[] = {
        {597, 50, {56, 97, 97, 97, 97, 97, 56}},  // 485: no remainder
        {598, 50, {56, 97, 97, 98, 97, 97, 56}},  // 1: column 3
        {599, 50, {56, 97, 98, 97, 98, 97, 56}},  // 2: columns 2 and 4
        {600, 50, {56, 97, 98, 98, 98, 97, 56}},  // 3: columns 2 to 4
        {601, 50, {56, 98, 98, 97, 98, 98, 56}},  // 4: columns 1, 2, 4 and 5
        {100, 50, {56, 0, 0, 0, 0, 0, 56}},       // no room: the weekdays get nothing
    };
    for (const Case& c : cases) EXPECT_EQ(SmallWeekendColumnWidths(c.Width, c.Weekend), c.Widths) << c.Width;
}

TEST_F(MonthGlance, EachWidthModeSizesTheColumnsToTheGrid) {
    // The stored modes are "0" for even, "1" for small weekends and "2" for custom widths.
    preferences.Values["GlanceColWidths"] = "0";
    Open();
    widgets::TAdvStringGrid& grid = window->Grid();
    EXPECT_TRUE(Find<QRadioButton>("btnEven").isChecked());
    const TGlanceColumnWidths even = EvenColumnWidths(grid.GridWidth());
    for (int col = 0; col < kGlanceDays; ++col) EXPECT_EQ(grid.ColWidth(col), even[col]) << col;
    EXPECT_EQ(window->WidthModeText(), "Even");
    ostest::TempFolder shots;
    EXPECT_TRUE(qttest::SaveScreenshot(*window, shots.Path(), "glance-even.png"));

    Find<QRadioButton>("btnWeekend").click();
    EXPECT_EQ(window->WidthModeText(), "Weekend");
    EXPECT_EQ(grid.ColWidth(0), grid.ColWidth(6));
    EXPECT_LT(grid.ColWidth(0), grid.ColWidth(3));
    int total = 0;
    for (int col = 0; col < kGlanceDays; ++col) total += grid.ColWidth(col);
    // The shared remainder leaves no gap, so the columns fill the grid to the pixel.
    EXPECT_EQ(total, grid.GridWidth());
    EXPECT_TRUE(qttest::SaveScreenshot(*window, shots.Path(), "glance-weekend.png"));

    Find<QRadioButton>("btnCustom").click();
    EXPECT_TRUE(grid.ColumnStretch());
    EXPECT_EQ(window->WidthModeText(), "Custom");
    EXPECT_TRUE(qttest::SaveScreenshot(*window, shots.Path(), "glance-custom.png"));
}

TEST_F(MonthGlance, DraggingABorderChoosesCustomWidthsWhichClosingKeeps) {
    preferences.Values["GlanceColWidths"] = "0";
    Open();
    window->Grid().horizontalHeader()->resizeSection(2, 140);  // as the user's drag does
    EXPECT_TRUE(Find<QRadioButton>("btnCustom").isChecked());
    // In the other modes the columns follow the grid's width; here the dragged 140 must survive.
    window->resize(700, 420);
    EXPECT_EQ(window->Grid().ColWidth(2), 140) << "a resize keeps custom widths";
    Find<QPushButton>("cmdClose").click();
    EXPECT_EQ(preferences.Values["GlanceColWidths"], "2");
    // "0" would mean a maximised window, and this one was closed at a normal size.
    EXPECT_NE(preferences.Values["GlanceStartupState"], "0");

    // The second window knows the width and the size just from the preferences written on closing.
    Open();
    EXPECT_TRUE(Find<QRadioButton>("btnCustom").isChecked());
    EXPECT_EQ(window->Grid().ColWidth(2), 140);
    EXPECT_EQ(window->size(), QSize(700, 420)) << "the stored placement";
}

TEST_F(MonthGlance, PlacementOpensAsDesignedMaximisedOrAsStored) {
    struct Case {
        const char* Stored;  // null: none stored
        bool Maximized;
        QSize Size;
    };
    // A stored placement of four numbers ends in width and height, so "40,30,600,400" opens at 600
    // by 400. Three numbers do not make a placement, and the designed 570 by 340 is used.
    const Case cases[] = {
        {nullptr, false, {570, 340}},         {"1", false, {570, 340}},         {"0", true, {}},
        {"40,30,600,400", false, {600, 400}}, {"40,30,600", false, {570, 340}},  // damaged: as designed
    };
    for (const Case& c : cases) {
        preferences.Values.erase("GlanceStartupState");
        if (c.Stored != nullptr) preferences.Values["GlanceStartupState"] = c.Stored;
        window = std::make_unique<TfrmMonthGlance>(preferences, options);
        // The window is never shown here, so the state is what the constructor set.
        EXPECT_EQ(window->isMaximized() || (window->windowState() & Qt::WindowMaximized), c.Maximized)
            << (c.Stored ? c.Stored : "none");
        if (!c.Maximized) {
            EXPECT_EQ(window->size(), c.Size) << (c.Stored ? c.Stored : "none");
        }
        window.reset();
    }
}

TEST_F(MonthGlance, PrintAndPreviewHandTheHostTheMonthTheGridAndTheMode) {
    preferences.Values["GlanceColWidths"] = "1";
    Open();
    Find<QPushButton>("cmdPreview").click();
    Find<QPushButton>("cmdPrint").click();
    ASSERT_EQ(handed.size(), 2u);
    for (const THanded& each : handed) {
        EXPECT_EQ(each.Key, "Glance");
        // The window was opened at the 10th, but the host gets the first of the month.
        EXPECT_EQ(each.StartDate, August(1));
        EXPECT_TRUE(each.ReadsGrid);
        EXPECT_EQ(each.WidthMode, "Weekend");
    }
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(setups, 1);
    // NoPrinter is set before the next window opens, so that the buttons are arranged with it.
    // Preview needs no printer and stays enabled.
    window.reset();

    NoPrinter = true;
    Open();
    EXPECT_FALSE(Find<QPushButton>("cmdPrint").isEnabled());
    EXPECT_TRUE(Find<QPushButton>("cmdPreview").isEnabled());
    NoPrinter = false;
}

// One step forward from December 2026 gives January 2027, and two steps back from there give
// November 2026.
TEST_F(MonthGlance, TheArrowsWalkAcrossTheYearsEnd) {
    Open(rtl::EncodeDate(2026, 12, 5));
    Find<widgets::TSpeedButton>("spdNext").click();
    EXPECT_EQ(window->FirstOfMonth(), rtl::EncodeDate(2027, 1, 1));
    Find<widgets::TSpeedButton>("spdBack").click();
    Find<widgets::TSpeedButton>("spdBack").click();
    EXPECT_EQ(window->FirstOfMonth(), rtl::EncodeDate(2026, 11, 1));
}

TEST_F(MonthGlance, TheMainWindowsGlanceCommandsOpenItAtTheirDate) {
    uitest::FixtureRecords records;
    TMainWindowOpeners openers;
    // The opener asks the function for its date when a command runs; the 20th given here becomes
    // the first of August in the window.
    openers.MonthGlance = MonthGlanceOpener(preferences, options, [] { return August(20); });
    const reporttest::TFakePrinterService none({});
    TfrmMain main(records, openers, &none);
    std::vector<rtl::TDateTime> opened;
    // The answerer must be in place before the commands run, because they open the window as a
    // modal dialog.
    const widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
        auto* glance = qobject_cast<TfrmMonthGlance*>(&dialog);
        ASSERT_NE(glance, nullptr);
        EXPECT_EQ(glance->parentWidget(), &main);
        opened.push_back(glance->FirstOfMonth());
    });
    main.findChild<widgets::TSpeedButton*>("spdGlance")->click();
    main.MenuItem("mnuReportGlance").trigger();
    EXPECT_EQ(opened, (std::vector<rtl::TDateTime>{August(1), August(1)}));
}

// The report host's headings name employees from the same shared data.
TEST_F(MonthGlance, EmployeesAreNamedFromTheEmployeeTable) {
    // Names read first name first here, unlike the "surname, first name" of the grid, and an
    // unknown number gives an empty name.
    EXPECT_EQ(EmployeeFullName(3), "Cy Clark");
    EXPECT_EQ(EmployeeFullName(4), "Dee Dunn|Fox");
    EXPECT_EQ(EmployeeFullName(99), "");
    TReportHost host(nullptr);
    host.Fields.ReportKey = "HolvaneList";
    host.Fields.ListEmpID = 3;
    host.Fields.ListYear = 2026;
    report::TMemorySnapshotStream stream;
    report::TPageWriter writer(stream);
    // The heading is made from the fields in this event, so they have to be set before it.
    host.ReportBeforePrint(writer);
    EXPECT_EQ(host.PageHeading(), "Cy Clark - 2026");
}

TEST_F(MonthGlance, ThePreviewPrintsTheMonthFromTheWindowsGrid) {
    std::vector<report::TReportPage> pages;
    // The real builder takes the place of the fixture's recording Body, so this run prints actual
    // pages.
    options.ReportServices.Builders["Glance"] = GlanceReportBuilder();
    // The snapshot is read inside the callback, while the run that made it is still going on, and
    // the pages are kept for the checks after the click.
    options.ReportServices.Windows.CreatePreview = [&](QWidget*, const report::TSnapshotStream& snapshot) {
        pages = report::TSnapshotReader(snapshot).ReadAllPages();
        auto shown = std::make_unique<QWidget>();
        QTimer::singleShot(0, shown.get(), &QWidget::hide);
        return shown;
    };
    Open();
    Find<QPushButton>("cmdPreview").click();
    ASSERT_EQ(pages.size(), 1u);
    // The map points into pages, which must not change from here on. Of runs with equal text the
    // last one stays.
    std::map<std::string, const report::TTextRun*> printed;
    for (const auto& item : pages[0].Items)
        if (const auto* run = std::get_if<report::TTextRun>(&item)) printed[run->Text] = run;
    for (const char* text : {"Month At A Glance", "August 2026", "Dunn|Fox, Dee - Training",
                             "Evans, Eve - Sick", "Company Holiday", " 31"})
        EXPECT_TRUE(printed.contains(text)) << text;
    // The printout shows the text made for display and not the raw one of the grid.
    EXPECT_FALSE(printed.contains("*Company*,  - Holiday"));
    EXPECT_TRUE(printed.at("Company Holiday")->Style & report::fsBold);
    EXPECT_EQ(printed.at("Dunn|Fox, Dee - Training")->Color, 0u) << "the printout has no colours";
}

}  // namespace
}  // namespace holvane::recordstest
