// Devices for writer tests. Run as root, a writer gone wrong would replace the
// system's own /dev/null or /dev/full with a regular file; a node of the same
// numbers in a scratch folder takes that risk instead. An unprivileged user
// can't replace the system's devices, so there the real ones serve.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "temp_folder.h"

inline std::string scratch_device(const TempFolder& folder, const std::string& name, unsigned major, unsigned minor) {
    const std::string system_device = "/dev/" + name;
    if (geteuid() != 0) return system_device;
    const std::string path = folder / name;
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) return system_device;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // a folder mounted nodev refuses it
    if (fd < 0) {
        unlink(path.c_str());
        return system_device;
    }
    close(fd);
    return path;
}

inline std::string scratch_null(const TempFolder& folder) { return scratch_device(folder, "null", 1, 3); }
inline std::string scratch_full(const TempFolder& folder) { return scratch_device(folder, "full", 1, 7); }
