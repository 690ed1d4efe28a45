/*
 * Edits one time-off entry, or pages through a list of them with a scroll bar. Entry points at the
 * record on screen: ShowEntry fills the fields from it, and leaving a field writes a changed value
 * back into it. OK checks the date and hours of every entry before SaveEntries stores them, so one
 * fault keeps all of them unsaved. The caller has to set EmpID before SetEntries, which shows the
 * first entry at once and works out from EmpID whether it may be edited.
 */
#include "app/ui/entry/time_rec.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>

#include "app/records/benefits/reason_lists.h"
#include "app/records/time_off/holvane_lists.h"
#include "app/records/time_off/holvane_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/controls/list_sinks.h"
#include "app/ui/controls/num_edit.h"
#include "app/ui/dialogs/pick_date.h"
#include "app/ui/entry/editable_days.h"
#include "app/ui/entry/entry_messages.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

using widgets::Named;

namespace {

constexpr int kDesignedWidth = 281 - 16;
constexpr int kDesignedHeight = 185;
constexpr int kDateButtonSize = 23;

std::string DateText(rtl::TDateTime date) {
    return rtl::FormatDateTime(ProgramDateFormat, date, rtl::DefaultFormatSettings());
}

// Approval is not part of this edition: its controls stay out of the
// layout, below the client area, and hidden, so that no user reaches them.
template <typename Widget>
Widget* HiddenBelowClientArea(Widget* widget) {
    widget->move(0, ScaleByDpi(kDesignedHeight));
    widget->hide();
    return widget;
}

// A hidden read-only edit with its label, as the approval fields are.
QLineEdit* ApprovalEdit(QWidget* parent, const char* name, const char* label) {
    auto* edit = HiddenBelowClientArea(Named(name, new QLineEdit(parent)));
    edit->setReadOnly(true);
    HiddenBelowClientArea(new QLabel(QString::fromLatin1(label), parent))->setBuddy(edit);
    return edit;
}

// The decimals the hours show for an hour format.
int DecimalsOf(const std::string& hourFormat) {
    // Goes by the length of the mask: "#,##0" has 5 characters and no decimals, "#,##0.0" has 7
    // and one. Any other length, such as the 8 of "#,##0.00", gives two.
    if (hourFormat.size() == 5) return 0;
    if (hourFormat.size() == 7) return 1;
    return 2;
}

}  // namespace

// Why an entry may not be saved, and the field to put right.
struct TfrmHolvaneRec::TEntryFault {
    enum TField { Date, Hours };
    TField Field = Date;
    std::string Instruction;
    std::string Text;
};

// The frame must be declared ahead of the controls it is parent to, since members are initialised
// in the order of their declaration. LayOut runs before FormCreate, which then adjusts the hours
// format, the label and the fonts to the preferences.
TfrmHolvaneRec::TfrmHolvaneRec(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      bevel1_(Named("Bevel1", new QFrame(this))),
      lblReason_(Named("lblReason", new QLabel(QStringLiteral("Reason"), bevel1_))),
      cboReasons_(Named("cboReasons", new TBTComboBox(bevel1_))),
      lblDate_(Named("lblDate", new QLabel(QStringLiteral("Date"), bevel1_))),
      txtDate_(Named("txtDate", new TDateEdit(bevel1_))),
      spdDate_(Named("spdDate", new widgets::TSpeedButton(bevel1_))),
      lblTime_(Named("lblTime", new QLabel(QStringLiteral("Hours"), bevel1_))),
      txtHours_(Named("txtHours", new TNumEdit(bevel1_))),
      lblComments_(Named("lblComments", new QLabel(QStringLiteral("Comment"), bevel1_))),
      txtComments_(Named("txtComments", new QPlainTextEdit(bevel1_))),
      barScroll_(Named("barScroll", new QScrollBar(Qt::Vertical, this))),
      cmdOK_(Named("cmdOK", new QPushButton(QStringLiteral("OK"), this))),
      cmdCancel_(Named("cmdCancel", new QPushButton(QStringLiteral("Cancel"), this))),
      cmdHelp_(Named("cmdHelp", new QPushButton(QStringLiteral("Help"), this))),
      chkApproved_(
          HiddenBelowClientArea(Named("chkApproved", new QCheckBox(QStringLiteral("Approved"), this)))),
      txtApprovedBy_(ApprovalEdit(this, "txtApprovedBy", "Approved By")),
      txtApprovedWhen_(ApprovalEdit(this, "txtApprovedWhen", "Approved On")) {
    setObjectName("frmHolvaneRec");
    setWindowTitle(QStringLiteral("Time Off Entry"));
    LayOut();
    FormCreate();
}

TfrmHolvaneRec::~TfrmHolvaneRec() = default;

void TfrmHolvaneRec::LayOut() {
    bevel1_->setFrameShape(QFrame::Box);
    bevel1_->setFrameShadow(QFrame::Sunken);
    cboReasons_->setEditable(false);
    txtDate_->RequiredField = true;
    spdDate_->setToolTip(QStringLiteral("Show Calendar"));
    spdDate_->SetGlyph(TGlyphLibrary().Load("Dates16"));
    spdDate_->setFixedSize(ScaleByDpi(kDateButtonSize), ScaleByDpi(kDateButtonSize));
    txtHours_->SetNumericType(ntGeneral);
    txtHours_->SetDigits(12);
    // These decimals and the mask below hold only until FormCreate calls ApplyHourFormat.
    txtHours_->SetDecimals(2);
    txtHours_->Masks().SetPositiveMask("#,##0.00");
    txtHours_->SetMax(24);
    txtHours_->UseRounding = true;
    txtHours_->SetValidate(false);
    txtComments_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the comment for the next control instead of typing a tab into it.
    txtComments_->setTabChangesFocus(true);
    // The memo has no exit signal to connect, so eventFilter watches for its loss of focus.
    txtComments_->installEventFilter(this);
    barScroll_->hide();
    // Using the bar leaves the focus in the field being edited, so no exit runs by itself;
    // barScrollScroll has to check and store the fields.
    barScroll_->setFocusPolicy(Qt::NoFocus);
    cmdOK_->setDefault(true);

    auto* fields = new QGridLayout(bevel1_);
    fields->addWidget(lblReason_, 0, 0);
    fields->addWidget(cboReasons_, 0, 1, 1, 2);
    fields->addWidget(lblDate_, 1, 0);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(txtDate_, 1);
    dateRow->addWidget(spdDate_);
    fields->addLayout(dateRow, 1, 1, 1, 2);
    fields->addWidget(lblTime_, 2, 0);
    fields->addWidget(txtHours_, 2, 1);
    fields->addWidget(lblComments_, 3, 0, Qt::AlignTop);
    fields->addWidget(txtComments_, 3, 1, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdHelp_);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(bevel1_, 1);
    layout->addWidget(barScroll_);
    layout->addLayout(buttons);

    // activated is raised only by the user's choice, so filling the fields in ShowEntry does not
    // write a reason into the record.
    ConnectGuarded(cboReasons_, &QComboBox::activated, this, &TfrmHolvaneRec::cboReasonsClick);
    ConnectGuarded(txtDate_, &TDateEdit::Exit, this, &TfrmHolvaneRec::txtDateExit);
    ConnectGuarded(txtHours_, &TCustomNumEdit::Exit, this, &TfrmHolvaneRec::txtHoursExit);
    ConnectGuarded(spdDate_, &QToolButton::clicked, this, &TfrmHolvaneRec::spdDateClick);
    // valueChanged is raised by setValue too, which is why code that moves the bar blocks its
    // signals first.
    ConnectGuarded(barScroll_, &QScrollBar::valueChanged, this, &TfrmHolvaneRec::barScrollScroll);
    ConnectGuarded(cmdOK_, &QPushButton::clicked, this, &TfrmHolvaneRec::cmdOKClick);
    // Cancel closes without saving, but does not take back what field exits have already written
    // into the records in memory.
    ConnectGuarded(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(cmdHelp_, &QPushButton::clicked, this, &TfrmHolvaneRec::cmdHelpClick);
    ConnectGuarded(chkApproved_, &QCheckBox::clicked, this, &TfrmHolvaneRec::chkApprovedClick);
}

void TfrmHolvaneRec::FormCreate() {
    readOnlyMode_ = false;
    txtDate_->SetDateFormat(ProgramDateFormat);
    ApplyHourFormat();
    EmpStartDate = 0;
    TComboBoxSink reasons(*cboReasons_);
    // The list has to be filled before an entry is shown, because ShowEntry looks up the entry's
    // reason in it.
    FillReasonList(reasons, false, true, 0);
    if (PrefRecordInDays) lblTime_->setText(QStringLiteral("Days"));
    SetVistaFonts(*this);
    setMinimumWidth(ScaleByDpi(kDesignedWidth));
}

void TfrmHolvaneRec::ApplyHourFormat() {
    txtHours_->SetDecimals(DecimalsOf(PrefHourFormat));
    txtHours_->Masks().SetPositiveMask(PrefHourFormat);
}

// An empty list changes nothing. Otherwise the dialog keeps a pointer to the list and into it, so
// the list must outlive the dialog's use of it.
void TfrmHolvaneRec::SetEntries(THolvaneListClass& list) {
    if (list.Count() == 0) return;
    entryList_ = &list;
    Entry = &list.GetItem(0);
    ShowEntry();
    if (list.Count() > 1) {
        const QSignalBlocker quiet(barScroll_);
        // The bar's position is the index of the entry: three entries give 0 to 2. A single entry
        // leaves the bar hidden.
        barScroll_->setRange(0, list.Count() - 1);
        barScroll_->setPageStep(1);
        barScroll_->setValue(0);
        barScroll_->setFixedWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        barScroll_->show();
    }
    entryIndex_ = 0;
}

void TfrmHolvaneRec::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        FormActivate();
    });
}

void TfrmHolvaneRec::FormActivate() {
    // SetEntries has already shown the first entry of a list. A single Entry set by the caller
    // gets into the fields only here.
    if (entryList_ == nullptr && Entry != nullptr) ShowEntry();
    if (readOnlyMode_) cmdCancel_->setFocus();
    RestoreDefaultCursor();
}

void TfrmHolvaneRec::closeEvent(QCloseEvent* event) {
    RunGuarded([&] {
        const TScopedHourglass hourglass;
        QDialog::closeEvent(event);
    });
}

bool TfrmHolvaneRec::eventFilter(QObject* watched, QEvent* event) {
    return RunGuarded(true, [&] {
        // The memo's text is stored on the way, and the event still goes on to the base class.
        if (watched == txtComments_ && event->type() == QEvent::FocusOut) txtCommentsExit();
        return QDialog::eventFilter(watched, event);
    });
}

void TfrmHolvaneRec::ShowEntry() {
    // A reason of 0 marks a new entry; anything else is an existing one, whose values and rights
    // decide what is shown.
    if (Entry->ReasonID() != 0) {
        int index = cboReasons_->findData(Entry->ReasonID());
        if (index < 0) {
            // An inactive reason is not offered, but the entry still shows it.
            TComboBoxSink(*cboReasons_).Add(Entry->GetReasonName(), Entry->ReasonID());
            index = cboReasons_->count() - 1;
        }
        cboReasons_->setCurrentIndex(index);
        txtDate_->SetDate(Entry->WeekDate());
        txtHours_->SetValue(Entry->Hours());
        txtComments_->setPlainText(desktop::DisplayText(Entry->Comments()));
        // Read back from the memo, not taken from the record, because the memo may change the line
        // breaks. txtCommentsExit compares against this to tell an edit from mere display.
        shownComments_ = txtComments_->toPlainText();
        // Read-only unless a case below allows editing. With EmpID 0 the global right decides; a
        // record of type "G" opened under an employee stays locked; otherwise the user needs the
        // right to edit his own entries, must own this one, and its day must be recent enough.
        // With PrefEmpDaysPast at 7 and today the 20th, the 13th is open and the 12th is locked.
        bool readOnly = true;
        if (EmpID == 0)
            readOnly = (UserRights & RightGlobal) == 0;
        else if (Entry->RecType() == "G")
            readOnly = true;
        else if ((UserRights & RightEditOwn) != 0)
            readOnly = Entry->WeekDate() < OldestEditableDay() || Entry->EmpID != UserEmpID;
        SetReadOnly(readOnly);
    } else {
        cboReasons_->setCurrentIndex(0);
        txtDate_->SetDate(rtl::Date());
        txtHours_->SetValue(PrefDefaultHours);
        // Stored at once, because txtHoursExit writes only hours that differ from those shown: a
        // default the user leaves alone would otherwise not reach the record.
        Entry->SetHours(PrefDefaultHours);
        txtComments_->clear();
        shownComments_.clear();
    }
    // Must be cleared before TypedHours is called, which gives nothing while it is set.
    hoursLeftBlank_ = false;
    // Taken from the text and so already rounded: with two decimals, 7.456 is remembered as 7.46,
    // and leaving the field untouched keeps 7.456 in the record.
    shownHours_ = TypedHours();
    // Comes last, as the caption depends on the read-only state set above.
    UpdateCaption();
}

// Locks the fields on screen and sets the flag by which the hours and comment exits know not to
// write to the record.
void TfrmHolvaneRec::SetReadOnly(bool readOnly) {
    cmdOK_->setEnabled(!readOnly);
    cmdOK_->setDefault(!readOnly);
    cboReasons_->setEnabled(!readOnly);
    txtDate_->setReadOnly(readOnly);
    txtHours_->setReadOnly(readOnly);
    txtComments_->setReadOnly(readOnly);
    spdDate_->setVisible(!readOnly);
    readOnlyMode_ = readOnly;
}

void TfrmHolvaneRec::UpdateCaption() {
    // Read-only is tested before new, so a locked entry gets the plain caption even without a
    // reason.
    const bool global = EmpID == 0 || Entry->RecType() == "G";
    const char* caption = nullptr;
    if (readOnlyMode_)
        caption = global ? "Global Time Off Entry" : "Employee Time Off Entry";
    else if (Entry->ReasonID() == 0)
        caption = global ? "New Global Time Off Entry" : "New Time Off Entry";
    else
        caption = global ? "Edit Global Time Off Entry" : "Edit Time Off Entry";
    setWindowTitle(QString::fromLatin1(caption));
}

void TfrmHolvaneRec::cboReasonsClick() {
    // The item data of each reason is its ID, so the position in the list does not matter.
    Entry->SetReasonID(cboReasons_->GetItemData(cboReasons_->currentIndex()));
}

// True when the date may be left as it is. False means that the user has been told and the focus
// is back in the field; callers must then stop.
bool TfrmHolvaneRec::txtDateExit() {
    const QWidget* next = QApplication::focusWidget();
    // On the way to Cancel or Help a bad date must not hold the user back, so checking is switched
    // off and the record keeps its date.
    if (next == cmdCancel_ || next == cmdHelp_) {
        txtDate_->ValidateInput = false;
        return true;
    }
    txtDate_->ValidateInput = true;
    try {
        txtDate_->ValidateDate();
        // Reached only when ValidateDate has not thrown, so a refused text leaves the record's
        // date alone.
        Entry->SetWeekDate(txtDate_->Date());
        return true;
    } catch (const ERequiredDateError&) {
        RestoreDefaultCursor();
        ShowMessageBox(entrymsg::kDateRequired, entrymsg::kEnterEntryDate, mkInformation, widgets::mbOK);
    } catch (const EInvalidDateError& error) {
        RestoreDefaultCursor();
        ShowMessageBox(entrymsg::kInvalidDateFormat, error.what(), mkInformation, widgets::mbOK);
    }
    txtDate_->setFocus();
    return false;
}

std::optional<long double> TfrmHolvaneRec::TypedHours() const {
    // The box shows an hours field left without a digit as 0, yet nothing was entered.
    if (hoursLeftBlank_) return std::nullopt;
    // The text as shown may carry thousands separators; nothing else but a number.
    std::string text = desktop::ToEngineText(txtHours_->text());
    // With a comma as the separator, "1,234.5" becomes "1234.5", which the conversion can read.
    std::erase(text, rtl::DefaultFormatSettings().ThousandSeparator);
    long double hours = 0;
    // Text that is no number and a number above kMostHours both give nothing. Paging and OK take
    // that as a fault, txtHoursExit as nothing to write.
    if (!rtl::TryStrToFloat(text, hours, rtl::DefaultFormatSettings().DecimalSeparator) || hours > kMostHours)
        return std::nullopt;
    return hours;
}

// What was only shown is not written back: the hours are shown rounded and
// the comment with the memo's own line breaks, and a read-only entry never
// changes.
void TfrmHolvaneRec::txtHoursExit() {
    // A field holding "" or only "-" counts as blank. The flag has to be set before TypedHours,
    // which reads it.
    hoursLeftBlank_ = !txtHours_->text().contains(QRegularExpression(QStringLiteral("[0-9]")));
    const std::optional<long double> hours = TypedHours();
    if (!readOnlyMode_ && hours && hours != shownHours_) Entry->SetHours(static_cast<float>(*hours));
}

void TfrmHolvaneRec::txtCommentsExit() {
    const QString comments = txtComments_->toPlainText();
    if (!readOnlyMode_ && comments != shownComments_) Entry->SetComments(desktop::ToEngineText(comments));
}

// Runs both exits by hand for callers that are about to replace or save the shown entry, since its
// last field may not have lost the focus yet. The date is not included; callers run txtDateExit
// first.
void TfrmHolvaneRec::StoreShownFields() {
    txtHoursExit();
    txtCommentsExit();
}

void TfrmHolvaneRec::spdDateClick() {
    TfrmPickDate picker(this);
    picker.DateText = desktop::ToEngineText(txtDate_->text());
    if (widgets::ExecModal(picker) != QDialog::Accepted) return;
    txtDate_->setText(desktop::DisplayText(picker.DateText));
    // Setting the text does not store the date, so the picked one goes through the same check as a
    // typed one.
    txtDateExit();
}

void TfrmHolvaneRec::barScrollScroll(int position) {
    if (entryList_ == nullptr || position == entryIndex_) return;
    // Puts the bar back on the entry still shown, with signals blocked so that this handler is not
    // entered again.
    const auto stay = [this] {
        const QSignalBlocker quiet(barScroll_);
        barScroll_->setValue(entryIndex_);
    };
    if (!txtDateExit()) return stay();
    // Paging tests only the start date here; the end date and the oldest editable day wait for
    // FirstFault at OK.
    if (txtDate_->Date() < EmpStartDate) {
        RestoreDefaultCursor();
        ShowMessageBox(entrymsg::ScrollBeforeStartMessage(DateText(EmpStartDate)), "", mkInformation,
                       widgets::mbOK);
        txtDate_->setFocus();
        return stay();
    }
    if (!TypedHours()) {
        ShowFault(InvalidHours());
        return stay();
    }
    // Must come before ShowItem, which moves Entry to the other record and overwrites the fields.
    StoreShownFields();
    ShowItem(position);
    // The reason box is disabled for a read-only entry and could not take the focus.
    if (readOnlyMode_)
        cmdCancel_->setFocus();
    else
        cboReasons_->setFocus();
}

// Moves the record pointer, the index and the bar together; FirstFault relies on the index to know
// which entry the fields belong to. Edits worth keeping must be stored before the call.
void TfrmHolvaneRec::ShowItem(int32_t index) {
    Entry = &entryList_->GetItem(index);
    entryIndex_ = index;
    const QSignalBlocker quiet(barScroll_);
    barScroll_->setValue(index);
    ShowEntry();
}

std::optional<TfrmHolvaneRec::TEntryFault> TfrmHolvaneRec::DateFault(rtl::TDateTime date) const {
    // The first test that fails picks the message. The start and end dates themselves are allowed,
    // and an end date of 0 means there is none.
    if (date < EmpStartDate)
        return TEntryFault{TEntryFault::Date, entrymsg::kInvalidTimeOffDate,
                           entrymsg::BeforeStartMessage(DateText(EmpStartDate))};
    if (EmpEndDate != 0 && date > EmpEndDate)
        return TEntryFault{TEntryFault::Date, entrymsg::kInvalidTimeOffDate,
                           entrymsg::AfterEndMessage(DateText(EmpEndDate))};
    // With PrefEmpDaysPast at 0, today passes and yesterday is refused.
    if (date < OldestEditableDay())
        return TEntryFault{TEntryFault::Date, entrymsg::kInvalidEdit,
                           entrymsg::DaysPastMessage(PrefEmpDaysPast)};
    return std::nullopt;
}

std::optional<std::pair<int32_t, TfrmHolvaneRec::TEntryFault>> TfrmHolvaneRec::FirstFault() const {
    // Without a list the single Entry is checked as index 0.
    const int32_t count = entryList_ != nullptr ? entryList_->Count() : 1;
    for (int32_t index = 0; index < count; ++index) {
        // The shown entry is judged by its fields, the others by what they hold.
        const bool shown = entryList_ == nullptr || index == entryIndex_;
        const THolvaneRecClass& item = shown ? *Entry : entryList_->GetItem(index);
        // The date is judged before the hours, so an entry with both wrong reports its date first.
        if (auto fault = DateFault(shown ? txtDate_->Date() : item.WeekDate()))
            return std::pair{index, *fault};
        if (!(shown ? TypedHours().has_value() : item.Hours() <= kMostHours))
            return std::pair{index, InvalidHours()};
    }
    return std::nullopt;
}

// The fields belong to the shown entry, so a caller with a fault in another one has to bring that
// entry up first.
void TfrmHolvaneRec::ShowFault(const TEntryFault& fault) {
    RestoreDefaultCursor();
    ShowMessageBox(fault.Instruction, fault.Text, mkInformation, widgets::mbOK);
    if (fault.Field == TEntryFault::Date) {
        txtDate_->setFocus();
        return;
    }
    // Shown empty again, as it was left, so that OK once more does not take the 0 it showed.
    if (hoursLeftBlank_) txtHours_->clear();
    txtHours_->setFocus();
}

TfrmHolvaneRec::TEntryFault TfrmHolvaneRec::InvalidHours() {
    return {TEntryFault::Hours, entrymsg::kInvalidHours, entrymsg::kHoursNotStored};
}

void TfrmHolvaneRec::cmdOKClick() {
    // Enter in a field presses the default button without moving the focus. Moving it here makes
    // the field run its exit before anything is checked.
    cmdOK_->setFocus();
    // A field's exit that refused its text, and told the user, took the focus
    // back; the dialog may not be active again yet after its message.
    if (focusWidget() != cmdOK_) return;
    if (!txtDateExit()) return;
    if (const auto fault = FirstFault()) {
        if (entryList_ != nullptr && fault->first != entryIndex_) {
            // The fault lies in another entry, so the fields of the shown one are stored before
            // ShowItem replaces them.
            StoreShownFields();
            ShowItem(fault->first);
        }
        ShowFault(fault->second);
        return;
    }
    StoreShownFields();
    // A new entry shows the first reason without the user picking it, and cboReasonsClick has then
    // not run; the shown reason is taken over here.
    if (Entry->ReasonID() == 0) Entry->SetReasonID(cboReasons_->GetItemData(cboReasons_->currentIndex()));
    // The dialog closes only after a successful save; otherwise it stays open with the entries as
    // they are.
    if (SaveEntries()) accept();
}

// True only when everything was stored. False leaves the dialog open for another try, with the
// focus on the reason after a failed single save or a duplicate.
bool TfrmHolvaneRec::SaveEntries() {
    try {
        if (entryList_ != nullptr) {
            const int32_t failed = entryList_->SaveAll(CurrentUser);
            // A negative result means that all were saved; any other is the index of the entry
            // that failed, which is then shown.
            if (failed < 0) return true;
            ShowItem(failed);
            return false;
        }
        if (Entry->Save(CurrentUser)) return true;
        cboReasons_->setFocus();
        return false;
    } catch (const EDuplicateHVKeyError& error) {
        RestoreDefaultCursor();
        ShowMessageBox(entrymsg::kDuplicateEntry, error.what(), mkInformation, widgets::mbOK);
        cboReasons_->setFocus();
        return false;
    }
}

void TfrmHolvaneRec::cmdHelpClick() {
    ShowHelpContext(kHelpContext);
}

void TfrmHolvaneRec::chkApprovedClick() {}

}  // namespace holvane
