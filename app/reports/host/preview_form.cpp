/*
 * Shows a finished report snapshot in a window, from which it can be paged, zoomed, printed and
 * saved. The commands are QActions that the toolbar, menus and pop-up all trigger. The renderer
 * scrollBox1_ owns the current page and zoom; handlers only ask it to change, and its callbacks
 * refresh the edits, the status text and the enabled commands. Keys typed in the edits or the
 * renderer arrive through eventFilter, others through keyPressEvent, and both try FormKeyDown and
 * then FormKeyPress. StartPreview supplies the snapshot, which printing and saving read again.
 */
#include "app/reports/host/preview_form.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "app/reports/host/report_host.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/exception_report.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/shell_folder_path.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_file.h"
#include "app/ui/help/help_viewer.h"
#include "platform/desktop/special_folders.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

namespace {

using widgets::Named;

// The characters the window lets through to its edits or uses as commands.
constexpr std::string_view kPassedChars = "eEbBwWfFnNpP+-01234567890.";

// The toolbar's buttons from the left.
constexpr std::array<const char*, 11> kToolbarButtons = {
    "SBZoomIn",   "SBZoomOut",  "SBZoomPageWidth", "SBZoomPage", "SBFirstPage", "SBPrevPage",
    "SBNextPage", "SBLastPage", "SBPrint",         "SBExport",   "SBDone"};

// Button sizes of the toolbar styles with small glyphs and with large ones.
constexpr int kSmallButton = 27;
constexpr int kLargeButton = 36;
constexpr int kCaptionExtra = 40;
constexpr int kEditWidth = 40;

// What each filter of the save dialog writes, from 1.
constexpr std::array<TReportFileKind, 4> kSaveKinds = {TReportFileKind::PDF, TReportFileKind::RTF,
                                                       TReportFileKind::TXT, TReportFileKind::HTML};

// A file the user may not replace: one marked read-only, or one that cannot
// be opened for writing. The mark counts for every user, so a file another
// program protects is left alone even by an administrator.
bool FileBusy(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    // A new name is never busy; a folder that cannot be written shows only when the report is
    // rendered.
    if (!file.exists()) return false;
    // The mark is read before the open, so a read-only file is refused even where opening it would
    // succeed. ReadWrite does not empty an existing file, and the QFile closes it again on return.
    return !file.permissions().testFlag(QFileDevice::WriteOwner) || !file.open(QIODevice::ReadWrite);
}

// Whole numbers only: " 12 " gives 12, while an empty text, "abc" or "2.5" gives none. Zero and
// negative numbers do come through, and GotoValidPage drops them.
std::optional<int64_t> NumberIn(const QString& text) {
    bool valid = false;
    const int64_t number = text.trimmed().toLongLong(&valid);
    return valid ? std::optional<int64_t>(number) : std::nullopt;
}

}  // namespace

// The order of the steps matters: actions come first because buttons and menus take their
// pointers, and FormCreate comes last because it measures and places widgets that must exist by
// then. The widgets and actions have Qt parents, so they are destroyed with the window.
TBTPreviewForm::TBTPreviewForm(QWidget* owner, TPreviewServices services)
    : QDialog(owner, Qt::Window),
      services_(std::move(services)),
      panel2_(Named("Panel2", new QWidget(this))),
      scrollBox1_(Named("ScrollBox1", new report::TPreviewRenderer(this))),
      zoomEdit_(Named("ZoomEdit", new QLineEdit(panel2_))),
      pageEdit_(Named("PageEdit", new QLineEdit(panel2_))),
      pageLabel_(Named("PageLabel", new QLabel(QStringLiteral("of 1"), panel2_))),
      sbarMain_(Named("sbarMain", new QStatusBar(this))),
      popupMenu1_(Named("PopupMenu1", new QMenu(this))) {
    setObjectName("BTPreviewForm");
    setWindowTitle(QStringLiteral("Report Preview"));
    setFont(QFont(XPFont, 8));
    // Read from the member, since the parameter has been moved from.
    printSettings_.PrinterName = services_.PrinterName;

    actnFile_Print_ = MakeAction("actnFile_Print", QStringLiteral("&Print"), QStringLiteral("Print report"),
                                 QKeySequence(Qt::CTRL | Qt::Key_P), &TBTPreviewForm::actnFile_PrintExecute);
    actnFile_Save_ = MakeAction("actnFile_Save", QStringLiteral("Save As"), QStringLiteral("Save report"),
                                QKeySequence(Qt::CTRL | Qt::Key_S), &TBTPreviewForm::actnFile_SaveExecute);
    actnFile_Exit_ = MakeAction("actnFile_Exit", QStringLiteral("E&xit"), QStringLiteral("Exit viewer"), {},
                                &TBTPreviewForm::actnFile_ExitExecute);
    actnPage_First_ =
        MakeAction("actnPage_First", QStringLiteral("First Page"), QStringLiteral("Move to first page"),
                   QKeySequence(Qt::CTRL | Qt::Key_Home), &TBTPreviewForm::actnPage_FirstExecute);
    actnPage_Previous_ = MakeAction(
        "actnPage_Previous", QStringLiteral("Previous Page"), QStringLiteral("Move to previous page"),
        QKeySequence(Qt::CTRL | Qt::Key_PageUp), &TBTPreviewForm::actnPage_PreviousExecute);
    actnPage_Next_ =
        MakeAction("actnPage_Next", QStringLiteral("Next Page"), QStringLiteral("Move to next page"),
                   QKeySequence(Qt::CTRL | Qt::Key_PageDown), &TBTPreviewForm::actnPage_NextExecute);
    actnPage_Last_ =
        MakeAction("actnPage_Last", QStringLiteral("Last Page"), QStringLiteral("Move to last page"),
                   QKeySequence(Qt::CTRL | Qt::Key_End), &TBTPreviewForm::actnPage_LastExecute);
    actnPage_GotoPage_ = MakeAction(
        "actnPage_GotoPage", QStringLiteral("&Go to Page #"), QStringLiteral("Go to specified page"),
        QKeySequence(Qt::CTRL | Qt::Key_G), &TBTPreviewForm::actnPage_GotoPageExecute);
    // Zooming in and out has no shortcut here; the + and - keys reach the renderer through
    // FormKeyPress.
    actnZoom_In_ = MakeAction("actnZoom_In", QStringLiteral("Zoom &In"), QStringLiteral("Zoom In (+)"), {},
                              &TBTPreviewForm::actnZoom_InExecute);
    actnZoom_Out_ = MakeAction("actnZoom_Out", QStringLiteral("Zoom &Out"), QStringLiteral("Zoom Out (-)"),
                               {}, &TBTPreviewForm::actnZoom_OutExecute);
    actnZoom_PageWidth_ = MakeAction(
        "actnZoom_PageWidth", QStringLiteral("Zoom Page &Width"), QStringLiteral("Zoom to fit page width"),
        QKeySequence(Qt::CTRL | Qt::Key_W), &TBTPreviewForm::actnZoom_PageWidthExecute);
    actnZoom_Page_ =
        MakeAction("actnZoom_Page", QStringLiteral("Zoom &Page"), QStringLiteral("Zoom to fit page"),
                   QKeySequence(Qt::CTRL | Qt::Key_F), &TBTPreviewForm::actnZoom_PageExecute);

    // ArrangeToolbar finds the buttons by these names, so a name in kToolbarButtons needs a button
    // made here under the same name, and a new button needs an entry there to be placed.
    MakeButton("SBZoomIn", actnZoom_In_, {});
    MakeButton("SBZoomOut", actnZoom_Out_, {});
    MakeButton("SBZoomPageWidth", actnZoom_PageWidth_, {});
    MakeButton("SBZoomPage", actnZoom_Page_, {});
    MakeButton("SBFirstPage", actnPage_First_, {});
    MakeButton("SBPrevPage", actnPage_Previous_, {});
    MakeButton("SBNextPage", actnPage_Next_, {});
    MakeButton("SBLastPage", actnPage_Last_, {});
    MakeButton("SBPrint", actnFile_Print_, {});
    MakeButton("SBExport", actnFile_Save_, QStringLiteral("Save report as"));
    // The caption makes ArrangeToolbar widen this button and show the text beside its glyph.
    MakeButton("SBDone", actnFile_Exit_, {})->SetCaption(QStringLiteral("&Close"));

    auto* zoomLabel = Named("ZoomEditLabel", new QLabel(QStringLiteral("Zoom %"), panel2_));
    zoomLabel->setBuddy(zoomEdit_);
    zoomEdit_->setToolTip(QStringLiteral("Zoom Percentage"));
    auto* pageEditLabel = Named("PageEditLabel", new QLabel(QStringLiteral("Page "), panel2_));
    pageEditLabel->setBuddy(pageEdit_);
    pageEdit_->setToolTip(QStringLiteral("Select Report Page"));

    // NDRPreviewPageChange looks this label up by its name to write the page position.
    auto* statusText = Named("sbarMainText", new QLabel(sbarMain_));
    sbarMain_->addWidget(statusText, 1);
    sbarMain_->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(BuildMenus());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel2_);
    layout->addWidget(scrollBox1_, 1);
    layout->addWidget(sbarMain_);

    // Keys go to the focused child first. Filtering these three lets the window treat a key as a
    // command before an edit inserts it or the renderer scrolls by itself.
    for (QObject* watched : {static_cast<QObject*>(zoomEdit_), static_cast<QObject*>(pageEdit_),
                             static_cast<QObject*>(scrollBox1_)})
        watched->installEventFilter(this);
    FormCreate();
}

TBTPreviewForm::~TBTPreviewForm() = default;

QAction* TBTPreviewForm::MakeAction(const char* name, const QString& caption, const QString& hint,
                                    const QKeySequence& keys, void (TBTPreviewForm::*handler)()) {
    auto* action = Named(name, new QAction(caption, this));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window makes its shortcut work wherever the focus is inside it, and
    // puts it in the actions() list that IsActionShortcut searches.
    addAction(action);
    ConnectGuarded(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

widgets::TSpeedButton* TBTPreviewForm::MakeButton(const char* name, QAction* action, const QString& hint) {
    auto* button = Named(name, new widgets::TSpeedButton(panel2_));
    button->setToolTip(hint.isEmpty() ? action->toolTip() : hint);
    ConnectGuarded(button, &QToolButton::clicked, action, &QAction::trigger);
    // Only changes are passed on. That is enough because a new action and a new button both start
    // enabled, so the two agree from the beginning.
    ConnectGuarded(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    return button;
}

QMenuBar* TBTPreviewForm::BuildMenus() {
    auto* menuBar = Named("MainMenu1", new QMenuBar(this));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addActions({actnFile_Save_, actnFile_Print_});
    file->addSeparator();
    file->addAction(actnFile_Exit_);
    QMenu* page = menuBar->addMenu(QStringLiteral("&Page"));
    page->addActions({actnPage_First_, actnPage_Previous_, actnPage_Next_, actnPage_Last_});
    page->addSeparator();
    page->addAction(actnPage_GotoPage_);
    QMenu* zoom = menuBar->addMenu(QStringLiteral("&Zoom"));
    zoom->addActions({actnZoom_In_, actnZoom_Out_});
    zoom->addSeparator();
    zoom->addActions({actnZoom_Page_, actnZoom_PageWidth_});

    // The pop-up names some commands its own way.
    const auto popupItem = [this](const QString& caption, QAction* action) {
        // The entry is an action of its own that triggers the real one, so its caption can differ,
        // as "Zoom &Full Page" does, without changing the menu bar.
        ConnectGuarded(popupMenu1_->addAction(caption), &QAction::triggered, action, &QAction::trigger);
    };
    popupItem(QStringLiteral("Zoom &In"), actnZoom_In_);
    popupItem(QStringLiteral("Zoom &Out"), actnZoom_Out_);
    popupItem(QStringLiteral("Zoom Page &Width"), actnZoom_PageWidth_);
    popupItem(QStringLiteral("Zoom &Full Page"), actnZoom_Page_);
    popupMenu1_->addSeparator();
    popupItem(QStringLiteral("&Print"), actnFile_Print_);
    // With this policy Qt emits the signal connected below instead of handling the menu request
    // itself. The point it passes is in the widget's coordinates, hence mapToGlobal.
    scrollBox1_->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(scrollBox1_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { popupMenu1_->popup(scrollBox1_->mapToGlobal(at)); });
    return menuBar;
}

void TBTPreviewForm::FormCreate() {
    helpContext_ = HelpContextFor(283000, 2310);
    BindHelpKey(*this, helpContext_);
    SetVistaFonts(*this);
    // Measured in the fonts the window ends with.
    ArrangeToolbar();
    // Connected before StartPreview renders anything, so the first page and zoom changes already
    // reach the edits and the commands.
    scrollBox1_->OnPageChange = [this] { NDRPreviewPageChange(); };
    scrollBox1_->OnZoomChange = [this] { NDRPreviewZoomChange(); };
    // Called by hand once, so the edit shows the starting zoom before any change has been
    // reported.
    NDRPreviewZoomChange();
}

// Places the buttons from left to right, then the two captioned edits and the page count after the
// last button. The panel has no layout, so these positions are the only ones its children get.
void TBTPreviewForm::ArrangeToolbar() {
    const TGlyphLibrary library;
    const bool large = PrefToolBar >= 2;
    const int side = ScaleByDpi(large ? kLargeButton : kSmallButton);
    const int top = ScaleByDpi(4);
    int left = ScaleByDpi(4);
    for (const char* name : kToolbarButtons) {
        auto* button = panel2_->findChild<widgets::TSpeedButton*>(name);
        const int width = side + (button->Caption().isEmpty() ? 0 : kCaptionExtra);
        button->setGeometry(left, top, width, side);
        left += width;
        button->SetFlat(!PrefShowButtonBorder);
        if (large)
            LoadLargeGlyph(*button, library);
        else
            LoadSmallGlyph(*button, library);
        if (!button->Caption().isEmpty()) button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    panel2_->setFixedHeight(side + ScaleByDpi(11));
    // Centres the edits on the buttons: with top 4, side 36 and an edit 22 high, the edit starts
    // at 4 + (36 - 22) / 2 = 11.
    const int editTop = top + (side - zoomEdit_->sizeHint().height()) / 2;
    const int editWidth = ScaleByDpi(kEditWidth);
    auto* zoomLabel = panel2_->findChild<QLabel*>("ZoomEditLabel");
    auto* pageEditLabel = panel2_->findChild<QLabel*>("PageEditLabel");
    // Each edit follows its caption, so a caption wider than designed moves
    // the edit instead of lying under it.
    int next = left + ScaleByDpi(8);
    for (auto [label, edit] : {std::pair{zoomLabel, zoomEdit_}, std::pair{pageEditLabel, pageEdit_}}) {
        label->adjustSize();
        label->move(next, editTop + ScaleByDpi(4));
        // QRect::right() is the last pixel inside, so 1 is added to reach the first free one: a
        // label at 400 that is 40 wide has right() 439, and at normal scale the edit starts at 439
        // + 1 + 3 = 443.
        edit->setGeometry(label->geometry().right() + 1 + ScaleByDpi(3), editTop, editWidth,
                          zoomEdit_->sizeHint().height());
        next = edit->geometry().right() + 1 + ScaleByDpi(8);
    }
    pageLabel_->move(pageEdit_->geometry().right() + ScaleByDpi(10), editTop + ScaleByDpi(4));
}

// Only the address is kept, and printing and saving read through it later, so the caller must keep
// the snapshot alive as long as the window can be used.
void TBTPreviewForm::StartPreview(const report::TSnapshotStream& snapshot) {
    snapshot_ = &snapshot;
    scrollBox1_->Render(snapshot);
}

void TBTPreviewForm::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        // Sets the commands before the window appears, so they are right even if no page change
        // has been reported.
        UpdateActions();
        QDialog::showEvent(event);
    });
}

void TBTPreviewForm::UpdateActions() {
    // Page 1 of 1 disables all four moves, page 2 of 3 enables them all, and a count of 0 leaves
    // the forward moves disabled.
    const uint32_t page = scrollBox1_->CurrentPage();
    const uint32_t count = scrollBox1_->PageCount();
    actnPage_First_->setEnabled(page > 1);
    actnPage_Previous_->setEnabled(page > 1);
    actnPage_Next_->setEnabled(page < count);
    actnPage_Last_->setEnabled(page < count);
    actnFile_Print_->setEnabled(!NoPrinter);
}

void TBTPreviewForm::NDRPreviewPageChange() {
    const QString page = QString::number(scrollBox1_->CurrentPage());
    const QString count = QString::number(scrollBox1_->PageCount());
    // Setting the text moves nothing: the page edit is read only when it loses the focus or on
    // Enter.
    pageEdit_->setText(page);
    pageLabel_->setText(QStringLiteral("of ") + count);
    // No layout sizes this label, so it has to grow with its text; otherwise "of 120" would be cut
    // to the room of "of 1".
    pageLabel_->resize(pageLabel_->fontMetrics().horizontalAdvance(pageLabel_->text()) + 8,
                       pageLabel_->sizeHint().height());
    sbarMain_->findChild<QLabel*>("sbarMainText")
        ->setText(QStringLiteral("Page ") + page + QStringLiteral(" of ") + count);
    UpdateActions();
}

void TBTPreviewForm::NDRPreviewZoomChange() {
    // Shown with one decimal, so 66.666 reads 66.7. QString::number writes a decimal point
    // whatever the locale, which ZoomEditExit can read back.
    zoomEdit_->setText(QString::number(scrollBox1_->Zoom(), 'f', 1));
}

// Moves to a page typed by the user and ignores one out of range. The number stays 64 bits wide
// until it has been compared: narrowed first, 4294967297 would wrap to page 1. Skipping the
// current page saves a needless redraw.
void TBTPreviewForm::GotoValidPage(int64_t page) {
    if (page < 1 || page > scrollBox1_->PageCount() || page == scrollBox1_->CurrentPage()) return;
    scrollBox1_->GotoPage(static_cast<uint32_t>(page));
}

void TBTPreviewForm::actnFile_ExitExecute() {
    close();
}

void TBTPreviewForm::actnPage_FirstExecute() {
    const TScopedHourglass hourglass;
    scrollBox1_->FirstPage();
}

void TBTPreviewForm::actnPage_PreviousExecute() {
    // No range test here or in the next handler: UpdateActions disables these actions at the first
    // and last page, and a disabled action does not trigger. FormKeyPress calls the renderer
    // directly and so tests the range itself.
    scrollBox1_->PrevPage();
}

void TBTPreviewForm::actnPage_NextExecute() {
    scrollBox1_->NextPage();
}

void TBTPreviewForm::actnPage_LastExecute() {
    scrollBox1_->LastPage();
}

void TBTPreviewForm::actnZoom_InExecute() {
    scrollBox1_->ZoomIn();
}

void TBTPreviewForm::actnZoom_OutExecute() {
    scrollBox1_->ZoomOut();
}

void TBTPreviewForm::actnZoom_PageWidthExecute() {
    scrollBox1_->ZoomPageWidth();
}

void TBTPreviewForm::actnZoom_PageExecute() {
    scrollBox1_->ZoomPage();
}

void TBTPreviewForm::actnPage_GotoPageExecute() {
    QInputDialog box(this);
    box.setObjectName("GotoPageBox");
    box.setWindowTitle(QStringLiteral("Go to Page"));
    box.setLabelText(QStringLiteral("Enter page to move to:"));
    box.setTextValue(QString::number(scrollBox1_->CurrentPage()));
    if (widgets::ExecModal(box) != QDialog::Accepted) return;
    // Follows the same path as the page edit, so text that is no whole number, or a page that does
    // not exist, changes nothing.
    if (const std::optional<int64_t> page = NumberIn(box.textValue())) GotoValidPage(*page);
}

// Runs on Enter and again when the edit loses the focus. The second run does no harm, because the
// page is then the current one and GotoValidPage ignores it.
void TBTPreviewForm::PageEditExit() {
    if (const std::optional<int64_t> page = NumberIn(pageEdit_->text())) GotoValidPage(*page);
}

void TBTPreviewForm::ZoomEditExit() {
    bool valid = false;
    const double zoom = zoomEdit_->text().trimmed().toDouble(&valid);
    // A zoom equal to the current one is left alone, so passing through the edit with a whole zoom
    // such as 100 does not draw the page again.
    if (valid && zoom != scrollBox1_->Zoom()) scrollBox1_->SetZoom(zoom);
}

// Selects the whole text of both edits, so digits typed next replace the old number instead of
// being added to it.
void TBTPreviewForm::SelectEdits() {
    zoomEdit_->selectAll();
    pageEdit_->selectAll();
}

void TBTPreviewForm::actnFile_PrintExecute() {
    // Tested here as well, because the action's enabled state dates from the last UpdateActions
    // and NoPrinter may have changed since.
    if (snapshot_ == nullptr || NoPrinter) return;
    try {
        // Inside the try, so a failure to read the snapshot is reported in the same way as one of
        // the printing itself.
        const report::TSnapshotReader pages(*snapshot_);
        // Without a Setup service the report goes out with the settings as they stand; a Setup
        // that answers false ends the command before anything is sent.
        if (services_.Setup && !services_.Setup(this, printSettings_, pages.PageCount())) return;
        // The print layer lays out copies and collation itself, so the
        // report goes out once whatever the printer can do.
        if (services_.Send)
            services_.Send(pages, printSettings_);
        else
            report::RenderPrinter(pages, printSettings_);
    } catch (const std::exception& error) {
        ReportException(error);
    }
}

namespace {

// The user's documents folder, or his home folder when it does not exist:
// a folder the dialog cannot open would leave it in the working folder, and
// saving a report is no reason to create one.
std::string SaveFolder() {
    std::string documents;
    GetShellFolderPath(desktop::CSIDL_PERSONAL, documents);
    if (!documents.empty() && QFileInfo(QString::fromStdString(documents)).isDir()) return documents;
    return QDir::homePath().toStdString();
}

}  // namespace

void TBTPreviewForm::actnFile_SaveExecute() {
    const std::string documents = SaveFolder();
    // The dialog answers a filter number that SaveAs turns into a file kind, so the filters in
    // kPreviewSaveFilter have to stand in the order of kSaveKinds: PDF, RTF, TXT, HTML.
    const widgets::TFileDialogResult chosen = widgets::ExecuteFileDialog(this, {.OpenDialog = false,
                                                                                .Title = "Save Report As",
                                                                                .DefaultExt = "pdf",
                                                                                .Filter = kPreviewSaveFilter,
                                                                                .FilterIndex = 1,
                                                                                .InitialDir = documents,
                                                                                .OverwritePrompt = true});
    if (chosen.Chosen) SaveAs(chosen.FilterIndex, chosen.FileName);
}

void TBTPreviewForm::SaveAs(int32_t filterIndex, const std::string& fileName) {
    // Filter numbers start at 1, so 1 to 4 are valid and 2 picks kSaveKinds[1], RTF; 0 or 5 writes
    // nothing.
    if (snapshot_ == nullptr || filterIndex < 1 || filterIndex > static_cast<int32_t>(kSaveKinds.size()))
        return;
    // Checked before rendering, so the user is told to close the other program or choose another
    // name instead of getting a general error report.
    if (FileBusy(fileName)) {
        ShowMessageBox(
            "File busy error",
            "The report information cannot be  saved to " + fileName +
                " because it is currently in use by another program.  Please try closing the other "
                "program or saving to a different file name.",
            mkInformation, widgets::mbOK);
        return;
    }
    try {
        // Declared inside the try, so it is destroyed before the handler below runs and reports
        // the error.
        const TScopedHourglass hourglass;
        RenderReportFile(kSaveKinds[static_cast<size_t>(filterIndex - 1)],
                         report::TSnapshotReader(*snapshot_), fileName);
    } catch (const std::exception& error) {
        ReportException(error);
    }
}

bool TBTPreviewForm::IsActionShortcut(const QKeyEvent& key) const {
    // Holds the key together with its modifiers, so Ctrl+Home matches the first-page action while
    // Home alone does not. Actions without a shortcut are passed over.
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : actions())
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed) return true;
    return false;
}

bool TBTPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    return RunGuarded(true, [&] {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                // The window's shortcuts win over the edits' own use of the keys.
                if (IsActionShortcut(static_cast<const QKeyEvent&>(*event))) {
                    // Qt asks the focused widget before it tries shortcuts, and an edit that
                    // accepted the key would keep it. Ignored and held back from the edit,
                    // Ctrl+Home goes to the first page instead of moving the text cursor.
                    event->ignore();
                    return true;
                }
                break;
            case QEvent::KeyPress: {
                const auto& key = static_cast<const QKeyEvent&>(*event);
                // A true from either keeps the key from the child. What both refuse, such as
                // digits, Backspace or Tab, goes on to it as usual.
                if (FormKeyDown(key) || FormKeyPress(key, watched)) return true;
                break;
            }
            // The typed number is applied when its edit is left. The event is not swallowed,
            // because the edit still has to handle its own loss of focus.
            case QEvent::FocusOut:
                if (watched == pageEdit_) PageEditExit();
                if (watched == zoomEdit_) ZoomEditExit();
                break;
            default:
                break;
        }
        return QDialog::eventFilter(watched, event);
    });
}

void TBTPreviewForm::keyPressEvent(QKeyEvent* event) {
    RunGuarded([&] {
        // Gets keys typed while a child outside the filter has the focus, and those a filtered
        // child passes up unused. A command key was already swallowed by the filter, so it does
        // not run twice. With the window as target, neither edit's special cases apply.
        if (!FormKeyDown(*event) && !FormKeyPress(*event, this)) QDialog::keyPressEvent(event);
    });
}

// Scrolls one step and turns the page only when the bar already stands at its end. A page that
// fits the window has equal minimum and maximum, so there each press turns the page.
void TBTPreviewForm::ScrollVertically(int direction, bool screens) {
    QScrollBar& bar = *scrollBox1_->verticalScrollBar();
    const int step = screens ? bar.pageStep() : bar.singleStep();
    if (direction < 0) {
        if (bar.value() > bar.minimum()) {
            // setValue keeps to the bar's range: downwards, 480 of 500 with a step of 100 stops at
            // 500, and only the next press turns the page.
            bar.setValue(bar.value() - step);
        } else if (scrollBox1_->CurrentPage() > 1) {
            scrollBox1_->PrevPage();
            // Going back opens the earlier page at its bottom, and going forward opens the next
            // one at its top, so reading continues where it left off.
            bar.setValue(bar.maximum());
        }
    } else if (bar.value() < bar.maximum()) {
        bar.setValue(bar.value() + step);
    } else if (scrollBox1_->CurrentPage() < scrollBox1_->PageCount()) {
        scrollBox1_->NextPage();
        bar.setValue(bar.minimum());
    }
}

bool TBTPreviewForm::FormKeyDown(const QKeyEvent& key) {
    // Qt's keypad modifier is left out, so the arrow and paging keys of the numeric pad count as
    // plain keys too.
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plainOrCtrl = modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
    QScrollBar& vertical = *scrollBox1_->verticalScrollBar();
    QScrollBar& horizontal = *scrollBox1_->horizontalScrollBar();
    switch (key.key()) {
        case Qt::Key_Escape:
            actnFile_ExitExecute();
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // With Shift or Alt the key is passed on, so Shift+Home, for example, still selects
            // text in an edit, while Home alone scrolls the page.
            if (!plainOrCtrl) return false;
            ScrollVertically(key.key() == Qt::Key_PageUp || key.key() == Qt::Key_Up ? -1 : 1,
                             key.key() == Qt::Key_PageUp || key.key() == Qt::Key_PageDown);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!plainOrCtrl) return false;
            vertical.setValue(key.key() == Qt::Key_Home ? vertical.minimum() : vertical.maximum());
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Ctrl scrolls by a line and Ctrl+Shift by a page. Any other combination leaves 0 and
            // is passed on, so plain arrows still move the text cursor in an edit.
            int step = 0;
            if (modifiers == Qt::ControlModifier) step = horizontal.singleStep();
            if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) step = horizontal.pageStep();
            if (step == 0) return false;
            horizontal.setValue(horizontal.value() + (key.key() == Qt::Key_Left ? -step : step));
            return true;
        }
        default:
            return false;
    }
}

// Handles Enter and typed characters; true means the key is used up. Letters, + and - act as
// commands even inside the edits, so the edits can receive only digits and, for the zoom, a
// decimal point.
bool TBTPreviewForm::FormKeyPress(const QKeyEvent& key, QObject* target) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (target == pageEdit_) PageEditExit();
        if (target == zoomEdit_) ZoomEditExit();
        // Enter outside the two edits is left to the focused widget or the dialog. In an edit it
        // applies the number and is swallowed, so QDialog does not act on it as well.
        if (target != pageEdit_ && target != zoomEdit_) return false;
        static_cast<QLineEdit*>(target)->selectAll();
        return true;
    }
    const QString text = key.text();
    // Backspace, Tab and function keys yield no printable character, and Ctrl combinations are not
    // text; they are passed on so that editing and copying keep working.
    if (text.size() != 1 || !text[0].isPrint() || (key.modifiers() & Qt::ControlModifier)) return false;
    const char typed = text[0].unicode() < 128 ? static_cast<char>(text[0].unicode()) : '\0';
    // Tested before kPassedChars, which does not contain it and would have it swallowed as an
    // unknown letter.
    if (typed == 'x') {
        actnFile_Exit_->trigger();
        return true;
    }
    // Other characters are swallowed without effect, so a "q" never lands in an edit. Those
    // outside ASCII became '\0' above and end here too.
    if (typed == '\0' || kPassedChars.find(typed) == std::string_view::npos) return true;
    const uint32_t page = scrollBox1_->CurrentPage();
    // Both cases of a letter are in kPassedChars, and lowering the case gives them one command.
    switch (std::tolower(static_cast<unsigned char>(typed))) {
        case '+':
            scrollBox1_->ZoomIn();
            break;
        case '-':
            scrollBox1_->ZoomOut();
            break;
        case 'b':
            scrollBox1_->FirstPage();
            break;
        case 'e':
            scrollBox1_->LastPage();
            break;
        case 'f':
            scrollBox1_->ZoomPage();
            break;
        case 'w':
            scrollBox1_->ZoomPageWidth();
            break;
        case 'n':
            if (page < scrollBox1_->PageCount()) scrollBox1_->NextPage();
            break;
        case 'p':
            if (page > 1) scrollBox1_->PrevPage();
            break;
        default:
            // Digits and the decimal point go on to the edits.
            if (typed != '.') return false;
            // The page edit takes whole numbers, so a point is swallowed. The zoom edit refuses a
            // second point: "87.5" takes no other, unless text is selected there, since typing
            // would replace it.
            if (target == pageEdit_) return true;
            return target == zoomEdit_ && zoomEdit_->text().contains('.') && !zoomEdit_->hasSelectedText();
    }
    // Only commands get here, because digits and the point have returned above; selecting after a
    // digit would make the next one overwrite it.
    SelectEdits();
    return true;
}

}  // namespace holvane
