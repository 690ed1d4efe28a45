/*
 * Turns the main window's placement into its preference text and back; both directions must keep
 * the same order of numbers.
 */
#include "app/ui/preferences/startup_state.h"

#include <array>

#include "platform/rtl/number_text.h"

namespace holvane {

std::optional<TStartupState> ParseStartupState(std::string_view text) {
    // Client stays a null rectangle here, so it has no meaning while Maximized is set.
    if (text == "0") return TStartupState{true, {}};
    std::array<int32_t, 4> numbers{};
    size_t start = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // The last number runs to the end of the text, so a fifth value is not dropped:
        // "10,20,800,600,1" leaves "600,1" as the last piece, which is no integer.
        const size_t comma = i + 1 < numbers.size() ? text.find(',', start) : text.size();
        if (comma == std::string_view::npos ||
            !rtl::TryStrToInt(text.substr(start, comma - start), numbers[i]))
            return std::nullopt;
        start = comma + 1;
    }
    // The text has top first but QRect takes left first: "10,20,800,600" becomes QRect(20, 10,
    // 800, 600).
    const auto [top, left, width, height] = numbers;
    return TStartupState{false, QRect(left, top, width, height)};
}

std::string FormatStartupState(const TStartupState& state) {
    if (state.Maximized) return "0";
    const QRect& client = state.Client;
    return std::to_string(client.top()) + "," + std::to_string(client.left()) + "," +
           std::to_string(client.width()) + "," + std::to_string(client.height());
}

}  // namespace holvane
