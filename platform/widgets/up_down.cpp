/*
 * Steps a number between two bounds. SetRange and SetAssociate both end in SetPosition, which
 * clamps the number and writes it to the attached box; nothing is read back from that box. Clicked
 * comes from Step alone, which the arrows run.
 */
#include "platform/widgets/up_down.h"

#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace widgets {

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {up_, down_}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Holding an arrow down keeps stepping.
        button->setAutoRepeat(true);
        layout->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    up_->setObjectName("up");
    down_->setObjectName("down");
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Step(Increment); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-Increment); });
}

QSize TUpDown::sizeHint() const {
    return {style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), QWidget::sizeHint().height()};
}

void TUpDown::SetRange(int min, int max) {
    min_ = min;
    // std::clamp needs ordered bounds; SetRange(5, 2) pins the position at 5.
    max_ = std::max(min, max);
    SetPosition(position_);
}

void TUpDown::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    if (associate_) associate_->setText(QString::number(position_));
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    associate_ = edit;
    SetPosition(position_);
}

void TUpDown::Step(int delta) {
    const int before = position_;
    SetPosition(position_ + delta);
    // Silent at a bound: from 98 with Increment 5 and a maximum of 100, one press emits 100 and
    // the next emits nothing.
    if (position_ != before) emit Clicked(position_);
}

}  // namespace widgets
