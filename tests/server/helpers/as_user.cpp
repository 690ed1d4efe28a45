// Runs a program as another user, as a service's user runs a server that an
// administrator set up: opens the program, drops to the user and its
// same-numbered group, then becomes the program through that descriptor, so
// the user never needs to pass through the folders the program lies in (a
// build folder inside a clone only its owner may enter). Exits 3 when it may
// not become the user (only root may), 4 when the program cannot be started.
//
//   as_user <uid> <program> [<argument> ...]
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/other_user.h"

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) return 3;
    const int program = open(argv[2], O_PATH | O_CLOEXEC);
    if (!ostest::BecomeUser(static_cast<uid_t>(std::stoul(argv[1])))) return 3;
    if (program >= 0) fexecve(program, argv + 2, environ);
    return 4;
}
