#pragma once
// A toolbar button: a glyph with its caption below it, or the glyph alone
// when the caption is empty; flat buttons show their edge only while the
// mouse is over them. The Tag is a number its window gives it (list windows
// number their toolbar buttons from the left).
#include <QPixmap>
#include <QToolButton>

namespace widgets {

class TSpeedButton : public QToolButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);

private:
    int tag_ = 0;
    QPixmap glyph_;
};

}  // namespace widgets
