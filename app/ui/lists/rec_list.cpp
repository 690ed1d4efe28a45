/*
 * Builds the list window in code, restores its widths and sort state, and turns mouse, wheel and
 * key input into picked rows. The picking state is spread over three places: a flag in each row's
 * pick object, the grid's cursor row, and blockSelect_, which says whether the flags alone count.
 * Sections and grid columns are sized side by side, a column one pixel narrower than its section,
 * and the last one takes what is left. The constructor loads the stored state, the first show
 * event activates the window, and done saves the state again.
 */
#include "app/ui/lists/rec_list.h"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/lists/align_grid_adapters.h"
#include "app/ui/lists/grid_state.h"
#include "app/ui/lists/header_control_sections.h"
#include "app/ui/lists/sort_images.h"
#include "platform/desktop/program_settings.h"
#include "platform/widgets/scroll_width.h"

namespace holvane {

namespace {

// The designed sizes, at 96 dpi.
constexpr int kClientHeight = 273;
constexpr int kBevelHeight = 57;
// Width, then height; the width is also the step from one button to the next.
constexpr int kButtonSize[] = {44, 48};
constexpr int kHeaderHeight = 20;
constexpr int32_t kDesignedRowHeight = 16;
constexpr int kCloseSize[] = {75, 25};
constexpr int kMargin = 8;
// Rows the panel shows before the descendant asks for more.
constexpr int kPanelRows = 9;

// Ties a button's member to its name and texts, so that one loop can create the buttons and store
// each in its own field.
struct TButtonDesign {
    widgets::TSpeedButton* TfrmRecList::*Field;
    const char* Name;
    const char* Caption;
    const char* Hint;
};

}  // namespace

// Lays everything out from the design at 96 dpi, scaling each size on its way to the control. The
// handlers are bound through lambdas that make virtual calls, so a descendant's overrides are
// reached once it is constructed. The calls made by FormCreate at the end still run while only the
// base exists.
TfrmRecList::TfrmRecList(QWidget* owner, std::string listName, TDesign design)
    : QDialog(owner), listName_(std::move(listName)), designedColWidths_(design.ColWidths) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);

    Bevel1_ = new QFrame(this);
    Bevel1_->setObjectName(QStringLiteral("Bevel1"));
    Bevel1_->setFrameShape(QFrame::NoFrame);
    Bevel1_->setStyleSheet(QStringLiteral("#Bevel1 { border-bottom: 1px solid palette(mid); }"));
    Bevel1_->setGeometry(0, 0, ScaleByDpi(design.ClientWidth), ScaleByDpi(kBevelHeight));
    Bevel1_->lower();

    static const TButtonDesign kButtons[] = {
        {&TfrmRecList::spdNewRec_, "spdNewRec", "&New", ""},
        {&TfrmRecList::spdEdit_, "spdEdit", "&Edit", ""},
        {&TfrmRecList::spdPrint_, "spdPrint", "&Print", "Print"},
        {&TfrmRecList::spdUndo_, "spdUndo", "&Undo", "Undo Delete"},
        {&TfrmRecList::spdDelete_, "spdDelete", "&Delete", ""},
        {&TfrmRecList::spdHelp_, "spdHelp", "&Help", ""},
    };
    int tag = 0;
    for (const TButtonDesign& designed : kButtons) {
        auto* button = new widgets::TSpeedButton(this);
        button->setObjectName(QString::fromLatin1(designed.Name));
        button->SetTag(++tag);
        button->SetCaption(QString::fromLatin1(designed.Caption));
        button->setToolTip(QString::fromLatin1(designed.Hint));
        // The order in the table fixes both tag and place: the third button, spdPrint, gets tag 3
        // and starts at 4 + 2 * 44 = 92 before scaling.
        button->setGeometry(ScaleByDpi(4 + (tag - 1) * kButtonSize[0]), ScaleByDpi(4),
                            ScaleByDpi(kButtonSize[0]), ScaleByDpi(kButtonSize[1]));
        this->*designed.Field = button;
    }
    // FillList does not touch this button, so a descendant that offers Undo has to enable it
    // itself.
    spdUndo_->setEnabled(false);

    pnlRecList_ = new QFrame(this);
    pnlRecList_->setObjectName(QStringLiteral("pnlRecList"));
    pnlRecList_->setFrameShape(QFrame::Box);
    pnlRecList_->setLineWidth(1);
    // One margin lies above the Close button and one below it. With the default PanelTop this
    // gives 273 - 64 - 16 - 25 = 168; the first activation then sizes the panel again by rows.
    const int panelHeight = kClientHeight - design.PanelTop - 2 * kMargin - kCloseSize[1];
    pnlRecList_->setGeometry(ScaleByDpi(kMargin), ScaleByDpi(design.PanelTop),
                             ScaleByDpi(design.ClientWidth - 2 * kMargin), ScaleByDpi(panelHeight));
    auto* panelLayout = new QVBoxLayout(pnlRecList_);
    // One pixel on each side keeps the panel's frame line visible, which is why the header and the
    // grid are two pixels narrower than the panel.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);
    hdrRecList_ = new widgets::TBTHeaderControl(pnlRecList_);
    hdrRecList_->setObjectName(QStringLiteral("hdrRecList"));
    hdrRecList_->setFixedHeight(ScaleByDpi(kHeaderHeight));
    hdrRecList_->setFixedWidth(pnlRecList_->width() - 2);
    // The grid gets a column for every designed width, hidden ones included, while the header gets
    // sections for the visible ones only. Code that needs the last visible column therefore counts
    // sections, not columns.
    grdRecList_ = new widgets::TStringAlignGrid(static_cast<int>(design.ColWidths.size()), 0, pnlRecList_);
    grdRecList_->setObjectName(QStringLiteral("grdRecList"));
    grdRecList_->setFrameShape(QFrame::NoFrame);
    grdRecList_->setShowGrid(false);
    grdRecList_->setFixedWidth(pnlRecList_->width() - 2);
    for (const auto& [caption, width] : design.Sections) {
        widgets::TBTHeaderSection& section = hdrRecList_->AddSection();
        section.SetText(caption);
        section.SetWidth(ScaleByDpi(width));
    }
    panelLayout->addWidget(hdrRecList_);
    panelLayout->addWidget(grdRecList_);

    cmdClose_ = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    // QRect's bottom() is the last row of pixels inside the panel, so 1 is added to reach the
    // first one below it.
    cmdClose_->setGeometry(ScaleByDpi(design.ClientWidth - kMargin - kCloseSize[0]),
                           pnlRecList_->geometry().bottom() + 1 + ScaleByDpi(kMargin),
                           ScaleByDpi(kCloseSize[0]), ScaleByDpi(kCloseSize[1]));
    setFixedSize(ScaleByDpi(design.ClientWidth), ScaleByDpi(kClientHeight));

    ConnectGuarded(spdNewRec_, &QToolButton::clicked, this, [this] { spdRecClick(TRecAction::New); });
    ConnectGuarded(spdEdit_, &QToolButton::clicked, this, [this] { spdRecClick(TRecAction::Edit); });
    ConnectGuarded(spdPrint_, &QToolButton::clicked, this, [this] { spdPrintClick(); });
    ConnectGuarded(spdUndo_, &QToolButton::clicked, this, [this] { spdUndoClick(); });
    ConnectGuarded(spdDelete_, &QToolButton::clicked, this, [this] { spdDeleteClick(); });
    ConnectGuarded(spdHelp_, &QToolButton::clicked, this, [this] { spdHelpClick(); });
    // accept ends in done, so closing with this button also saves the list's state.
    ConnectGuarded(cmdClose_, &QPushButton::clicked, this, &QDialog::accept);
    hdrRecList_->OnSectionClick = Guarded(
        [this](auto&, widgets::TBTHeaderSection& section) { hdrRecListSectionClick(section.Index()); });
    hdrRecList_->OnSectionResize = Guarded(
        [this](auto&, widgets::TBTHeaderSection& section) { hdrRecListSectionResize(section.Index()); });
    hdrRecList_->OnSectionTrack = Guarded(
        [this](auto&, widgets::TBTHeaderSection& section, int width, widgets::THeaderTrackState state) {
            hdrRecListSectionTrack(section.Index(), width, state);
        });
    grdRecList_->OnDrawCell = Guarded([this](QPainter& painter, const QRect& rect, int col, int row) {
        // The draw handler may leave its own pen and other settings behind; restoring the painter
        // keeps them out of the line drawn below and out of the next cell.
        painter.save();
        grdRecListDrawCell(painter, col, row, rect);
        painter.restore();
        // Each cell ends in a thin line of its own in place of the grid's lines.
        painter.setPen(grdRecList_->palette().color(QPalette::Midlight));
        painter.drawLine(rect.topRight(), rect.bottomRight());
    });
    grdRecList_->OnCompareRows =
        Guarded([this](int col, int rowA, int rowB) { return grdRecListCompareCol(col, rowA, rowB); });
    grdRecList_->OnMouseDown =
        Guarded([this](int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            grdRecListMouseDown(row, button, modifiers);
        });
    grdRecList_->OnClick = Guarded([this] { grdRecListClick(); });
    grdRecList_->OnDblClick = Guarded([this] { spdRecClick(TRecAction::DoubleClick); });
    grdRecList_->OnKeyDown = Guarded(
        [this](int key, Qt::KeyboardModifiers modifiers) { return grdRecListKeyDown(key, modifiers); });
    grdRecList_->OnKeyUp =
        Guarded([this](int key, Qt::KeyboardModifiers modifiers) { grdRecListKeyUp(key, modifiers); });
    grdRecList_->OnMouseWheel = Guarded(
        [this](bool down, Qt::KeyboardModifiers modifiers) { grdRecListMouseWheel(down, modifiers); });
    FormCreate();
}

TfrmRecList::~TfrmRecList() = default;

// Needs all the controls, so it runs at the end of the constructor. The single row with a pick
// object gives an unfilled list a row 0 for the cursor to stand on. The sort state is only read
// here; it takes effect with SortRows and SetSortImage.
void TfrmRecList::FormCreate() {
    const TScopedHourglass hourglass;
    grdRecList_->SetRowCount(1);
    SetRowPick(*grdRecList_, 0, TBlockPickClass{true});
    blockSelect_ = false;
    LoadSortImages(imgRecList_);
    hdrRecList_->SetImages(&imgRecList_);
    SetVistaFonts(*this);
    ApplyToolbarLayout();
    LoadListWidths();
    sort_ = LoadSortState(desktop::kProgramKey, listName_);
}

int TfrmRecList::ToolbarReduction() {
    switch (PrefToolBar) {
        case 0:
            return 21;
        case 1:
            return 8;
        case 2:
            return 16;
        default:
            return 0;
    }
}

// Shifts the controls from where they are now, so it may run only once per window; a second call
// would take the height away again. The panel and the Close button move by the same amount, which
// keeps the gaps. For preference 1 the designed bevel goes from 57 to 49 and the window from 273
// to 265.
void TfrmRecList::ApplyToolbarLayout() {
    ApplyListToolbarStyle(*this);
    const int reduction = ScaleByDpi(ToolbarReduction());
    if (reduction == 0) return;
    Bevel1_->resize(Bevel1_->width(), Bevel1_->height() - reduction);
    pnlRecList_->move(pnlRecList_->x(), pnlRecList_->y() - reduction);
    cmdClose_->move(cmdClose_->x(), cmdClose_->y() - reduction);
    setFixedSize(width(), height() - reduction);
}

void TfrmRecList::LoadListWidths() {
    THeaderControlSections sections(*hdrRecList_);
    // The designed widths and the row height go in unscaled, because LoadHeaderGridWidths scales
    // them itself.
    TAlignGridColumns columns(*grdRecList_, designedColWidths_, kDesignedRowHeight);
    LoadHeaderGridWidths(sections, columns, desktop::kProgramKey, listName_);
}

void TfrmRecList::SaveListWidths() {
    SaveHeaderWidths(THeaderControlSections(*hdrRecList_), desktop::kProgramKey, listName_);
}

bool TfrmRecList::HasRows() const {
    return GridHasRows(*grdRecList_);
}

bool TfrmRecList::RowPicked(int row) const {
    // Outside block selection the cursor row counts as picked whatever its flag says. In block
    // selection only the flags count, so a Ctrl click can unpick the very row the cursor is on.
    if (row == grdRecList_->Row() && !blockSelect_) return true;
    const TBlockPickClass* pick = RowPick(*grdRecList_, row);
    return pick != nullptr && pick->Selected;
}

void TfrmRecList::SetSelected(int row, bool selected) {
    if (TBlockPickClass* pick = RowPick(*grdRecList_, row)) pick->Selected = selected;
}

void TfrmRecList::ClearSelection() {
    for (int row = 0; row < grdRecList_->rowCount(); ++row) SetSelected(row, false);
    blockSelect_ = false;
}

void TfrmRecList::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        // Spontaneous show events come from the window system, for example when a minimized window
        // is restored, and must not activate the list again. The flag is set before FormActivate
        // so that a show event arriving during it does not start a second activation.
        if (activated_ || event->spontaneous()) return;
        activated_ = true;
        FormActivate();
    });
}

// Works downwards from the panel's present top, so the height taken from the toolbar stays taken.
// Nine rows of 16 pixels under a 20 pixel header give 9 * 16 + 20 + 6 = 170. The window's size is
// fixed, so a new fixed size has to be set for it to change.
void TfrmRecList::SizePanelForRows(int rows) {
    const int panelHeight =
        rows * grdRecList_->verticalHeader()->defaultSectionSize() + hdrRecList_->height() + 6;
    pnlRecList_->resize(pnlRecList_->width(), panelHeight);
    cmdClose_->move(cmdClose_->x(), pnlRecList_->y() + panelHeight + ScaleByDpi(kMargin));
    setFixedSize(width(), cmdClose_->y() + cmdClose_->height() + ScaleByDpi(kMargin));
}

void TfrmRecList::SetSortImage() {
    // LoadSortState rejects negative columns but does not know how many sections the list has, so
    // the column may lie past the last one until SortRows has run.
    if (sort_.Column < hdrRecList_->SectionCount())
        hdrRecList_->Section(sort_.Column)
            .SetImageIndex(sort_.Ascending ? kSortDescendingImage : kSortAscendingImage);
}

// A descendant fills the grid before calling this, since HasRows decides here whether row 0 gets
// picked. Cursor and anchor both start on row 0.
void TfrmRecList::FormActivate() {
    SizePanelForRows(kPanelRows);
    if (NoPrinter) spdPrint_->setEnabled(false);
    if (HasRows()) {
        ClearSelection();
        SetSelected(0, true);
    }
    anchorRow_ = 0;
    grdRecList_->SetRow(0);
    SetSortImage();
}

void TfrmRecList::FitLastColumn() {
    const int last = hdrRecList_->SectionCount() - 1;
    if (last < 0) return;
    int width = grdRecList_->width();
    for (int col = 0; col < last; ++col) width -= grdRecList_->columnWidth(col);
    // One pixel is left per visible column, and one more beside the scroll bar. With a grid 447
    // wide, four sections and 300 used by the first three, the last column gets 147 - 4 = 143;
    // from scrollFromRows_ rows on, with a scroll bar of 17, it gets 147 - 22 = 125.
    if (grdRecList_->rowCount() < scrollFromRows_)
        width -= last + 1;
    else
        width -= widgets::ScrollWidth() + last + 2;
    grdRecList_->setColumnWidth(last, width);
}

void TfrmRecList::SortRows() {
    // A stored column this list has no section for falls back to the first one ascending. The
    // change is made in sort_ itself, so closing the window stores the corrected state.
    if (sort_.Column >= hdrRecList_->SectionCount()) {
        sort_.Column = 0;
        sort_.Ascending = true;
    }
    grdRecList_->SortColumn(sort_.Column, sort_.Ascending);
}

int TfrmRecList::grdRecListCompareCol(int col, int rowA, int rowB) {
    // Compares the texts character by character, which puts "10" before "9"; a column of numbers
    // needs an override.
    return grdRecList_->Cells(col, rowA).compare(grdRecList_->Cells(col, rowB));
}

// Called once the rows are in the grid: the last column's width depends on the row count, and the
// buttons on whether row 0 is filled. The old pick flags are cleared after the sort.
void TfrmRecList::FillList() {
    FitLastColumn();
    SortRows();
    const bool hasRows = HasRows();
    if (hasRows)
        for (int row = 0; row < grdRecList_->rowCount(); ++row) SetSelected(row, false);
    spdEdit_->setEnabled(hasRows);
    spdDelete_->setEnabled(hasRows);
    spdPrint_->setEnabled(hasRows && !NoPrinter);
}

void TfrmRecList::hdrRecListSectionClick(int index) {
    if (index == sort_.Column) {
        sort_.Ascending = !sort_.Ascending;
    } else {
        // -1 takes the image off the old section before the column changes; afterwards that
        // section could no longer be found through sort_.
        if (sort_.Column < hdrRecList_->SectionCount()) hdrRecList_->Section(sort_.Column).SetImageIndex(-1);
        sort_.Column = index;
        sort_.Ascending = true;
    }
    SetSortImage();
    SortRows();
}

// Only the last section is adjusted, to whatever the others leave: with a header of 447 and 300
// used, it becomes 147.
void TfrmRecList::hdrRecListSectionResize(int index) {
    const int last = hdrRecList_->SectionCount() - 1;
    if (index != last) return;
    int others = 0;
    for (int i = 0; i < last; ++i) others += hdrRecList_->Section(i).Width();
    hdrRecList_->Section(last).SetWidth(hdrRecList_->width() - others);
}

// Keeps header and grid together while a section edge is dragged. The last section is left out
// because its width is always the remainder. The dragged section is set first, since the remainder
// is summed from the widths now in the header; a width of 120 gives a grid column of 119.
void TfrmRecList::hdrRecListSectionTrack(int index, int width, widgets::THeaderTrackState state) {
    const int last = hdrRecList_->SectionCount() - 1;
    if (state != widgets::THeaderTrackState::Move || index >= last) return;
    hdrRecList_->Section(index).SetWidth(width);
    hdrRecListSectionResize(last);
    grdRecList_->setColumnWidth(index, width - 1);
    FitLastColumn();
}

void TfrmRecList::grdRecListClick() {
    if (!HasRows()) return;
    // The clicked row becomes the end from which a later Shift click spans its range.
    anchorRow_ = grdRecList_->Row();
    if (!blockSelect_) SetSelected(grdRecList_->Row(), true);
}

// Shift is tested before Ctrl, so both together pick a range. With the anchor on row 5, a Shift
// click on row 2 flags rows 2 to 5 and unflags the rest. Other presses, including another mouse
// button or a spot with a negative row, drop the selection.
void TfrmRecList::grdRecListMouseDown(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (!HasRows()) return;
    if (button == Qt::LeftButton && modifiers.testFlag(Qt::ShiftModifier) && row >= 0) {
        for (int each = 0; each < grdRecList_->rowCount(); ++each)
            SetSelected(each, each >= std::min(row, anchorRow_) && each <= std::max(row, anchorRow_));
        blockSelect_ = true;
    } else if (button == Qt::LeftButton && modifiers.testFlag(Qt::ControlModifier) && row >= 0) {
        if (TBlockPickClass* pick = RowPick(*grdRecList_, row)) pick->Selected = !pick->Selected;
        blockSelect_ = true;
    } else {
        ClearSelection();
    }
    grdRecList_->viewport()->update();
}

// Must run before the cursor moves, as it reads the row being left from the grid; moving is up to
// the caller. Without Shift the old row loses its flag, unless the step led nowhere at the edge of
// the list. The target needs no flag then, because RowPicked counts the cursor row once
// blockSelect_ is off.
void TfrmRecList::StepCursor(int target, bool shift) {
    const int cursor = grdRecList_->Row();
    if (shift) {
        if (target != cursor) blockSelect_ = true;
        SetSelected(target, true);
    } else {
        SetSelected(cursor, target == cursor);
        blockSelect_ = false;
    }
}

bool TfrmRecList::grdRecListKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const int cursor = grdRecList_->Row();
    const int last = grdRecList_->rowCount() - 1;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Clamped to the list: Down on the last row gives the cursor row itself, which StepCursor
        // treats as no move.
        const int target = key == Qt::Key_Down ? std::min(cursor + 1, last) : std::max(cursor - 1, 0);
        StepCursor(target, modifiers.testFlag(Qt::ShiftModifier));
        return false;
    }
    // Typing, Enter, paging and Home/End do nothing here; the buttons'
    // Alt accelerators still reach them.
    return !modifiers.testFlag(Qt::AltModifier);
}

void TfrmRecList::grdRecListMouseWheel(bool down, Qt::KeyboardModifiers modifiers) {
    const int cursor = grdRecList_->Row();
    const int target = down ? cursor + 1 : cursor - 1;
    // Unlike the arrow keys, a wheel step past either end is dropped entirely and changes no pick.
    if (target < 0 || target >= grdRecList_->rowCount()) return;
    StepCursor(target, modifiers.testFlag(Qt::ShiftModifier));
    grdRecList_->SetRow(target);
}

void TfrmRecList::grdRecListDrawCell(QPainter& painter, int, int row, const QRect& rect) {
    // Without records the cell stays unpainted, so the empty first row does not show up as picked.
    if (!HasRows()) return;
    const bool picked = RowPicked(row);
    painter.fillRect(rect, palette().color(picked ? QPalette::Highlight : QPalette::Base));
    // The pen is left set for a descendant that draws its text after calling this.
    painter.setPen(palette().color(picked ? QPalette::HighlightedText : QPalette::WindowText));
}

void TfrmRecList::spdRecClick(TRecAction action) {
    // Set anew on each call, so New and Edit clear an earlier cancel. A double click during block
    // selection is cancelled, as several rows may be picked and no single record is meant.
    cancelAction_ = action == TRecAction::DoubleClick && blockSelect_;
}

void TfrmRecList::spdDeleteClick() {
    cancelAction_ = !HasRows();
}

// QDialog's accept and reject both come through here, so the state is saved however the dialog is
// ended, and while its controls are still in place.
void TfrmRecList::done(int result) {
    RunGuarded([&] {
        FormCloseQuery();
        QDialog::done(result);
    });
}

void TfrmRecList::FormCloseQuery() {
    const TScopedHourglass hourglass;
    SaveSortState(sort_, desktop::kProgramKey, listName_);
    // Only the header's widths are stored; on loading, the grid's columns are derived from them,
    // each one pixel less.
    SaveListWidths();
}

}  // namespace holvane
