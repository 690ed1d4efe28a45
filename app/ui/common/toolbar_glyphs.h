#pragma once
// The toolbar glyphs: each toolbar button finds its glyph by its component
// name in one table, small (16 pixels) or large (24). The glyphs are
// drawings, which the toolkit fits to the screen's colour depth, so one
// library serves every screen. A button that is not in the table keeps its
// glyph.
#include <QPixmap>
#include <QWidget>
#include <string_view>

#include "platform/widgets/speed_button.h"

namespace holvane {

class TGlyphLibrary {
public:
    // The glyph named ("New16", "Print24"), at the size its name ends in;
    // a null pixmap when there is none.
    QPixmap Load(std::string_view name) const;
};

void LoadSmallGlyph(widgets::TSpeedButton& button, const TGlyphLibrary& library);
void LoadLargeGlyph(widgets::TSpeedButton& button, const TGlyphLibrary& library);

// The list windows' toolbar in the style the preferences ask for
// (PrefToolBar, PrefShowButtonBorder): every speed button directly on the
// form whose Tag is above 0 (its place from the left, from 1).
void ApplyListToolbarStyle(QWidget& form);

}  // namespace holvane
