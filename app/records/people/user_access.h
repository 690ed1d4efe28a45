#pragma once
// The current user's access type and rights mask change together, and the
// day list's query follows the mask: it is built for what the user may see.
#include <string>

namespace holvane {

// UserAccessType := AccessType; UserRights := its mask from the three
// levels of the preferences (PrefAdminSecLevel, PrefManagerSecLevel,
// PrefEmpSecLevel); the day list's query rebuilt. Called again with the same
// type when the levels change.
void SetCurrentUserAccess(const std::string& accessType);

}  // namespace holvane
