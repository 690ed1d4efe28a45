#pragma once
// A text box that shows its text aligned its own way while it has no focus,
// and left-aligned while it is being typed into.
#include <QLineEdit>

namespace holvane {

enum class TEditAlignment { taLeftJustify, taRightJustify, taCenter };

class TCustomStrEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TCustomStrEdit(QWidget* parent = nullptr);

    TEditAlignment EditAlignment() const { return editAlignment_; }
    void SetEditAlignment(TEditAlignment alignment);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Shows the text in EditAlignment again.
    void RestoreAlignment();

private:
    TEditAlignment editAlignment_ = TEditAlignment::taLeftJustify;
};

// Leaving a box because its window lost the activation, or for a context
// menu, is not leaving it for another control (and coming back is no entering).
bool MovesBetweenControls(const QFocusEvent& event);

// The key types one character into a text box; keys that move, delete or
// run a shortcut do not (Backspace among them).
bool TypesCharacter(const QKeyEvent& event);

}  // namespace holvane
