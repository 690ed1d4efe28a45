/*
 * Draws a picture button from two flags, hot_ and pressed_. The mouse handlers set the flags and
 * ask for a repaint, and paintEvent turns them into a raised or sunken edge around the picture.
 * Clicked is emitted at the release of the left button.
 */
#include "app/ui/controls/flat_image.h"
#include "app/ui/guarded_handlers.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

namespace holvane {

TFlatImage::TFlatImage(QWidget* parent) : QWidget(parent) {
    resize(105, 105);
    setAttribute(Qt::WA_Hover);
}

void TFlatImage::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void TFlatImage::SetTopMargin(int margin) {
    topMargin_ = margin;
    update();
}

// A 32 pixel wide picture in a 105 pixel wide box starts at (105 - 32) / 2 = 36. A picture wider
// than the box gets a negative left, so both sides are cut alike.
QRect TFlatImage::PictureRect() const {
    const int left = (width() - picture_.width()) / 2;
    const int top = topMargin_ != 0 ? topMargin_ : (height() - picture_.height()) / 2;
    return {left, top, picture_.width(), picture_.height()};
}

void TFlatImage::paintEvent(QPaintEvent*) {
    RunGuarded([&] {
        QPainter painter(this);
        if (!picture_.isNull()) painter.drawPixmap(PictureRect(), picture_);
        if (pressed_ || hot_) qDrawShadePanel(&painter, rect(), palette(), pressed_, 1);
    });
}

void TFlatImage::enterEvent(QEnterEvent*) {
    RunGuarded([&] {
        hot_ = true;
        update();
    });
}

void TFlatImage::leaveEvent(QEvent*) {
    RunGuarded([&] {
        hot_ = false;
        pressed_ = false;
        update();
    });
}

void TFlatImage::mousePressEvent(QMouseEvent* event) {
    RunGuarded([&] {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = true;
        update();
    });
}

void TFlatImage::mouseReleaseEvent(QMouseEvent* event) {
    RunGuarded([&] {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = false;
        update();
        // Qt keeps sending mouse events to the pressed widget, so a release can arrive from
        // outside it; that one is no click.
        if (rect().contains(event->position().toPoint())) emit Clicked();
    });
}

}  // namespace holvane
