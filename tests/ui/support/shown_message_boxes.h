#pragma once
// Answers message boxes as a user meets them: each is shown as a window of
// its own and activated, which takes the activation from the window that
// asked, and then closed with OK; keeps what each said. The window that
// asked is not active again until a test activates it.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <string>
#include <vector>

#include "platform/widgets/modal_dialogs.h"

namespace uitest {

class ShownMessageBoxes {
public:
    // "instruction / text" of each box.
    std::vector<std::string> Messages;

private:
    widgets::TScopedModalAnswerer answerer_{[this](QDialog& dialog) {
        auto& box = dynamic_cast<QMessageBox&>(dialog);
        Messages.push_back(box.text().toStdString() + " / " + box.informativeText().toStdString());
        box.show();
        box.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        box.accept();
    }};
};

}  // namespace uitest
