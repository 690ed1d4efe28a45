/*
 * Shows the print choices and writes them into the caller's settings on OK. ShowSetupForm drives
 * it: SetPrintRange stores the settings pointer and page count, FormShow fills the controls from
 * them, and the modal loop then runs the handlers. The radio buttons only switch the range fields,
 * while the Setup button changes the form's own printer name. Nothing reaches the print settings
 * before bbtnOKClick, which reads the controls afresh.
 */
#include "app/reports/host/setup_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <optional>

#include "app/ui/application_globals.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_file.h"
#include "app/ui/help/help_viewer.h"
#include "app/ui/preferences/printer_state.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"

namespace holvane {

namespace {

using widgets::Named;

constexpr const char* kPageDigits = "0123456789";
// Hyphen and comma allow entries such as "1-3,5"; the page and copies fields take digits alone.
constexpr const char* kSelectionChars = "0123456789-,";

// The whole text as a number, none for anything else.
std::optional<int> NumberIn(const QLineEdit& edit) {
    bool valid = false;
    // toInt also fails on overflow, so " 7 " gives 7 while "", "3a" and "99999999999" give none.
    const int number = edit.text().trimmed().toInt(&valid);
    return valid ? std::optional<int>(number) : std::nullopt;
}

// A typed character the field refuses; keys without text (arrows, Delete,
// backspace, shortcuts such as paste) pass.
bool RefusedChar(const QKeyEvent& key, const char* accepted) {
    const QString text = key.text();
    // Backspace and Ctrl combinations carry a control character or no text, so they are not
    // printable single characters and go through to the edit.
    if (text.size() != 1 || !text[0].isPrint()) return false;
    return text[0].unicode() > 127 ||
           std::string_view(accepted).find(text[0].toLatin1()) == std::string_view::npos;
}

}  // namespace

// Builds the controls and wires them, but shows no settings yet: SetPrintRange and FormShow must
// follow before the window opens. Each group box is initialised before the controls that take it
// as parent, so the member order in the class matters. Qt's parent ownership frees them all with
// the form.
TBTSetupForm::TBTSetupForm(QWidget* owner, const report::TPrinterService& printers,
                           TPrinterSetupDialog printerSetup)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      printers_(printers),
      printerSetup_(std::move(printerSetup)),
      groupBox1_(Named("GroupBox1", new QGroupBox(QStringLiteral(" Selected Printer "), this))),
      printerLabel_(Named("PrinterLabel", new QLabel(QStringLiteral("(none)"), groupBox1_))),
      rangeGB_(Named("RangeGB", new QGroupBox(QStringLiteral(" Print Range "), this))),
      allRB_(Named("AllRB", new QRadioButton(QStringLiteral("All"), rangeGB_))),
      selectionRB_(Named("SelectionRB", new QRadioButton(QStringLiteral("Selection"), rangeGB_))),
      pagesRB_(Named("PagesRB", new QRadioButton(QStringLiteral("Pages"), rangeGB_))),
      fromLabel_(Named("FromLabel", new QLabel(QStringLiteral("From"), rangeGB_))),
      fromED_(Named("FromED", new QLineEdit(rangeGB_))),
      toLabel_(Named("ToLabel", new QLabel(QStringLiteral("to"), rangeGB_))),
      toED_(Named("ToED", new QLineEdit(rangeGB_))),
      selectionLabel_(Named("SelectionLabel", new QLabel(QStringLiteral("Selection"), rangeGB_))),
      selectionED_(Named("SelectionED", new QLineEdit(rangeGB_))),
      groupBox2_(Named("GroupBox2", new QGroupBox(QStringLiteral(" Options "), this))),
      copiesLabel_(Named("CopiesLabel", new QLabel(QStringLiteral("&Copies"), groupBox2_))),
      copiesED_(Named("CopiesED", new QLineEdit(groupBox2_))),
      collateCK_(Named("CollateCK", new QCheckBox(QStringLiteral("C&ollate"), groupBox2_))),
      duplexCK_(Named("DuplexCK", new QCheckBox(QStringLiteral("&Duplex"), groupBox2_))),
      bbtnOK_(Named("bbtnOK", new QPushButton(QStringLiteral("&OK"), this))),
      cancelBB_(Named("CancelBB", new QPushButton(QStringLiteral("&Cancel"), this))),
      setupBB_(Named("SetupBB", new QPushButton(QStringLiteral("&Setup"), this))) {
    setObjectName("BTSetupForm");
    setWindowTitle(QStringLiteral("Report Setup"));
    setFont(QFont(XPFont, 8));

    (new QVBoxLayout(groupBox1_))->addWidget(printerLabel_);

    auto* range = new QGridLayout(rangeGB_);
    range->addWidget(allRB_, 0, 0);
    range->addWidget(selectionRB_, 1, 0);
    range->addWidget(pagesRB_, 2, 0);
    auto* fields = new QHBoxLayout;
    for (QWidget* field : {static_cast<QWidget*>(fromLabel_), static_cast<QWidget*>(fromED_),
                           static_cast<QWidget*>(toLabel_), static_cast<QWidget*>(toED_),
                           static_cast<QWidget*>(selectionLabel_), static_cast<QWidget*>(selectionED_)})
        fields->addWidget(field);
    range->addLayout(fields, 3, 0);
    allRB_->setChecked(true);
    copiesLabel_->setBuddy(copiesED_);

    auto* options = new QGridLayout(groupBox2_);
    options->addWidget(copiesLabel_, 0, 0);
    options->addWidget(copiesED_, 0, 1);
    options->addWidget(collateCK_, 1, 0, 1, 2);
    options->addWidget(duplexCK_, 2, 0, 1, 2);

    bbtnOK_->setDefault(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bbtnOK_);
    buttons->addWidget(cancelBB_);
    buttons->addWidget(setupBB_);
    buttons->addStretch();

    auto* layout = new QGridLayout(this);
    layout->addWidget(groupBox1_, 0, 0, 1, 2);
    layout->addWidget(rangeGB_, 1, 0);
    layout->addWidget(groupBox2_, 1, 1);
    layout->addLayout(buttons, 0, 2, 2, 1);
    // Keeps the window at its layout's size hint, so it adapts when ShowRangeControls hides one
    // set of fields and shows the other.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The filter sees a key before the edit does, which lets it drop refused characters. Pasted
    // text does not pass through it.
    for (QLineEdit* edit : {copiesED_, fromED_, toED_, selectionED_}) edit->installEventFilter(this);
    ConnectGuarded(allRB_, &QRadioButton::clicked, this, &TBTSetupForm::AllRBClick);
    ConnectGuarded(selectionRB_, &QRadioButton::clicked, this, &TBTSetupForm::SelectionRBClick);
    ConnectGuarded(pagesRB_, &QRadioButton::clicked, this, &TBTSetupForm::PagesRBClick);
    ConnectGuarded(setupBB_, &QPushButton::clicked, this, &TBTSetupForm::SetupBBClick);
    ConnectGuarded(bbtnOK_, &QPushButton::clicked, this, &TBTSetupForm::bbtnOKClick);
    ConnectGuarded(cancelBB_, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

// Sets the starting state that matches the checked All button: the selection field is visible but
// disabled, and the page fields are hidden.
void TBTSetupForm::FormCreate() {
    for (QWidget* control : {static_cast<QWidget*>(fromLabel_), static_cast<QWidget*>(fromED_),
                             static_cast<QWidget*>(toLabel_), static_cast<QWidget*>(toED_)})
        control->hide();
    selectionLabel_->setEnabled(false);
    selectionED_->setEnabled(false);
    helpContext_ = HelpContextFor(284000, 2320);
    BindHelpKey(*this, helpContext_);
    SetVistaFonts(*this);
}

// Keeps a pointer, not a copy, so the settings must outlive the form's use. Call it before
// FormShow, which otherwise shows default settings and a page count of 0.
void TBTSetupForm::SetPrintRange(report::TPrintSettings& settings, uint32_t pageCount) {
    settings_ = &settings;
    pageCount_ = pageCount;
}

// Fills the window from the settings. It is an ordinary method that Qt does not call on showing,
// so whoever opens the form must call it.
void TBTSetupForm::FormShow() {
    const std::vector<std::string> names = printers_.PrinterNames();
    hasPrinters_ = !names.empty();
    printerName_.clear();
    if (hasPrinters_ && settings_ != nullptr) {
        // The settings' own printer comes first, then the system default, then the first installed
        // one. With no name set, no default and printers "A" and "B", the window shows "A".
        printerName_ = settings_->PrinterName;
        if (printerName_.empty()) printerName_ = printers_.DefaultPrinterName();
        if (printerName_.empty()) printerName_ = names.front();
    }
    UpdatePrinterLabel();

    // The fields start with the whole report: for 12 pages "1", "12" and "1-12".
    const QString pages = QString::number(pageCount_);
    fromED_->setText(QStringLiteral("1"));
    toED_->setText(pages);
    selectionED_->setText(QStringLiteral("1-") + pages);

    const report::TPrintSettings shown = settings_ != nullptr ? *settings_ : report::TPrintSettings();
    copiesED_->setText(QString::number(shown.Copies));
    collateCK_->setChecked(shown.Collate);
    // Any two-sided mode ticks the box; which one it is stays in the settings until OK.
    duplexCK_->setChecked(shown.Duplex != report::TDuplex::Simplex);
    for (QWidget* control : {static_cast<QWidget*>(collateCK_), static_cast<QWidget*>(copiesED_),
                             static_cast<QWidget*>(copiesLabel_), static_cast<QWidget*>(duplexCK_),
                             static_cast<QWidget*>(setupBB_)})
        control->setEnabled(hasPrinters_);
}

void TBTSetupForm::UpdatePrinterLabel() {
    // The toolkit tells no printer's port, so the label names the printer alone.
    printerLabel_->setText(hasPrinters_ ? QString::fromStdString(printerName_)
                                        : QStringLiteral("No printers installed!"));
}

bool TBTSetupForm::eventFilter(QObject* watched, QEvent* event) {
    return RunGuarded(true, [&] {
        if (event->type() == QEvent::KeyPress) {
            // The filter is installed on four edits only, so whatever is not the selection field
            // is a page or copies field.
            const char* accepted = watched == selectionED_ ? kSelectionChars : kPageDigits;
            // Returning true ends the key here, and the edit never receives it.
            if (RefusedChar(static_cast<const QKeyEvent&>(*event), accepted)) return true;
        }
        return QDialog::eventFilter(watched, event);
    });
}

// Switches both visibility and enabling, because AllRBClick disables fields without hiding them;
// showing them alone would leave them grey after a change from All to Pages.
void TBTSetupForm::ShowRangeControls(bool pages, bool selection) {
    for (QWidget* control : {static_cast<QWidget*>(fromLabel_), static_cast<QWidget*>(fromED_),
                             static_cast<QWidget*>(toLabel_), static_cast<QWidget*>(toED_)}) {
        control->setVisible(pages);
        control->setEnabled(pages);
    }
    for (QWidget* control : {static_cast<QWidget*>(selectionLabel_), static_cast<QWidget*>(selectionED_)}) {
        control->setVisible(selection);
        control->setEnabled(selection);
    }
}

// Greys the range fields but leaves the last shown set in view, with its text kept for a return to
// Pages or Selection.
void TBTSetupForm::AllRBClick() {
    for (QWidget* control : {static_cast<QWidget*>(fromLabel_), static_cast<QWidget*>(fromED_),
                             static_cast<QWidget*>(toLabel_), static_cast<QWidget*>(toED_),
                             static_cast<QWidget*>(selectionLabel_), static_cast<QWidget*>(selectionED_)})
        control->setEnabled(false);
}

void TBTSetupForm::SelectionRBClick() {
    if (selectionRB_->isChecked()) ShowRangeControls(false, true);
}

void TBTSetupForm::PagesRBClick() {
    if (pagesRB_->isChecked()) ShowRangeControls(true, false);
}

// Hands the printer dialog a copy of the current choice, so a cancelled dialog changes nothing. On
// acceptance the printer name stays in the form until OK, while the program-wide
// PrinterOrientation is set at once and is not undone by this window's Cancel.
void TBTSetupForm::SetupBBClick() {
    if (!hasPrinters_) return;
    TPrinterSetupChoice choice{printerName_, PrinterOrientation};
    if (printerSetup_(this, choice)) {
        printerName_ = choice.PrinterName;
        PrinterOrientation = choice.Orientation;
    }
    UpdatePrinterLabel();
}

// Writes every choice into the caller's settings and then closes the window. With no settings
// given it only closes.
void TBTSetupForm::bbtnOKClick() {
    if (settings_ != nullptr) {
        report::TPrintSettings& settings = *settings_;
        // Resets the range first, since the settings may still hold one from an earlier run. These
        // values are also what All leaves: page 1 to the end, with no selection list.
        settings.FirstPage = 1;
        settings.LastPage = 0;
        settings.Selection.clear();
        // A selection goes over as typed, without being parsed here. For Pages, "3" to "5" gives
        // FirstPage 3 and LastPage 5, and "0" or "-2" in From is raised to 1. With "0" in the
        // second field FirstPage becomes 4294967295 and LastPage stays 0.
        if (selectionRB_->isChecked()) {
            settings.Selection = selectionED_->text().toStdString();
        } else if (pagesRB_->isChecked()) {
            // An empty or unreadable "From" starts at the first page.
            settings.FirstPage = static_cast<uint32_t>(std::max(NumberIn(*fromED_).value_or(1), 1));
            // An empty "to" runs to the end (0); one before the first page
            // holds none, so the range starts past any report's last page.
            if (const std::optional<int> to = NumberIn(*toED_); to && *to < 1)
                settings.FirstPage = std::numeric_limits<uint32_t>::max();
            else if (to)
                settings.LastPage = static_cast<uint32_t>(*to);
        }
        // Empty, unreadable or zero input leaves the former count: with 2 copies set, "0" still
        // gives 2.
        if (const std::optional<int> copies = NumberIn(*copiesED_); copies && *copies >= 1)
            settings.Copies = *copies;
        settings.Collate = collateCK_->isChecked();
        // A ticked box keeps a two-sided mode that was already set and turns only Simplex into
        // LongSide, so confirming the window unchanged does not alter the mode.
        if (!duplexCK_->isChecked())
            settings.Duplex = report::TDuplex::Simplex;
        else if (settings.Duplex == report::TDuplex::Simplex)
            settings.Duplex = report::TDuplex::LongSide;
        // Without printers the form's name is empty, so the stored one is left alone.
        if (hasPrinters_) settings.PrinterName = printerName_;
    }
    // Comes after the writes, so the settings are complete when the modal call returns Accepted.
    accept();
}

bool ShowSetupForm(QWidget* owner, const report::TPrinterService& printers, report::TPrintSettings& settings,
                   uint32_t pageCount, TPrinterSetupDialog printerSetup) {
    // The form lives only for this call, so its pointer to the settings and reference to the
    // printers end before the caller's objects do.
    TBTSetupForm form(owner, printers, std::move(printerSetup));
    form.SetPrintRange(settings, pageCount);
    form.FormShow();
    return widgets::ExecModal(form) == QDialog::Accepted;
}

}  // namespace holvane
