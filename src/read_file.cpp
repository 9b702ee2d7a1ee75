/*
 * Carries the first failure in one flag past the later steps to a single close, so after a false
 * return the buffer may be resized or partly filled.
 */
#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

bool read_whole_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) <= max_bytes;
    if (ok) {
        try {
            image.resize(static_cast<size_t>(status.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // A read may return less than asked: 10 bytes can come as 6, then 4. An empty file skips the
    // loop and succeeds.
    size_t done = 0;
    while (ok && done < image.size()) {
        const ssize_t got = read(fd, image.data() + done, image.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = false;  // a read error, or the file shrank
        } else {
            done += static_cast<size_t>(got);
        }
    }
    close(fd);
    return ok;
}
