#pragma once
// The header bar above the program's list grids. Its sections are kept here,
// on the program's side, and mirrored into the header view item by item; a
// section's width always lies within its own limits, whether the program sets
// it or the user drags its border. Section clicks sort the grid below, section
// tracking resizes its columns, and a section's image (the sort arrow) is
// drawn to the right of its text.
#include <QHeaderView>
#include <QStandardItemModel>
#include <functional>
#include <memory>
#include <vector>

#include "platform/widgets/image_list.h"

namespace widgets {

class TBTHeaderControl;

enum class THeaderSectionStyle { Text, OwnerDraw };
enum class THeaderTrackState { Begin, Move, End };
enum class THeaderControlStyle { Buttons, Flat };

inline constexpr int kHeaderMaxWidth = 10000;

class TBTHeaderSection {
public:
    TBTHeaderSection(const TBTHeaderSection&) = delete;
    TBTHeaderSection& operator=(const TBTHeaderSection&) = delete;

    int Index() const;
    const QString& Text() const { return text_; }
    void SetText(const QString& text);
    int Width() const { return width_; }
    // Held within MinWidth and MaxWidth.
    void SetWidth(int width);
    int MinWidth() const { return minWidth_; }
    // Below 0 becomes 0; a minimum above MaxWidth raises MaxWidth with it.
    void SetMinWidth(int minWidth);
    int MaxWidth() const { return maxWidth_; }
    // Above 10000 becomes 10000; a maximum below MinWidth lowers MinWidth with it.
    void SetMaxWidth(int maxWidth);
    Qt::Alignment Alignment() const { return alignment_; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    void SetAlignment(Qt::Alignment alignment);
    THeaderSectionStyle Style() const { return style_; }
    void SetStyle(THeaderSectionStyle style);
    // False swallows a press on the section.
    bool AllowClick() const { return allowClick_; }
    void SetAllowClick(bool allow) { allowClick_ = allow; }
    // The section shares what the other sections leave of the control's width.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    // An image of the control's Images; -1 none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    // Copies text, width, limits, alignment, style, AllowClick and ImageIndex.
    void Assign(const TBTHeaderSection& source);

private:
    friend class TBTHeaderControl;
    explicit TBTHeaderSection(TBTHeaderControl& owner) : owner_(owner) {}
    void ApplyLimits();
    void Changed();

    TBTHeaderControl& owner_;
    QString text_;
    int width_ = 50;
    int minWidth_ = 0;
    int maxWidth_ = kHeaderMaxWidth;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    THeaderSectionStyle style_ = THeaderSectionStyle::Text;
    bool allowClick_ = true;
    bool autoSize_ = false;
    int imageIndex_ = -1;
};

class TBTHeaderControl : public QHeaderView {
    Q_OBJECT

public:
    explicit TBTHeaderControl(QWidget* parent = nullptr);
    ~TBTHeaderControl() override;

    TBTHeaderSection& AddSection();
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    TBTHeaderSection& Section(int index) { return *sections_.at(static_cast<std::size_t>(index)); }
    const TBTHeaderSection& Section(int index) const {
        return *sections_.at(static_cast<std::size_t>(index));
    }
    void ClearSections();

    // Not owned; images are drawn right of the section text. Null shows none.
    void SetImages(const TImageList* images);
    const TImageList* Images() const { return images_; }
    THeaderControlStyle ControlStyle() const { return style_; }
    void SetControlStyle(THeaderControlStyle style);
    // The section under the mouse is highlighted.
    bool HotTrack() const { return hasMouseTracking(); }
    void SetHotTrack(bool hotTrack);
    // Sections can be dragged to a new place; the collection takes the new order.
    bool DragReorder() const { return sectionsMovable(); }
    void SetDragReorder(bool dragReorder) { setSectionsMovable(dragReorder); }

    // Where a section's text and image are drawn, in the control's
    // coordinates; the image rectangle is empty when none is shown.
    QRect SectionTextRect(int index) const;
    QRect SectionImageRect(int index) const;

    std::function<void(TBTHeaderControl&, TBTHeaderSection&)> OnSectionClick;
    std::function<void(TBTHeaderControl&, TBTHeaderSection&)> OnSectionResize;
    // Told the width the tracked border proposes, already held within the
    // section's limits.
    std::function<void(TBTHeaderControl&, TBTHeaderSection&, int width, THeaderTrackState)> OnSectionTrack;
    // Paints an owner-drawn section; without it the section is filled.
    std::function<void(const TBTHeaderControl&, const TBTHeaderSection&, QPainter&, const QRect&,
                       bool pressed)>
        OnDrawSection;
    // Asked before a dragged section moves onto another's place; false keeps it.
    std::function<bool(TBTHeaderControl&, TBTHeaderSection& from, TBTHeaderSection& to)> OnSectionDrag;
    std::function<void(TBTHeaderControl&)> OnSectionEndDrag;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TBTHeaderSection;
    struct TTracking {
        int Section = -1;
        int Width = 0;
        int MouseX = 0;
    };
    struct TContentLayout {
        QRect Text;
        QRect Image;
    };

    void SectionChanged(const TBTHeaderSection& section);
    void WidthChanged(const TBTHeaderSection& section);
    void SectionResized(int logicalIndex, int oldSize, int newSize);
    void SectionClicked(int logicalIndex);
    void SectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    // The section whose right border lies under x; -1 for none.
    int BorderAt(int x) const;
    void AutoSizeSections();
    TContentLayout LayoutContent(int index, const QRect& rect) const;
    void Track(int width, THeaderTrackState state);

    QStandardItemModel model_;
    std::vector<std::unique_ptr<TBTHeaderSection>> sections_;
    const TImageList* images_ = nullptr;
    THeaderControlStyle style_ = THeaderControlStyle::Buttons;
    TTracking tracking_;
    int pressedSection_ = -1;
    // Set while the control itself sizes a view section, so the echo is not
    // taken for the user's doing.
    bool sizingView_ = false;
    // Set while the control puts the view's own order back.
    bool reordering_ = false;
};

}  // namespace widgets
