// Runs a program as another user, as a service's user runs a server that an
// administrator set up: drops to the user and its same-numbered group, then
// becomes the program. Exits 3 when it may not become the user (only root
// may), 4 when the program cannot be started.
//
//   as_user <uid> <program> [<argument> ...]
#include <unistd.h>

#include <string>

#include "support/other_user.h"

int main(int argc, char** argv) {
    if (argc < 3 || !ostest::BecomeUser(static_cast<uid_t>(std::stoul(argv[1])))) return 3;
    execv(argv[2], argv + 2);
    return 4;
}
