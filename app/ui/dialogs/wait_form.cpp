/*
 * Builds a small window with one centred message, which the caller can replace while it is
 * showing. The window flags ask for a title bar but no close button.
 */
#include "app/ui/dialogs/wait_form.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/common/vista_fonts.h"

namespace holvane {

namespace {

constexpr QSize kMessageSize(380, 48);

}  // namespace

TfrmWait::TfrmWait(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      lblWaitMsg_(new QLabel(QStringLiteral("Your PDF file is being generated.  Please wait..."), this)) {
    setObjectName("frmWait");
    setWindowTitle(QStringLiteral("Save As PDF File"));
    setFont(QFont(XPFont, 8));
    lblWaitMsg_->setObjectName("lblWaitMsg");
    lblWaitMsg_->setAlignment(Qt::AlignCenter);
    lblWaitMsg_->setWordWrap(true);
    // A fixed size makes a longer message wrap inside the label instead of widening the window.
    lblWaitMsg_->setFixedSize(kMessageSize);
    lblWaitMsg_->setFont(QFont(XPFont, 8, QFont::Bold));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWaitMsg_);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

void TfrmWait::FormCreate() {
    SetVistaFonts(*this);
}

void TfrmWait::SetMessage(const QString& message) {
    lblWaitMsg_->setText(message);
}

QString TfrmWait::Message() const {
    return lblWaitMsg_->text();
}

}  // namespace holvane
