#pragma once
// The main window's Preferences command: the dialog filled from the
// preference globals, and what the user saved.
#include <QWidget>
#include <optional>

#include "app/ui/main_window/main_window.h"

namespace holvane {

// The choices when the dialog closed with Save; nothing after Cancel.
std::optional<TPreferenceChoices> AskPreferences(QWidget& owner);

// Asks, and hands what was saved to the main window that is the owner.
void OpenPreferences(QWidget& owner);

}  // namespace holvane
