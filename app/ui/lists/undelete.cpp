/*
 * Lists the deleted records of one kind in a dialog and restores those the user selects. A table
 * row per kind letter holds the title, the error caption, a function that fills the list and one
 * that restores an item, so the dialog itself hardly deals with record types. An item's data
 * carries the record key; restoring builds a fresh record object from that key, joined by the
 * dialog's EmpID where the kind needs it. EmpID must therefore be set before the list is filled
 * and stay the same until OK. While painting, a delegate reads the current kind letter to choose
 * between plain text and columns.
 */
#include "app/ui/lists/undelete.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/records/benefits/benefit_policy_lists.h"
#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/benefits/emp_accrual_record.h"
#include "app/records/benefits/reason_lists.h"
#include "app/records/benefits/reason_record.h"
#include "app/records/people/custom_data_item.h"
#include "app/records/people/department_record.h"
#include "app/records/people/employee_lists.h"
#include "app/records/people/employee_record.h"
#include "app/records/people/user_record.h"
#include "app/records/record_errors.h"
#include "app/records/time_off/holvane_fills.h"
#include "app/records/time_off/holvane_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/list_sinks.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "platform/desktop/engine_text.h"
#include "platform/widgets/named_widget.h"

namespace holvane {

using widgets::Named;

namespace {

// Beside the record key (the item data), time-off items keep their date and kind.
constexpr int kDateRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
// Plain pixels, not scaled by dpi. The glyph is resized to this and the reason text is shifted by
// it, so both follow a change here.
constexpr int kGlobalGlyphSize = 14;

int32_t KeyOf(const QListWidgetItem& item) {
    return item.data(Qt::UserRole).toInt();
}

using TFill = void (*)(TBTListBox& list, int32_t empID);
using TRestore = bool (*)(int32_t empID, const QListWidgetItem& item);

// Gives a fill function that knows nothing of employees the signature the kinds table needs; the
// employee number is ignored.
template <void (*Fill)(IListSink&)>
void FillThrough(TBTListBox& list, int32_t) {
    TListBoxSink sink(list);
    Fill(sink);
}

// Unlike the other fills this one goes to the list box directly, since a sink item would not carry
// the date and the kind that RestoreEntry needs.
void FillEntries(TBTListBox& list, int32_t empID) {
    list.clear();
    for (const TDeletedEntry& entry : DeletedHolvaneEntries(empID)) {
        // Passing the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(desktop::DisplayText(entry.Text), &list);
        item->setData(Qt::UserRole, entry.ReasonID);
        item->setData(kDateRole, entry.WeekDate);
        item->setData(kKindRole, QChar::fromLatin1(entry.Kind));
    }
}

// Serves the records that are found by a single number: the member pointer says which field takes
// the item's key, and nothing else is filled in before Restore.
template <typename TRecord, int32_t TRecord::*Key>
bool RestoreByKey(int32_t, const QListWidgetItem& item) {
    TRecord record;
    record.*Key = KeyOf(item);
    return record.Restore(CurrentUser);
}

// An accrual start is identified by employee and reason together. The item holds just the reason,
// so the employee comes from the dialog.
bool RestoreAccrualStart(int32_t empID, const QListWidgetItem& item) {
    TEmpAccrualRecClass start;
    start.EmpID = empID;
    start.SetReasonID(KeyOf(item));
    return start.Restore(CurrentUser);
}

// A "G" item of an employee is his withdrawal from a global entry: the
// withdrawal goes, the global entry was never deleted.
bool RestoreEntry(int32_t empID, const QListWidgetItem& item) {
    THolvaneRecClass entry;
    entry.EmpID = empID;
    entry.SetReasonID(KeyOf(item));
    // The date returns as the number it was stored as, not parsed from the item's text, so display
    // formats cannot change which entry is meant.
    entry.SetWeekDate(item.data(kDateRole).toDouble());
    // With EmpID 0 a "G" item is the deleted global entry itself and takes the ordinary restore
    // below; with EmpID 12, say, it is that employee's withdrawal.
    if (item.data(kKindRole).toChar() == QLatin1Char('G') && empID >= 1)
        return entry.RestoreGlobalForEmployee();
    return entry.Restore(CurrentUser);
}

struct TRestoreKind {
    char Letter;
    // Null: the caption stays.
    const char* Caption;
    // What a refused restore is told under.
    const char* Instruction;
    // Null: the list stays empty.
    TFill Fill;
    TRestore Restore;
};

// Adding a kind means a row here and a larger array size; a size larger than the number of rows
// would leave zeroed entries. A kind whose item text has fields split by "|" must also be named in
// IsEntryKind, or the bars are drawn as they are.
constexpr std::array<TRestoreKind, 9> kKinds = {{
    {'A', "Restore Accrual Starts", "Benefit Accrual restore error", FillThrough<FillDeletedAccrualList>,
     RestoreAccrualStart},
    {'D', "Restore Departments", "Department restore error", FillThrough<FillDeletedDeptList>,
     RestoreByKey<TDeptRecClass, &TDeptRecClass::DeptID>},
    {'E', "Restore Employees", "Employee restore error", FillThrough<FillDeletedEmployeeList>,
     RestoreByKey<TEmployeeRecClass, &TEmployeeRecClass::EmpID>},
    {'F', "Restore Custom Employee Data Items", "Custom Employee Data Item restore error",
     FillThrough<FillDeletedFieldList>, RestoreByKey<TUserFieldRecClass, &TUserFieldRecClass::FieldID>},
    {'P', "Restore Benefit Policies", "Benefit Policy restore error", FillThrough<FillDeletedPolicyList>,
     RestoreByKey<TBenefitRecClass, &TBenefitRecClass::PolicyID>},
    {'R', "Restore Time Off Reasons", "Reason restore error", FillThrough<FillDeletedReasonList>,
     RestoreByKey<TReasonRecClass, &TReasonRecClass::ReasonID>},
    {'T', "Restore Time Off", "Time Off restore error", FillEntries, RestoreEntry},
    {'G', nullptr, "Time Off restore error", nullptr, RestoreEntry},
    {'U', "Restore Holvane Users", "Holvane User restore error", FillThrough<FillDeletedUserList>,
     RestoreByKey<TUserRecClass, &TUserRecClass::UserID>},
}};

// Gives null for a letter outside the table, which includes the blank the dialog starts with; both
// callers test for it.
const TRestoreKind* FindKind(char letter) {
    for (const TRestoreKind& kind : kKinds)
        if (kind.Letter == letter) return &kind;
    return nullptr;
}

bool IsEntryKind(char letter) {
    return letter == 'A' || letter == 'T' || letter == 'G';
}

// Items of the kinds with three fields ("reason|date|hours" of accrual
// starts, "date|<kind>reason|hours" of time off) in three columns, a global
// entry's reason behind the global glyph; other items as their text.
class TDeletedItemDelegate : public QStyledItemDelegate {
public:
    // The list is the delegate's parent and so deletes it, because setItemDelegate takes no
    // ownership. The form is kept by reference and must outlive the delegate; the glyph is loaded
    // once here, not at each paint.
    explicit TDeletedItemDelegate(const TfrmUnDelete& form)
        : QStyledItemDelegate(&form.lstDeleted()),
          form_(form),
          globalGlyph_(TGlyphLibrary().Load("Global16").scaled(kGlobalGlyphSize, kGlobalGlyphSize)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Qt calls this from its event handling, which exceptions must not cross, so the whole
        // body runs inside the guard.
        RunGuarded([&] {
            const bool selected = (option.state & QStyle::State_Selected) != 0;
            // The same painter goes on to the next item, so the pen set here has to be undone at
            // the end.
            painter->save();
            painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
            painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                     : option.palette.color(QPalette::Text));
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect& item = option.rect;
            const auto draw = [&](int left, int right, const QString& field, Qt::Alignment align) {
                painter->drawText(QRect(left, item.top(), right - left, item.height()), align | Qt::AlignTop,
                                  field);
            };
            const int listRight = item.left() + form_.lstDeleted().viewport()->width() - 2;
            if (!IsEntryKind(form_.RestoreKind())) {
                draw(item.left() + 2, listRight, text, Qt::AlignLeft);
            } else {
                // A text with fewer fields does no harm, as value() gives an empty string for an
                // index that is out of range.
                const QStringList fields = text.split(QLatin1Char('|'));
                // The columns stand where they were designed unless the first field needs more room.
                const int firstEnd =
                    item.left() + 2 + option.fontMetrics.horizontalAdvance(fields.value(0)) + 4;
                draw(item.left() + 2, firstEnd, fields.value(0), Qt::AlignLeft);
                if (form_.RestoreKind() == 'A') {
                    draw(std::max(ScaleByDpi(130), firstEnd), ScaleByDpi(200), fields.value(1),
                         Qt::AlignLeft);
                } else {
                    // Unscaled, a first field 60 pixels wide ends at 0 + 2 + 60 + 4 = 66, so this
                    // column stays at 70; one 80 wide ends at 86 and pushes the column there.
                    int left = std::max(ScaleByDpi(70), firstEnd);
                    if (index.data(kKindRole).toChar() == QLatin1Char('G')) {
                        painter->drawPixmap(left, item.bottom() - 1 - globalGlyph_.height(), globalGlyph_);
                        left += kGlobalGlyphSize + 2;
                    }
                    // The second field begins with the kind letter, which mid(1) drops:
                    // "GVacation" is drawn as "Vacation". The glyph above was chosen from the
                    // item's data, not from this letter.
                    draw(left, ScaleByDpi(195), fields.value(1).mid(1), Qt::AlignLeft);
                }
                draw(ScaleByDpi(200), listRight, fields.value(2), Qt::AlignRight);
            }
            painter->restore();
        });
    }

    // The fixed row height is what makes setUniformItemSizes valid, and FormCreate counts on the
    // same 15 for the height of the list.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), ScaleByDpi(15)};
    }

private:
    const TfrmUnDelete& form_;
    QPixmap globalGlyph_;
};

}  // namespace

// The child widgets must exist before the body runs: the delegate reaches the list through the
// form, and FormCreate sizes the list and sets the fonts last.
TfrmUnDelete::TfrmUnDelete(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      label1_(Named("Label1", new QLabel(QStringLiteral("Select entry(s) to restore:"), this))),
      lstDeleted_(Named("lstDeleted", new TBTListBox(this))),
      cmdOK_(Named("cmdOK", new QPushButton(QStringLiteral("OK"), this))),
      cmdCancel_(Named("cmdCancel", new QPushButton(QStringLiteral("Cancel"), this))),
      cmdHelp_(Named("cmdHelp", new QPushButton(QStringLiteral("Help"), this))) {
    setObjectName("frmUnDelete");
    setWindowTitle(QStringLiteral("Restore Records"));
    lstDeleted_->setSelectionMode(QAbstractItemView::MultiSelection);
    lstDeleted_->setUniformItemSizes(true);
    lstDeleted_->setItemDelegate(new TDeletedItemDelegate(*this));
    cmdOK_->setDefault(true);
    ConnectGuarded(cmdOK_, &QPushButton::clicked, this, &TfrmUnDelete::cmdOKClick);
    ConnectGuarded(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(cmdHelp_, &QPushButton::clicked, this, &TfrmUnDelete::cmdHelpClick);
    ConnectGuarded(lstDeleted_, &QListWidget::itemDoubleClicked, this, &TfrmUnDelete::lstDeletedDblClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdHelp_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1_);
    layout->addWidget(lstDeleted_);
    // The layout adds its own spacing between the list and the buttons as well, so it is taken off
    // here: with a spacing of 6 the spacer is 6 and the gap comes to 12.
    layout->addSpacing(ScaleByDpi(12) - layout->spacing());
    layout->addLayout(buttons);
    FormCreate();
}

void TfrmUnDelete::FormCreate() {
    // Room for six items of the delegate's height plus 4 pixels, 94 in all when unscaled.
    lstDeleted_->setFixedHeight(6 * ScaleByDpi(15) + 4);
    setFixedWidth(ScaleByDpi(258));
    SetVistaFonts(*this);
}

void TfrmUnDelete::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        // A wait cursor put up while the list was being filled would otherwise stay over the open
        // window.
        RestoreDefaultCursor();
    });
}

// Can be called again for another kind, as the old items are cleared first. An unknown letter
// leaves an empty list under the general title, so OK then has nothing to restore.
void TfrmUnDelete::SetRestoreKind(char kind) {
    restoreKind_ = kind;
    lstDeleted_->clear();
    const TRestoreKind* found = FindKind(kind);
    if (found == nullptr) {
        setWindowTitle(QStringLiteral("Restore Records"));
        return;
    }
    // The fill reads EmpID now, and the restore functions read it again on OK.
    if (found->Fill != nullptr) found->Fill(*lstDeleted_, EmpID);
    // Time off is the one kind whose title depends on the employee as well as on the letter.
    if (kind == 'T' && EmpID == 0)
        setWindowTitle(QStringLiteral("Restore Global Time Off"));
    else if (found->Caption != nullptr)
        setWindowTitle(QString::fromLatin1(found->Caption));
}

// Closes the window even when some restores were refused, since RestoreItem has already told the
// user about those. The inner block ends the hourglass before the window closes.
void TfrmUnDelete::cmdOKClick() {
    {
        const TScopedHourglass hourglass;
        // Restoring removes no items from the list, so the indexes hold throughout the loop.
        for (int index = 0; index < lstDeleted_->count(); ++index)
            if (lstDeleted_->item(index)->isSelected()) RestoreItem(index);
    }
    RestoreDefaultCursor();
    accept();
}

// Catches the refusal per item, which lets the loop in cmdOKClick go on with the next one. Another
// kind of exception leaves the loop, and the window then stays open because accept() is not
// reached.
void TfrmUnDelete::RestoreItem(int index) {
    const TRestoreKind* kind = FindKind(restoreKind_);
    if (kind == nullptr) return;
    try {
        kind->Restore(EmpID, *lstDeleted_->item(index));
    } catch (const ERecRestoreFailedError& error) {
        // The message waits for the user, so the hourglass must not be showing over it.
        RestoreDefaultCursor();
        ShowMessageBox(kind->Instruction, error.what(), mkWarning, widgets::mbOK);
    }
}

// Does the same as OK: the whole selection is restored, not just the item under the mouse.
void TfrmUnDelete::lstDeletedDblClick() {
    cmdOKClick();
}

void TfrmUnDelete::cmdHelpClick() {
    ShowHelpContext(kHelpContext);
}

}  // namespace holvane
