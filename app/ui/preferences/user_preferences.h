#pragma once
// One preference of the current user, by name, as text: how a window keeps
// its own small settings between runs ("NextTip", "ShowTips"). The windows
// see only this seam; the preference store implements it, tests hand them a
// store in memory.
#include <string>
#include <string_view>

namespace holvane {

class IUserPreferences {
public:
    virtual ~IUserPreferences() = default;

    // Empty when the preference is missing. May throw when the stored value
    // cannot be read as text.
    virtual std::string Read(std::string_view name) const = 0;
    // Stored for the current user.
    virtual void Write(std::string_view name, std::string_view value) = 0;
};

}  // namespace holvane
