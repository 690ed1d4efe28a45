#include "app/ui/common/vista_fonts.h"

#include <QFontDatabase>
#include <QLabel>

namespace holvane {

void InitFontNames() {
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) XPFont = QStringLiteral("Arial");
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
