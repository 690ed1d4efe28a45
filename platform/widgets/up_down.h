#pragma once
// A pair of arrow buttons that step a number between two bounds and show it
// in the text box they are attached to. In a layout it keeps the narrow
// width of a scroll bar, as high as the layout makes it.
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace widgets {

class TUpDown : public QWidget {
    Q_OBJECT

public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Position() const { return position_; }
    // Held within the range; shown in the attached box. Fires nothing.
    void SetPosition(int position);
    // How far one press of an arrow steps.
    int Increment = 1;
    // The box that shows the position.
    void SetAssociate(QLineEdit* edit);

    QSize sizeHint() const override;

    QToolButton& UpButton() { return *up_; }
    QToolButton& DownButton() { return *down_; }

signals:
    // The user stepped the number.
    void Clicked(int position);

private:
    void Step(int delta);

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    QToolButton* up_;
    QToolButton* down_;
    QPointer<QLineEdit> associate_;
};

}  // namespace widgets
