#pragma once
// The main window's placement as the "StartupState" preference keeps it:
// "0" for maximised, else top, left, client width and client height as
// decimal integers joined by commas, without blanks.
#include <QRect>
#include <optional>
#include <string>
#include <string_view>

namespace holvane {

struct TStartupState {
    bool Maximized = false;
    // The client area; left and top from the stored text.
    QRect Client;
};

// Nothing for a text that is neither "0" nor four integers.
std::optional<TStartupState> ParseStartupState(std::string_view text);
std::string FormatStartupState(const TStartupState& state);

}  // namespace holvane
