#pragma once
// Tests that need another user act as him by one rule, so that they hold
// wherever the clone lies, also in a folder only its owner may enter:
// - the test's own process never changes user; a process of its own, which
//   the test starts by its path, becomes the user through BecomeUser once
//   it runs (a helper's "user" command, the program copy's --as-uid), and a
//   program that must start as the user goes through the as_user helper,
//   which opens it before the drop and executes it through that descriptor;
// - the user never reaches into the build or source folder: whatever he
//   reads or writes lies in a folder the test made and opened or handed to
//   him (users_files.h).
#include <sys/types.h>

namespace ostest {

// The unprivileged "nobody" account.
inline constexpr uid_t kOtherUser = 65534;

// Makes the calling process that user, with its same-numbered group and no
// supplementary groups; false when it may not (only root may).
bool BecomeUser(uid_t user);

}  // namespace ostest
