/*
 * Records each message box the program opens and then answers it, through the callback handed to
 * the modal answerer.
 */
#include "qt_support/message_answers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTextDocument>

namespace qttest {

namespace {

// Plain text is returned untouched, since passing it through setHtml would collapse its line
// breaks.
QString AsRead(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

}  // namespace

MessageAnswers::MessageAnswers(QMessageBox::StandardButton press)
    : press_(press), answerer_([this](QDialog& dialog) {
          auto* box = qobject_cast<QMessageBox*>(&dialog);
          if (box == nullptr) {
              ADD_FAILURE() << "a dialog other than a message box: " << dialog.metaObject()->className();
              return;
          }
          // Kept before the answer, so a box lacking the wanted button is still on record.
          shown.push_back({box->windowTitle(), box->text(), AsRead(box->informativeText()), box->icon(),
                           box->standardButtons()});
          if (press_ == QMessageBox::NoButton) {
              box->reject();
          } else if (QAbstractButton* button = box->button(press_)) {
              button->click();
          } else {
              ADD_FAILURE() << "the box has no button " << press_;
          }
      }) {}

}  // namespace qttest
