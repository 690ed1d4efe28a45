#pragma once
// The About box of the Help menu: the program's name, edition, version and
// copyright. A double click on the program's picture tells where the data
// files are.
#include <QDialog>
#include <string>

#include "app/ui/dialogs/version_info.h"

class QLabel;

namespace holvane {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner = nullptr, const std::string& fileVersion = ProgramFileVersion());

    // Appends the build to the version when the box is shown.
    bool ShowBuild = false;
    // The folder of the main database, told on a double click on the picture.
    std::string DataFolder;

    void ProgramIconClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();

    std::string versionLine_;
    std::string buildText_;
    QLabel* programIcon_;
    QLabel* lblVersion_;
};

}  // namespace holvane
