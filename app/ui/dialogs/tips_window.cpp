/*
 * Builds the tip window in code and runs it on a tips object that it owns. SetTipsFile has to come
 * before the window is shown, because the show event loads the file and puts the current tip into
 * the label. The paging buttons then replace that text, and the check box writes its state
 * straight into the tips object. Nothing is saved by hand: closing frees the tips object, and its
 * destructor saves the place and the choice.
 */
#include "app/ui/dialogs/tips_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/common/hourglass.h"
#include "app/ui/common/ui_messages.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/ui_resources.h"
#include "platform/desktop/engine_text.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"

namespace holvane {

using widgets::Named;

namespace {

constexpr QSize kDesignedClientSize(409, 233);
constexpr int kBandWidth = 48;
constexpr QSize kTipIconSize(32, 32);
// Buttons as wide as their captions: four controls share one narrow row.
constexpr int kButtonPadding = 16;

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
    return Named(name, new QPushButton(caption, parent));
}

// Copies the colour of the given role into the Window role, the one a plain widget's background is
// filled with, and turns that filling on. The copy does not follow a later palette change.
void FillWith(QWidget& widget, QPalette::ColorRole role) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, palette.color(role));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace

TfrmTips::TfrmTips(IUserPreferences& preferences, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      tipOfDay_(std::make_unique<TTipOfDayClass>(preferences)),
      lblTip_(Named("lblTip", new QLabel(this))),
      chkShowTips_(Named("chkShowTips", new QCheckBox(QStringLiteral("Show Tips at Startup"), this))) {
    setObjectName("frmTips");
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setFont(QFont(XPFont, 8));

    auto* band = Named("lblBackground", new QLabel(this));
    band->setFixedWidth(kBandWidth);
    FillWith(*band, QPalette::Highlight);
    auto* icon = Named("ProgramIcon", new QLabel(band));
    icon->setPixmap(RenderPicture(QStringLiteral(":/pictures/Program"), kTipIconSize));
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    bandLayout->addStretch();

    auto* page = Named("pnlTip", new QFrame(this));
    page->setFrameShape(QFrame::Panel);
    page->setFrameShadow(QFrame::Sunken);
    FillWith(*page, QPalette::Base);
    auto* heading = Named("lblDidYouKnow", new QLabel(QStringLiteral("Did you know..."), page));
    heading->setFont(QFont(XPFont, 12, QFont::Bold));
    auto* line = Named("bvlHeading", new QFrame(page));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Created in the initialiser list, before the page existed, so it has to move from the dialog
    // to the page.
    lblTip_->setParent(page);
    lblTip_->setWordWrap(true);
    lblTip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->addWidget(heading);
    text->addWidget(line);
    text->addWidget(lblTip_, 1);
    auto* pageLayout = new QHBoxLayout(page);
    // No margin at the left and top, so that the band touches the frame; the 8 pixels of spacing
    // keep the text off the band.
    pageLayout->setContentsMargins(0, 0, 8, 8);
    pageLayout->setSpacing(8);
    // The band was created on the dialog; adding it to this layout makes the page its parent.
    pageLayout->addWidget(band);
    pageLayout->addLayout(text, 1);

    QPushButton* close = Button("cmdClose", QStringLiteral("Close"), this);
    close->setDefault(true);
    ConnectGuarded(close, &QPushButton::clicked, this, &QDialog::accept);
    QPushButton* next = Button("cmdNext", QStringLiteral("Next Tip"), this);
    ConnectGuarded(next, &QPushButton::clicked, this, &TfrmTips::cmdNextClick);
    QPushButton* previous = Button("cmdPrevious", QStringLiteral("Previous Tip"), this);
    ConnectGuarded(previous, &QPushButton::clicked, this, &TfrmTips::cmdPreviousClick);
    // Kept from the design; editing the tips was never offered.
    Button("cmdEditTips", QStringLiteral("&Edit Tips..."), this)->hide();
    ConnectGuarded(chkShowTips_, &QCheckBox::clicked, this, &TfrmTips::chkShowTipsClick);

    chkShowTips_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkShowTips_);
    buttons->addStretch();
    for (QPushButton* button : {next, previous, close}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page, 1);
    layout->addLayout(buttons);
    setFixedSize(kDesignedClientSize);
    // Has to run before the buttons are measured below, as it sets the fonts the captions are
    // drawn in. A caption 60 pixels wide then gives a button of 76.
    FormCreate();
    // In the fonts the window ended with.
    for (QPushButton* button : {next, previous, close})
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + kButtonPadding);
}

// Covers a window destroyed without being closed: the tips object is still held then, and freeing
// it here saves as well.
TfrmTips::~TfrmTips() = default;

void TfrmTips::FormCreate() {
    SetVistaFonts(*this);
}

// Only stores the name; the file is read at the next show event. After closing there is no tips
// object left and the call does nothing.
void TfrmTips::SetTipsFile(const std::string& fileName) {
    if (tipOfDay_) tipOfDay_->TipsFile = fileName;
}

void TfrmTips::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        FormActivate();
    });
}

// The check box is set after LoadTips, which reads the preference behind it. setChecked raises
// toggled but not clicked, so chkShowTipsClick does not run for it.
void TfrmTips::FormActivate() {
    if (!tipOfDay_) return;
    tipsLoaded_ = tipOfDay_->LoadTips();
    lblTip_->setText(tipsLoaded_ ? desktop::FromEngineText(tipOfDay_->GetCurrentTip())
                                 : QString(kTipsLoadFailure));
    chkShowTips_->setChecked(tipOfDay_->ShowAtStartup);
    RestoreDefaultCursor();
}

// Paging a failed load would page tips that never showed: the failure text stays.
void TfrmTips::cmdNextClick() {
    if (tipsLoaded_) lblTip_->setText(desktop::FromEngineText(tipOfDay_->GetNextTip()));
}

void TfrmTips::cmdPreviousClick() {
    if (tipsLoaded_) lblTip_->setText(desktop::FromEngineText(tipOfDay_->GetPreviousTip()));
}

void TfrmTips::chkShowTipsClick() {
    if (tipOfDay_) tipOfDay_->ShowAtStartup = chkShowTips_->isChecked();
}

// Close, Escape and the title bar's close button all end here, through accept or reject. The tips
// are freed first, so the state is saved before the modal loop returns to the caller.
void TfrmTips::done(int result) {
    RunGuarded([&] {
        FormClose();
        QDialog::done(result);
    });
}

// Freeing the tips saves the place and the choice; a second close saves nothing more.
void TfrmTips::FormClose() {
    tipOfDay_.reset();
    // The paging handlers test only this flag before they use the tips object, so it must fall
    // together with the pointer.
    tipsLoaded_ = false;
}

// The returned function holds the preferences by reference, so they must outlive it. Each call
// builds a new window, which is gone, with its state saved, when the call returns.
std::function<void(QWidget& owner, const std::string& tipFile)> TipsOpener(IUserPreferences& preferences) {
    return [&preferences](QWidget& owner, const std::string& tipFile) {
        TfrmTips tips(preferences, &owner);
        tips.SetTipsFile(tipFile);
        widgets::ExecModal(tips);
    };
}

}  // namespace holvane
