// Modes and placing a file where the name is free, on a real POSIX system.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_files.h"

// Gives the temporary file the mode and owner the finished file should have.
bool set_permissions(int fd, const WriteTarget& target) {
    if (!target.keeps_attributes) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    // An unprivileged user can't give a file away; the file is then theirs.
    if (fchown(fd, target.owner, target.group) != 0 && errno != EPERM) return false;
    return fchmod(fd, target.attributes & 07777) == 0;
}

// Puts the temporary file in place only where the name is free: a hard link
// fails on any name the file system counts as taken, and a rename that must
// not replace does the same where links are not to be had.
PlaceResult place_if_free(int folder, const std::string& temporary, const std::string& name) {
    if (linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0) {
        unlinkat(folder, temporary.c_str(), 0);
        return PlaceResult::placed;
    }
    if (errno == EEXIST) return PlaceResult::exists;
#ifdef RENAME_NOREPLACE
    if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return PlaceResult::placed;
    if (errno == EEXIST) return PlaceResult::exists;
#endif
    return PlaceResult::failed;
}
