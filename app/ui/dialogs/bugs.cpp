/*
 * Lays out a fixed window of support contacts and opens a mail message when the address is
 * clicked. The constructor creates all widgets and connections but leaves the address label empty;
 * showEvent writes the link into it. Qt then reports a click on that link through linkActivated,
 * and the handler passes a mailto address to the desktop. The fax and voice mail numbers are plain
 * text without an action.
 */
#include "app/ui/dialogs/bugs.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <string>

#include "app/ui/common/hourglass.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/dialogs/support_contact.h"
#include "app/ui/guarded_handlers.h"
#include "platform/desktop/shell_open.h"

namespace holvane {

namespace {

QLabel* WrappedText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TfrmBugs::TfrmBugs(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), lblEmail_(new QLabel(this)) {
    setObjectName("frmBugs");
    setWindowTitle("Reporting Problems");
    auto* picture = new QLabel(this);
    picture->setObjectName("Image1");
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    lblEmail_->setObjectName("lblEmail");
    lblEmail_->setCursor(Qt::PointingHandCursor);
    lblEmail_->setTextFormat(Qt::RichText);
    // Qt emits linkActivated only while it does not open links by itself; with true here the
    // handler below would not be called.
    lblEmail_->setOpenExternalLinks(false);
    ConnectGuarded(lblEmail_, &QLabel::linkActivated, this, [] {
        // The hourglass lives until the handler returns, so it covers the whole call that opens
        // the message.
        const TScopedHourglass hourglass;
        // The std::string is needed because two character pointers cannot be added. The link text
        // that the signal carries is ignored in favour of the constant.
        desktop::OpenDocument(std::string("mailto:") + kSupportEmail);
    });

    auto* contacts = new QGridLayout;
    contacts->addWidget(new QLabel("e-mail:", this), 0, 0);
    contacts->addWidget(lblEmail_, 0, 1);
    contacts->addWidget(new QLabel("or fax:", this), 1, 0);
    contacts->addWidget(new QLabel(kSupportFax, this), 1, 1);
    contacts->addWidget(new QLabel("or voice mail:", this), 2, 0);
    contacts->addWidget(new QLabel(kSupportVoiceMail, this), 2, 1);
    contacts->setColumnStretch(1, 1);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    ConnectGuarded(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The picture spans rows 0 to 2 beside the first text, the contacts and the second text; the
    // button takes row 3 across both columns.
    layout->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(
        WrappedText("If you encounter a bug or anything that does not seem to work correctly, please let "
                    "us know about the problem so that we can fix it.  You can contact us by",
                    this),
        0, 1);
    layout->addLayout(contacts, 1, 1);
    layout->addWidget(
        WrappedText("To assist us in resolving the problem, please provide us with as much detail about "
                    "the problem as possible.  Include your name and a telephone number or e-mail "
                    "address and we will get back to you as soon as possible with the resolution.",
                    this),
        2, 1);
    layout->addWidget(ok, 3, 0, 1, 2, Qt::AlignHCenter);
    // The layout sets the window to the size its contents ask for and the user cannot drag it, so
    // a longer text or larger font needs no change here.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(420);
    SetVistaFonts(*this);
}

void TfrmBugs::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        RestoreDefaultCursor();
        // One arg call replaces both places marked %1, so the link's target and its visible text
        // cannot differ.
        lblEmail_->setText(QString("<a href=\"mailto:%1\" style=\"color: blue\">%1</a>").arg(kSupportEmail));
    });
}

}  // namespace holvane
