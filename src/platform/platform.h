// Everything the operating system decides: the command line, listing folders,
// reading whole files, telling files apart, replacing a file safely, writing
// extracted files, and cleaning up when the process is ended meanwhile.
// One implementation per system (platform_posix.cpp, platform_windows.cpp);
// paths and names are UTF-8 bytes everywhere above this layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/file_failure.h"

// Prepares the process and returns its arguments (program name excluded) as
// UTF-8: standard streams in binary mode, so no byte is ever translated, and a
// file size limit that makes a write fail instead of ending the process.
// Every temporary file the process writes is named `temporary_prefix` and six
// random characters, so a user can tell which program left one behind.
std::vector<std::string> start_process(int argc, char** argv, const char* temporary_prefix);

// Before the process ends: a program that has its console window to itself
// (started from Explorer on Windows: a double click, or a folder dropped on
// it) waits for Enter, so its messages can be read before the window closes.
// Started from a console or a script, or on other systems, it returns at once.
void hold_own_window();

// The reason in plain, lower-case words: "permission denied", "no space left
// on device", or "system error N" for a code without words of its own.
std::string failure_words(const FileFailure& failure);

// Identity of a file, whatever path or link leads to it: device and inode, or
// volume serial number and file ID.
struct FileId {
    uint64_t volume = 0;
    uint64_t index = 0;
};

inline bool operator==(const FileId& a, const FileId& b) { return a.volume == b.volume && a.index == b.index; }

// The file a path leads to, following links; nullopt when there is none.
std::optional<FileId> find_file_id(const std::string& path);

// The file behind standard output; nullopt when it is closed.
std::optional<FileId> standard_output_id();

// Whether standard error is a terminal (a console on Windows), where a line
// rewritten in place reads as progress rather than as clutter in a log.
bool standard_error_is_terminal();

// A line of `length` characters is shown on standard error, rewritten in
// place: a signal or console event that ends the process meanwhile wipes it
// first, so the shell's prompt doesn't land on a stale count. 0 when none is.
void set_line_to_wipe(size_t length);

// What a path leads to, links followed: a folder, something else (a file, a
// device, a pipe), nothing, or `unknown` when the system won't say (a parent
// folder that can't be searched, a path too long).
enum class PathKind { folder, other, missing, unknown };

PathKind path_kind(const std::string& path);

enum class FolderListing { listed, missing, unreadable };

struct ListedFolder {
    FolderListing listing;
    FileFailure failure;  // why, when it was not listed
};

// Appends the names of the folder's entries ("." and ".." may be among them),
// in no particular order. A path that is not a folder is `missing`; a folder
// whose entries can't all be read is `unreadable`.
ListedFolder list_folder(const std::string& path, std::vector<std::string>& names);

// Reads a whole regular file of at most `max_bytes` into `image`, and its
// identity into `id` when given. Opens without blocking and checks what was
// opened, so a pipe or a device can't stall the caller. Fails for anything
// else (not_a_regular_file), for a larger file (too_large), for a file that
// shrinks while read (shrank) and for one too large for the memory left
// (out_of_memory).
FileFailure read_whole_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image,
                            FileId* id = nullptr);

struct ByteSpan {
    const uint8_t* data;
    size_t size;
};

// An open file: a descriptor, or a handle.
using FileHandle = intptr_t;
inline constexpr FileHandle NO_FILE = -1;

// Where a file is put: a name in a folder, and what the new file gets.
struct WriteTarget {
    std::string folder;                  // the folder's path, as this system names it
    std::string name;                    // the file's name in it
    FileHandle folder_handle = NO_FILE;  // the folder held open, where the system writes through one
    // Permissions and owner (POSIX) or attributes (Windows) of a file being
    // replaced, given to the new one; otherwise it gets a new file's defaults.
    bool keeps_attributes = false;
    uint32_t attributes = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};

// Whether putting a file in place may replace what has its name.
enum class Placement { replace, keep };

enum class PlaceResult { placed, exists, failed };

// How putting a file in place went, and why it failed when it did.
struct PlaceOutcome {
    PlaceResult result = PlaceResult::placed;
    FileFailure failure;  // set when `failed`
};

// Writes the parts, in order, as the new contents of `path`.
//
// A regular file (or none) at `path` is replaced through a temporary file with
// a short name in the same folder: written, flushed to disk, renamed over it.
// On any failure, or when a signal or console event ends the process
// meanwhile, the temporary file is removed and what was at `path` stays as it
// was. A replaced file keeps its permissions and owner; a new one gets what a
// plainly created file would. A symbolic link at `path` is followed and its
// target replaced. Anything else at `path` (a device, a pipe) is written
// directly. A file among `inputs` (by identity, whatever path leads to it) is
// never replaced: an_input. Returns why it failed, if it did.
FileFailure replace_file(const std::string& path, const ByteSpan* parts, size_t part_count,
                         const std::vector<FileId>& inputs);

// The same replacement written piece by piece, for a file too large to hold
// in memory: the temporary file is made at the start and written at any
// offset; finish_replacement puts it in place whole, abandon_replacement (or
// a signal or console event meanwhile) removes it. Only one at a time.
struct Replacement {
    WriteTarget target;
    std::string temporary;
    FileHandle file = NO_FILE;
    FileFailure failure;  // after the first failure nothing more is written, and finishing fails with it
    // move_down's buffer: memory stays bounded whatever the pack's size. Tests
    // make it small to move a small pack in many pieces.
    size_t move_piece_bytes = size_t{1} << 20;
};

enum class ReplacementStart { started, not_a_file, failed };

// `not_a_file` for a device or a pipe at `path`, which only replace_file can
// write; `failed` with the replacement's failure set.
ReplacementStart start_replacement(const std::string& path, Replacement& replacement);
// Each step returns false once the replacement has failed, its failure kept.
bool write_at(Replacement& replacement, uint64_t offset, const ByteSpan* parts, size_t part_count);
// Moves `length` bytes from `from` down to `to` (to < from), a bounded piece at a time.
bool move_down(Replacement& replacement, uint64_t from, uint64_t to, uint64_t length);
// Sets the file's length, cutting off what lies beyond it.
bool set_length(Replacement& replacement, uint64_t length);
// Why the file could not be put in place, if it couldn't; where a file among
// `inputs` is what it would replace, an_input.
FileFailure finish_replacement(Replacement& replacement, const std::vector<FileId>& inputs);
void abandon_replacement(Replacement& replacement);

// Writes the parts as a new file at `path`, put in place whole through a
// temporary file beside it, only where nothing has the name
// (`exists` otherwise, a link included, which is not followed).
PlaceOutcome write_new_file(const std::string& path, const ByteSpan* parts, size_t part_count);

// Extraction into a folder the user named. `root` is created with its parents
// where missing; below it nothing is ever followed: a link or reparse point
// where a folder or file goes is never written through.

// Creates `root`/`folder` unless a folder is there already.
FileFailure make_folder_below(const std::string& root, const std::string& folder);

// Writes `root`/`folder`/`file` through a temporary file put in place whole.
// With Placement::keep nothing that has the name is touched (`exists`), by
// the file system's own idea of the same name, case folding included; with
// Placement::replace whatever has the name is replaced (a link too: it is
// replaced, not followed), and a file replaced keeps its permissions and owner
// (attributes on Windows), but a file among `inputs` never is (an_input). An
// interrupt meanwhile leaves no temporary file.
PlaceOutcome write_file_below(const std::string& root, const std::string& folder, const std::string& file,
                              const ByteSpan& contents, Placement placement, const std::vector<FileId>& inputs);

// An entry name as typed on this system's command line, with the separator
// entry names use: on Windows, where \ separates folders, SOUND\DOOR1.WAV is
// SOUND/DOOR1.WAV; elsewhere \ is a byte of a file name like any other.
std::string with_entry_separators(std::string typed);

// Whether the file system can hold a file of this name exactly as given.
bool can_hold_file_name(const std::string& name);
