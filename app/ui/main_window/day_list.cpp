/*
 * Shows one day's entries as a dated label above a list, on a panel it is given. The constructor
 * makes both controls and fixes the list's height; LoadDayView writes the caption, lets
 * FillDayView put the lines in through a sink and then sorts them. A line starts with a kind
 * letter that does two jobs: it sets the line's place in the sort, and the delegate reads it to
 * choose the mark before cutting it off.
 */
#include "app/ui/main_window/day_list.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "app/records/time_off/holvane_fills.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/controls/list_sinks.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/ui_resources.h"
#include "app/ui/user_rights.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

constexpr int kItemHeight = 15;
constexpr int kItemsShown = 6;
constexpr int kListMargin = 16;
constexpr QPoint kLabelPlace(8, 4);
constexpr int kListTop = 20;
// Any right to see entries, own, department's or everybody's.
constexpr int32_t kViewRights = RightViewOwn | RightEditOwn | RightDeptEntries | RightAllEntries |
                                RightDeptViewOnly | RightAllViewOnly | RightViewDept | RightViewAll;

// The line without its kind letter; a global entry after the global mark.
class TDayLineDelegate : public QStyledItemDelegate {
public:
    explicit TDayLineDelegate(QObject& list)
        : QStyledItemDelegate(&list), globalBitmap_(RenderPicture(":/pictures/Global", {11, 11})) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), ScaleByDpi(kItemHeight)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        RunGuarded([&] {
            const bool selected = (option.state & QStyle::State_Selected) != 0;
            // The clip and the pen must not reach the next row, so the restore at the end undoes
            // both.
            painter->save();
            painter->setClipRect(option.rect);
            painter->fillRect(option.rect,
                              option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
            const QString text = index.data().toString();
            QRect textRect = option.rect.adjusted(2, 0, 0, 0);
            if (text.startsWith('G')) {
                painter->drawPixmap(option.rect.left() + 1, option.rect.top() + 1, globalBitmap_);
                // One pixel on either side of the mark: with a row at 0 and a mark 11 wide, the
                // text starts at 0 + 1 + 11 + 1 = 13 instead of 2.
                textRect.setLeft(option.rect.left() + 1 + globalBitmap_.width() + 1);
            }
            painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text.mid(1));
            painter->restore();
        });
    }

private:
    QPixmap globalBitmap_;
};

}  // namespace

TDayList::TDayList(QWidget& pnlEmpData)
    : panel_(pnlEmpData), lblDayViewDate_(new QLabel(&pnlEmpData)), lstViewDay_(new TBTListBox(&pnlEmpData)) {
    // Comes before the delegate, whose constructor already renders a picture from a resource path.
    InitUiResources();
    lblDayViewDate_->setObjectName("lblDayViewDate");
    lstViewDay_->setObjectName("lstViewDay");
    lblDayViewDate_->move(ScaleByDpi(kLabelPlace.x()), ScaleByDpi(kLabelPlace.y()));
    lstViewDay_->setItemDelegate(new TDayLineDelegate(*lstViewDay_));
    lstViewDay_->setUniformItemSizes(true);
    // At 96 dpi the height is 15 * 6 + 4 = 94, six rows and a little over. The width of 100 stands
    // until Layout fits the list to the panel.
    lstViewDay_->setGeometry(ScaleByDpi(kLabelPlace.x()), ScaleByDpi(kListTop), 100,
                             ScaleByDpi(kItemHeight) * kItemsShown + 4);
}

void TDayList::LoadDayView(rtl::TDateTime day) {
    const std::string caption = rtl::FormatDateTime("dddd,  mmmm d", day, rtl::DefaultFormatSettings());
    lblDayViewDate_->setText(QStringLiteral("Entries for ") + QString::fromStdString(caption));
    lblDayViewDate_->adjustSize();
    if ((UserRights & kViewRights) == 0) return;
    TListBoxSink sink(*lstViewDay_);
    FillDayView(sink, day);
    // The sort compares the text with its kind letter, which puts E before G.
    lstViewDay_->sortItems();
}

void TDayList::Layout() {
    lstViewDay_->resize(panel_.width() - ScaleByDpi(kListMargin), lstViewDay_->height());
}

}  // namespace holvane
