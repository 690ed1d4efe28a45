#include "app/ui/startup/splash.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <utility>

#include "app/ui/common/screen_scaling.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/ui_resources.h"

namespace holvane {

namespace {

constexpr QSize kPictureSize(366, 221);
constexpr int kLabelLeft = 144;
constexpr int kLabelWidth = 209;
constexpr int kVersionTop = 100;
constexpr int kEditionTop = 125;

QLabel* OverPicture(const char* name, int pointSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("Arial"), pointSize, QFont::Bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    return label;
}

}  // namespace

TfrmSplash::TfrmSplash(const std::string& fileVersion)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      versionLine_(VersionLine(fileVersion)),
      buildText_(BuildText(fileVersion)),
      image1_(new QLabel(this)),
      lblVersion_(OverPicture("lblVersion", 16, this)),
      lblEdition_(OverPicture("lblEdition", 18, this)) {
    setObjectName("frmSplash");
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    image1_->setObjectName("Image1");
    image1_->lower();
    FormCreate();
}

void TfrmSplash::FormCreate() {
    // Start-up's hourglass is already up; the splash shows it over itself too.
    setCursor(Qt::WaitCursor);
    const QPixmap picture = RenderPicture(QStringLiteral(":/pictures/Splash"), kPictureSize);
    image1_->setPixmap(picture);
    image1_->setGeometry(QRect(QPoint(0, 0), kPictureSize));
    lblVersion_->setText(QString::fromStdString(versionLine_));
    lblEdition_->setText(QStringLiteral("Employee"));
    int left = kLabelLeft;
    int width = kLabelWidth;
    if (ScreenDpi != 96) {
        // Point sizes grow with the screen's dpi by themselves: smaller ones
        // keep the designed look.
        left = UnscaleByDpi(kLabelLeft);
        width = ScaleByDpi(kLabelWidth);
        QFont versionFont = lblVersion_->font();
        versionFont.setPointSize(11);
        lblVersion_->setFont(versionFont);
        QFont editionFont = lblEdition_->font();
        editionFont.setPointSize(14);
        lblEdition_->setFont(editionFont);
    }
    lblVersion_->setGeometry(left, kVersionTop, width, lblVersion_->sizeHint().height());
    lblEdition_->setGeometry(left, kEditionTop, width, lblEdition_->sizeHint().height());
    setFixedSize(kPictureSize);
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TfrmSplash::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QWidget::showEvent(event);
        FormActivate();
    });
}

// Set, not appended: a window shown again must not repeat the build.
void TfrmSplash::FormActivate() {
    QString line = QString::fromStdString(versionLine_);
    if (ShowBuildLine) line += QString::fromStdString("   Build " + buildText_);
    lblVersion_->setText(line);
}

namespace {

// Plain pointers, never a static owner: a window must not outlive the
// application object, as one destroyed at exit would. Start-up destroys both.
QPointer<TfrmSplash>& Shown() {
    static QPointer<TfrmSplash> frmSplash;
    return frmSplash;
}

QPointer<TfrmSplash>& Leaving() {
    static QPointer<TfrmSplash> leaving;
    return leaving;
}

}  // namespace

void ShowSplash() {
    DestroySplash();
    Shown() = new TfrmSplash;
    Shown()->ShowBuildLine = false;
    Shown()->show();
    RepaintSplash();
}

// The event loop is not running yet while the data opens.
void RepaintSplash() {
    if (!Shown()) return;
    Shown()->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Released from inside the handling of other windows' events (the main
// window's first activation), which may still reach it: it goes once they
// are done.
void ReleaseSplash() {
    if (!Shown()) return;
    Leaving() = std::exchange(Shown(), nullptr);
    Leaving()->hide();
    Leaving()->deleteLater();
}

void DestroySplash() {
    delete Shown().data();
    delete Leaving().data();
}

TfrmSplash* SplashWindow() {
    return Shown().data();
}

}  // namespace holvane
