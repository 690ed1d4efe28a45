#pragma once
// Screenshots of windows for a person to look at, never compared by pixel:
// saved in the test's folder, and also in $HOLVANE_SCREENSHOTS when it names
// a folder.
#include <QWidget>
#include <string>

namespace qttest {

// Lays the widget out, grabs it and saves it as folder/name; false when
// either fails.
bool SaveScreenshot(QWidget& widget, const std::string& folder, const std::string& name);

}  // namespace qttest
