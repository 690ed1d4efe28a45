#pragma once
// The windows' seam for their own small settings ("NextTip", "ShowTips"),
// kept as preferences of the section "Initialization": read as this user
// stored them, else as the machine holds them, and written for this user.
#include "app/ui/preferences/user_preferences.h"

namespace holvane {

class TStoredUserPreferences : public IUserPreferences {
public:
    // Empty for a missing value and for one not stored as text.
    std::string Read(std::string_view name) const override;
    void Write(std::string_view name, std::string_view value) override;
};

}  // namespace holvane
