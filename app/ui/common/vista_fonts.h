#pragma once
// The fonts of the program's windows. Windows are designed in XPFont;
// SetVistaFonts moves them to VistaFont when they are created, as on every
// desktop the program runs on today.
#include <QString>
#include <QWidget>

namespace holvane {

inline const QString VistaFont = QStringLiteral("Segoe UI");
// "Tahoma", or "Arial" where no Tahoma font is installed (InitFontNames).
inline QString XPFont = QStringLiteral("Tahoma");

// Checks the installed fonts once at start-up; needs the application object.
// Where VistaFont is not installed, windows draw it in a font of Arial's
// widths.
void InitFontNames();

// Called by every window when it is created: the window's font becomes
// VistaFont one point larger unless it already is VistaFont (compared without
// case); then every label of the window still in XPFont (compared exactly)
// takes VistaFont, and a size of 8 points becomes 9.
void SetVistaFonts(QWidget& form);

}  // namespace holvane
