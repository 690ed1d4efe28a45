/*
 * Keeps the button style in step with the caption, and the icon size with the glyph.
 */
#include "platform/widgets/speed_button.h"

namespace widgets {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
}

void TSpeedButton::SetCaption(const QString& caption) {
    setText(caption);
    setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    setIcon(QIcon(glyph));
    // A 32-pixel glyph with a device pixel ratio of 2 gives a 16-pixel icon.
    setIconSize(glyph.deviceIndependentSize().toSize());
}

}  // namespace widgets
