// The safe write's building blocks and the calls every file operation goes
// through. Each system supplies the primitives (platform_posix.cpp,
// platform_windows.cpp); the order in which the safe write uses them is
// written once, in safe_write.cpp. Tests put failing calls in place of the
// system's to reach errors a real file system rarely shows; nothing outside
// the platform layer and its tests includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

// The byte count of a write interrupted before it wrote anything; the write
// is tried again.
inline constexpr int64_t WRITE_INTERRUPTED = -2;

// What one read or write did: how many bytes it moved, or why it failed.
struct Transfer {
    int64_t bytes = 0;  // WRITE_INTERRUPTED for an interrupted write
    FileFailure failure;
};

// Every call that reads, lists, makes or writes files and folders for the
// programs, each a step that can fail. Each returns why it failed, taken from
// the system right at the call.
struct FileOps {
    // What each system decides about a path to be replaced: a regular file (or
    // none) gives the target to write beside it, its folder held open where the
    // system writes through one; a device or a pipe is `not_a_file`; `failed`
    // says why in `failure`.
    ReplacementStart (*find_target)(const std::string& path, WriteTarget& target, FileFailure& failure);
    // Creates a new, empty file with a short random name in the target's
    // folder, with the target's attributes, and registers it for removal
    // should a signal or console event end the process. `file` is NO_FILE on
    // failure, and nothing is left.
    FileFailure (*create_temporary)(const WriteTarget& target, std::string& temporary, FileHandle& file);
    // Writes at most `count` bytes.
    Transfer (*write)(FileHandle file, const uint8_t* bytes, size_t count);
    // Positioned access to a temporary file, for writing it piece by piece.
    FileFailure (*seek)(FileHandle file, uint64_t offset);
    // Reads at most `count` bytes (0 at the end).
    Transfer (*read)(FileHandle file, uint8_t* bytes, size_t count);
    FileFailure (*set_length)(FileHandle file, uint64_t length);
    FileFailure (*flush)(FileHandle file);  // to the disk
    // Lets go of the file whatever it answers, as the systems do.
    FileFailure (*close)(FileHandle file);
    // Puts the temporary file `temporary` of the target's folder in place under
    // the target's name, in one step; with Placement::keep, only where that
    // name is free, as the file system itself decides at that moment.
    PlaceOutcome (*place)(const WriteTarget& target, const std::string& temporary, Placement placement);
    // What platform.h's functions of these names do.
    FileFailure (*read_whole_file)(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image,
                                   FileId* id);
    ListedFolder (*list_folder)(const std::string& path, std::vector<std::string>& names);
    FileFailure (*make_folder_below)(const std::string& root, const std::string& folder);
};

extern const FileOps SYSTEM_FILE_OPS;

// The calls in use: the system's, unless a test put others in their place.
const FileOps& file_ops();
// Puts `ops` in place of the system's calls (nullptr: the system's again).
// Only while no program runs; `ops` must outlive its use.
void use_file_ops(const FileOps* ops);

// Whether what has the target's name in its folder (a link not followed) is a
// file that grants no writing: no write permission in its mode, for anyone,
// or the read-only attribute.
bool is_read_only(const WriteTarget& target);
// The file that has the target's name in its folder, links followed; nullopt when there is none.
std::optional<FileId> target_file_id(const WriteTarget& target);
// Lets go of what find_target held open.
void release_target(WriteTarget& target);
// Writes the parts straight into the device or pipe at `path`.
FileFailure write_directly(const std::string& path, const ByteSpan* parts, size_t part_count);

// How the names of temporary files begin: what start_process was given, and
// until then a name no program of its own would choose.
const std::string& temporary_prefix();
void set_temporary_prefix(const char* prefix);

// Withdraws the registration of a file create_temporary made; removes the
// temporary file unless it was put in place.
void finish_temporary(const WriteTarget& target, const std::string& temporary, bool placed);

// Writes every byte of the parts, in order, going on after partial writes and
// interrupted calls. Stops at the first failing or stalled write.
FileFailure write_all(FileHandle file, const ByteSpan* parts, size_t part_count);

// The safe write: the parts go to a temporary file beside the target, which
// is put in place whole or removed. A file that replaces another is flushed
// to disk first, so the old contents are never let go before the new ones
// are safe; nothing of the user's is at stake where the name was free. A file
// among `inputs` is never replaced.
PlaceOutcome write_through_temporary(const WriteTarget& target, const ByteSpan* parts, size_t part_count,
                                     Placement placement, const std::vector<FileId>& inputs);
