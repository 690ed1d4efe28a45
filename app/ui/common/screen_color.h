#pragma once
// A colour as the records keep it (0x00BBGGRR, or a system colour with the
// high byte set) on the screen: system colours draw as the window text.
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace holvane {

inline QColor ScreenColor(uint32_t color, const QPalette& palette) {
    if ((color & 0xFF000000u) != 0) return palette.color(QPalette::WindowText);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

}  // namespace holvane
