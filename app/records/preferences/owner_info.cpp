/*
 * OrganizationName is replaced whenever the Prefer row exists, so a stored empty name is taken
 * over as well.
 */
#include "app/records/preferences/owner_info.h"

#include "app/records/preferences/preference_record.h"
#include "app/ui/application_globals.h"

namespace holvane {

void LoadOwnerInfo() {
    TPreferenceRecClass organization;
    organization.SetName("Organization");
    organization.SetStorage(psTable);
    if (organization.Load()) OrganizationName = organization.Value();
}

}  // namespace holvane
