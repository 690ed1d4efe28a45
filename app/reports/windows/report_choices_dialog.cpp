/*
 * Builds the controls that the report choice dialogs share and carries their input to a run. The
 * constructor creates every control and hides the optional ones, to be shown as a report needs
 * them. A date is checked when its edit is left or filled from the calendar, and CheckDates checks
 * the needed ones again as a set. CommonChoices then gathers the controls into one record, and Run
 * hands the finished fields to RunChoices. reportKey_ decides which dates count, so it has to be
 * set before CheckDates is called.
 */
#include "app/reports/windows/report_choices_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/records/base/list_items.h"
#include "app/records/benefits/reason_lists.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/dialogs/pick_date.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "platform/desktop/engine_text.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

using widgets::Named;

namespace {

// Reads the bytes as Latin-1, so a caption written in UTF-8 with characters beyond ASCII would
// show wrongly.
QString Caption(const char* text) {
    return QString::fromLatin1(text);
}

// With no program date format set, the edit keeps the format it was created with.
TDateEdit* NewDateEdit(const char* name, QWidget* parent) {
    auto* edit = Named(name, new TDateEdit(parent));
    if (!ProgramDateFormat.empty()) edit->SetDateFormat(ProgramDateFormat);
    return edit;
}

widgets::TSpeedButton* NewCalendarButton(const char* name, QWidget* parent) {
    auto* button = Named(name, new widgets::TSpeedButton(parent));
    button->setToolTip(QStringLiteral("Show Calendar"));
    const QPixmap glyph = TGlyphLibrary().Load("Dates16");
    if (!glyph.isNull()) button->SetGlyph(glyph);
    return button;
}

}  // namespace

// The radio buttons and chkBalances_ take their group box as parent, and members are initialized
// in the order the class declares them, not the order of this list. Each group box must therefore
// stay declared ahead of the buttons inside it.
TReportChoicesDialog::TReportChoicesDialog(TReportHostServices services, const char* objectName,
                                           const char* caption, const TChoiceCaptions& captions,
                                           QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      pnlDates_(Named("pnlDates", new QWidget(this))),
      txtStartDate_(NewDateEdit("txtStartDate", this)),
      spdStartDate_(NewCalendarButton("spdStartDate", this)),
      txtEndDate_(NewDateEdit("txtEndDate", this)),
      spdEndDate_(NewCalendarButton("spdEndDate", this)),
      txtAsOfDate_(NewDateEdit("txtAsOfDate", this)),
      spdAsOfDate_(NewCalendarButton("spdAsOfDate", this)),
      pnlReportType_(Named("pnlReportType", new QGroupBox(QStringLiteral(" Report Type "), this))),
      btnDetail_(Named("btnDetail", new QRadioButton(QStringLiteral("Detail"), pnlReportType_))),
      btnSummary_(Named("btnSummary", new QRadioButton(QStringLiteral("Summary"), pnlReportType_))),
      chkBalances_(Named("chkBalances", new QCheckBox(Caption(captions.Balances), pnlReportType_))),
      lblReason_(Named("lblReason", new QLabel(QStringLiteral("Reason"), this))),
      cboReasons_(Named("cboReasons", new TBTComboBox(this))),
      chkIncludeAll_(Named("chkIncludeAll", new QCheckBox(Caption(captions.IncludeAll), this))),
      chkReasonColors_(
          Named("chkReasonColors", new QCheckBox(QStringLiteral("Use Reason Display Colors"), this))),
      chkNewMonth_(Named("chkNewMonth", new QCheckBox(QStringLiteral("New page for each Month"), this))),
      grpWeekDays_(Named("grpWeekDays", new QGroupBox(QStringLiteral(" Print days with "), this))),
      btnEven_(Named("btnEven", new QRadioButton(QStringLiteral("Even Widths"), grpWeekDays_))),
      btnWeekend_(Named("btnWeekend", new QRadioButton(QStringLiteral("Small Weekends"), grpWeekDays_))),
      cmdPreview_(Named("cmdPreview", new QPushButton(QStringLiteral("Preview"), this))),
      cmdPrint_(Named("cmdPrint", new QPushButton(QStringLiteral("Print"), this))),
      cmdClose_(Named("cmdClose", new QPushButton(QStringLiteral("&Close"), this))),
      cmdHelp_(Named("cmdHelp", new QPushButton(QStringLiteral("Help"), this))),
      services_(std::move(services)) {
    setObjectName(objectName);
    setWindowTitle(Caption(caption));
    setFont(QFont(XPFont, 8));

    // The layout makes the period's edits and buttons children of pnlDates_, so hiding or showing
    // the panel takes them along. The as-of edit and its button are in no panel yet, which is why
    // the list of hidden controls below names them singly.
    DateRows(*pnlDates_,
             {{"Beginning on", *txtStartDate_, *spdStartDate_}, {"Ending on", *txtEndDate_, *spdEndDate_}});

    auto* reportType = new QVBoxLayout(pnlReportType_);
    reportType->addWidget(btnDetail_);
    reportType->addWidget(btnSummary_);
    reportType->addWidget(chkBalances_);
    // Radio buttons exclude each other within one parent, so this pair and the width pair below
    // each hold their own choice. Both defaults agree with those of TReportChoices.
    btnDetail_->setChecked(true);

    auto* weekDays = new QVBoxLayout(grpWeekDays_);
    weekDays->addWidget(btnEven_);
    weekDays->addWidget(btnWeekend_);
    btnEven_->setChecked(true);

    for (QWidget* optional : std::initializer_list<QWidget*>{
             pnlDates_, pnlReportType_, lblReason_, cboReasons_, chkIncludeAll_, chkReasonColors_,
             chkNewMonth_, grpWeekDays_, txtAsOfDate_, spdAsOfDate_})
        optional->hide();

    // The lambda copies the pointer; a reference to the loop variable would dangle once the loop
    // ends.
    for (TDateEdit* edit : {txtStartDate_, txtEndDate_, txtAsOfDate_})
        ConnectGuarded(edit, &TDateEdit::Exit, this, [this, edit] { txtDateExit(*edit); });
    ConnectGuarded(spdStartDate_, &QAbstractButton::clicked, this, [this] { spdDateClick(*txtStartDate_); });
    ConnectGuarded(spdEndDate_, &QAbstractButton::clicked, this, [this] { spdDateClick(*txtEndDate_); });
    ConnectGuarded(spdAsOfDate_, &QAbstractButton::clicked, this, [this] { spdDateClick(*txtAsOfDate_); });
    // The clicked signal comes from the user's action, not from setChecked, so code that ticks the
    // box itself must also call chkIncludeAllClick to bring the reason list into line.
    ConnectGuarded(chkIncludeAll_, &QCheckBox::clicked, this, &TReportChoicesDialog::chkIncludeAllClick);
    ConnectGuarded(cmdHelp_, &QPushButton::clicked, this, &TReportChoicesDialog::cmdHelpClick);
    ConnectGuarded(cmdClose_, &QPushButton::clicked, this, &TReportChoicesDialog::cmdCloseClick);
}

TReportChoicesDialog::~TReportChoicesDialog() = default;

// An exception must not travel through Qt's event dispatch, so the whole body runs inside
// RunGuarded.
void TReportChoicesDialog::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        RestoreDefaultCursor();
    });
}

// Lays out one row per date: caption, edit, calendar button. The layout takes the widgets over as
// children of the panel, whatever parent they had, so a row can be built from controls created on
// the dialog. The panel must not have a layout yet.
QWidget& TReportChoicesDialog::DateRows(QWidget& panel, std::initializer_list<TDateRow> rows) {
    auto* grid = new QGridLayout(&panel);
    grid->setContentsMargins(0, 0, 0, 0);
    // The captions share a column as wide as the widest of them, and at
    // least as wide as designed, so no caption is cut and the edits line up.
    grid->setColumnMinimumWidth(0, ScaleByDpi(70));
    // The empty fourth column takes the spare width, which keeps the captions, edits and buttons
    // together at the left.
    grid->setColumnStretch(3, 1);
    int row = 0;
    for (const TDateRow& date : rows) {
        grid->addWidget(new QLabel(Caption(date.Label), &panel), row, 0);
        grid->addWidget(&date.Edit, row, 1);
        grid->addWidget(&date.Button, row, 2);
        date.Edit.setFixedWidth(ScaleByDpi(80));
        // Unless the screen uses small fonts, the button is as high as its
        // edit, and square.
        const int height = date.Edit.sizeHint().height();
        if (!IsSmallFonts()) date.Button.setFixedSize(height, height);
        // A widget hidden explicitly stays hidden when its parent is shown, as the as-of edit and
        // button are after the constructor, so each row lifts that here.
        date.Edit.show();
        date.Button.show();
        ++row;
    }
    return panel;
}

// Clears the list first, so it can be filled again. The caller's first entry carries 0 as item
// data, which CommonChoices passes on as ReasonID 0. The reasons follow one place later: the first
// of them sits at index 1 with its own key.
void TReportChoicesDialog::FillReasons(const char* firstEntry) {
    TListItems reasons;
    FillReasonList(reasons, false, true, 0);
    cboReasons_->clear();
    cboReasons_->addItem(Caption(firstEntry));
    cboReasons_->SetItemData(0, 0);
    for (const TListItem& reason : reasons.Items) {
        cboReasons_->addItem(desktop::DisplayText(reason.Text));
        cboReasons_->SetItemData(cboReasons_->count() - 1, reason.Key);
    }
    cboReasons_->setCurrentIndex(0);
}

// Cancelling leaves the edit untouched. An accepted date goes through the same check as one that
// was typed.
void TReportChoicesDialog::spdDateClick(TDateEdit& edit) {
    TfrmPickDate picker(this);
    picker.DateText = desktop::ToEngineText(edit.text());
    if (widgets::ExecModal(picker) != QDialog::Accepted) return;
    edit.setText(desktop::DisplayText(picker.DateText));
    txtDateExit(edit);
}

// A date that does not read is reported here and takes the focus back, so
// the edit's own check after this finds it focused and stays quiet.
void TReportChoicesDialog::txtDateExit(TDateEdit& edit) {
    // A date half typed must not keep the user from closing the dialog or opening help, so moving
    // to either button skips the check and switches the edit's own validation off. The next
    // ReadDate switches it on again. When no widget has the focus, the date is read as usual.
    QWidget* next = QApplication::focusWidget();
    if (next == cmdClose_ || next == cmdHelp_) {
        edit.ValidateInput = false;
        return;
    }
    ReadDate(edit);
}

// Turns the exception of a date that does not read into a message and false, so callers only deal
// with a bool.
bool TReportChoicesDialog::ReadDate(TDateEdit& edit) {
    edit.ValidateInput = true;
    try {
        return edit.ValidateDate();
    } catch (const std::exception& error) {
        ShowMessageBox("Invalid date format", error.what(), mkInformation, widgets::mbOK);
        edit.setFocus(Qt::OtherFocusReason);
        return false;
    }
}

void TReportChoicesDialog::chkIncludeAllClick() {
    const bool all = chkIncludeAll_->isChecked();
    // Index -1 leaves no reason chosen, which CommonChoices reads as 0. Unticking returns to the
    // first entry, not to the reason chosen earlier.
    cboReasons_->setCurrentIndex(all ? -1 : 0);
    cboReasons_->setEnabled(!all);
}

// Works in two passes: each needed edit that has text must read as a date, then CheckReportDates
// looks for empty edits and a reversed period. For "Balances" only the as-of edit is read, so
// unreadable text in the start edit does not block the report. ReadDate has already shown its
// message when the first pass fails.
bool TReportChoicesDialog::CheckDates() {
    const bool period = reportKey_ == "Holvane" || reportKey_ == "Calendar";
    for (TDateEdit* edit : {txtStartDate_, txtEndDate_, txtAsOfDate_}) {
        const bool needed = edit == txtAsOfDate_ ? reportKey_ == "Balances" : period;
        // Empty edits are left to CheckReportDates, which has a message for each of them.
        if (needed && !edit->text().isEmpty() && !ReadDate(*edit)) return false;
    }
    const auto choice = [](const TDateEdit& edit) { return TDateChoice{edit.text().isEmpty(), edit.Date()}; };
    const std::optional<TChoiceProblem> problem =
        CheckReportDates(reportKey_, choice(*txtStartDate_), choice(*txtEndDate_), choice(*txtAsOfDate_));
    if (!problem) return true;
    ShowMessageBox(problem->Instruction, problem->Text, mkInformation, widgets::mbOK);
    TDateEdit* focus = problem->Focus == TDateField::Start ? txtStartDate_
                       : problem->Focus == TDateField::End ? txtEndDate_
                                                           : txtAsOfDate_;
    focus->setFocus(Qt::OtherFocusReason);
    return false;
}

// Reads the controls whether or not they are shown, so a hidden one contributes its current state.
// IncludeTotals, OncePerDay, IncludeDeptNames, NewPage and ByEmployee are not set here and keep
// their defaults unless the caller changes them.
TReportChoices TReportChoicesDialog::CommonChoices() const {
    TReportChoices choices;
    choices.StartDate = txtStartDate_->Date();
    choices.EndDate = txtEndDate_->Date();
    choices.AsOfDate = txtAsOfDate_->Date();
    choices.Detail = btnDetail_->isChecked();
    choices.IncludeBalances = chkBalances_->isChecked();
    choices.UseReasonColors = chkReasonColors_->isChecked();
    const int reason = cboReasons_->currentIndex();
    // The index is -1 while all reasons are included or the list is empty, and there is no item
    // data to ask for then.
    choices.ReasonID = reason < 0 ? 0 : cboReasons_->GetItemData(reason);
    choices.IncludeAll = chkIncludeAll_->isChecked();
    choices.NewPagePerMonth = chkNewMonth_->isChecked();
    choices.EvenWidths = btnEven_->isChecked();
    return choices;
}

// The fields and the selection are moved into the run, while services_ stays with the dialog, so
// the user can run another report from the same window.
void TReportChoicesDialog::Run(TReportFields fields, TSelectedIDs selection, const TReportRun& run) {
    RunChoices(this, services_, std::move(fields), std::move(selection), run);
}

void TReportChoicesDialog::cmdHelpClick() {
    const TScopedHourglass hourglass;
    ShowHelpContext(helpContext_);
}

void TReportChoicesDialog::cmdCloseClick() {
    reject();
}

}  // namespace holvane
