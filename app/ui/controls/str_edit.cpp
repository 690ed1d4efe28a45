/*
 * Switches a text box between its own alignment and left alignment as the focus comes and goes,
 * and holds the tests on focus and key events that the edit boxes share.
 */
#include "app/ui/controls/str_edit.h"
#include "app/ui/guarded_handlers.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace holvane {

namespace {

Qt::Alignment AlignmentOf(TEditAlignment alignment) {
    switch (alignment) {
        case TEditAlignment::taRightJustify:
            return Qt::AlignRight | Qt::AlignVCenter;
        case TEditAlignment::taCenter:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case TEditAlignment::taLeftJustify:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

bool MovesBetweenControls(const QFocusEvent& event) {
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

bool TypesCharacter(const QKeyEvent& event) {
    const QString typed = event.text();
    // Backspace and Escape carry a control character as their text, which isPrint turns down.
    return typed.size() == 1 && typed[0].isPrint() && (event.modifiers() & Qt::ControlModifier) == 0;
}

TCustomStrEdit::TCustomStrEdit(QWidget* parent) : QLineEdit(parent) {}

void TCustomStrEdit::SetEditAlignment(TEditAlignment alignment) {
    editAlignment_ = alignment;
    // While the box has the focus the new alignment is only stored; it shows once the focus moves
    // to another control.
    if (!hasFocus()) RestoreAlignment();
}

void TCustomStrEdit::RestoreAlignment() {
    setAlignment(AlignmentOf(editAlignment_));
}

void TCustomStrEdit::focusInEvent(QFocusEvent* event) {
    RunGuarded([&] {
        setAlignment(AlignmentOf(TEditAlignment::taLeftJustify));
        QLineEdit::focusInEvent(event);
    });
}

void TCustomStrEdit::focusOutEvent(QFocusEvent* event) {
    RunGuarded([&] {
        QLineEdit::focusOutEvent(event);
        // After a switch of windows the box stays left-aligned, since typing goes on when the
        // window is active again.
        if (MovesBetweenControls(*event)) RestoreAlignment();
    });
}

}  // namespace holvane
