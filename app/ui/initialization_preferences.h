#pragma once
// The current user's preferences of the settings section "Initialization"
// ("NextTip", "ShowTips"), as the tips window keeps them between runs.
#include "app/ui/user_preferences.h"

namespace holvane {

class TInitializationPreferences : public IUserPreferences {
public:
    std::string Read(std::string_view name) const override;
    void Write(std::string_view name, std::string_view value) override;
};

}  // namespace holvane
