// Modes and placing a file where the name is free, on a real POSIX system.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_files.h"

namespace {

FileFailure chmod_failure(int fd, mode_t mode) {
    return fchmod(fd, mode) == 0 ? FileFailure{} : failure_of_errno(errno);
}

}  // namespace

// Gives the temporary file the mode and owner the finished file should have.
FileFailure set_permissions(int fd, const WriteTarget& target) {
    if (!target.keeps_attributes) {
        const mode_t mask = umask(0);
        umask(mask);
        return chmod_failure(fd, 0666 & ~mask);
    }
    // An unprivileged user can't give a file away; the file is then theirs.
    if (fchown(fd, target.owner, target.group) != 0 && errno != EPERM) return failure_of_errno(errno);
    return chmod_failure(fd, target.attributes & 07777);
}

// Puts the temporary file in place only where the name is free: a hard link
// fails on any name the file system counts as taken, and a rename that must
// not replace does the same where links are not to be had.
PlaceOutcome place_if_free(int folder, const std::string& temporary, const std::string& name) {
    if (linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0) {
        unlinkat(folder, temporary.c_str(), 0);
        return {PlaceResult::placed, {}};
    }
    int error = errno;
    if (error == EEXIST) return {PlaceResult::exists, {}};
#ifdef RENAME_NOREPLACE
    if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        return {PlaceResult::placed, {}};
    }
    // Where the file system takes no links, the rename's answer is the one that counts.
    error = errno;
    if (error == EEXIST) return {PlaceResult::exists, {}};
#endif
    return {PlaceResult::failed, failure_of_errno(error)};
}
