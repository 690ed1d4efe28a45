/*
 * Asks for a folder and closes with OK only when the callback given to the constructor reports no
 * missing tables there. The folder is kept in path_, which follows the edit: typing updates it
 * through textChanged, and SetPath and the browse button write both. cmdOKClick turns away an
 * empty path, then lets CheckDataFiles call the callback and list what is missing. After either
 * refusal the dialog stays open with the focus in the edit, so the user can try again or cancel.
 */
#include "app/ui/dialogs/new_db_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "app/records/record_messages.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "platform/widgets/folder_dialog.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

using widgets::Named;

namespace {

constexpr int kDesignedWidth = 377;
constexpr int kBrowseSize = 23;

// The comma goes before a name once the list has text, so "A", "B", "C" give "A, B, C" and no
// names give an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

}  // namespace

// The window flags ask for a title bar without a close button, which leaves OK, Cancel and the
// Escape key as ways out. The callback is moved into the dialog and must stay callable as long as
// the dialog is in use.
TfrmNewDBDlg::TfrmNewDBDlg(TMissingTables missingTables, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      missingTables_(std::move(missingTables)),
      lblMessage_(
          Named("lblMessage",
                new QLabel(QStringLiteral("Holvane was unable to locate data files in the selected folder."),
                           this))),
      lblLocation_(
          Named("lblLocation", new QLabel(QStringLiteral("Where are the data files located?"), this))),
      txtNewPath_(Named("txtNewPath", new QLineEdit(this))),
      spdBrowse_(Named("spdBrowse", new widgets::TSpeedButton(this))),
      cmdOK_(Named("cmdOK", new QPushButton(QStringLiteral("OK"), this))),
      cmdCancel_(Named("cmdCancel", new QPushButton(QStringLiteral("Cancel"), this))),
      btnCreate_(
          Named("btnCreate",
                new QRadioButton(QStringLiteral("Re-create the missing data files in the following folder:"),
                                 this))),
      btnFind_(Named("btnFind",
                     new QRadioButton(
                         QStringLiteral("Use existing data files located in the following folder:"), this))) {
    setObjectName("frmNewDBDlg");
    lblMessage_->setWordWrap(true);
    spdBrowse_->setFixedSize(ScaleByDpi(kBrowseSize), ScaleByDpi(kBrowseSize));
    spdBrowse_->SetGlyph(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16));
    spdBrowse_->setToolTip(QStringLiteral("Browse for the folder"));
    cmdOK_->setDefault(true);
    // The handler also runs when SetPath fills the edit, so path_ and the visible text stay
    // together whichever side changes first.
    ConnectGuarded(txtNewPath_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { path_ = text.toStdString(); });
    ConnectGuarded(spdBrowse_, &QToolButton::clicked, this, &TfrmNewDBDlg::spdBrowseClick);
    ConnectGuarded(cmdOK_, &QPushButton::clicked, this, &TfrmNewDBDlg::cmdOKClick);
    ConnectGuarded(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(txtNewPath_, 1);
    pathRow->addWidget(spdBrowse_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    // The list type is spelled out because labels and radio buttons have different pointer types,
    // from which the compiler cannot deduce a common one.
    for (QWidget* widget : std::initializer_list<QWidget*>{lblMessage_, btnCreate_, btnFind_, lblLocation_})
        layout->addWidget(widget);
    layout->addLayout(pathRow);
    layout->addSpacing(ScaleByDpi(8));
    layout->addLayout(buttons);
    // Runs last, since it measures the finished layout.
    FormCreate();
}

// The dialog is always used to find existing files: the choice to make new
// ones belongs to the administrator edition and stays hidden.
void TfrmNewDBDlg::FormCreate() {
    setWindowTitle(QStringLiteral("Locate Holvane 2 Data Files"));
    SetVistaFonts(*this);
    btnCreate_->hide();
    btnFind_->hide();
    btnFind_->setChecked(true);
    lblLocation_->show();
    // The window is not on screen yet; Qt remembers the request and gives the edit the focus once
    // the window becomes active.
    txtNewPath_->setFocus();
    setFixedWidth(ScaleByDpi(kDesignedWidth));
    // The height is taken after the fonts are set and the radio buttons hidden, because hidden
    // widgets take no room in the layout. Taken earlier, it would include two empty rows.
    setFixedHeight(sizeHint().height());
}

void TfrmNewDBDlg::SetPath(const std::string& path) {
    // Set directly and not left to textChanged, which Qt emits only when the edit's text really
    // changes.
    path_ = path;
    txtNewPath_->setText(QString::fromStdString(path));
}

void TfrmNewDBDlg::spdBrowseClick() {
    // The folder dialog returns nullopt when no folder was chosen, and the path then stays as it
    // was.
    if (const std::optional<std::string> folder = widgets::ExecuteFolderDialog(this, path_)) SetPath(*folder);
}

void TfrmNewDBDlg::cmdOKClick() {
    // Only a path without any characters is stopped here; one made of spaces goes on to the check
    // of the data files.
    if (path_.empty()) {
        ShowMessageBox(msg::kSelectionRequired, msg::kSelectFolder, mkInformation, widgets::mbOK);
        txtNewPath_->setFocus();
        return;
    }
    if (CheckDataFiles()) accept();
}

bool TfrmNewDBDlg::CheckDataFiles() {
    // A dialog built with an empty callback accepts every non-empty path: calling an empty
    // std::function would throw, so it counts as nothing missing.
    const std::vector<std::string> missing =
        missingTables_ ? missingTables_(path_) : std::vector<std::string>{};
    if (missing.empty()) return true;
    ShowMessageBox(msg::kDataFilesNotFound,
                   "The following data files were not located in the selected folder: \r\r" +
                       JoinNames(missing) + "\r\rPlease try another folder.",
                   mkInformation, widgets::mbOK);
    txtNewPath_->setFocus();
    return false;
}

}  // namespace holvane
