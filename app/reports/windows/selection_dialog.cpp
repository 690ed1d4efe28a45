/*
 * Lets the user gather employees or departments in a destination list and runs a report over them.
 * The state lives in lists_: a move button, double click or drop changes that model first, then
 * ShowLists copies it into the boxes and sets the buttons, while TakeSelection carries the user's
 * highlighting back the other way. The constructor leaves the options hidden and the source
 * unfilled, so SetReportKey has to follow before the dialog is of use. cmdReportClick ends the
 * path by collecting dates, file, selection and options for Run.
 */
#include "app/reports/windows/selection_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/records/base/list_items.h"
#include "app/records/people/department_record.h"
#include "app/records/people/employee_lists.h"
#include "app/reports/windows/choice_list_box.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/user_rights.h"
#include "platform/rtl/clock.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

using widgets::Named;

namespace {

// FillSource tests these masks with != 0, so a single bit of a group is enough: an entry right or
// a view-only right opens the lists just as the view right does.
constexpr int32_t kAllRights = RightAllEntries | RightAllViewOnly | RightViewAll;
constexpr int32_t kDeptRights = RightDeptEntries | RightDeptViewOnly | RightViewDept;

widgets::TSpeedButton* MoveButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = Named(name, new widgets::TSpeedButton(parent));
    button->SetCaption(QString::fromLatin1(caption));
    button->setFixedSize(32, 24);
    return button;
}

// The key of the record becomes the ID that is later passed to the report. The order is kept.
std::vector<TChoiceItem> ChoiceItems(const TListItems& list) {
    std::vector<TChoiceItem> items;
    for (const TListItem& each : list.Items) items.push_back({each.Text, each.Key});
    return items;
}

// The status filter of the employee lists for the combo's item: "Current",
// "All", "Former".
int32_t StatusFilter(int comboIndex) {
    // The numbers are positions in the combo, so they must follow the order of the addItems call
    // in the constructor. Item 0 and the cleared combo (-1) both fall to the default, current
    // employees.
    switch (comboIndex) {
        case 1:
            return edAllEmployees;
        case 2:
            return edFormerEmployees;
        default:
            return edCurrentEmployees;
    }
}

QFrame* Bevel(const char* name, QWidget* parent) {
    auto* frame = Named(name, new QFrame(parent));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// Appends in the order given, top to bottom. The explicit show() is needed because the constructor
// hid the optional controls, and a widget hidden that way stays hidden when it is merely put into
// a layout.
void ShowIn(QVBoxLayout& column, std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
        column.addWidget(widget);
        widget->show();
    }
}

}  // namespace

// Members are initialised in the order the class declares them, so a group box must stay declared
// before the controls that take it as parent, as pnlSelectFrom_ is before btnEmps_ and Bevel1_
// before bvlOptions_. Qt's parent ownership frees the widgets, which is why the pointers are raw.
TfrmSelection::TfrmSelection(TReportHostServices services, QWidget* owner)
    : TReportChoicesDialog(std::move(services), "frmSelection", "Choices Dialog",
                           {.Balances = "Include Balances", .IncludeAll = "Include All"}, owner),
      lblSource_(Named("lblSource", new QLabel(QStringLiteral("Source List:"), this))),
      lstSource_(Named("lstSource", new TChoiceListBox(TChoiceSide::Source, this))),
      lblDestination_(Named("lblDestination", new QLabel(QStringLiteral("Destination List:"), this))),
      lstDestination_(Named("lstDestination", new TChoiceListBox(TChoiceSide::Destination, this))),
      IncludeBtn_(MoveButton("IncludeBtn", ">", this)),
      IncAllBtn_(MoveButton("IncAllBtn", ">>", this)),
      ExcludeBtn_(MoveButton("ExcludeBtn", "<", this)),
      ExAllBtn_(MoveButton("ExAllBtn", "<<", this)),
      pnlSelectFrom_(Named("pnlSelectFrom", new QGroupBox(QStringLiteral(" Select from "), this))),
      btnEmps_(Named("btnEmps", new QRadioButton(QStringLiteral("Employees"), pnlSelectFrom_))),
      btnDepts_(Named("btnDepts", new QRadioButton(QStringLiteral("Departments"), pnlSelectFrom_))),
      lblEmpType_(Named("lblEmpType", new QLabel(QStringLiteral("Select From"), pnlSelectFrom_))),
      cboEmpType_(Named("cboEmpType", new QComboBox(pnlSelectFrom_))),
      pnlAsOfDate_(Named("pnlAsOfDate", new QGroupBox(QStringLiteral(" Report Totals "), this))),
      chkNewPage_(Named("chkNewPage", new QCheckBox(QStringLiteral("New page for each Employee"), this))),
      chkTotals_(Named("chkTotals", new QCheckBox(QStringLiteral("Include Balance Totals"), this))),
      grpGlobals_(
          Named("grpGlobals", new QGroupBox(QStringLiteral(" Print Global Time Off entries "), this))),
      btnOncePerDay_(Named("btnOncePerDay", new QRadioButton(QStringLiteral("Once per day"), grpGlobals_))),
      btnEachEmp_(
          Named("btnEachEmp", new QRadioButton(QStringLiteral("Once for each employee"), grpGlobals_))),
      chkIncludeDeptName_(
          Named("chkIncludeDeptName", new QCheckBox(QStringLiteral("Include Department Names"), this))),
      cmdSaveAs_(Named("cmdSaveAs", new QPushButton(QStringLiteral("Save As"), this))),
      Bevel1_(Bevel("Bevel1", this)),
      bvlOptions_(Bevel("bvlOptions", Bevel1_)),
      optionsLeft_(new QVBoxLayout),
      optionsRight_(new QVBoxLayout) {
    auto* lists = new QHBoxLayout;
    auto* source = new QVBoxLayout;
    source->addWidget(lblSource_);
    source->addWidget(lstSource_);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QWidget* button : {IncludeBtn_, IncAllBtn_, ExcludeBtn_, ExAllBtn_}) moves->addWidget(button);
    moves->addStretch();
    auto* destination = new QVBoxLayout;
    destination->addWidget(lblDestination_);
    destination->addWidget(lstDestination_);
    lists->addLayout(source);
    lists->addLayout(moves);
    lists->addLayout(destination);

    // The two option columns stay empty here. They become part of this layout now, so whatever
    // SetReportKey adds to them later becomes a child of bvlOptions_.
    auto* options = new QHBoxLayout(bvlOptions_);
    options->addLayout(optionsLeft_);
    options->addLayout(optionsRight_);
    auto* frame = new QVBoxLayout(Bevel1_);
    frame->addLayout(lists);
    frame->addWidget(bvlOptions_);

    auto* buttons = new QHBoxLayout;
    for (QWidget* button : {cmdSaveAs_, cmdPreview_, cmdPrint_}) buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(cmdClose_);
    buttons->addWidget(cmdHelp_);
    auto* form = new QVBoxLayout(this);
    form->addWidget(Bevel1_);
    form->addLayout(buttons);

    // The two radio buttons share this group box as parent, which makes them exclude each other
    // without a button group. The pair in grpGlobals_ works the same way and is independent of
    // this one.
    auto* selectFrom = new QGridLayout(pnlSelectFrom_);
    selectFrom->addWidget(btnEmps_, 0, 0);
    selectFrom->addWidget(btnDepts_, 1, 0);
    selectFrom->addWidget(lblEmpType_, 0, 1);
    selectFrom->addWidget(cboEmpType_, 1, 1);
    cboEmpType_->addItems({QStringLiteral("Current"), QStringLiteral("All"), QStringLiteral("Former")});
    btnEmps_->setChecked(true);

    auto* asOf = new QVBoxLayout(pnlAsOfDate_);
    asOf->addWidget(&DateRows(*new QWidget(pnlAsOfDate_), {{"As of", *txtAsOfDate_, *spdAsOfDate_}}));

    auto* globals = new QVBoxLayout(grpGlobals_);
    globals->addWidget(btnOncePerDay_);
    globals->addWidget(btnEachEmp_);
    btnOncePerDay_->setChecked(true);

    // New page starts checked, and the department names start disabled to match: chkNewPageClick
    // allows the names only while new page is off.
    chkNewPage_->setChecked(true);
    chkIncludeDeptName_->setEnabled(false);
    // Hidden until a report key asks for them. A control that no key shows keeps its initial
    // state, and cmdReportClick still reads it.
    for (QWidget* optional : std::initializer_list<QWidget*>{pnlSelectFrom_, pnlAsOfDate_, chkNewPage_,
                                                             chkTotals_, grpGlobals_, chkIncludeDeptName_})
        optional->hide();

    // Both boxes get the same handler, because the sides passed to it tell which way the items go.
    lstSource_->OnDrop = lstDestination_->OnDrop =
        Guarded([this](TChoiceSide from, TChoiceSide onto) { lstDragDrop(from, onto); });
    for (TChoiceListBox* list : {lstSource_, lstDestination_})
        ConnectGuarded(list, &QListWidget::itemSelectionChanged, this, &TfrmSelection::TakeSelection);
    // The clicked item is not passed on: a double click runs the very handler of the button and so
    // acts on the model, not on a row of its own.
    ConnectGuarded(lstSource_, &QListWidget::itemDoubleClicked, this, &TfrmSelection::IncludeBtnClick);
    ConnectGuarded(lstDestination_, &QListWidget::itemDoubleClicked, this, &TfrmSelection::ExcludeBtnClick);
    ConnectGuarded(IncludeBtn_, &QAbstractButton::clicked, this, &TfrmSelection::IncludeBtnClick);
    ConnectGuarded(ExcludeBtn_, &QAbstractButton::clicked, this, &TfrmSelection::ExcludeBtnClick);
    ConnectGuarded(IncAllBtn_, &QAbstractButton::clicked, this, &TfrmSelection::IncAllBtnClick);
    ConnectGuarded(ExAllBtn_, &QAbstractButton::clicked, this, &TfrmSelection::ExcAllBtnClick);
    // clicked and activated come from the user only, not from setChecked or setCurrentIndex. Code
    // that changes these controls must therefore call the handler itself, as SetReportKey does,
    // and btnDeptsClick can clear the combo without setting off a refill for employees.
    ConnectGuarded(btnEmps_, &QRadioButton::clicked, this, &TfrmSelection::btnEmpsClick);
    ConnectGuarded(cboEmpType_, &QComboBox::activated, this, &TfrmSelection::btnEmpsClick);
    ConnectGuarded(btnDepts_, &QRadioButton::clicked, this, &TfrmSelection::btnDeptsClick);
    ConnectGuarded(chkNewPage_, &QCheckBox::clicked, this, &TfrmSelection::chkNewPageClick);
    ConnectGuarded(cmdPreview_, &QPushButton::clicked, this,
                   [this] { cmdReportClick(TReportDestination::Preview); });
    ConnectGuarded(cmdPrint_, &QPushButton::clicked, this,
                   [this] { cmdReportClick(TReportDestination::Print); });
    ConnectGuarded(cmdSaveAs_, &QPushButton::clicked, this,
                   [this] { cmdReportClick(TReportDestination::File); });

    SetVistaFonts(*this);
    // With both lists still empty this puts the buttons into their matching state before anything
    // is filled.
    ShowLists();
}

TfrmSelection::~TfrmSelection() = default;

// Holvane: the report type and the period, a reason and its colours.
// Calendar: departments first, the period, the globals, the department
// names, new months and the day widths. Balances: the as-of date and a
// reason or all of them. "Include Balance Totals" is never offered: the
// balances report prints no totals.
void TfrmSelection::SetReportKey(const std::string& key) {
    // Must be set first: the click handlers called below ask Calendar(), which compares this key.
    reportKey_ = key;
    if (key == "Holvane") {
        ShowIn(*optionsLeft_, {pnlSelectFrom_, pnlDates_});
        ShowIn(*optionsRight_, {pnlReportType_, chkNewPage_, lblReason_, cboReasons_, chkReasonColors_});
        FillReasons("<All Reasons>");
        btnEmpsClick();
    } else if (key == "Calendar") {
        ShowIn(*optionsLeft_, {pnlDates_, grpGlobals_, grpWeekDays_});
        ShowIn(*optionsRight_,
               {pnlSelectFrom_, chkNewPage_, chkIncludeDeptName_, chkNewMonth_, chkReasonColors_});
        chkNewPage_->setText(QStringLiteral("New Calendar for each Department"));
        // The button has to be checked before the handler runs, since chkNewPageClick returns
        // early unless departments are chosen.
        btnDepts_->setChecked(true);
        btnDeptsClick();
    } else if (key == "Balances") {
        ShowIn(*optionsLeft_, {pnlSelectFrom_, pnlAsOfDate_});
        txtAsOfDate_->SetDate(rtl::Date());
        ShowIn(*optionsRight_, {chkNewPage_});
        // The reason label and its check box share one line, so they are added through a nested
        // layout and shown by hand instead of through ShowIn.
        auto* reasonLine = new QHBoxLayout;
        reasonLine->addWidget(lblReason_);
        reasonLine->addWidget(chkIncludeAll_);
        optionsRight_->addLayout(reasonLine);
        lblReason_->show();
        chkIncludeAll_->show();
        ShowIn(*optionsRight_, {cboReasons_, chkReasonColors_});
        FillReasons("<Time Taken Reasons>");
        btnEmpsClick();
    }
    // The stretch goes in after the controls to keep them at the top of their columns. Each call
    // appends another one, and the controls again, so a dialog is arranged for one key only.
    optionsLeft_->addStretch();
    optionsRight_->addStretch();
}

// Also runs when another status is picked in the combo, so each such pick refills the source and
// drops what was already selected.
void TfrmSelection::btnEmpsClick() {
    chkNewPage_->setText(Calendar() ? QStringLiteral("New Calendar for each Employee")
                                    : QStringLiteral("New page for each Employee"));
    // Department names go with department calendars only, so the choice is cleared as well as
    // disabled; otherwise a tick made earlier would still reach the report.
    if (Calendar()) {
        chkIncludeDeptName_->setChecked(false);
        chkIncludeDeptName_->setEnabled(false);
    }
    lblSource_->setText(QStringLiteral("Available Employees"));
    lblDestination_->setText(QStringLiteral("Selected Employees"));
    lblEmpType_->setEnabled(true);
    cboEmpType_->setEnabled(true);
    // btnDeptsClick leaves the combo at -1, so coming back starts at "Current" again. For example,
    // "Former" (2), then departments (-1), then employees gives 0, not 2. An index that is already
    // valid is kept.
    if (cboEmpType_->currentIndex() < 0) cboEmpType_->setCurrentIndex(0);
    FillSource(true);
}

void TfrmSelection::btnDeptsClick() {
    chkNewPage_->setText(Calendar() ? QStringLiteral("New Calendar for each Department")
                                    : QStringLiteral("New page for each Department"));
    // Brings the department names back in line with new page, because btnEmpsClick may have
    // cleared and disabled them.
    if (Calendar()) chkNewPageClick();
    lblSource_->setText(QStringLiteral("Available Departments"));
    lblDestination_->setText(QStringLiteral("Selected Departments"));
    // An empty combo shows that the status does not apply to departments; FillSource(false) does
    // not read it.
    cboEmpType_->setCurrentIndex(-1);
    lblEmpType_->setEnabled(false);
    cboEmpType_->setEnabled(false);
    FillSource(false);
}

void TfrmSelection::chkNewPageClick() {
    if (!Calendar() || !btnDepts_->isChecked()) return;
    // The two options exclude each other: with new page checked the names are off and disabled,
    // and unchecking it enables and ticks them. The user may then untick the names alone.
    const bool names = !chkNewPage_->isChecked();
    chkIncludeDeptName_->setEnabled(names);
    chkIncludeDeptName_->setChecked(names);
}

// The destination always empties; the source is filled only for the rights
// that allow a choice (the main window opens this dialog for no one else).
void TfrmSelection::FillSource(bool employees) {
    TListItems items;
    const bool all = (UserRights & kAllRights) != 0;
    const bool dept = (UserRights & kDeptRights) != 0;
    if (!all && !dept) {
        lists_.Destination = {};
    } else {
        // The wider right wins when a user has both. With department rights only, choosing
        // "Former" (2) lists the former employees of UserDeptID; with a right to all, the same
        // choice goes to FillEmployeeList, which gets no department.
        if (!employees)
            FillDeptList(items, true, all);
        else if (all)
            FillEmployeeList(items, TEmployeeFilter{.EmpDisplay = StatusFilter(cboEmpType_->currentIndex())});
        else
            FillDeptEmployeeList(items, StatusFilter(cboEmpType_->currentIndex()), UserDeptID);
        lists_.SetSource(ChoiceItems(items));
    }
    ShowLists();
}

void TfrmSelection::TakeSelection() {
    // Filling the boxes can itself raise itemSelectionChanged. Without this check a half-filled
    // box would be read back and overwrite the selection in the model that is just being shown.
    if (showing_) return;
    for (TChoiceListBox* list : {lstSource_, lstDestination_}) {
        // Selected holds row numbers, so the rows of a box have to stand in the same order as the
        // model's items. Both sides are read anew whichever box raised the signal.
        TChoiceList& model = list == lstSource_ ? lists_.Source : lists_.Destination;
        model.Selected.clear();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected()) model.Selected.insert(row);
    }
}

// Call this after every change to lists_; the boxes do not follow the model by themselves. The
// flag covers both fills, as TakeSelection reads both boxes even when only one has changed.
void TfrmSelection::ShowLists() {
    showing_ = true;
    lstSource_->ShowItems(lists_.Source);
    lstDestination_->ShowItems(lists_.Destination);
    showing_ = false;
    UpdateListButtons();
}

void TfrmSelection::UpdateListButtons() {
    // The model alone decides what is allowed, for the buttons and for dragging alike, so a new
    // rule belongs there and not in the handlers.
    const TChoiceButtons buttons = lists_.Buttons(NoPrinter);
    IncludeBtn_->setEnabled(buttons.Include);
    IncAllBtn_->setEnabled(buttons.IncludeAll);
    ExcludeBtn_->setEnabled(buttons.Exclude);
    ExAllBtn_->setEnabled(buttons.ExcludeAll);
    lstSource_->setDragEnabled(buttons.SourceDrags);
    lstDestination_->setDragEnabled(buttons.DestinationDrags);
    cmdPreview_->setEnabled(buttons.Preview);
    cmdSaveAs_->setEnabled(buttons.SaveAs);
    cmdPrint_->setEnabled(buttons.Print);
}

// The four move handlers and the drop share one pattern: change the model, then ShowMoved with the
// side the items left.
void TfrmSelection::IncludeBtnClick() {
    lists_.Include();
    ShowMoved(TChoiceSide::Source);
}

void TfrmSelection::ExcludeBtnClick() {
    lists_.Exclude();
    ShowMoved(TChoiceSide::Destination);
}

void TfrmSelection::IncAllBtnClick() {
    lists_.IncludeAll();
    ShowMoved(TChoiceSide::Source);
}

void TfrmSelection::ExcAllBtnClick() {
    lists_.ExcludeAll();
    ShowMoved(TChoiceSide::Destination);
}

void TfrmSelection::lstDragDrop(TChoiceSide from, TChoiceSide onto) {
    lists_.Drop(from, onto);
    ShowMoved(from);
}

void TfrmSelection::ShowMoved(TChoiceSide from) {
    // The lists are refreshed before the focus moves, so the box that gets it already shows the
    // result of the move.
    ShowLists();
    (from == TChoiceSide::Source ? lstSource_ : lstDestination_)->setFocus(Qt::OtherFocusReason);
}

void TfrmSelection::cmdReportClick(TReportDestination destination) {
    // Dates come first, so that the user is not asked for a file name when the report could not
    // run anyway. CheckDates has already shown the problem when it returns false.
    if (!CheckDates()) return;
    TReportRun run{.Destination = destination};
    if (destination == TReportDestination::File) {
        const widgets::TFileDialogResult chosen = widgets::ExecuteFileDialog(this, SaveAsDialogOptions());
        const std::optional<TReportFileKind> kind = FileKindOfFilter(chosen.FilterIndex);
        // Cancelling the file dialog, or a filter that maps to no file kind, ends the click
        // without a run and leaves the choices as they are.
        if (!chosen.Chosen || !kind) return;
        run.FileKind = *kind;
        run.FileName = chosen.FileName;
    }
    TSelectedIDs selection;
    // Everything in the destination goes to the report in list order, whether highlighted or not.
    for (const TChoiceItem& item : lists_.Destination.Items) selection.push_back({item.Text, item.ID});

    TReportChoices choices = CommonChoices();
    // The base class supplies the common options; those added here are read from the controls even
    // if the key never showed them. Totals, for example, stay false because no key shows
    // chkTotals_.
    choices.IncludeTotals = chkTotals_->isChecked();
    choices.OncePerDay = btnOncePerDay_->isChecked();
    choices.IncludeDeptNames = chkIncludeDeptName_->isChecked();
    choices.NewPage = chkNewPage_->isChecked();
    // The selection carries bare IDs, so this flag is what tells employee IDs from department IDs.
    choices.ByEmployee = btnEmps_->isChecked();
    Run(SelectionFields(reportKey_, choices), std::move(selection), run);
}

}  // namespace holvane
