/*
 * Walks the visible labels, buttons, group boxes and horizontal headers below a window and reports
 * captions that need more pixels than they get. CaptionFaults passes one Faults collector to a
 * check for each kind of widget; the check works out the room left for text, measures the caption
 * with TextWidth and lets the collector compare the two. Faults of placement or shape are added to
 * the collector directly. The lines come out grouped by check, not by position in the window.
 */
#include "qt_support/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>

namespace qttest {

namespace {

std::string NameOf(const QWidget& widget) {
    const QString name = widget.objectName();
    return (name.isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : name).toStdString();
}

// The caption as drawn: without the mnemonic markers, "&&" showing one "&".
QString Shown(const QString& caption) {
    QString shown = caption;
    // Doubled markers are parked as character 1 before the single ones go, or the removal would
    // take them too: "Save && E&xit" becomes "Save & Exit".
    shown.replace(QLatin1String("&&"), QString(QChar(0x1)));
    shown.remove(QLatin1Char('&'));
    shown.replace(QChar(0x1), QLatin1Char('&'));
    return shown;
}

// The widest line of the caption in the widget's font.
int TextWidth(const QWidget& widget, const QString& caption) {
    int widest = 0;
    for (const QString& line : Shown(caption).split(QLatin1Char('\n')))
        widest = std::max(widest, widget.fontMetrics().horizontalAdvance(line));
    return widest;
}

// Collects the fault lines of one window; it holds the window by reference, so the window must
// outlive it.
class Faults {
public:
    explicit Faults(const QWidget& window) : window_(window) {}

    void Check(const QString& caption, const QWidget& widget, int needed, int room) {
        // An exact fit is no fault.
        if (needed <= room) return;
        found_.push_back(NameOf(widget) + " \"" + Shown(caption).toStdString() + "\" needs " +
                         std::to_string(needed) + " pixels, has " + std::to_string(room));
    }
    void Add(const std::string& fault) { found_.push_back(fault); }
    // isVisibleTo asks whether the widget would show if the window did, so a window not yet shown
    // can be checked too.
    bool Visible(const QWidget& widget) const { return widget.isVisibleTo(&window_) && widget.width() > 0; }
    std::vector<std::string> Take() { return std::move(found_); }

private:
    const QWidget& window_;
    std::vector<std::string> found_;
};

void CheckLabel(Faults& faults, const QLabel& label) {
    const QString text = label.text();
    // Wrapped and rich text break into lines by rules that splitting at newlines does not follow,
    // so neither is measured.
    if (text.isEmpty() || label.wordWrap() || Qt::mightBeRichText(text)) return;
    // A negative indent, QLabel's default, counts as none here.
    const int indent = std::max(label.indent(), 0);
    const int room = label.contentsRect().width() - 2 * label.margin() - indent;
    const int needed = TextWidth(label, text);
    faults.Check(text, label, needed, room);
    // What the later siblings draw over the label's text hides it.
    const QWidget* parent = label.parentWidget();
    if (parent == nullptr) return;
    // Narrowed below to the text itself, in the parent's coordinates as the siblings' are: with
    // 100 pixels for a text of 60, right-aligned text starts 40 in, centred text loses 20 on each
    // side, and left-aligned text keeps the first 60.
    QRect drawn = label.geometry();
    // Swaps left and right for right-to-left layouts, so the tests below see the side the text is
    // drawn on.
    const Qt::Alignment alignment = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    const int spare = std::max(drawn.width() - needed, 0);
    if (alignment & Qt::AlignRight)
        drawn.setLeft(drawn.left() + spare);
    else if (alignment & Qt::AlignHCenter)
        drawn.adjust(spare / 2, 0, -(spare - spare / 2), 0);
    else
        drawn.setWidth(std::min(drawn.width(), needed));
    const QObjectList& siblings = parent->children();
    // Children are kept in stacking order, so only those after the label can cover it.
    for (qsizetype at = siblings.indexOf(const_cast<QLabel*>(&label)) + 1; at < siblings.size(); ++at) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings[at]);
        if (sibling == nullptr || sibling->isWindow() || !faults.Visible(*sibling)) continue;
        if (sibling->geometry().intersects(drawn))
            faults.Add(NameOf(label) + " \"" + Shown(text).toStdString() + "\" lies under " +
                       NameOf(*sibling));
    }
}

void CheckButton(Faults& faults, const QAbstractButton& button) {
    const QString text = button.text();
    if (text.isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    const int needed = TextWidth(button, text);
    // The style's contents rectangle leaves out the indicator, so only the space beside it counts
    // as room.
    if (qobject_cast<const QCheckBox*>(&button) != nullptr) {
        faults.Check(text, button, needed,
                     button.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &button).width());
        return;
    }
    if (qobject_cast<const QRadioButton*>(&button) != nullptr) {
        faults.Check(
            text, button, needed,
            button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button).width());
        return;
    }
    int room = button.width();
    if (const auto* tool = qobject_cast<const QToolButton*>(&button)) {
        // Icon-only and arrow buttons are left out, whatever text they carry.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->arrowType() != Qt::NoArrow) return;
        if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
            room -= tool->iconSize().width() + 4;
        // A tool button's text may run to its frame.
        room -= 2;
    } else {
        room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        if (!button.icon().isNull()) room -= button.iconSize().width() + 4;
    }
    faults.Check(text, button, needed, room);
}

void CheckGroupBox(Faults& faults, const QGroupBox& group) {
    const QString title = group.title();
    if (title.isEmpty()) return;
    faults.Check(title, group, TextWidth(group, title), group.width());
}

void CheckHeader(Faults& faults, const QHeaderView& header) {
    if (header.orientation() != Qt::Horizontal || header.model() == nullptr) return;
    // The margin applies at both ends of a section, so it is added to what the caption needs.
    const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section) || header.sectionSize(section) <= 0) continue;
        const QString text = header.model()->headerData(section, Qt::Horizontal).toString();
        if (text.isEmpty()) continue;
        faults.Check(text, header, TextWidth(header, text) + margin, header.sectionSize(section));
        // A section that runs past the view's edge is cut there, however wide it is.
        const int left = header.sectionViewportPosition(section);
        const int right = left + header.sectionSize(section);
        const int edge = header.viewport()->width();
        // A section 60 wide at 180 in a view of 200 spans 180 to 240 and is reported even if its
        // caption fits; one scrolled past the left edge has a negative start and is reported too.
        if (left < 0 || right > edge)
            faults.Add(NameOf(header) + " \"" + Shown(text).toStdString() + "\" spans " +
                       std::to_string(left) + " to " + std::to_string(right) + " of a view " +
                       std::to_string(edge) + " pixels wide");
    }
}

}  // namespace

// findChildren searches all levels below the window, and the button search also takes in check
// boxes, radio buttons and tool buttons, which CheckButton tells apart.
std::vector<std::string> CaptionFaults(const QWidget& window) {
    Faults faults(window);
    const auto shown = [&faults](const QWidget& widget) { return faults.Visible(widget); };
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (shown(*label)) CheckLabel(faults, *label);
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (shown(*button)) CheckButton(faults, *button);
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        if (shown(*group)) CheckGroupBox(faults, *group);
    for (const QHeaderView* header : window.findChildren<QHeaderView*>())
        if (shown(*header)) CheckHeader(faults, *header);
    // A pair of arrow buttons stepping a number is narrow; drawn wider than
    // high it is a bar.
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (widget->inherits("widgets::TUpDown") && shown(*widget) && widget->width() > widget->height())
            faults.Add(NameOf(*widget) + " arrows are " + std::to_string(widget->width()) + " pixels wide, " +
                       std::to_string(widget->height()) + " high");
    return faults.Take();
}

}  // namespace qttest
