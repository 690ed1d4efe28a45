/*
 * Builds a compact dialog of report choices for a single employee and starts the report as a
 * preview or a print. The constructor arranges controls inherited from TReportChoicesDialog into
 * two hidden panels and an empty framed column. SetReportKey then fills that column with the
 * controls the chosen report needs, so it has to be called before the dialog is of use. A click on
 * Preview or Print ends in cmdReportClick, which checks the dates and hands the key, the choices
 * and the employee to Run.
 */
#include "app/reports/windows/work_select_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "app/ui/application_globals.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/guarded_handlers.h"
#include "platform/rtl/clock.h"
#include "platform/widgets/named_widget.h"

namespace holvane {

using widgets::Named;

namespace {

void SetGlyph(QPushButton& button, const TGlyphLibrary& library, const char* name) {
    const QPixmap glyph = library.Load(name);
    if (!glyph.isNull()) button.setIcon(glyph);
}

}  // namespace

TfrmWorkSelect::TfrmWorkSelect(TReportHostServices services, QWidget* owner)
    : TReportChoicesDialog(std::move(services), "frmWorkSelect", "Workstation Report Choices",
                           {.Balances = "Include Available Time", .IncludeAll = "Include all"}, owner),
      pnlReason_(Named("pnlReason", new QWidget(this))),
      pnlAsOfDate_(Named("pnlAsOfDate", new QWidget(this))),
      Bevel1_(Named("Bevel1", new QFrame(this))),
      options_(new QVBoxLayout(Bevel1_)) {
    Bevel1_->setFrameShape(QFrame::Box);
    Bevel1_->setFrameShadow(QFrame::Sunken);

    auto* reason = new QGridLayout(pnlReason_);
    reason->setContentsMargins(0, 0, 0, 0);
    reason->addWidget(lblReason_, 0, 0);
    reason->addWidget(chkIncludeAll_, 0, 1);
    reason->addWidget(cboReasons_, 1, 0, 1, 2);
    // A widget hidden on its own account stays hidden when its parent is shown. Marking the three
    // as shown lets them appear together with pnlReason_, which is itself hidden below.
    lblReason_->show();
    cboReasons_->show();
    chkIncludeAll_->show();

    auto* asOf = new QVBoxLayout(pnlAsOfDate_);
    asOf->setContentsMargins(0, 0, 0, 0);
    auto* totals = new QLabel(QStringLiteral("Report Totals"), pnlAsOfDate_);
    QFont bold = totals->font();
    bold.setBold(true);
    totals->setFont(bold);
    asOf->addWidget(totals);
    asOf->addWidget(&DateRows(*new QWidget(pnlAsOfDate_), {{"As of", *txtAsOfDate_, *spdAsOfDate_}}));
    // Both panels stay out of sight until SetReportKey picks one of them.
    pnlReason_->hide();
    pnlAsOfDate_->hide();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {cmdPreview_, cmdPrint_}) buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton* button : {cmdHelp_, cmdClose_}) buttons->addWidget(button);
    auto* form = new QVBoxLayout(this);
    form->addWidget(Bevel1_);
    form->addLayout(buttons);

    const TGlyphLibrary library;
    // The glyph set has no preview or close glyph; those buttons show their captions.
    SetGlyph(*cmdPrint_, library, "Print16");
    SetGlyph(*cmdHelp_, library, "Help16");
    // Preview needs no printer here and stays enabled.
    cmdPrint_->setEnabled(!NoPrinter);

    ConnectGuarded(cmdPreview_, &QPushButton::clicked, this,
                   [this] { cmdReportClick(TReportDestination::Preview); });
    ConnectGuarded(cmdPrint_, &QPushButton::clicked, this,
                   [this] { cmdReportClick(TReportDestination::Print); });
    SetVistaFonts(*this);
}

TfrmWorkSelect::~TfrmWorkSelect() = default;

// Meant to be called once per dialog: it adds and shows controls but does not take away those of
// an earlier key. The order of each list is the order from top to bottom. Keys other than
// "Holvane" and "Calendar" get the as-of layout, with today as its starting date.
void TfrmWorkSelect::SetReportKey(const std::string& key) {
    reportKey_ = key;
    std::vector<QWidget*> shown;
    if (key == "Holvane") {
        shown = {pnlReportType_, pnlDates_, pnlReason_, chkReasonColors_};
        FillReasons("<All Reasons>");
        // The panel's checkbox was shown in the constructor, so this report has to hide it again;
        // its reason list already offers all reasons.
        chkIncludeAll_->hide();
    } else if (key == "Calendar") {
        shown = {pnlDates_, chkReasonColors_, chkNewMonth_, grpWeekDays_};
    } else {
        shown = {pnlAsOfDate_, pnlReason_, chkReasonColors_};
        txtAsOfDate_->SetDate(rtl::Date());
        FillReasons("<Time Taken Reasons>");
    }
    for (QWidget* widget : shown) {
        options_->addWidget(widget);
        widget->show();
    }
    // The stretch takes up the spare height and keeps the controls together at the top of the
    // frame.
    options_->addStretch();
}

void TfrmWorkSelect::cmdReportClick(TReportDestination destination) {
    // Nothing is run when the dates do not pass the check. Otherwise the employee list given to
    // Run holds one pair, the text and key set by the opener, so EmpID and EmpText must be filled
    // in before a click.
    if (!CheckDates()) return;
    Run(WorkSelectFields(reportKey_, CommonChoices(), UserRights), {{EmpText, EmpID}},
        {.Destination = destination});
}

}  // namespace holvane
