/*
 * Looks a button's object name up in a fixed table, renders the drawing named there from the
 * program's resources and sets it on the button. ApplyListToolbarStyle also resizes a form's
 * buttons and, in two styles, moves them. It moves them relative to where they stand, so it
 * expects a form still in its designed layout.
 */
#include "app/ui/common/toolbar_glyphs.h"

#include <array>
#include <string>

#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/ui_resources.h"

namespace holvane {

namespace {

struct TGlyphNames {
    std::string_view Button;
    std::string_view Small;
    std::string_view Large;
};

// The array size must follow the number of rows: too many rows do not compile, while too few leave
// empty entries that would match a button without a name.
constexpr std::array<TGlyphNames, 22> kGlyphTable = {{
    {"spdNewRec", "New16", "New24"},
    {"spdEdit", "Edit16", "Edit24"},
    {"spdPrint", "Print16", "Print24"},
    {"spdUndo", "Undo16", "Undo24"},
    {"spdDelete", "Delete16", "Delete24"},
    {"spdHelp", "Help16", "Help24"},
    {"spdHolvaneView", "List16", "List24"},
    {"spdEmp", "Emp16", "Emp24"},
    {"spdGlobal", "Global16", "Global24"},
    {"spdDate", "Dates16", "Dates24"},
    {"spdGlance", "Glance16", "Glance24"},
    // The report preview's toolbar.
    {"SBZoomIn", "ZoomIn16", "ZoomIn24"},
    {"SBZoomOut", "ZoomOut16", "ZoomOut24"},
    {"SBZoomPageWidth", "ZoomWidth16", "ZoomWidth24"},
    {"SBZoomPage", "ZoomPage16", "ZoomPage24"},
    {"SBFirstPage", "FirstPage16", "FirstPage24"},
    {"SBPrevPage", "PrevPage16", "PrevPage24"},
    {"SBNextPage", "NextPage16", "NextPage24"},
    {"SBLastPage", "LastPage16", "LastPage24"},
    {"SBPrint", "Print16", "Print24"},
    {"SBExport", "Export16", "Export24"},
    {"SBDone", "Exit16", "Exit24"},
}};

constexpr int kSmallGlyph = 16;
constexpr int kLargeGlyph = 24;

const TGlyphNames* GlyphsOf(const widgets::TSpeedButton& button) {
    const std::string name = button.objectName().toStdString();
    // The comparison is exact, case included. The pointer returned leads into the constant table,
    // so it stays valid.
    for (const TGlyphNames& glyphs : kGlyphTable)
        if (glyphs.Button == name) return &glyphs;
    return nullptr;
}

// A glyph name ends in its size.
int SizeOf(std::string_view name) {
    // Every name that does not end in "16" counts as large, so a new size needs a change here too.
    return name.ends_with(std::to_string(kSmallGlyph)) ? kSmallGlyph : kLargeGlyph;
}

void LoadGlyph(widgets::TSpeedButton& button, const TGlyphLibrary& library, bool large) {
    const TGlyphNames* glyphs = GlyphsOf(button);
    if (glyphs == nullptr) return;
    const QPixmap glyph = library.Load(large ? glyphs->Large : glyphs->Small);
    // A drawing that could not be rendered leaves the button's present glyph instead of blanking
    // it.
    if (!glyph.isNull()) button.SetGlyph(glyph);
}

}  // namespace

QPixmap TGlyphLibrary::Load(std::string_view name) const {
    const int size = SizeOf(name);
    // The length is passed along because a string_view need not end in a null character.
    return RenderPicture(":/glyphs/" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                         QSize(size, size));
}

void LoadSmallGlyph(widgets::TSpeedButton& button, const TGlyphLibrary& library) {
    LoadGlyph(button, library, false);
}

void LoadLargeGlyph(widgets::TSpeedButton& button, const TGlyphLibrary& library) {
    LoadGlyph(button, library, true);
}

void ApplyListToolbarStyle(QWidget& form) {
    const TGlyphLibrary library;
    // Buttons inside nested panels are not direct children and keep their own look.
    for (auto* button : form.findChildren<widgets::TSpeedButton*>(Qt::FindDirectChildrenOnly)) {
        const int tag = button->Tag();
        if (tag <= 0) continue;
        switch (PrefToolBar) {
            case 2:
                // Each button moves left by 12 for every place before it, closing the gaps its
                // narrower width leaves: tag 1 stays and tag 3 moves 24 at 96 dots per inch.
                // Buttons 44 apart end up 32 apart.
                button->setGeometry(button->x() - ScaleByDpi(12 * (tag - 1)), button->y(), ScaleByDpi(32),
                                    ScaleByDpi(32));
                button->SetCaption({});
                break;
            case 1:
                // This style keeps the caption, the position and the width; only the height
                // changes.
                button->resize(button->width(), ScaleByDpi(40));
                break;
            case 0:
                // The same closing up for the smallest buttons: 17 per place, so buttons 44 apart
                // end up 27 apart.
                button->setGeometry(button->x() - ScaleByDpi(17 * (tag - 1)), button->y(), ScaleByDpi(27),
                                    ScaleByDpi(27));
                button->SetCaption({});
                break;
            default:
                break;
        }
        button->SetFlat(!PrefShowButtonBorder);
        // Styles 0 and 1 take the small glyph. This and the border also apply to a style the
        // switch does not know.
        LoadGlyph(*button, library, PrefToolBar >= 2);
    }
}

}  // namespace holvane
