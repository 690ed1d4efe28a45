/*
 * A line edit that shows its text left-aligned while it has the focus and in its set alignment
 * otherwise.
 */
#include "app/ui/str_edit.h"

#include <QFocusEvent>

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
    // Switching windows or opening a popup, such as the context menu, does not count as leaving
    // the field.
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

TCustomStrEdit::TCustomStrEdit(QWidget* parent) : QLineEdit(parent) {}

void TCustomStrEdit::SetEditAlignment(TEditAlignment alignment) {
    editAlignment_ = alignment;
    // While the field has the focus the new alignment is only stored; focusOutEvent applies it
    // later.
    if (!hasFocus()) RestoreAlignment();
}

void TCustomStrEdit::RestoreAlignment() {
    setAlignment(AlignmentOf(editAlignment_));
}

void TCustomStrEdit::focusInEvent(QFocusEvent* event) {
    setAlignment(AlignmentOf(TEditAlignment::taLeftJustify));
    QLineEdit::focusInEvent(event);
}

void TCustomStrEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // After a window switch or popup the text stays left-aligned.
    if (MovesBetweenControls(*event)) RestoreAlignment();
}

}  // namespace holvane
