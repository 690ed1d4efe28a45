/*
 * Sets the current user's access type, derives the rights mask from it and the preference levels,
 * and rebuilds the day view.
 */
#include "app/records/people/user_access.h"

#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"

namespace holvane {

void SetCurrentUserAccess(const std::string& accessType) {
    UserAccessType = accessType;
    UserRights = RightsOfAccessType(accessType, {PrefAdminSecLevel, PrefManagerSecLevel, PrefEmpSecLevel});
    // Comes after the mask is set, since the view is built from it; without a data module there is
    // no view to rebuild.
    if (HolvaneDataMod != nullptr) HolvaneDataMod->RebuildDayView(UserRights);
}

}  // namespace holvane
