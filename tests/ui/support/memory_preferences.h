#pragma once
// The current user's preferences in memory: what a window read and stored.
#include <map>
#include <string>

#include "app/ui/preferences/user_preferences.h"

namespace uitest {

class MemoryPreferences : public holvane::IUserPreferences {
public:
    std::map<std::string, std::string, std::less<>> Values;

    std::string Read(std::string_view name) const override {
        auto found = Values.find(name);
        return found == Values.end() ? std::string() : found->second;
    }
    void Write(std::string_view name, std::string_view value) override { Values[std::string(name)] = value; }
};

}  // namespace uitest
