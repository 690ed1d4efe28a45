#pragma once
// The program's own pictures, toolbar glyphs and help pages, compiled into
// it. The pictures are drawings (SVG) rendered at the size asked for.
#include <QPixmap>
#include <QSize>
#include <QString>

namespace holvane {

// Makes the resources reachable; a static library's are not until asked.
// Any number of calls.
void InitUiResources();

// The drawing at path (":/pictures/Splash") at that size; a null pixmap
// when there is none.
QPixmap RenderPicture(const QString& path, const QSize& size);

}  // namespace holvane
