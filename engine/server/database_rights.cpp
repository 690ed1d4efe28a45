/*
 * Lets a request go on by returning and refuses it by raising, judged on the user's rights in the
 * configuration.
 */
#include "engine/server/database_rights.h"

#include "engine/foundation/core/raise_error.h"
#include "engine/server/configuration.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

void CheckDatabaseRight(TConfiguration& configuration, const rtl::ShortString& userName,
                        const rtl::ShortString& databaseName, uint32_t right) {
    if (rtl::AnsiSameText(databaseName.view(), "Memory")) return;
    // Every bit of right must be held: rights 5 against a right of 6 leave 4, so the request is
    // refused.
    if ((configuration.GetDatabaseRights(userName.view(), databaseName.view()) & right) == right) return;
    RaiseEngineError(ZELTRA_REMOTENOTAUTH, {.UserName = userName, .DatabaseName = databaseName});
}

}  // namespace zeltra
