#pragma once
// A shown, active window holding a control under test and one other text
// box, so a test can move the focus into the control and out of it again as
// the user would with Tab.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace qttest {

class FocusWindow {
public:
    // Takes the control into the window.
    explicit FocusWindow(QWidget& control) : control_(control) {
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(&control);
        layout->addWidget(other_);
        other_->setObjectName("other");
        window_.show();
        window_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // Hidden first: a window that goes away takes its focus along, and no
    // control is left for another one.
    ~FocusWindow() {
        window_.hide();
        control_.setParent(nullptr);
    }
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    void Enter() { control_.setFocus(Qt::TabFocusReason); }
    // Moves the focus to the other box; the control may take it back.
    void Leave() { other_->setFocus(Qt::TabFocusReason); }
    QWidget& Window() { return window_; }

private:
    QWidget window_;
    QWidget& control_;
    QLineEdit* other_ = new QLineEdit(&window_);
};

}  // namespace qttest
