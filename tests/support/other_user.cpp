/*
 * Drops the groups before the user id, because setuid takes away root's right to change them.
 */
#include "support/other_user.h"

#include <grp.h>
#include <unistd.h>

namespace ostest {

bool BecomeUser(uid_t user) {
    return setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

}  // namespace ostest
