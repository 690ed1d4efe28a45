#pragma once
// The "Tip of the Day" window: one tip at a time, paged with "Next Tip" and
// "Previous Tip", and the choice whether it opens at start-up. It loads the
// tips when it is shown and saves the place and the choice when it closes,
// however it closes.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/dialogs/tip_of_day.h"
#include "app/ui/preferences/user_preferences.h"

class QCheckBox;
class QLabel;

namespace holvane {

class TfrmTips : public QDialog {
    Q_OBJECT

public:
    explicit TfrmTips(IUserPreferences& preferences, QWidget* owner = nullptr);
    ~TfrmTips() override;

    void SetTipsFile(const std::string& fileName);

    void cmdNextClick();
    void cmdPreviousClick();
    void chkShowTipsClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void FormClose();

    std::unique_ptr<TTipOfDayClass> tipOfDay_;
    bool tipsLoaded_ = false;
    QLabel* lblTip_;
    QCheckBox* chkShowTips_;
};

// Shows the tips from the file modally over the owner: the main window's
// tips opener.
std::function<void(QWidget& owner, const std::string& tipFile)> TipsOpener(IUserPreferences& preferences);

}  // namespace holvane
