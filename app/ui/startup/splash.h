#pragma once
// The window shown while start-up opens the data: the program's picture with
// the version and the edition over it. Start-up creates, shows and repaints
// it; the main window releases it.
#include <QWidget>
#include <string>

#include "app/ui/dialogs/version_info.h"

class QLabel;

namespace holvane {

class TfrmSplash : public QWidget {
    Q_OBJECT

public:
    explicit TfrmSplash(const std::string& fileVersion = ProgramFileVersion());

    // Appends the build to the version when the window is shown; start-up
    // leaves it cleared.
    bool ShowBuildLine = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormActivate();

    std::string versionLine_;
    std::string buildText_;
    QLabel* image1_;
    QLabel* lblVersion_;
    QLabel* lblEdition_;
};

// Start-up's one splash window, frmSplash: shown before the data opens,
// repainted while it does, released by the main window or by a failed start.
void ShowSplash();
void RepaintSplash();
void ReleaseSplash();
// Gone at once, released or not: start-up's end, before the application
// object goes.
void DestroySplash();
// The splash window while it is shown; null before and after.
TfrmSplash* SplashWindow();

}  // namespace holvane
