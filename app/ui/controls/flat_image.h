#pragma once
// A flat picture button: a picture on a plain face that shows a raised edge
// while the mouse is over it and a sunken one while it is pressed.
#include <QPixmap>
#include <QWidget>
#include <string>

namespace holvane {

class TFlatImage : public QWidget {
    Q_OBJECT

public:
    explicit TFlatImage(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);
    // A text the owner keeps with the button, such as its caption.
    std::string StrValue;
    // The picture's distance from the top; 0 centres it vertically.
    int TopMargin() const { return topMargin_; }
    void SetTopMargin(int margin);
    bool Hot() const { return hot_; }
    bool Pressed() const { return pressed_; }

    // Where the picture is drawn: its own size, centred across.
    QRect PictureRect() const;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    int topMargin_ = 0;
    bool hot_ = false;
    bool pressed_ = false;
};

}  // namespace holvane
