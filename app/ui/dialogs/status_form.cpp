/*
 * Shows the status texts of a running report and turns one button into either an abort or a
 * confirmation. SetReportSystem hooks the label to the writer and handles pending events after
 * each text, which lets a click through while the report is being made. Until WaitForOK is called,
 * a click aborts the writer; afterwards it ends the event loop in which WaitForOK waits.
 */
#include "app/ui/dialogs/status_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"

namespace holvane {

namespace {

// A fixed size keeps the window, which fits itself to its contents, from changing width with each
// status text.
constexpr QSize kStatusLabelSize(260, 24);

}  // namespace

TBTStatusForm::TBTStatusForm(QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      statusLabel_(new QLabel(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName("BTStatusForm");
    setWindowTitle(QStringLiteral("Report Status"));
    setFont(QFont(XPFont, 8));
    statusLabel_->setObjectName("StatusLabel");
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setFixedSize(kStatusLabelSize);
    statusLabel_->setFont(QFont(XPFont, 10, QFont::Bold));
    cancelButton_->setObjectName("CancelButton");
    cancelButton_->setDefault(true);
    ConnectGuarded(cancelButton_, &QPushButton::clicked, this, &TBTStatusForm::CancelButtonClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(cancelButton_, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

void TBTStatusForm::FormCreate() {
    SetVistaFonts(*this);
    QFont font = statusLabel_->font();
    font.setFamily(VistaFont);
    // Family and size are changed on a copy of the label's font, so its bold setting carries over.
    font.setPointSize(font.pointSize() + 1);
    statusLabel_->setFont(font);
}

void TBTStatusForm::SetReportSystem(report::TPageWriter& writer) {
    writer_ = &writer;
    // The writer keeps a callback that uses this form, so the form must exist for as long as the
    // writer reports. The writer is not owned here.
    writer.OnStatus = [this](const std::string& text) {
        statusLabel_->setText(QString::fromStdString(text));
        QCoreApplication::processEvents();
    };
}

void TBTStatusForm::WaitForOK() {
    cancelButton_->setText(QStringLiteral("Ok"));
    // Set before the loop starts, because the click that ends the loop is told from an abort by
    // this flag. done_ is never cleared, so a later call returns at once.
    waitingForOK_ = true;
    if (!done_) waitLoop_.exec();
}

void TBTStatusForm::CancelButtonClick() {
    if (!waitingForOK_) {
        // The click can arrive from inside OnStatus, so Abort may run while the writer is still in
        // its own status call. The window stays open, and without a writer nothing happens.
        if (writer_ != nullptr) writer_->Abort();
        return;
    }
    done_ = true;
    waitLoop_.quit();
}

void TBTStatusForm::reject() {
    // QDialog::reject is not called, so Escape does not hide the window; it aborts or confirms
    // just as a click would.
    RunGuarded([&] { cancelButton_->click(); });
}

}  // namespace holvane
