#pragma once
// Tests that need another user run that part in a helper process which
// drops to this user first, so they hold also when the tests run as root.
#include <sys/types.h>

namespace ostest {

// The unprivileged "nobody" account.
inline constexpr uid_t kOtherUser = 65534;

// Makes the calling process that user, with its same-numbered group and no
// supplementary groups; false when it may not (only root may).
bool BecomeUser(uid_t user);

}  // namespace ostest
