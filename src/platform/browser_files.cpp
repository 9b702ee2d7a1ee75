// The page's file system is its own, in memory, used by one run at a time and
// gone with the page: nothing else can take a name between a look and a
// rename, and nobody reads the modes. It has no hard links.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/posix_files.h"

FileFailure set_permissions(int, const WriteTarget&) { return {}; }

PlaceOutcome place_if_free(int folder, const std::string& temporary, const std::string& name) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return {PlaceResult::exists, {}};
    if (renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return {PlaceResult::placed, {}};
    return {PlaceResult::failed, failure_of_errno(errno)};
}
