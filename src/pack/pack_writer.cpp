#include "pack/pack_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

const FileOps SYSTEM_FILE_OPS = {::write, ::fsync, ::close, ::rename};

namespace {

// Links are followed at most this many times, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM};

// The temporary file an interrupt must remove; set only while signals are blocked.
const char* volatile g_temporary_path = nullptr;

extern "C" void remove_temporary_and_die(int signal_number) {
    if (g_temporary_path != nullptr) unlink(g_temporary_path);
    // The handler was installed with SA_RESETHAND, so this ends the process as the signal would have.
    raise(signal_number);
}

struct SavedSignals {
    struct sigaction actions[sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]];
};

// Blocks the cleanup signals and returns the mask to restore afterwards.
sigset_t block_cleanup_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : CLEANUP_SIGNALS) sigaddset(&set, signal_number);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    return previous;
}

SavedSignals install_cleanup_handlers() {
    SavedSignals saved{};
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++i) {
        sigaction(CLEANUP_SIGNALS[i], &action, &saved.actions[i]);
    }
    return saved;
}

void restore_signal_handlers(const SavedSignals& saved) {
    for (size_t i = 0; i < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++i) {
        sigaction(CLEANUP_SIGNALS[i], &saved.actions[i], nullptr);
    }
}

// Creates the temporary file from the template in `path` and publishes it to
// the signal handler, with the signals blocked so that a handler never sees a
// name without a file.
int create_temporary(std::string& path) {
    const sigset_t previous = block_cleanup_signals();
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) g_temporary_path = path.c_str();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return fd;
}

void withdraw_temporary() {
    const sigset_t previous = block_cleanup_signals();
    g_temporary_path = nullptr;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::string parent_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Where creating `path` would put the file: through a chain of links whose
// last one dangles. Gives up on a loop and leaves the error to what follows.
std::string follow_dangling_links(std::string path) {
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::vector<char> target(static_cast<size_t>(status.st_size) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) return path;
        std::string link(target.data(), static_cast<size_t>(length));
        path = link.front() == '/' ? link : parent_folder(path) + "/" + link;
    }
    return path;
}

// Devices and pipes can't be replaced by a rename; they get the bytes as they are.
bool write_directly(const std::string& path, const ByteSpan* parts, size_t part_count, const FileOps& ops) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_all(fd, parts, part_count, ops);
    const bool closed = ops.close(fd) == 0;
    return written && closed;
}

// Gives the temporary file the mode and owner the finished pack should have.
bool set_permissions(int fd, const struct stat* replaced) {
    if (replaced == nullptr) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    // An unprivileged user can't give a file away; the pack is then theirs.
    if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0 && errno != EPERM) return false;
    return fchmod(fd, replaced->st_mode & 07777) == 0;
}

void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The pack is in place already; a folder that can't be synced is no reason to call it lost.
    fsync(fd);
    close(fd);
}

}  // namespace

bool write_all(int fd, const ByteSpan* parts, size_t part_count, const FileOps& ops) {
    for (size_t i = 0; i < part_count; ++i) {
        const uint8_t* bytes = parts[i].data;
        size_t remaining = parts[i].size;
        while (remaining > 0) {
            const ssize_t written = ops.write(fd, bytes, remaining);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes += written;
            remaining -= static_cast<size_t>(written);
        }
    }
    return true;
}

bool replace_file(const std::string& path, const ByteSpan* parts, size_t part_count, const FileOps& ops) {
    // An existing file is found through the kernel's own link resolution, which
    // also knows links like /proc/self/fd/1 that name a pipe rather than a path.
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return write_directly(path, parts, part_count, ops);
    std::string target;
    if (exists) {
        const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), free);
        if (!resolved) return false;
        target = resolved.get();
    } else {
        target = follow_dangling_links(path);
    }

    const std::string folder = parent_folder(target);
    const size_t slash = target.rfind('/');
    std::string temporary = folder + "/." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";

    const SavedSignals saved = install_cleanup_handlers();
    const int fd = create_temporary(temporary);
    bool ok = fd >= 0;
    ok = ok && set_permissions(fd, exists ? &existing : nullptr);
    ok = ok && write_all(fd, parts, part_count, ops);
    ok = ok && ops.fsync(fd) == 0;
    if (fd >= 0) ok = ops.close(fd) == 0 && ok;
    ok = ok && ops.rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok && fd >= 0) unlink(temporary.c_str());
    withdraw_temporary();
    restore_signal_handlers(saved);

    if (ok) sync_folder(folder);
    return ok;
}
