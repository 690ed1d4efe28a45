/*
 * Builds the warning about a mount that caches shared files, with a link to the utility's
 * download. The constructor creates the widgets, FormCreate then sets fonts and the icon, and the
 * dialog's size is fixed last. FormCreate finds the widgets by object name, so a renamed widget
 * has to be renamed there too.
 */
#include "app/ui/startup/reg_update.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/ui/guarded_handlers.h"
#include "app/ui/startup/https_link.h"

namespace holvane {

namespace {

// The width is final, while the height is only a minimum that longer text can exceed.
constexpr QSize kDesignedClientSize(441, 241);

// Word wrap makes a label's height depend on its width, which is why the constructor asks the
// layout for the height.
QLabel* Paragraph(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QString Label1Text(const TNetworkCachingFinding& finding) {
    // Both values go into one arg call, which replaces the markers in a single pass: a mount path
    // that itself contains "%2" is shown unchanged. Two chained calls would put the option into
    // the path.
    return QStringLiteral(
               "Network settings on your computer need to be updated to ensure they are set correctly to "
               "prevent data corruption or loss when accessing Holvane 2 data files.  The share mounted at "
               "%1 uses the option \"%2\", which lets this computer cache the shared files.  You will need "
               "to mount it without that option before you can run Holvane 2.")
        .arg(QString::fromStdString(finding.Mount), QString::fromStdString(finding.Option));
}

}  // namespace

TfrmRegUpdate::TfrmRegUpdate(const TNetworkCachingFinding& finding, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmRegUpdate");
    setWindowTitle(QStringLiteral("Holvane 2"));
    auto* image = new QLabel(this);
    image->setObjectName("imgDialog");
    image->setFixedSize(32, 32);
    QLabel* label1 = Paragraph("Label1", Label1Text(finding), this);
    QLabel* label2 = Paragraph(
        "Label2",
        QStringLiteral("These changes should not affect your network access and have been recommended by "
                       "Microsoft."),
        this);
    QLabel* label3 =
        Paragraph("Label3",
                  QStringLiteral(
                      "You can find this utility on your Holvane 2 CD (in the Extras folder) or you can "
                      "download it from our web site.  Click on the Details button when starting Pathwick to "
                      "see information about the specific settings that will be updated."),
                  this);
    auto* label4 = new QLabel(QStringLiteral("Download Pathwick Utility"), this);
    label4->setObjectName("Label4");
    label4->setAlignment(Qt::AlignHCenter);
    label4->setCursor(Qt::PointingHandCursor);
    label4->setTextFormat(Qt::RichText);
    // The "#" target is only a placeholder that makes the text a link; the label does not open
    // links itself, so a click raises linkActivated and reaches Label4Click.
    label4->setText(QStringLiteral("<a href=\"#\" style=\"color: blue\">Download Pathwick Utility</a>"));
    ConnectGuarded(label4, &QLabel::linkActivated, this, &TfrmRegUpdate::Label4Click);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    ConnectGuarded(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans the rows of the three paragraphs and stays at the top beside the first.
    layout->addWidget(image, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(label1, 0, 1);
    layout->addWidget(label2, 1, 1);
    layout->addWidget(label3, 2, 1);
    layout->addWidget(label4, 3, 0, 1, 2);
    layout->addWidget(ok, 4, 0, 1, 2, Qt::AlignHCenter);
    // Spare width goes to the paragraphs, and the icon's column keeps its own width.
    layout->setColumnStretch(1, 1);
    // Has to run before the height is measured, since the font and the bold paragraph change how
    // the lines wrap.
    FormCreate();
    // The wrapped paragraphs decide the height the designed width needs.
    const int width = kDesignedClientSize.width();
    // If the paragraphs need 300 pixels at width 441, the dialog becomes 441 by 300; if they need
    // only 200, it keeps the designed 241.
    setFixedSize(width, std::max(kDesignedClientSize.height(), layout->totalHeightForWidth(width)));
}

void TfrmRegUpdate::FormCreate() {
    // Set on the dialog first, so that the labels inherit it and the bold font copied from Label2
    // below is based on it.
    setFont(QApplication::font("QMessageBox"));
    findChild<QLabel*>("imgDialog")
        ->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    QLabel* label2 = findChild<QLabel*>("Label2");
    QFont bold = label2->font();
    bold.setBold(true);
    label2->setFont(bold);
    findChild<QLabel*>("Label4")->setFont(bold);
}

void TfrmRegUpdate::Label4Click() {
    // The address is read from the settings at each click; when it is missing or not https,
    // nothing opens and the dialog stays as it is.
    OpenHttpsSetting(kLinksSection, kNetworkUtilityLink);
}

}  // namespace holvane
