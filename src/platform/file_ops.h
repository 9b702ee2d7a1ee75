// The safe write's building blocks. Each system supplies the primitives
// (platform_posix.cpp, platform_windows.cpp); the order in which the safe
// write uses them is written once, in safe_write.cpp. Tests substitute
// failing FileOps to reach errors a real file system rarely shows; nothing
// outside the platform layer and its tests includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The byte count of a write interrupted before it wrote anything; the write
// is tried again.
inline constexpr int64_t WRITE_INTERRUPTED = -2;

// What one read or write did: how many bytes it moved, or why it failed.
struct Transfer {
    int64_t bytes = 0;  // WRITE_INTERRUPTED for an interrupted write
    FileFailure failure;
};

// The calls the safe write goes through where a failure can happen late.
// Each returns why it failed, taken from the system right at the call.
struct FileOps {
    // Writes at most `count` bytes.
    Transfer (*write)(FileHandle file, const uint8_t* bytes, size_t count);
    FileFailure (*flush)(FileHandle file);  // to the disk
    FileFailure (*close)(FileHandle file);
    // Puts the temporary file `temporary` of the target's folder in place under
    // the target's name, in one step; with Placement::keep, only where that
    // name is free, as the file system itself decides at that moment.
    PlaceOutcome (*place)(const WriteTarget& target, const std::string& temporary, Placement placement);
};

extern const FileOps SYSTEM_FILE_OPS;

// What each system decides about a path to be replaced: a regular file (or
// none) gives the target to write beside it, its folder held open where the
// system writes through one; a device or a pipe is `not_a_file`; `failed`
// says why in `failure`.
ReplacementStart find_replacement_target(const std::string& path, WriteTarget& target, FileFailure& failure);
// Whether what has the target's name in its folder (a link not followed) is a
// file that grants no writing: no write permission in its mode, for anyone,
// or the read-only attribute.
bool is_read_only(const WriteTarget& target);
// Lets go of what find_replacement_target held open.
void release_target(WriteTarget& target);
// Writes the parts straight into the device or pipe at `path`.
FileFailure write_directly(const std::string& path, const ByteSpan* parts, size_t part_count, const FileOps& ops);

// Positioned access to a temporary file, for writing it piece by piece.
FileFailure seek_file(FileHandle file, uint64_t offset);
// Reads at most `count` bytes (0 at the end).
Transfer read_file(FileHandle file, uint8_t* bytes, size_t count);
FileFailure set_file_length(FileHandle file, uint64_t length);

// How the names of temporary files begin: what start_process was given, and
// until then a name no program of its own would choose.
const std::string& temporary_prefix();
void set_temporary_prefix(const char* prefix);

// Creates a new, empty file with a short random name in the target's folder,
// with the target's attributes, and registers it for removal should a signal
// or console event end the process. `file` is NO_FILE on failure.
FileFailure create_temporary(const WriteTarget& target, std::string& temporary, FileHandle& file);

// Withdraws the registration; removes the temporary file unless it was put in place.
void finish_temporary(const WriteTarget& target, const std::string& temporary, bool placed);

// Writes every byte of the parts, in order, going on after partial writes and
// interrupted calls. Stops at the first failing or stalled write.
FileFailure write_all(FileHandle file, const ByteSpan* parts, size_t part_count, const FileOps& ops);

// The safe write: the parts go to a temporary file beside the target, which
// is put in place whole or removed. A file that replaces another is flushed
// to disk first, so the old contents are never let go before the new ones
// are safe; nothing of the user's is at stake where the name was free.
PlaceOutcome write_through_temporary(const WriteTarget& target, const ByteSpan* parts, size_t part_count,
                                     Placement placement, const FileOps& ops = SYSTEM_FILE_OPS);

// replace_file and start_replacement with other calls, for tests.
FileFailure replace_file(const std::string& path, const ByteSpan* parts, size_t part_count, const FileOps& ops);
ReplacementStart start_replacement(const std::string& path, Replacement& replacement, const FileOps& ops);
