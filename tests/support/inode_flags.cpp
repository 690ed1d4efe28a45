/*
 * Reads a file's flag word, changes one flag in it and writes the whole word back, so the file's
 * other flags survive.
 */
#include "support/inode_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ostest {

bool SetInodeFlag(const std::string& path, int flag, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    // After a failed read nothing is written, since flags would then not hold the file's own.
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

}  // namespace ostest
