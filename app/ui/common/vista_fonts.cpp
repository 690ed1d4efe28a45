#include "app/ui/common/vista_fonts.h"

#include <QFontDatabase>
#include <QLabel>

namespace holvane {

namespace {

// Arial's widths, in a font installed with the program (fonts-liberation2).
const QString kArialWidths = QStringLiteral("Liberation Sans");

}  // namespace

void InitFontNames() {
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(QStringLiteral("Tahoma"))) XPFont = QStringLiteral("Arial");
    // The windows are laid out for the Vista font's narrow letters; the
    // fallback the system would choose is much wider and cuts their
    // captions, so the font with Arial's widths stands in.
    if (!installed.contains(VistaFont)) QFont::insertSubstitution(VistaFont, kArialWidths);
}

void SetVistaFonts(QWidget& form) {
    QFont font = form.font();
    if (font.family().compare(VistaFont, Qt::CaseInsensitive) != 0) {
        font.setFamily(VistaFont);
        if (font.pointSize() > 0) font.setPointSize(font.pointSize() + 1);
        form.setFont(font);
    }
    for (QLabel* label : form.findChildren<QLabel*>()) {
        QFont labelFont = label->font();
        if (labelFont.family() != XPFont) continue;
        labelFont.setFamily(VistaFont);
        if (labelFont.pointSize() == 8) labelFont.setPointSize(9);
        label->setFont(labelFont);
    }
}

}  // namespace holvane
