#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>

#include "platform/file_ops.h"
#include "platform/posix_files.h"

namespace {

// Links are followed at most this many times, as the kernel does.
constexpr int MAX_LINK_HOPS = 40;
constexpr int TEMPORARY_NAME_TRIES = 100;

// A call's failure, errno telling why, read right after the call returned
// `result` (-1, or any value below 0, for a failure).
FileFailure failure_of_call(int64_t result) { return result < 0 ? failure_of_errno(errno) : FileFailure{}; }

FileId id_of(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// Signals whose default action ends the process, and that can arrive from
// outside: a terminal closing, an interrupt, a limit, a pipe whose reader left.
// Faults of the program itself (SIGSEGV and the like) are left to their default.
std::vector<int> cleanup_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                                SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGABRT};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) signals.push_back(signal_number);
#endif
    return signals;
}

// The temporary file that ending the process must remove: a name relative to
// a folder descriptor. Changed only while signals are blocked.
volatile int g_temporary_folder = AT_FDCWD;
const char* volatile g_temporary_name = nullptr;

// The length of the line on standard error to wipe; 0 for none.
volatile sig_atomic_t g_line_length = 0;

// Async-signal-safe: only write(2), from a constant buffer.
void wipe_line() {
    static const char SPACES[] = "                                                                ";
    size_t left = static_cast<size_t>(g_line_length);
    if (left == 0) return;
    ssize_t ignored = write(STDERR_FILENO, "\r", 1);
    while (left > 0 && ignored >= 0) {
        const size_t piece = left < sizeof SPACES - 1 ? left : sizeof SPACES - 1;
        ignored = write(STDERR_FILENO, SPACES, piece);
        left -= piece;
    }
    ignored = write(STDERR_FILENO, "\r", 1);
    (void)ignored;
}

extern "C" void remove_temporary_and_die(int signal_number) {
    if (g_temporary_name != nullptr) unlinkat(g_temporary_folder, g_temporary_name, 0);
    wipe_line();
    // Installed with SA_RESETHAND: once this handler returns, the signal raised
    // here ends the process as it would have without the handler.
    raise(signal_number);
}

// The handlers that remove the temporary file and wipe the line, installed
// for as long as either is there, and what they replaced.
struct Cleanup {
    std::vector<int> signals = cleanup_signals();
    std::vector<struct sigaction> saved = std::vector<struct sigaction>(signals.size());
    sigset_t blocked{};
    std::string name;  // g_temporary_name points into it
};

Cleanup g_cleanup;

sigset_t block_signals() {
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &g_cleanup.blocked, &previous);
    return previous;
}

void install_cleanup() {
    sigemptyset(&g_cleanup.blocked);
    for (int signal_number : g_cleanup.signals) sigaddset(&g_cleanup.blocked, signal_number);
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = g_cleanup.blocked;
    for (size_t i = 0; i < g_cleanup.signals.size(); ++i) {
        sigaction(g_cleanup.signals[i], nullptr, &g_cleanup.saved[i]);
        // A signal ignored when the program started stays ignored, as a
        // background job's interrupt must.
        if (g_cleanup.saved[i].sa_handler != SIG_IGN) sigaction(g_cleanup.signals[i], &action, nullptr);
    }
}

void remove_cleanup() {
    for (size_t i = 0; i < g_cleanup.signals.size(); ++i) sigaction(g_cleanup.signals[i], &g_cleanup.saved[i], nullptr);
}

// The temporary file and the line each hold the handlers while they are there.
int g_cleanup_holders = 0;

void hold_cleanup() {
    if (g_cleanup_holders++ == 0) install_cleanup();
}

void release_cleanup() {
    if (--g_cleanup_holders == 0) remove_cleanup();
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

// A regular file being replaced hands its mode and owner on to the new one.
void keep_attributes_of(const struct stat& existing, WriteTarget& target) {
    target.keeps_attributes = true;
    target.attributes = static_cast<uint32_t>(existing.st_mode);
    target.owner = static_cast<uint32_t>(existing.st_uid);
    target.group = static_cast<uint32_t>(existing.st_gid);
}

Transfer system_write(FileHandle file, const uint8_t* bytes, size_t count) {
    const ssize_t written = ::write(static_cast<int>(file), bytes, count);
    if (written >= 0) return {written, {}};
    if (errno == EINTR) return {WRITE_INTERRUPTED, {}};
    return {0, failure_of_errno(errno)};
}

FileFailure system_flush(FileHandle file) { return failure_of_call(fsync(static_cast<int>(file))); }

FileFailure system_close(FileHandle file) { return failure_of_call(close(static_cast<int>(file))); }

PlaceOutcome system_place(const WriteTarget& target, const std::string& temporary, Placement placement) {
    const int folder = static_cast<int>(target.folder_handle);
    if (placement == Placement::keep) return place_if_free(folder, temporary, target.name);
    if (renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
        return {PlaceResult::failed, failure_of_errno(errno)};
    }
    // The file is in place already; a folder that can't be synced is no reason to call it lost.
    fsync(folder);
    return {PlaceResult::placed, {}};
}

// Opens a folder of `root` for writing into, refusing a link in its place;
// -1, with `failure` set, when it can't.
int open_folder_below(const std::string& root, const std::string& folder, FileFailure& failure) {
    const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
        failure = failure_of_errno(errno);
        return -1;
    }
    const int fd = openat(root_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failure = failure_of_errno(errno);
        // Asked not to follow one, the system answers a link with ELOOP or
        // ENOTDIR; it is the link that stands in the way.
        struct stat status {};
        if (fstatat(root_fd, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
            failure.fault = FileFault::is_a_link;
        }
    }
    close(root_fd);
    return fd;
}

FileFailure make_folders(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        return S_ISDIR(status.st_mode) ? FileFailure{} : FileFailure{FileFault::not_a_directory};
    }
    const std::string parent = parent_folder(path);
    if (parent != path) {
        if (const FileFailure above = make_folders(parent); failed(above)) return above;
    }
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return {};
    return failure_of_errno(errno);
}

// The file behind `fd`, checked to be what read_whole_file reads: a regular
// file of at most `max_bytes`.
FileFailure check_regular_file(int fd, uint64_t max_bytes, struct stat& status) {
    if (fstat(fd, &status) != 0) return failure_of_errno(errno);
    if (S_ISDIR(status.st_mode)) return {FileFault::is_a_directory};
    if (!S_ISREG(status.st_mode)) return {FileFault::not_a_regular_file};
    if (static_cast<uint64_t>(status.st_size) > max_bytes) return {FileFault::too_large};
    return {};
}

}  // namespace

FileFailure failure_of_errno(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return {FileFault::permission_denied, error};
        case EROFS: return {FileFault::read_only_file_system, error};
        case ENOSPC: return {FileFault::no_space, error};
        case EDQUOT: return {FileFault::quota_exceeded, error};
        case EFBIG:
        case EOVERFLOW: return {FileFault::too_large, error};
        case ENOENT: return {FileFault::not_found, error};
        case EEXIST: return {FileFault::exists, error};
        case EISDIR: return {FileFault::is_a_directory, error};
        case ENOTDIR: return {FileFault::not_a_directory, error};
        case ELOOP: return {FileFault::link_loop, error};
        case ENAMETOOLONG: return {FileFault::name_too_long, error};
        case EILSEQ: return {FileFault::invalid_name, error};
        case EBUSY:
        case ETXTBSY: return {FileFault::in_use, error};
        case EIO: return {FileFault::io_error, error};
        case ENOMEM: return {FileFault::out_of_memory, error};
        case EMFILE:
        case ENFILE: return {FileFault::too_many_open_files, error};
        default: return {FileFault::other, error};
    }
}

namespace {

FileFailure system_create_temporary(const WriteTarget& target, std::string& temporary, FileHandle& file) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t counter = 0;
    file = NO_FILE;
    FileFailure failure;
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t bits = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                        (static_cast<uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
        std::string name = temporary_prefix();
        for (int i = 0; i < 6; ++i, bits /= 62) name += LETTERS[bits % 62];
        // Copied before the file is made, so nothing can fail between its making and its naming.
        std::string published = name;
        hold_cleanup();
        // Published with the signals blocked, so a handler never sees a name
        // without a file or a file without its name.
        const sigset_t previous = block_signals();
        const int folder = static_cast<int>(target.folder_handle);
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        failure = failure_of_call(fd);
        if (fd >= 0) {
            g_cleanup.name.swap(published);
            g_temporary_folder = folder;
            g_temporary_name = g_cleanup.name.c_str();
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (fd >= 0) {
            temporary.swap(name);
            failure = set_permissions(fd, target);
            if (!failed(failure)) {
                file = fd;
                return failure;
            }
            close(fd);
            finish_temporary(target, temporary, false);
            return failure;
        }
        release_cleanup();
        if (failure.fault != FileFault::exists) break;
    }
    return failure;
}

}  // namespace

void finish_temporary(const WriteTarget& target, const std::string& temporary, bool placed) {
    const sigset_t previous = block_signals();
    if (!placed) unlinkat(static_cast<int>(target.folder_handle), temporary.c_str(), 0);
    g_temporary_name = nullptr;
    g_temporary_folder = AT_FDCWD;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    release_cleanup();
}

std::vector<std::string> start_process(int argc, char** argv, const char* prefix) {
    set_temporary_prefix(prefix);
    // Past a file size limit a write then fails with EFBIG, which is reported,
    // instead of the process being killed with its temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void hold_own_window() {}

std::optional<FileId> find_file_id(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return id_of(status);
}

std::optional<FileId> standard_output_id() {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) != 0) return std::nullopt;
    return id_of(status);
}

void set_line_to_wipe(size_t length) {
    const bool shown = g_line_length > 0;
    if (length > 0 && !shown) hold_cleanup();
    g_line_length = static_cast<sig_atomic_t>(length);
    if (length == 0 && shown) release_cleanup();
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

PathKind path_kind(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::unknown;
    }
    return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
}

namespace {

ListedFolder system_list_folder(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        const FileFailure failure = failure_of_errno(errno);
        // Only a path that leads nowhere or to something else is missing; a
        // folder the system won't open (a path too long, a parent that can't
        // be searched) exists for all we know.
        const PathKind kind = path_kind(path);
        if (kind == PathKind::other) return {FolderListing::missing, {FileFault::not_a_directory}};
        return {kind == PathKind::missing ? FolderListing::missing : FolderListing::unreadable, failure};
    }
    // Closed however the listing ends, running out of memory for a name included.
    const std::unique_ptr<DIR, int (*)(DIR*)> closed_at_end(dir, closedir);
    FileFailure failure;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) failure = failure_of_errno(errno);
            break;
        }
        names.emplace_back(entry->d_name);
    }
    return {failed(failure) ? FolderListing::unreadable : FolderListing::listed, failure};
}

FileFailure system_read_whole_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image,
                                   FileId* id) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(errno);
    struct stat status {};
    FileFailure failure = check_regular_file(fd, max_bytes, status);
    if (!failed(failure)) {
        if (id != nullptr) *id = id_of(status);
        try {
            image.resize(static_cast<size_t>(status.st_size));
        } catch (const std::bad_alloc&) {
            failure = {FileFault::out_of_memory};
        }
    }
    size_t done = 0;
    while (!failed(failure) && done < image.size()) {
        const ssize_t got = read(fd, image.data() + done, image.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = failure_of_errno(errno);
        } else if (got == 0) {
            failure = {FileFault::shrank};
        } else {
            done += static_cast<size_t>(got);
        }
    }
    close(fd);
    return failure;
}

ReplacementStart system_find_target(const std::string& path, WriteTarget& target, FileFailure& failure) {
    // An existing file is found through the kernel's own link resolution, which
    // also knows links like /proc/self/fd/1 that name a pipe rather than a path.
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return ReplacementStart::not_a_file;
    std::string resolved;
    if (exists) {
        const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
        if (!real) {
            failure = failure_of_errno(errno);
            return ReplacementStart::failed;
        }
        resolved = real.get();
    } else {
        resolved = follow_dangling_links(path);
    }
    target.folder = parent_folder(resolved);
    target.name = resolved.substr(resolved.rfind('/') + 1);
    if (exists) keep_attributes_of(existing, target);
    const int folder = open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        failure = failure_of_errno(errno);
        return ReplacementStart::failed;
    }
    target.folder_handle = folder;
    return ReplacementStart::started;
}

}  // namespace

bool is_read_only(const WriteTarget& target) {
    struct stat status {};
    return fstatat(static_cast<int>(target.folder_handle), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::optional<FileId> target_file_id(const WriteTarget& target) {
    struct stat status {};
    if (fstatat(static_cast<int>(target.folder_handle), target.name.c_str(), &status, 0) != 0) return std::nullopt;
    return id_of(status);
}

void release_target(WriteTarget& target) {
    if (target.folder_handle != NO_FILE) close(static_cast<int>(target.folder_handle));
    target.folder_handle = NO_FILE;
}

// Devices and pipes can't be replaced by a rename; they get the bytes as they are.
FileFailure write_directly(const std::string& path, const ByteSpan* parts, size_t part_count) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(errno);
    const FileFailure written = write_all(fd, parts, part_count);
    const FileFailure closed = file_ops().close(fd);
    return failed(written) ? written : closed;
}

namespace {

FileFailure system_seek(FileHandle file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return {FileFault::too_large};
    return failure_of_call(lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET));
}

Transfer system_read(FileHandle file, uint8_t* bytes, size_t count) {
    for (;;) {
        const ssize_t got = read(static_cast<int>(file), bytes, count);
        if (got >= 0) return {got, {}};
        if (errno != EINTR) return {0, failure_of_errno(errno)};
    }
}

FileFailure system_set_length(FileHandle file, uint64_t length) {
    if (length > static_cast<uint64_t>(INT64_MAX)) return {FileFault::too_large};
    return failure_of_call(ftruncate(static_cast<int>(file), static_cast<off_t>(length)));
}

}  // namespace

PlaceOutcome write_new_file(const std::string& path, const ByteSpan* parts, size_t part_count) {
    WriteTarget target;
    target.folder = parent_folder(path);
    target.name = path.substr(path.rfind('/') + 1);
    const int folder = open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return {PlaceResult::failed, failure_of_errno(errno)};
    target.folder_handle = folder;
    const PlaceOutcome outcome = write_through_temporary(target, parts, part_count, Placement::keep, {});
    close(folder);
    return outcome;
}

namespace {

FileFailure system_make_folder_below(const std::string& root, const std::string& folder) {
    if (const FileFailure made = make_folders(root); failed(made)) return made;
    const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return failure_of_errno(errno);
    const FileFailure made =
        mkdirat(root_fd, folder.c_str(), 0777) == 0 || errno == EEXIST ? FileFailure{} : failure_of_errno(errno);
    close(root_fd);
    if (failed(made)) return made;
    FileFailure opened;
    const int fd = open_folder_below(root, folder, opened);
    if (fd >= 0) close(fd);
    return opened;
}

}  // namespace

PlaceOutcome write_file_below(const std::string& root, const std::string& folder, const std::string& file,
                              const ByteSpan& contents, Placement placement, const std::vector<FileId>& inputs) {
    WriteTarget target;
    target.folder = root + "/" + folder;
    target.name = file;
    FileFailure opened;
    target.folder_handle = open_folder_below(root, folder, opened);
    if (target.folder_handle < 0) return {PlaceResult::failed, opened};
    struct stat existing {};
    if (placement == Placement::replace &&
        fstatat(static_cast<int>(target.folder_handle), file.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode)) {
        keep_attributes_of(existing, target);
    }
    const PlaceOutcome outcome = write_through_temporary(target, &contents, 1, placement, inputs);
    close(static_cast<int>(target.folder_handle));
    return outcome;
}

std::string with_entry_separators(std::string typed) { return typed; }

bool can_hold_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

const FileOps SYSTEM_FILE_OPS = {
    system_find_target, system_create_temporary, system_write,       system_seek,
    system_read,        system_set_length,       system_flush,       system_close,
    system_place,       system_read_whole_file,  system_list_folder, system_make_folder_below};
