#pragma once
// The warning start-up shows when the computer's network file caching is
// unsafe for the shared tables: it names the mount and the option that the
// network check found, and links to the utility that mends the settings.
#include <QDialog>
#include <string>

namespace holvane {

// What the network check found unsafe: where the share is mounted and the
// mount option that lets this computer cache its files.
struct TNetworkCachingFinding {
    std::string Mount;
    std::string Option;
};

class TfrmRegUpdate : public QDialog {
    Q_OBJECT

public:
    explicit TfrmRegUpdate(const TNetworkCachingFinding& finding, QWidget* owner = nullptr);

    // Opens the utility's download address from the settings, when it is https.
    void Label4Click();

private:
    void FormCreate();
};

}  // namespace holvane
