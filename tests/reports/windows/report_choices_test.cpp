// The report choices: the moves between the two lists, the buttons they
// allow, the date checks, the host's fields per key and the Save As kinds as
// tables; then both dialogs over the main data module on the seeded folder
// (Sales: Adams, Brown and the former Dunn; Office: Clark), today fixed at
// 13 December 2026: their arrangement per key, the source list by rights,
// the messages, the runs through the host, Save As, and the main window's
// Report menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/records/data/sample_data.h"
#include "app/reports/windows/choice_list_box.h"
#include "app/reports/windows/report_choices_opener.h"
#include "app/reports/windows/selection_dialog.h"
#include "app/reports/windows/work_select_dialog.h"
#include "app/ui/application_globals.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/user_rights.h"
#include "engine/components/engine_component.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/speed_button.h"
#include "qt_support/screenshots.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "report/support/fake_printers.h"
#include "ui/support/dialog_answers.h"
#include "ui/support/fixture_records.h"
#include "ui/support/shown_message_boxes.h"

namespace holvane::recordstest {
namespace {

using Items = std::vector<TChoiceItem>;

rtl::TDateTime Day(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

// ---- The lists --------------------------------------------------------------

TChoiceLists FourInTheSource() {
    // The items come in mixed order and SetSource sorts them to Alpha, Bravo, charlie, delta. Each
    // ID is therefore the sorted position plus one, which lets the tests below name items by
    // number.
    TChoiceLists lists;
    lists.SetSource({{"delta", 4}, {"Alpha", 1}, {"charlie", 3}, {"Bravo", 2}});
    return lists;
}

// Selections are indexes into the sorted list, not IDs. After a move the lowest index taken is
// selected again, or the last item when the list has become too short: taking index 3 of four
// leaves three items and selects index 2. An emptied list has no selection.
TEST(ChoiceLists, MovesKeepNameOrderAndSelectTheItemNowAtTheOldPlace) {
    enum class Move { Include, Exclude, IncludeAll, ExcludeAll };
    struct Case {
        const char* What;
        std::set<int> SourceSelected;
        Move Then;
        std::vector<int32_t> Source, Destination;
        std::set<int> SourceAfter;
    };
    // With nothing selected Include moves nothing, but the first item is selected afterwards.
    const Case cases[] = {
        {"the second", {1}, Move::Include, {1, 3, 4}, {2}, {1}},
        {"the last: the new last", {3}, Move::Include, {1, 2, 3}, {4}, {2}},
        {"two apart", {0, 2}, Move::Include, {2, 4}, {1, 3}, {0}},
        {"nothing selected", {}, Move::Include, {1, 2, 3, 4}, {}, {0}},
        {"all", {}, Move::IncludeAll, {}, {1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        TChoiceLists lists = FourInTheSource();
        // This replaces the selection that SetSource left, so that the case alone decides what
        // moves.
        lists.Source.Selected = c.SourceSelected;
        if (c.Then == Move::Include) lists.Include();
        if (c.Then == Move::IncludeAll) lists.IncludeAll();
        std::vector<int32_t> source, destination;
        for (const TChoiceItem& item : lists.Source.Items) source.push_back(item.ID);
        for (const TChoiceItem& item : lists.Destination.Items) destination.push_back(item.ID);
        EXPECT_EQ(source, c.Source) << c.What;
        EXPECT_EQ(destination, c.Destination) << c.What;
        EXPECT_EQ(lists.Source.Selected, c.SourceAfter) << c.What;
    }

    // And back: excluding the last selected item of the destination.
    TChoiceLists lists = FourInTheSource();
    lists.IncludeAll();
    // Index 3 of the full destination is delta, with ID 4. Once it is gone the last index is 2,
    // and that becomes the selection.
    lists.Destination.Selected = {3};
    lists.Exclude();
    EXPECT_EQ(lists.Source.Items, (Items{{"delta", 4}}));
    EXPECT_EQ(lists.Destination.Selected, (std::set<int>{2}));
    // Alpha goes back after delta but must be put in front of it, since the list is sorted again
    // and not just appended to.
    lists.Destination.Selected = {0};
    lists.Exclude();
    EXPECT_EQ(lists.Source.Items, (Items{{"Alpha", 1}, {"delta", 4}})) << "sorted without regard to case";
    EXPECT_EQ(lists.Destination.Selected, (std::set<int>{0}));
    lists.ExcludeAll();
    EXPECT_TRUE(lists.Destination.Items.empty());
    EXPECT_TRUE(lists.Destination.Selected.empty());
    EXPECT_EQ(lists.Source.Items.size(), 4u);
}

// The include buttons and dragging from the source depend on items in the source; the exclude
// buttons, dragging back, Preview, Save As and Print depend on items in the destination. The
// argument says that there is no printer and takes away Print alone.
TEST(ChoiceLists, ButtonsFollowTheDestinationAndNoPrinter) {
    TChoiceLists lists = FourInTheSource();
    EXPECT_EQ(lists.Buttons(false),
              (TChoiceButtons{.Include = true, .IncludeAll = true, .SourceDrags = true}));
    // One item of four moves, so both lists hold something and all the buttons are on.
    lists.Source.Selected = {0};
    lists.Include();
    const TChoiceButtons both{.Include = true,
                              .IncludeAll = true,
                              .Exclude = true,
                              .ExcludeAll = true,
                              .SourceDrags = true,
                              .DestinationDrags = true,
                              .Preview = true,
                              .SaveAs = true,
                              .Print = true};
    EXPECT_EQ(lists.Buttons(false), both);
    TChoiceButtons noPrinter = both;
    noPrinter.Print = false;
    EXPECT_EQ(lists.Buttons(true), noPrinter);
    // Now the source is empty, which turns off Include, IncludeAll and SourceDrags and leaves the
    // rest.
    lists.IncludeAll();
    EXPECT_EQ(lists.Buttons(false), (TChoiceButtons{.Exclude = true,
                                                    .ExcludeAll = true,
                                                    .DestinationDrags = true,
                                                    .Preview = true,
                                                    .SaveAs = true,
                                                    .Print = true}));
}

// Drop takes the side the drag began on and then the side it ended on. Two equal sides change
// nothing; two different ones move the selected items as the buttons do.
TEST(ChoiceLists, ADropMovesOnlyToTheOtherList) {
    TChoiceLists lists = FourInTheSource();
    lists.Source.Selected = {1};
    lists.Drop(TChoiceSide::Source, TChoiceSide::Source);
    EXPECT_TRUE(lists.Destination.Items.empty());
    lists.Drop(TChoiceSide::Source, TChoiceSide::Destination);
    EXPECT_EQ(lists.Destination.Items, (Items{{"Bravo", 2}}));
    lists.Destination.Selected = {0};
    lists.Drop(TChoiceSide::Destination, TChoiceSide::Destination);
    EXPECT_EQ(lists.Destination.Items.size(), 1u);
    lists.Drop(TChoiceSide::Destination, TChoiceSide::Source);
    EXPECT_TRUE(lists.Destination.Items.empty());
    // The argument is the number of items dragged, and none is shown like one.
    EXPECT_EQ(DragCursorFor(0), TDragCursor::Single);
    EXPECT_EQ(DragCursorFor(1), TDragCursor::Single);
    EXPECT_EQ(DragCursorFor(2), TDragCursor::Multiple);
}

// ---- Dates, fields and files -------------------------------------------------

TEST(ReportChoices, DateChecksGiveTheirTextsAndFocus) {
    // A default TDateChoice counts as a date not given. Which dates matter depends on the key:
    // Holvane and Calendar need both ends of the range, Balances needs just the As Of date, and
    // Department needs none.
    const TDateChoice none{};
    const TDateChoice first{false, Day(2024, 3, 1)};
    // 2024 is a leap year, so 29 February is the day right before 1 March and the smallest step
    // that makes the range invalid. The same day at both ends passes.
    const TDateChoice dayBefore{false, Day(2024, 2, 29)};
    struct Case {
        const char* Key;
        TDateChoice Start, End, AsOf;
        const char* Instruction;  // null: passes
        const char* Text;
        TDateField Focus;
    };
    const char* required = "Required field";
    const Case cases[] = {
        {"Holvane", none, first, none, required, "Please enter a Beginning On date.", TDateField::Start},
        {"Calendar", first, none, none, required, "Please enter an Ending On date.", TDateField::End},
        {"Calendar", first, first, none, nullptr, nullptr, {}},
        {"Holvane", first, dayBefore, none, "Invalid date range",
         "The Ending On date cannot be before the Beginning on date.", TDateField::Start},
        {"Balances", none, none, none, required,
         "Please enter the As Of date for calculating benefit balances.", TDateField::AsOf},
        {"Balances", none, none, first, nullptr, nullptr, {}},
        {"Department", none, none, none, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        const auto problem = CheckReportDates(c.Key, c.Start, c.End, c.AsOf);
        // A case without an instruction expects no problem, so there is nothing further to
        // compare.
        if (c.Instruction == nullptr) {
            EXPECT_FALSE(problem) << c.Key;
            continue;
        }
        // The checks below dereference problem, so the loop must not go on without one.
        ASSERT_TRUE(problem) << c.Text;
        EXPECT_STREQ(problem->Instruction, c.Instruction);
        EXPECT_STREQ(problem->Text, c.Text);
        EXPECT_EQ(problem->Focus, c.Focus) << c.Text;
    }
}

// The flags are a mixture of true and false on purpose of the table below: a field copied from the
// wrong choice, or handed over for a key that does not use it, shows as a wrong or extra word
// there.
TReportChoices SomeChoices() {
    TReportChoices choices;
    choices.StartDate = Day(2024, 1, 31);
    choices.EndDate = Day(2024, 3, 7);
    choices.AsOfDate = Day(2026, 12, 13);
    choices.Detail = false;
    choices.IncludeBalances = true;
    choices.UseReasonColors = true;
    choices.ReasonID = 2;
    choices.IncludeAll = false;
    choices.IncludeTotals = true;
    choices.OncePerDay = false;
    choices.IncludeDeptNames = true;
    choices.NewPagePerMonth = true;
    choices.EvenWidths = false;
    choices.NewPage = false;
    choices.ByEmployee = false;
    return choices;
}

// What a host's fields say, as one line per field that differs from empty.
std::string Described(const TReportFields& f) {
    // Flags that are off and numbers that are zero leave no word, so comparing the whole line also
    // proves that the unused fields stayed empty. The end date is written along with a start date,
    // and dates are cut to whole days.
    std::string text = f.ReportKey;
    const auto flag = [&](const char* name, bool on) {
        if (on) text += std::string(" ") + name;
    };
    if (f.StartDate != 0)
        text += " " + std::to_string(int(f.StartDate)) + "-" + std::to_string(int(f.EndDate));
    if (f.AsOfDate != 0) text += " asof" + std::to_string(int(f.AsOfDate));
    if (f.ReasonID != 0) text += " reason" + std::to_string(f.ReasonID);
    flag("Detail", f.DetailReport);
    flag("Balances", f.IncludeBalances);
    flag("Colors", f.UseReasonColors);
    flag("AllReasons", f.IncludeAllReasons);
    flag("Totals", f.IncludeTotals);
    flag("OncePerDay", f.GlobalsOncePerDay);
    flag("DeptNames", f.IncludeDeptNames);
    flag("NewMonth", f.NewPagePerMonth);
    flag("NewPage", f.NewPage);
    flag("ByEmployee", f.ByEmployee);
    if (!f.WidthMode.empty()) text += " " + f.WidthMode;
    return text;
}

// SelectionFields belongs to the full dialog and WorkSelectFields to the compact one, whose last
// argument is the user's rights. Both get the same choices, so differences in the lines come from
// the key, the dialog and the rights.
TEST(ReportChoices, HostFieldsPerKeyForBothDialogs) {
    const TReportChoices choices = SomeChoices();
    // With IncludeAll set the single reason must drop out: "reason2" gives way to "AllReasons".
    TReportChoices all = choices;
    all.IncludeAll = true;
    // 2024-01-31 is day 45322, 2024-03-07 day 45358, 2026-12-13 day 46369.
    struct Case {
        const char* Dialog;
        TReportFields Fields;
        const char* Expected;
    };
    // The compact dialog sets some fields itself, whatever the choices say. ByEmployee is false in
    // them but on in its four lines; a Calendar with department rights gets OncePerDay and no
    // NewPage, while one with own rights gets NewPage and no OncePerDay. There the key Glance is
    // also handed on as Calendar. Totals reach the host just for Balances in the full dialog.
    const Case cases[] = {
        {"full", SelectionFields("Holvane", choices), "Holvane 45322-45358 reason2 Balances Colors"},
        {"full", SelectionFields("Calendar", choices),
         "Calendar 45322-45358 Colors DeptNames NewMonth Weekend"},
        {"full", SelectionFields("Balances", choices), "Balances asof46369 reason2 Colors Totals"},
        {"full", SelectionFields("Balances", all), "Balances asof46369 Colors AllReasons Totals"},
        {"compact", WorkSelectFields("Holvane", choices, 0),
         "Holvane 45322-45358 reason2 Balances Colors NewPage ByEmployee"},
        {"compact", WorkSelectFields("Balances", all, 0),
         "Balances asof46369 Colors AllReasons NewPage ByEmployee"},
        {"compact", WorkSelectFields("Calendar", choices, RightViewDept),
         "Calendar 45322-45358 Colors OncePerDay NewMonth ByEmployee Weekend"},
        {"compact", WorkSelectFields("Glance", choices, RightViewOwn),
         "Calendar 45322-45358 Colors NewMonth NewPage ByEmployee Weekend"},
    };
    for (const Case& c : cases) EXPECT_EQ(Described(c.Fields), c.Expected) << c.Dialog;
    // The choices above had these three off, so this shows that the full dialog passes them on
    // when they are on.
    TReportChoices even = choices;
    even.EvenWidths = true;
    even.NewPage = true;
    even.ByEmployee = true;
    EXPECT_EQ(SelectionFields("Calendar", even).WidthMode, "Even");
    EXPECT_TRUE(SelectionFields("Calendar", even).NewPage);
    EXPECT_TRUE(SelectionFields("Calendar", even).ByEmployee);
}

TEST(ReportChoices, SaveAsFiltersGiveTheFileKinds) {
    // The index counts the dialog's filters from 1, so 0 and 5 lie outside the four kinds and give
    // none.
    EXPECT_EQ(FileKindOfFilter(1), TReportFileKind::PDF);
    EXPECT_EQ(FileKindOfFilter(2), TReportFileKind::RTF);
    EXPECT_EQ(FileKindOfFilter(3), TReportFileKind::HTML);
    EXPECT_EQ(FileKindOfFilter(4), TReportFileKind::TXT);
    EXPECT_FALSE(FileKindOfFilter(0));
    EXPECT_FALSE(FileKindOfFilter(5));
    const widgets::TFileDialogOptions options = SaveAsDialogOptions();
    EXPECT_FALSE(options.OpenDialog);
    EXPECT_EQ(options.Title, "Save Report As");
    EXPECT_EQ(options.DefaultExt, "pdf");
    // The first filter is PDF, which agrees with the default extension.
    EXPECT_EQ(options.FilterIndex, 1);
    EXPECT_TRUE(options.OverwritePrompt);
    EXPECT_TRUE(options.FileName.empty());
}

// ---- The dialogs ---------------------------------------------------------------

class ReportChoicesDialog : public DataModuleTest {
protected:
    // Adds the former employee before the module starts: her end date in June 2025 lies before the
    // fixed today of December 2026. The folder is finished and its connection closed before Start,
    // and the globals for the user are set after it. The services go to each dialog in its
    // constructor, so a test that changes them does so first.
    void SetUp() override {
        DataModuleTest::SetUp();
        {
            FixtureConnection connection(data_.Path());
            AppendRows(kFixtureSession, kFixtureDatabase, "Employee",
                       {{{"EmpID", 4},
                         {"LastName", "Dunn"},
                         {"FirstName", "Dee"},
                         {"DeptID", 1},
                         {"StartDate", Day(2018, 1, 1)},
                         {"EndDate", Day(2025, 6, 30)}}});
        }
        zeltra::GlobalEngine->SetActive(false);
        Start();
        ASSERT_FALSE(StartupFailed);
        HolvaneDataMod = module_.get();
        ProgramDateFormat = "mm/dd/yyyy";
        UserRights = RightViewAll;
        UserEmpID = 1;  // Adams of Sales
        UserDeptID = 1;
        NoPrinter = false;
        PrinterName.clear();
        services.Printers = &printers;
        // Counts the preview and gives back an empty widget that hides itself once events are
        // handled, so a wait for its closing ends without a user.
        services.Windows.CreatePreview = [this](QWidget*, const report::TSnapshotStream&) {
            ++previews;
            auto window = std::make_unique<QWidget>();
            QTimer::singleShot(0, window.get(), &QWidget::hide);
            return window;
        };
        // Print still reaches the Body although this answers false, as the run test expects.
        services.Windows.Setup = [](QWidget*, report::TPrintSettings&, uint32_t) { return false; };
        for (const char* key : {"Holvane", "Calendar", "Balances"})
            services.Builders[key].Body = [this](report::TPageWriter& writer, const TReportHost& host) {
                // The tests look at the fields and the selection after the run is over, so both
                // are noted here.
                handed.push_back({host.Fields, host.SelectedIDs()});
                writer.Print("report");
            };
    }

    void TearDown() override {
        HolvaneDataMod = nullptr;
        // These are globals of the program and would otherwise carry the user over into the next
        // test of the same process.
        UserEmpID = UserDeptID = 0;
        DataModuleTest::TearDown();
    }

    template <typename Widget>
    static Widget& Find(QWidget& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(name);
        // The failure names the widget that was not found, which a failed dereference would not.
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    static std::vector<std::string> Texts(const QListWidget& list) {
        std::vector<std::string> texts;
        for (int row = 0; row < list.count(); ++row) texts.push_back(list.item(row)->text().toStdString());
        return texts;
    }

    static void Type(QWidget& dialog, const char* edit, const char* text) {
        // Sets the text without keystrokes or a change of focus, so the check made on leaving the
        // edit is not started. The text has to follow ProgramDateFormat, month first.
        Find<TDateEdit>(dialog, edit).setText(QString::fromLatin1(text));
    }

    // Selects the rows of the source list as a user does, and includes them.
    static void Include(TfrmSelection& dialog, std::initializer_list<int> rows) {
        auto& source = Find<TChoiceListBox>(dialog, "lstSource");
        // A list keeps a row selected after each move, so the old selection is cleared or it would
        // be included too. The rows count in the list as it stands now.
        source.clearSelection();
        for (const int row : rows) source.item(row)->setSelected(true);
        Find<widgets::TSpeedButton>(dialog, "IncludeBtn").click();
    }

    // One entry for each run that got as far as the Body; a test that expects no run checks that
    // handed is empty.
    struct THanded {
        TReportFields Fields;
        TSelectedIDs Selection;
    };

    // As a member it is made before SetUp runs, so the module already starts under the fixed date.
    rtl::TScopedFixedClock today{Day(2026, 12, 13)};
    const reporttest::TFakePrinterService printers{{{"Laser"}}, "Laser"};
    TReportHostServices services;
    std::vector<THanded> handed;
    int previews = 0;
};

// Each key gets a new dialog, so that nothing hidden or shown for one key can carry over to the
// next. The second part opens Calendar and Balances again for the states that depend on clicks.
TEST_F(ReportChoicesDialog, BothDialogsAreArrangedForEachKey) {
    struct Case {
        const char* Key;
        std::vector<const char*> Shown, Hidden;
    };
    const Case full[] = {
        {"Holvane",
         {"pnlSelectFrom", "pnlDates", "pnlReportType", "chkNewPage", "cboReasons", "chkReasonColors"},
         {"pnlAsOfDate", "grpGlobals", "chkIncludeDeptName", "chkNewMonth", "grpWeekDays", "chkTotals",
          "chkIncludeAll"}},
        {"Calendar",
         {"pnlSelectFrom", "pnlDates", "grpGlobals", "chkNewPage", "chkIncludeDeptName", "chkNewMonth",
          "chkReasonColors", "grpWeekDays"},
         {"pnlAsOfDate", "pnlReportType", "cboReasons", "chkTotals", "chkIncludeAll"}},
        {"Balances",
         {"pnlSelectFrom", "pnlAsOfDate", "chkNewPage", "cboReasons", "chkIncludeAll", "chkReasonColors"},
         {"pnlDates", "pnlReportType", "grpGlobals", "chkNewMonth", "grpWeekDays", "chkTotals"}},
    };
    const Case compact[] = {
        {"Holvane",
         {"pnlDates", "pnlReportType", "pnlReason", "chkReasonColors"},
         {"pnlAsOfDate", "chkIncludeAll", "chkNewMonth", "grpWeekDays"}},
        {"Calendar",
         {"pnlDates", "chkReasonColors", "chkNewMonth", "grpWeekDays"},
         {"pnlAsOfDate", "pnlReportType", "pnlReason"}},
        {"Balances",
         {"pnlAsOfDate", "pnlReason", "chkIncludeAll", "chkReasonColors"},
         {"pnlDates", "pnlReportType", "chkNewMonth", "grpWeekDays"}},
    };
    ostest::TempFolder shots;
    // Takes the common base class so that both dialogs go through the same check.
    const auto check = [&](TReportChoicesDialog& dialog, const Case& c, const std::string& name) {
        dialog.SetReportKey(c.Key);
        // A child counts as visible only when its window is shown, so without this the Shown list
        // would fail and the Hidden list would pass for no reason.
        dialog.show();
        for (const char* shown : c.Shown)
            EXPECT_TRUE(Find<QWidget>(dialog, shown).isVisible()) << name << shown;
        for (const char* hidden : c.Hidden)
            EXPECT_FALSE(Find<QWidget>(dialog, hidden).isVisible()) << name << hidden;
        EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots.Path(), name + ".png"));
    };
    for (const Case& c : full) {
        TfrmSelection dialog(services);
        check(dialog, c, std::string("selection-") + c.Key);
        EXPECT_EQ(dialog.windowTitle(), "Choices Dialog");
        // These buttons need items in the destination, which is empty until the user includes
        // some.
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdPreview").isEnabled()) << "nothing chosen yet";
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdSaveAs").isEnabled());
        EXPECT_FALSE(Find<QPushButton>(dialog, "cmdPrint").isEnabled());
        EXPECT_FALSE(Find<widgets::TSpeedButton>(dialog, "ExcludeBtn").isEnabled());
        EXPECT_FALSE(Find<widgets::TSpeedButton>(dialog, "ExAllBtn").isEnabled());
    }
    for (const Case& c : compact) {
        TfrmWorkSelect dialog(services);
        check(dialog, c, std::string("workselect-") + c.Key);
        EXPECT_EQ(dialog.windowTitle(), "Workstation Report Choices");
    }

    TfrmSelection calendar(services);
    calendar.SetReportKey("Calendar");
    // A calendar starts with departments as its source, and the caption of the new page box and
    // the label over the list follow that choice.
    EXPECT_TRUE(Find<QRadioButton>(calendar, "btnDepts").isChecked());
    EXPECT_EQ(Find<QCheckBox>(calendar, "chkNewPage").text(), "New Calendar for each Department");
    EXPECT_EQ(Find<QLabel>(calendar, "lblSource").text(), "Available Departments");
    EXPECT_FALSE(Find<QComboBox>(calendar, "cboEmpType").isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(calendar, "chkIncludeDeptName").isEnabled()) << "new page is checked";
    // The click unchecks the new page box. Department names are of use when the departments share
    // a calendar, so their box is then enabled and checked.
    Find<QCheckBox>(calendar, "chkNewPage").click();
    EXPECT_TRUE(Find<QCheckBox>(calendar, "chkIncludeDeptName").isEnabled());
    EXPECT_TRUE(Find<QCheckBox>(calendar, "chkIncludeDeptName").isChecked());
    // With employees as the source the department names are unchecked again as well as disabled,
    // though the new page box is still off.
    Find<QRadioButton>(calendar, "btnEmps").click();
    EXPECT_EQ(Find<QCheckBox>(calendar, "chkNewPage").text(), "New Calendar for each Employee");
    EXPECT_FALSE(Find<QCheckBox>(calendar, "chkIncludeDeptName").isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(calendar, "chkIncludeDeptName").isChecked());

    TfrmSelection balances(services);
    balances.SetReportKey("Balances");
    // The date is filled in from the fixed clock.
    EXPECT_EQ(Find<TDateEdit>(balances, "txtAsOfDate").text(), "12/13/2026");
    auto& reasons = Find<TBTComboBox>(balances, "cboReasons");
    EXPECT_EQ(reasons.itemText(0), "<Time Taken Reasons>");
    // The first entry carries 0, the number that stands for no single reason in the host's fields.
    EXPECT_EQ(reasons.GetItemData(0), 0);
    EXPECT_EQ(reasons.currentIndex(), 0);
    EXPECT_EQ(reasons.count(), 4) << "the three active reasons after it";
    // Including all reasons leaves none to choose, so the combo shows no entry; the second click
    // brings back its first one.
    Find<QCheckBox>(balances, "chkIncludeAll").click();
    EXPECT_FALSE(reasons.isEnabled());
    EXPECT_EQ(reasons.currentIndex(), -1);
    Find<QCheckBox>(balances, "chkIncludeAll").click();
    EXPECT_TRUE(reasons.isEnabled());
    EXPECT_EQ(reasons.currentIndex(), 0);
}

// The user is Adams of Sales, so department rights leave out Clark of Office and the Office
// department. Dunn left in 2025 and shows under All and Former but not under Current.
TEST_F(ReportChoicesDialog, TheSourceListFollowsTheRightsAndTheStatus) {
    struct Case {
        int32_t Rights;
        const char* Status;  // of the combo
        std::vector<std::string> Employees, Departments;
    };
    const Case cases[] = {
        {RightViewAll, "Current", {"Adams, Ann", "Brown, Bob", "Clark, Cy"}, {"Office", "Sales"}},
        {RightViewAll, "All", {"Adams, Ann", "Brown, Bob", "Clark, Cy", "Dunn, Dee"}, {}},
        {RightViewAll, "Former", {"Dunn, Dee"}, {}},
        {RightViewDept, "Current", {"Adams, Ann", "Brown, Bob"}, {"Sales"}},
        {RightViewDept, "All", {"Adams, Ann", "Brown, Bob", "Dunn, Dee"}, {}},
    };
    for (const Case& c : cases) {
        UserRights = c.Rights;
        TfrmSelection dialog(services);
        dialog.SetReportKey("Holvane");
        auto& status = Find<QComboBox>(dialog, "cboEmpType");
        // Setting the index in code does not send activated, which Qt keeps for the user's own
        // choice, so the list is refilled by calling btnEmpsClick.
        status.setCurrentIndex(status.findText(c.Status));
        dialog.btnEmpsClick();
        EXPECT_EQ(Texts(Find<TChoiceListBox>(dialog, "lstSource")), c.Employees) << c.Rights << c.Status;
        // An empty Departments column means that the row does not test them.
        if (c.Departments.empty()) continue;
        Find<QRadioButton>(dialog, "btnDepts").click();
        EXPECT_EQ(Texts(Find<TChoiceListBox>(dialog, "lstSource")), c.Departments) << c.Rights;
        // The status applies to employees, so the combo is cleared while departments are listed.
        EXPECT_EQ(status.currentIndex(), -1);
        Find<QRadioButton>(dialog, "btnEmps").click();
        EXPECT_EQ(status.currentText(), "Current") << "the combo gets its first entry back";
    }
}

// Walks one dialog through all the ways to move items, by button, drop and double click, and then
// through the changes of source. The steps build on each other, so their order matters.
TEST_F(ReportChoicesDialog, MovesShowInTheListsAndChangingTheSourceEmptiesTheDestination) {
    TfrmSelection dialog(services);
    dialog.SetReportKey("Holvane");
    auto& source = Find<TChoiceListBox>(dialog, "lstSource");
    auto& destination = Find<TChoiceListBox>(dialog, "lstDestination");
    // Row 2 is Clark, with ID 3. Adams and Brown stay behind.
    Include(dialog, {2});
    EXPECT_EQ(Texts(destination), (std::vector<std::string>{"Clark, Cy"}));
    EXPECT_EQ(destination.GetItemData(0), 3);
    EXPECT_TRUE(source.item(1)->isSelected()) << "the last item, now at the end";
    EXPECT_TRUE(Find<QPushButton>(dialog, "cmdPreview").isEnabled());
    EXPECT_TRUE(Find<QPushButton>(dialog, "cmdPrint").isEnabled());
    EXPECT_TRUE(Find<QPushButton>(dialog, "cmdSaveAs").isEnabled());

    dialog.lstDragDrop(TChoiceSide::Source, TChoiceSide::Destination);  // Brown, selected
    // Brown came second but stands first, because the destination is sorted by name too.
    EXPECT_EQ(Texts(destination), (std::vector<std::string>{"Brown, Bob", "Clark, Cy"}));
    // Adams was the last one left, so this empties the source and with it turns off Include and
    // dragging.
    emit source.itemDoubleClicked(source.item(0));
    EXPECT_EQ(source.count(), 0);
    EXPECT_FALSE(Find<widgets::TSpeedButton>(dialog, "IncludeBtn").isEnabled());
    EXPECT_FALSE(source.dragEnabled());
    EXPECT_TRUE(destination.dragEnabled());

    auto& status = Find<QComboBox>(dialog, "cboEmpType");
    status.setCurrentIndex(1);
    // Sent by hand, since the line above does not send it. Entry 1 is All, which brings in Dunn
    // and makes four.
    emit status.activated(1);
    EXPECT_EQ(destination.count(), 0) << "a new status empties the destination";
    EXPECT_EQ(source.count(), 4);
    EXPECT_FALSE(Find<QPushButton>(dialog, "cmdPreview").isEnabled());
    // The destination has to be filled again before each change of source, or its being empty
    // would prove nothing.
    Find<widgets::TSpeedButton>(dialog, "IncAllBtn").click();
    EXPECT_EQ(destination.count(), 4);
    Find<QRadioButton>(dialog, "btnDepts").click();
    EXPECT_EQ(destination.count(), 0) << "departments empty it too";
    Find<widgets::TSpeedButton>(dialog, "IncAllBtn").click();
    Find<QRadioButton>(dialog, "btnEmps").click();
    EXPECT_EQ(destination.count(), 0) << "and employees again";

    // The dialog is already open, so this shows that the printer is looked at again whenever the
    // buttons are set.
    NoPrinter = true;
    Include(dialog, {0});
    EXPECT_TRUE(Find<QPushButton>(dialog, "cmdPreview").isEnabled());
    EXPECT_FALSE(Find<QPushButton>(dialog, "cmdPrint").isEnabled());
    NoPrinter = false;
}

// Each faulty date must give its message, keep the report from running and put the focus into the
// edit to correct. The last case has equal dates and runs.
TEST_F(ReportChoicesDialog, DatesAreCheckedBeforeAnyRun) {
    struct Case {
        const char* Key;
        const char* Start;
        const char* End;
        const char* Message;  // null: the report runs
        const char* Focused;
    };
    const Case cases[] = {
        {"Holvane", "", "03/07/2024", "Required field / Please enter a Beginning On date.", "txtStartDate"},
        {"Calendar", "01/31/2024", "", "Required field / Please enter an Ending On date.", "txtEndDate"},
        {"Calendar", "03/07/2024", "03/06/2024",
         "Invalid date range / The Ending On date cannot be before the Beginning on date.", "txtStartDate"},
        {"Holvane", "03/07/2024", "03/07/2024", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        TfrmSelection dialog(services);
        dialog.SetReportKey(c.Key);
        dialog.show();
        dialog.activateWindow();
        // The focus checked at the end belongs to the active window, so the dialog has to be
        // active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Preview is disabled until something is included.
        Include(dialog, {0});
        Type(dialog, "txtStartDate", c.Start);
        Type(dialog, "txtEndDate", c.End);
        handed.clear();
        // Must exist before the click, as the message appears during it. It notes the instruction
        // and the text joined by " / ".
        uitest::DialogAnswers answers;
        Find<QPushButton>(dialog, "cmdPreview").click();
        if (c.Message == nullptr) {
            EXPECT_TRUE(answers.Messages.empty());
            ASSERT_EQ(handed.size(), 1u) << c.Start;
            EXPECT_EQ(handed[0].Fields.StartDate, handed[0].Fields.EndDate);
            continue;
        }
        EXPECT_EQ(answers.Messages, std::vector<std::string>{c.Message});
        EXPECT_TRUE(handed.empty()) << c.Message;
        EXPECT_EQ(QApplication::focusWidget(), &Find<TDateEdit>(dialog, c.Focused)) << c.Message;
    }

    TfrmWorkSelect balances(services);
    balances.SetReportKey("Balances");
    // The edit opens with today's date, so it has to be emptied to reach the message.
    Type(balances, "txtAsOfDate", "");
    handed.clear();
    uitest::DialogAnswers answers;
    Find<QPushButton>(balances, "cmdPreview").click();
    EXPECT_EQ(answers.Messages,
              std::vector<std::string>{
                  "Required field / Please enter the As Of date for calculating benefit balances."});
    EXPECT_TRUE(handed.empty());
}

// Leaving a date edit checks its text, except when the user is on the way to Close or Help. The
// third target, the other date edit, shows that the same text is reported otherwise.
TEST_F(ReportChoicesDialog, LeavingADateTowardCloseOrHelpChecksNothing) {
    for (const char* toward : {"cmdClose", "cmdHelp", "txtEndDate"}) {
        TfrmSelection dialog(services);
        dialog.SetReportKey("Calendar");
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto& start = Find<TDateEdit>(dialog, "txtStartDate");
        start.setFocus(Qt::OtherFocusReason);
        // There is no month 13 and no day 45, so the text cannot be read as a date.
        start.setText("13/45/2024");
        // In place before the focus moves, because the check runs within setFocus.
        uitest::DialogAnswers answers;
        // A mouse reason makes the move look like a click on the target.
        Find<QWidget>(dialog, toward).setFocus(Qt::MouseFocusReason);
        const bool checked = std::string(toward) == "txtEndDate";
        EXPECT_EQ(answers.Messages.size(), checked ? 1u : 0u) << toward;
        if (checked) {
            // Found at position 0 means that the message starts with this instruction; the rest of
            // the text is left open.
            EXPECT_EQ(answers.Messages[0].rfind("Invalid date format / ", 0), 0u) << answers.Messages[0];
            EXPECT_EQ(QApplication::focusWidget(), &start) << "back into the edit";
        }
    }
}

// Uses the Tab key and boxes that are shown, so the focus moves as it does for a user. One message
// is expected for each edit: the changes of focus around the box must not check the date a second
// time.
TEST_F(ReportChoicesDialog, AMistypedDateIsToldOnceAndKeepsTheFocus) {
    TfrmSelection selection(services);
    selection.SetReportKey("Holvane");
    TfrmWorkSelect balances(services);
    balances.SetReportKey("Balances");
    const std::pair<QDialog*, const char*> cases[] = {
        {&selection, "txtStartDate"}, {&selection, "txtEndDate"}, {&balances, "txtAsOfDate"}};
    for (const auto& [dialog, edit] : cases) {
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto& date = Find<TDateEdit>(*dialog, edit);
        date.setFocus(Qt::TabFocusReason);
        date.setText("13/45/2024");
        uitest::ShownMessageBoxes boxes;
        QTest::keyClick(&date, Qt::Key_Tab);
        ASSERT_EQ(boxes.Messages.size(), 1u) << edit;
        EXPECT_EQ(boxes.Messages[0].rfind("Invalid date format / ", 0), 0u) << boxes.Messages[0];
        // Asks the dialog for its own focus widget, which holds whether or not its window is the
        // active one.
        EXPECT_EQ(dialog->focusWidget(), &date) << "back into the edit";
        // Two of the cases share a dialog, and the bad text would be checked again when the next
        // one moves the focus.
        date.setText("");
    }
}

// The picker is accepted unchanged. Today is fixed at 13 December 2026, so getting 31 January 2024
// back shows that it opened at the date in the edit.
TEST_F(ReportChoicesDialog, ThePickerPutsItsDateIntoTheEdit) {
    TfrmWorkSelect dialog(services);
    dialog.SetReportKey("Calendar");
    Type(dialog, "txtStartDate", "01/31/2024");
    uitest::DialogAnswers answers([](QDialog& picker) {
        EXPECT_EQ(picker.windowTitle(), "Select a Date");
        picker.accept();
    });
    Find<widgets::TSpeedButton>(dialog, "spdStartDate").click();
    EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"holvane::TfrmPickDate"});
    EXPECT_EQ(Find<TDateEdit>(dialog, "txtStartDate").text(), "01/31/2024");
    EXPECT_EQ(Find<TDateEdit>(dialog, "txtStartDate").Date(), Day(2024, 1, 31));
}

// Makes three runs, one with the full dialog and two with the compact one. handed is not cleared
// between them, so its size grows from 1 to 3 and the last entry belongs to the latest run.
TEST_F(ReportChoicesDialog, ARunHandsTheHostTheFieldsAndTheChosenItemsInListOrder) {
    TfrmSelection calendar(services);
    calendar.SetReportKey("Calendar");
    // The rows are selected in reverse, yet Office must come first in the selection, as it does in
    // the list.
    Include(calendar, {1, 0});  // Sales, Office
    Type(calendar, "txtStartDate", "01/31/2024");
    Type(calendar, "txtEndDate", "03/07/2024");
    Find<QRadioButton>(calendar, "btnEachEmp").click();
    Find<QRadioButton>(calendar, "btnWeekend").click();
    Find<QCheckBox>(calendar, "chkNewMonth").click();
    Find<QPushButton>(calendar, "cmdPreview").click();
    ASSERT_EQ(handed.size(), 1u);
    // NewPage is on from the start, which is why DeptNames is missing. btnEachEmp leaves out
    // OncePerDay, and Colors is off until its box is clicked.
    EXPECT_EQ(Described(handed[0].Fields), "Calendar 45322-45358 NewMonth NewPage Weekend");
    ASSERT_EQ(handed[0].Selection.size(), 2u);
    EXPECT_EQ(handed[0].Selection[0].Text, "Office");
    EXPECT_EQ(handed[0].Selection[0].ID, 2);
    EXPECT_EQ(handed[0].Selection[1].Text, "Sales");
    EXPECT_EQ(previews, 1);

    UserRights = RightViewOwn;
    TfrmWorkSelect own(services);
    // The compact dialog has no lists to choose from; with own rights the employee set here
    // becomes the single item of the run. Both are set before SetReportKey.
    own.EmpID = 2;
    own.EmpText = "Brown, Bob";
    own.SetReportKey("Calendar");
    Type(own, "txtStartDate", "01/31/2024");
    Type(own, "txtEndDate", "01/31/2024");
    Find<QCheckBox>(own, "chkReasonColors").click();
    Find<QPushButton>(own, "cmdPrint").click();
    ASSERT_EQ(handed.size(), 2u);
    // The same date at both ends gives day 45322 twice, and Even is the width mode when none was
    // clicked.
    EXPECT_EQ(Described(handed[1].Fields), "Calendar 45322-45322 Colors NewPage ByEmployee Even");
    ASSERT_EQ(handed[1].Selection.size(), 1u);
    EXPECT_EQ(handed[1].Selection[0].Text, "Brown, Bob");
    EXPECT_EQ(handed[1].Selection[0].ID, 2);

    TfrmWorkSelect balances(services);
    balances.SetReportKey("Balances");
    Find<QCheckBox>(balances, "chkIncludeAll").click();
    Find<QPushButton>(balances, "cmdPreview").click();
    ASSERT_EQ(handed.size(), 3u);
    // The As Of date was not typed: 46369 is the fixed today that the dialog filled in.
    EXPECT_EQ(Described(handed[2].Fields), "Balances asof46369 AllReasons NewPage ByEmployee");
}

// The selection belongs to the run: LeakSanitizer, which runs at the end of
// the tests, reports any list a cancelled Save As left behind.
TEST_F(ReportChoicesDialog, SaveAsWritesTheChosenKindAndACancelRunsNothing) {
    TfrmSelection dialog(services);
    dialog.SetReportKey("Balances");
    // Taken before the cancelled dialog and used by both clicks, so a cancel must leave the chosen
    // items in place.
    Include(dialog, {0, 1});
    {
        // Rejecting the file dialog must end the action before the report is run. The block ends
        // this answerer before the next one is set up.
        uitest::DialogAnswers answers([](QDialog& files) { files.reject(); });
        Find<QPushButton>(dialog, "cmdSaveAs").click();
        EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"QFileDialog"});
        EXPECT_TRUE(handed.empty());
    }
    ostest::TempFolder folder;
    const std::string file = folder / "balances.html";
    const widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.windowTitle(), "Save Report As");
        // The filter decides the kind of file, and this is the third one, HTML.
        files.selectNameFilter("HTML Files (One per page) (*.html *.htm)");
        files.selectFile(QString::fromStdString(file));
        // QFileDialog declares accept as protected, so the slot is called by its name.
        QMetaObject::invokeMethod(&files, "accept");
    });
    Find<QPushButton>(dialog, "cmdSaveAs").click();
    // One entry in all: the cancelled attempt added nothing.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].Selection.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(file)) << "one HTML page";
}

// A run that fails is told as every failed action is, without the error
// passing through the toolkit's frames (nothing catches it there in the
// tests), and the dialog stays open for the next run.
TEST_F(ReportChoicesDialog, AFailedRunIsToldAndTheDialogStaysOpen) {
    bool fail = true;
    // Replaces the fixture's Body before the dialog is made. It reads fail at the time of the run,
    // so the same dialog can fail first and succeed later.
    services.Builders["Balances"].Body = [&](report::TPageWriter& writer, const TReportHost& host) {
        if (fail) throw rtl::Exception("The report failed.");
        handed.push_back({host.Fields, host.SelectedIDs()});
        writer.Print("report");
    };
    TfrmSelection dialog(services);
    dialog.SetReportKey("Balances");
    Include(dialog, {0});
    dialog.show();
    auto& preview = Find<QPushButton>(dialog, "cmdPreview");
    {
        uitest::ShownMessageBoxes boxes;
        // A real press and release go through the toolkit's event handling, where an exception
        // must not pass; click() would leave out the mouse events.
        EXPECT_NO_THROW(QTest::mouseClick(&preview, Qt::LeftButton));
        // The exception's message stands as the instruction and the text after it is empty.
        EXPECT_EQ(boxes.Messages, std::vector<std::string>{"The report failed. / "});
    }
    EXPECT_TRUE(dialog.isVisible());
    // The error comes up while the release is handled, and the button must not stay pressed after
    // it.
    EXPECT_FALSE(preview.isDown());
    EXPECT_EQ(previews, 0);

    fail = false;
    // The included item is still there, so the second run needs no new choice.
    QTest::mouseClick(&preview, Qt::LeftButton);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(dialog.isVisible());
}

// Own rights alone open the compact dialog, while the right to view all opens the full one even
// when own rights are set too. The caption, key and help context given to the menu handler must
// arrive in the dialog.
TEST_F(ReportChoicesDialog, TheReportMenuOpensTheDialogTheRightsCallFor) {
    uitest::FixtureRecords records;
    TMainWindowOpeners openers;
    openers.ReportChoices = ReportChoicesOpener(services);
    const reporttest::TFakePrinterService none({});
    TfrmMain main(records, openers, &none);
    struct TOpened {
        std::string Class;
        QString Caption;
        std::string Key;
        int Help;
    };
    std::vector<TOpened> opened;
    // Notes the dialog while it is open, as it is modal and the values are compared after the menu
    // calls return.
    const widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
        // A dialog of another kind would throw here instead of being noted.
        auto& choices = dynamic_cast<TReportChoicesDialog&>(dialog);
        EXPECT_EQ(choices.parentWidget(), &main);
        opened.push_back({dialog.metaObject()->className(), dialog.windowTitle(), choices.ReportKey(),
                          choices.HelpContext()});
    });
    UserRights = RightViewAll | RightViewOwn;
    main.mnuReportClick("Calendar", "Month Calendar Selection", 2120);
    UserRights = RightViewOwn;
    main.mnuReportClick("Balances", "Time Off Balances Report Selection", 2130);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].Class, "holvane::TfrmSelection");
    // The caption from the menu replaces the dialog's own "Choices Dialog".
    EXPECT_EQ(opened[0].Caption, "Month Calendar Selection");
    EXPECT_EQ(opened[0].Key, "Calendar");
    EXPECT_EQ(opened[0].Help, 2120);
    EXPECT_EQ(opened[1].Class, "holvane::TfrmWorkSelect");
    EXPECT_EQ(opened[1].Key, "Balances");
    EXPECT_EQ(opened[1].Help, 2130);
}

}  // namespace
}  // namespace holvane::recordstest
