/*
 * Registers the compiled-in resources once, on first use, and draws SVG pictures from them.
 */
#include "app/ui/ui_resources.h"

#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as the resource compiler names it.
static void InitCompiledResources() {
    Q_INIT_RESOURCE(ui_resources);
}

namespace holvane {

void InitUiResources() {
    static const bool done = (InitCompiledResources(), true);
    (void)done;
}

QPixmap RenderPicture(const QString& path, const QSize& size) {
    InitUiResources();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    QPixmap picture(size);
    // A new pixmap's pixels are undefined, so they are cleared before the drawing, which may not
    // cover them all.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

}  // namespace holvane
