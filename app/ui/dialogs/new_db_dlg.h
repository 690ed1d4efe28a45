#pragma once
// The data-folder dialog: start-up shows it when data files are missing in
// the data folder, and the user types or browses to the folder that holds
// them. OK is taken only for a folder where every data file is found; the
// missing ones are listed otherwise.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace widgets {
class TSpeedButton;
}

namespace holvane {

class TfrmNewDBDlg : public QDialog {
    Q_OBJECT

public:
    // The names of the tables whose data files a folder lacks.
    using TMissingTables = std::function<std::vector<std::string>(const std::string& folder)>;

    explicit TfrmNewDBDlg(TMissingTables missingTables, QWidget* owner = nullptr);

    // The folder, a native path; shown in the edit.
    void SetPath(const std::string& path);
    const std::string& Path() const { return path_; }

    void cmdOKClick();
    void spdBrowseClick();

private:
    void FormCreate();
    // The folder's data files are all there; otherwise the user is told which
    // are not.
    bool CheckDataFiles();

    TMissingTables missingTables_;
    std::string path_;
    QLabel* lblMessage_;
    QLabel* lblLocation_;
    QLineEdit* txtNewPath_;
    widgets::TSpeedButton* spdBrowse_;
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
    QRadioButton* btnCreate_;
    QRadioButton* btnFind_;
};

}  // namespace holvane
