/*
 * Draws and drives a header whose sections are objects of their own, kept in step with a
 * QHeaderView and a small model beneath it. Section setters push outwards: text and looks through
 * SectionChanged, widths through WidthChanged. The user's sizing, clicks and drags come back as
 * view signals, which update the sections and call the optional callbacks. sizingView_ and
 * reordering_ mark changes the control makes itself, so their signals are not taken for the
 * user's. The order of sections_ is the one that counts; a drag is undone in the view and carried
 * out there, so visual and logical indexes stay equal.
 */
#include "platform/widgets/header_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

namespace widgets {

namespace {

// Room between a section's edges and its text, and between text and image.
constexpr int kTextMargin = 6;
constexpr int kImageGap = 4;
constexpr int kDesignedHeight = 20;

}  // namespace

// Searched for rather than stored, so it stays right after a drag reorders the sections; -1 when
// the owner does not hold this section.
int TBTHeaderSection::Index() const {
    for (int i = 0; i < owner_.SectionCount(); ++i)
        if (&owner_.Section(i) == this) return i;
    return -1;
}

void TBTHeaderSection::SetText(const QString& text) {
    text_ = text;
    Changed();
}

void TBTHeaderSection::SetWidth(int width) {
    // std::clamp needs the minimum not to exceed the maximum, which both limit setters see to by
    // moving the other limit along.
    width_ = std::clamp(width, minWidth_, maxWidth_);
    owner_.WidthChanged(*this);
}

// A minimum above the maximum lifts it: limits 0 to 100 given a minimum of 120 become 120 to 120,
// and a width of 80 grows to 120.
void TBTHeaderSection::SetMinWidth(int minWidth) {
    minWidth_ = std::max(minWidth, 0);
    maxWidth_ = std::max(maxWidth_, minWidth_);
    ApplyLimits();
}

void TBTHeaderSection::SetMaxWidth(int maxWidth) {
    // The maximum wins over the minimum here: limits 50 to 200 given a maximum of 30 become 30 to
    // 30.
    maxWidth_ = std::min(maxWidth, kHeaderMaxWidth);
    minWidth_ = std::min(minWidth_, maxWidth_);
    ApplyLimits();
}

void TBTHeaderSection::ApplyLimits() {
    SetWidth(width_);
}

void TBTHeaderSection::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    Changed();
}

void TBTHeaderSection::SetStyle(THeaderSectionStyle style) {
    style_ = style;
    Changed();
}

void TBTHeaderSection::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    // Shares the room out again at once, also when turned off: the section then counts among the
    // others with the width it has.
    owner_.AutoSizeSections();
}

void TBTHeaderSection::SetImageIndex(int index) {
    imageIndex_ = index;
    Changed();
}

void TBTHeaderSection::Assign(const TBTHeaderSection& source) {
    text_ = source.text_;
    minWidth_ = source.minWidth_;
    maxWidth_ = source.maxWidth_;
    alignment_ = source.alignment_;
    style_ = source.style_;
    allowClick_ = source.allowClick_;
    imageIndex_ = source.imageIndex_;
    Changed();
    // Comes after the limits are copied, so the width is clamped to the new ones, not the old.
    SetWidth(source.width_);
}

void TBTHeaderSection::Changed() {
    owner_.SectionChanged(*this);
}

TBTHeaderControl::TBTHeaderControl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setModel(&model_);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    // Leaves the view's own limits wide open, because each section's limits are applied by
    // SetWidth and while the mouse tracks a border.
    setMinimumSectionSize(0);
    setMaximumSectionSize(kHeaderMaxWidth);
    setSectionResizeMode(QHeaderView::Interactive);
    setFixedHeight(kDesignedHeight);
    connect(this, &QHeaderView::sectionResized, this, &TBTHeaderControl::SectionResized);
    connect(this, &QHeaderView::sectionClicked, this, &TBTHeaderControl::SectionClicked);
    connect(this, &QHeaderView::sectionMoved, this, &TBTHeaderControl::SectionMoved);
}

// The model goes before the view that shows it: let go of it first.
TBTHeaderControl::~TBTHeaderControl() {
    setModel(nullptr);
}

TBTHeaderSection& TBTHeaderControl::AddSection() {
    // The section joins the collection before the model gets its column, so a signal or paint for
    // the new column finds it. Being held by pointer, it keeps its address while the vector grows
    // or is reordered.
    sections_.push_back(std::unique_ptr<TBTHeaderSection>(new TBTHeaderSection(*this)));
    model_.setColumnCount(SectionCount());
    const TBTHeaderSection& section = *sections_.back();
    SectionChanged(section);
    WidthChanged(section);
    return *sections_.back();
}

void TBTHeaderControl::ClearSections() {
    // The columns go first, so the view has none left to draw or report when the sections are
    // freed.
    model_.setColumnCount(0);
    sections_.clear();
}

void TBTHeaderControl::SetImages(const TImageList* images) {
    // Only the pointer is kept, so the list has to live as long as it is set here; null means no
    // images.
    images_ = images;
    viewport()->update();
}

void TBTHeaderControl::SetControlStyle(THeaderControlStyle style) {
    style_ = style;
    viewport()->update();
}

void TBTHeaderControl::SetHotTrack(bool hotTrack) {
    setMouseTracking(hotTrack);
    setAttribute(Qt::WA_Hover, hotTrack);
}

void TBTHeaderControl::SectionChanged(const TBTHeaderSection& section) {
    // Only the text is copied to the model; alignment, style and image are read from the section
    // when it is painted, so a repaint is enough for them.
    model_.setHeaderData(section.Index(), Qt::Horizontal, section.Text());
    viewport()->update();
}

void TBTHeaderControl::WidthChanged(const TBTHeaderSection& section) {
    const int index = section.Index();
    // A width the view already has ends here, so OnSectionResize is not called when nothing
    // changed.
    if (index < 0 || index >= count() || sectionSize(index) == section.Width()) return;
    // Without the flag SectionResized would answer the view's signal and OnSectionResize would run
    // twice for one change.
    sizingView_ = true;
    resizeSection(index, section.Width());
    sizingView_ = false;
    if (OnSectionResize) OnSectionResize(*this, Section(index));
}

void TBTHeaderControl::SectionResized(int logicalIndex, int, int newSize) {
    if (sizingView_ || logicalIndex >= SectionCount()) return;
    // Written straight to the field, since the view already has this size and SetWidth would go
    // back to it.
    Section(logicalIndex).width_ = newSize;
    if (OnSectionResize) OnSectionResize(*this, Section(logicalIndex));
}

void TBTHeaderControl::SectionClicked(int logicalIndex) {
    if (logicalIndex < SectionCount() && OnSectionClick) OnSectionClick(*this, Section(logicalIndex));
}

// The view moved a section among its own; the collection takes the new
// order instead, so the view's order is put back and every item rebuilt
// from the collection.
void TBTHeaderControl::SectionMoved(int, int oldVisualIndex, int newVisualIndex) {
    if (reordering_) return;
    reordering_ = true;
    // Moving the section back emits sectionMoved again, which the flag stops at the top.
    moveSection(newVisualIndex, oldVisualIndex);
    reordering_ = false;
    TBTHeaderSection& dragged = Section(oldVisualIndex);
    // A refusal needs no undoing, as the view is already back in its old order; OnSectionEndDrag
    // is then not called.
    if (OnSectionDrag && !OnSectionDrag(*this, dragged, Section(newVisualIndex))) return;
    auto moved = std::move(sections_[static_cast<std::size_t>(oldVisualIndex)]);
    sections_.erase(sections_.begin() + oldVisualIndex);
    // The new index counts with the section already removed: A, B, C with A dragged from 0 to 2
    // becomes B, C, then B, C, A.
    sections_.insert(sections_.begin() + newVisualIndex, std::move(moved));
    // Sections have changed columns, so each writes its text and width to the one it now has;
    // OnSectionResize runs where that column's width differs.
    for (const auto& section : sections_) {
        SectionChanged(*section);
        WidthChanged(*section);
    }
    if (OnSectionEndDrag) OnSectionEndDrag(*this);
}

// Finds the section whose right edge is under x, or -1. With a grip of 4 and sections 100 wide, x
// = 97 and x = 102 both give section 0, and x = 50 gives -1. The result has to agree with where
// the view itself starts sizing, or tracking would report a different section.
int TBTHeaderControl::BorderAt(int x) const {
    const int logical = logicalIndexAt(x);
    if (logical < 0) return -1;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int start = sectionViewportPosition(logical);
    if (x < start + grip) {
        const int visual = visualIndex(logical) - 1;
        return visual >= 0 ? logicalIndex(visual) : -1;
    }
    return x > start + sectionSize(logical) - grip ? logical : -1;
}

void TBTHeaderControl::Track(int width, THeaderTrackState state) {
    if (OnSectionTrack) OnSectionTrack(*this, Section(tracking_.Section), width, state);
}

void TBTHeaderControl::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (event->button() == Qt::LeftButton) {
        const int border = BorderAt(x);
        if (border >= 0 && border < SectionCount()) {
            // The width and mouse position at the press are kept, because every later move is
            // measured from them and not from the move before.
            tracking_ = {border, Section(border).Width(), x};
            Track(tracking_.Width, THeaderTrackState::Begin);
        } else {
            const int section = logicalIndexAt(x);
            // The view never sees this press, so it neither reports a click nor starts a drag of
            // the section.
            if (section >= 0 && section < SectionCount() && !Section(section).AllowClick()) return;
            pressedSection_ = section;
        }
    }
    QHeaderView::mousePressEvent(event);
}

// The view sizes the tracked section from how far the mouse moved since the
// press; moving the mouse back by the excess stops it at the section's limit.
void TBTHeaderControl::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_.Section < 0 || !(event->buttons() & Qt::LeftButton)) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    const TBTHeaderSection& section = Section(tracking_.Section);
    const int proposed = tracking_.Width + (event->position().toPoint().x() - tracking_.MouseX);
    const int width = std::clamp(proposed, section.MinWidth(), section.MaxWidth());
    Track(width, THeaderTrackState::Move);
    if (width == proposed) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    // Width 100, pressed at x = 200 and now at 130 proposes 30; with a minimum of 50 the mouse is
    // put at 150, from which the view works out 50 as well.
    const QPointF held = event->position() + QPointF(width - proposed, 0);
    QMouseEvent clamped(event->type(), held, event->scenePosition() + QPointF(width - proposed, 0),
                        event->globalPosition() + QPointF(width - proposed, 0), event->button(),
                        event->buttons(), event->modifiers());
    QHeaderView::mouseMoveEvent(&clamped);
}

void TBTHeaderControl::mouseReleaseEvent(QMouseEvent* event) {
    // The view finishes first, so a click callback still finds the section pressed and the width
    // reported below is the final one.
    QHeaderView::mouseReleaseEvent(event);
    pressedSection_ = -1;
    if (tracking_.Section < 0) return;
    Track(Section(tracking_.Section).Width(), THeaderTrackState::End);
    // Dropped only after the last Track, which reads the section index from it.
    tracking_ = {};
}

void TBTHeaderControl::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    AutoSizeSections();
}

// The auto-size sections share what the others leave, the first of them
// taking the remainder too; a section its limits keep from its share leaves
// the group with the width it has, and the rest share again.
void TBTHeaderControl::AutoSizeSections() {
    std::vector<TBTHeaderSection*> group;
    int available = width();
    for (const auto& section : sections_) {
        if (section->AutoSize())
            group.push_back(section.get());
        else
            available -= section->Width();
    }
    bool someLeft = true;
    while (someLeft && !group.empty()) {
        someLeft = false;
        const int count = static_cast<int>(group.size());
        // With 200 for three sections the shares are 68, 66 and 66. If the second may be no wider
        // than 40 it leaves with 40, and the other two share 160 as 80 each. When the fixed
        // sections fill the width the share is 0 or less, and clamping brings each section to its
        // minimum.
        const int share = available / count;
        for (int i = 0; i < count; ++i)
            group[static_cast<std::size_t>(i)]->SetWidth(share + (i == 0 ? available % count : 0));
        std::vector<TBTHeaderSection*> kept;
        for (int i = 0; i < count; ++i) {
            TBTHeaderSection* section = group[static_cast<std::size_t>(i)];
            // A width other than the one asked for means a limit stepped in. The remainder is read
            // only for the first section, before available changes below. Another round follows
            // only when a section left, so the loop ends.
            if (section->Width() == share + (i == 0 ? available % count : 0)) {
                kept.push_back(section);
            } else {
                available -= section->Width();
                someLeft = true;
            }
        }
        group = std::move(kept);
    }
}

// Places text and image as one block, the image to the right, and shortens the text first when
// room is short. In a section 100 wide the margins leave 88; a text of 50 and an image of 16 make
// 70 with the gap, starting at 6, 15 or 24 for left, centre or right.
TBTHeaderControl::TContentLayout TBTHeaderControl::LayoutContent(int index, const QRect& rect) const {
    const TBTHeaderSection& section = Section(index);
    const bool withImage =
        images_ != nullptr && section.ImageIndex() >= 0 && section.ImageIndex() < images_->Count();
    const QRect room = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const int imageWidth = withImage ? images_->Width() + kImageGap : 0;
    const int textWidth = std::clamp(fontMetrics().horizontalAdvance(section.Text()), 0,
                                     std::max(room.width() - imageWidth, 0));
    const int content = textWidth + imageWidth;
    int left = room.left();
    if (section.Alignment() & Qt::AlignRight)
        left = room.right() + 1 - content;
    else if (section.Alignment() & Qt::AlignHCenter)
        left = room.left() + (room.width() - content) / 2;
    TContentLayout layout;
    layout.Text = QRect(left, rect.top(), textWidth, rect.height());
    // Without an image the rectangle stays empty, which is what paintSection tests.
    if (withImage)
        layout.Image =
            QRect(left + textWidth + kImageGap, rect.top() + (rect.height() - images_->Height()) / 2,
                  images_->Width(), images_->Height());
    return layout;
}

QRect TBTHeaderControl::SectionTextRect(int index) const {
    return LayoutContent(index, QRect(sectionViewportPosition(index), 0, sectionSize(index), height())).Text;
}

QRect TBTHeaderControl::SectionImageRect(int index) const {
    return LayoutContent(index, QRect(sectionViewportPosition(index), 0, sectionSize(index), height())).Image;
}

void TBTHeaderControl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (logicalIndex >= SectionCount()) return;
    const TBTHeaderSection& section = Section(logicalIndex);
    const bool pressed = pressedSection_ == logicalIndex;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    if (pressed) option.state |= QStyle::State_Sunken;
    if (style_ == THeaderControlStyle::Flat) option.state &= ~QStyle::State_Raised;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    // Owner drawing goes over the section's frame and replaces text and image; without a handler
    // the section is filled plainly.
    if (section.Style() == THeaderSectionStyle::OwnerDraw) {
        if (OnDrawSection)
            OnDrawSection(*this, section, *painter, rect, pressed);
        else
            painter->fillRect(rect, palette().button());
        painter->restore();
        return;
    }
    const TContentLayout layout = LayoutContent(logicalIndex, rect);
    painter->setPen(palette().buttonText().color());
    // LayoutContent has already aligned the text, so it is drawn from the left of its rectangle
    // and shortened only where that rectangle had to be cut.
    const bool fits = fontMetrics().horizontalAdvance(section.Text()) <= layout.Text.width();
    painter->drawText(layout.Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                      fits ? section.Text()
                           : fontMetrics().elidedText(section.Text(), Qt::ElideRight, layout.Text.width()));
    // The rectangle is filled only when a list is set and the index is within it, so this test
    // also covers the use of images_.
    if (!layout.Image.isEmpty())
        painter->drawPixmap(layout.Image.topLeft(), images_->Image(section.ImageIndex()));
    painter->restore();
}

}  // namespace widgets
