#include "app/ui/dialogs/about_box.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/ui_resources.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

namespace {

constexpr QSize kDesignedSize(377, 377);
constexpr QSize kIconSize(64, 64);

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLabel* Notice(const char* name, const QString& text, QWidget* parent) {
    QLabel* label = NamedLabel(name, text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The version strings are stored before the body runs, as FormCreate at its end already reads
// versionLine_. Widgets get the dialog as parent, which deletes them; the label members are plain
// pointers that own nothing.
TAboutBox::TAboutBox(QWidget* owner, const std::string& fileVersion)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      versionLine_(VersionLine(fileVersion)),
      buildText_(BuildText(fileVersion)),
      programIcon_(NamedLabel("ProgramIcon", {}, this)),
      lblVersion_(NamedLabel("lblVersion", {}, this)) {
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("About"));
    setFont(QFont(XPFont, 8));
    programIcon_->setPixmap(RenderPicture(QStringLiteral(":/pictures/Program"), kIconSize));
    // QLabel has no double-click signal, so the dialog watches the picture's events itself and
    // picks the double click out in eventFilter.
    programIcon_->installEventFilter(this);

    QLabel* productName = NamedLabel("lblProductName", QStringLiteral("Holvane 2"), this);
    productName->setFont(QFont(XPFont, 26, QFont::Bold));
    QLabel* edition = NamedLabel("lblEdition", QStringLiteral("Employee"), this);
    QLabel* copyright = NamedLabel("lblCopyright", {}, this);
    copyright->setText(QString::fromStdString(
        GetVersionInfoString(QCoreApplication::applicationFilePath().toStdString(), "LegalCopyright")));
    QLabel* rights = Notice("Label3", QStringLiteral("All rights reserved."), this);
    QLabel* warning = Notice("lblWarning",
                             QStringLiteral("Warning: this program is protected by copyright law and "
                                            "international treaties.  Unauthorized reproduction or "
                                            "distribution of this program, or any portion of it, may "
                                            "result in severe civil and criminal penalties."),
                             this);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    ConnectGuarded(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Kept from the design; it does nothing.
    auto* speedButton = new widgets::TSpeedButton(this);
    speedButton->setObjectName("SpeedButton1");
    speedButton->hide();

    auto* texts = new QVBoxLayout;
    for (QWidget* text : std::initializer_list<QWidget*>{productName, edition, lblVersion_, copyright})
        texts->addWidget(text);
    auto* layout = new QGridLayout(this);
    layout->addWidget(programIcon_, 0, 0, Qt::AlignTop);
    layout->addLayout(texts, 0, 1);
    layout->addWidget(rights, 1, 0, 1, 2);
    // Row 2 holds no widget and takes the spare height, which keeps the picture and names at the
    // top and the warning, line and button at the bottom of the fixed window.
    layout->setRowStretch(2, 1);
    layout->addWidget(warning, 3, 0, 1, 2);
    layout->addWidget(bevel, 4, 0, 1, 2);
    layout->addWidget(ok, 5, 0, 1, 2, Qt::AlignHCenter);
    layout->setColumnStretch(1, 1);
    setFixedSize(kDesignedSize);
    FormCreate();
}

// Meant to run once, from the constructor: it appends the product name to the title already set,
// so "About" becomes "About" plus that name, and a second run would add the name again.
void TAboutBox::FormCreate() {
    ShowBuild = false;
    setWindowTitle(windowTitle() + " " +
                   QString::fromStdString(GetVersionInfoString(
                       QCoreApplication::applicationFilePath().toStdString(), "ProductName")));
    lblVersion_->setText(QString::fromStdString(versionLine_));
    SetVistaFonts(*this);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Qt does not support exceptions that leave an event handler, so both steps run inside
    // RunGuarded.
    RunGuarded([&] {
        QDialog::showEvent(event);
        FormActivate();
    });
}

// Set, not appended: a box activated again must not repeat the build.
void TAboutBox::FormActivate() {
    QString line = QString::fromStdString(versionLine_);
    // With a version line "Version 2.1" and a build text "45" this gives "Version 2.1   (Build
    // 45)".
    if (ShowBuild) line += QString::fromStdString("   (Build " + buildText_ + ")");
    lblVersion_->setText(line);
    RestoreDefaultCursor();
}

// DataFolder is read at the moment of the click, so a value set while the box is open counts too;
// an empty one leaves the sentence without a folder.
void TAboutBox::ProgramIconClick() {
    ShowMessageBox("Data file location", "Holvane Data files are located in: " + DataFolder, mkInformation,
                   widgets::mbOK);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    return RunGuarded(true, [&] {
        // Returning true ends the handling of the double click here; the picture's other events go
        // on to QDialog and reach the label as usual.
        if (watched == programIcon_ && event->type() == QEvent::MouseButtonDblClick) {
            ProgramIconClick();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    });
}

}  // namespace holvane
