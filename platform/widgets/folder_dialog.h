#pragma once
// The folder browser: the path shown, the mounted shares reachable like any
// other folder, and no button for making a new folder. Folders are native
// paths.
#include <QWidget>
#include <optional>
#include <string>

namespace widgets {

// The folder chosen, starting at InitialFolder; none when cancelled.
std::optional<std::string> ExecuteFolderDialog(QWidget* owner, const std::string& initialFolder);

}  // namespace widgets
