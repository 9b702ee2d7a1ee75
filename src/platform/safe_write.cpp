// The order of the safe write, the same on every system; the calls it makes
// are each system's own.
#include <algorithm>
#include <vector>

#include "platform/file_ops.h"

namespace {

std::string g_temporary_prefix = ".tmp-";

// A file made read-only was protected on purpose: it is never replaced, on
// any system and whoever runs the program (root's rename, and Wine's, would
// go through), and not under --force either, which is about a file being
// there at all. The caller reports it as any output it can't write.
FileFailure may_replace(const WriteTarget& target) {
    return is_read_only(target) ? FileFailure{FileFault::read_only_file} : FileFailure{};
}

// The temporary file's registration withdrawn however the write ends,
// running out of memory on the way included, and the file removed unless it
// was put in place.
struct FinishedAtEnd {
    const WriteTarget& target;
    const std::string& temporary;
    bool placed = false;
    ~FinishedAtEnd() { finish_temporary(target, temporary, placed); }
};

// An output never takes the place of a file it is made from, whatever path
// leads there: the inputs are only known once they have all been read, so this
// is asked right before the placing.
FileFailure replaces_an_input(const WriteTarget& target, const std::vector<FileId>& inputs) {
    const std::optional<FileId> replaced = target_file_id(target);
    const bool is_input = replaced && std::find(inputs.begin(), inputs.end(), *replaced) != inputs.end();
    return is_input ? FileFailure{FileFault::an_input} : FileFailure{};
}

// Flushes the temporary file where it replaces another, closes it, and puts
// it in place, or removes it after any failure; the first failure is the one told.
PlaceOutcome close_and_place(const WriteTarget& target, const std::string& temporary, FileHandle file,
                             FileFailure failure, Placement placement, const std::vector<FileId>& inputs) {
    FinishedAtEnd finished{target, temporary};
    const FileOps& ops = file_ops();
    if (placement == Placement::replace && !failed(failure)) failure = ops.flush(file);
    const FileFailure closed = ops.close(file);
    if (!failed(failure)) failure = closed;
    // After the close: Windows can't remove a file still open, should this run out of memory.
    if (placement == Placement::replace && !failed(failure)) failure = replaces_an_input(target, inputs);
    const PlaceOutcome outcome =
        failed(failure) ? PlaceOutcome{PlaceResult::failed, failure} : ops.place(target, temporary, placement);
    finished.placed = outcome.result == PlaceResult::placed;
    return outcome;
}

}  // namespace

const std::string& temporary_prefix() { return g_temporary_prefix; }

void set_temporary_prefix(const char* prefix) { g_temporary_prefix = prefix; }

FileFailure write_all(FileHandle file, const ByteSpan* parts, size_t part_count) {
    const FileOps& ops = file_ops();
    for (size_t i = 0; i < part_count; ++i) {
        const uint8_t* bytes = parts[i].data;
        size_t remaining = parts[i].size;
        while (remaining > 0) {
            const Transfer written = ops.write(file, bytes, remaining);
            if (failed(written.failure)) return written.failure;
            if (written.bytes == WRITE_INTERRUPTED) continue;
            if (written.bytes <= 0 || static_cast<uint64_t>(written.bytes) > remaining) {
                return {FileFault::no_progress};
            }
            bytes += written.bytes;
            remaining -= static_cast<size_t>(written.bytes);
        }
    }
    return {};
}

PlaceOutcome write_through_temporary(const WriteTarget& target, const ByteSpan* parts, size_t part_count,
                                     Placement placement, const std::vector<FileId>& inputs) {
    if (placement == Placement::replace) {
        if (const FileFailure refused = may_replace(target); failed(refused)) return {PlaceResult::failed, refused};
    }
    std::string temporary;
    FileHandle file = NO_FILE;
    if (const FileFailure created = file_ops().create_temporary(target, temporary, file); failed(created)) {
        return {PlaceResult::failed, created};
    }
    const FileFailure written = write_all(file, parts, part_count);
    return close_and_place(target, temporary, file, written, placement, inputs);
}

FileFailure replace_file(const std::string& path, const ByteSpan* parts, size_t part_count,
                         const std::vector<FileId>& inputs) {
    Replacement replacement;
    switch (start_replacement(path, replacement)) {
        case ReplacementStart::started: break;
        case ReplacementStart::not_a_file: return write_directly(path, parts, part_count);
        case ReplacementStart::failed: return replacement.failure;
    }
    // A failed write fails the finish, which then removes the temporary file.
    write_at(replacement, 0, parts, part_count);
    return finish_replacement(replacement, inputs);
}

ReplacementStart start_replacement(const std::string& path, Replacement& replacement) {
    replacement = Replacement();
    const ReplacementStart found = file_ops().find_target(path, replacement.target, replacement.failure);
    if (found != ReplacementStart::started) return found;
    replacement.failure = may_replace(replacement.target);
    if (!failed(replacement.failure)) {
        replacement.failure = file_ops().create_temporary(replacement.target, replacement.temporary, replacement.file);
    }
    if (!failed(replacement.failure)) return ReplacementStart::started;
    release_target(replacement.target);
    return ReplacementStart::failed;
}

bool write_at(Replacement& replacement, uint64_t offset, const ByteSpan* parts, size_t part_count) {
    if (failed(replacement.failure)) return false;
    replacement.failure = file_ops().seek(replacement.file, offset);
    if (!failed(replacement.failure)) replacement.failure = write_all(replacement.file, parts, part_count);
    return !failed(replacement.failure);
}

bool move_down(Replacement& replacement, uint64_t from, uint64_t to, uint64_t length) {
    if (failed(replacement.failure)) return false;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, replacement.move_piece_bytes)));
    // Front to back: with `to` below `from`, no piece overwrites bytes still to be read.
    for (uint64_t done = 0; done < length;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(length - done, piece.size()));
        size_t got = 0;
        replacement.failure = file_ops().seek(replacement.file, from + done);
        while (!failed(replacement.failure) && got < size) {
            const Transfer read = file_ops().read(replacement.file, piece.data() + got, size - got);
            if (failed(read.failure)) {
                replacement.failure = read.failure;
            } else if (read.bytes <= 0) {
                replacement.failure = {FileFault::shrank};  // the file ended before the data did
            } else {
                got += static_cast<size_t>(read.bytes);
            }
        }
        const ByteSpan part = {piece.data(), size};
        if (failed(replacement.failure) || !write_at(replacement, to + done, &part, 1)) return false;
        done += size;
    }
    return true;
}

bool set_length(Replacement& replacement, uint64_t length) {
    if (failed(replacement.failure)) return false;
    replacement.failure = file_ops().set_length(replacement.file, length);
    return !failed(replacement.failure);
}

FileFailure finish_replacement(Replacement& replacement, const std::vector<FileId>& inputs) {
    // Never started, or finished already: the same answer again.
    if (replacement.file == NO_FILE) return replacement.failure;
    // Closed and finished by close_and_place whatever happens there, so nothing is left to abandon.
    const FileHandle file = replacement.file;
    replacement.file = NO_FILE;
    const PlaceOutcome outcome = close_and_place(replacement.target, replacement.temporary, file, replacement.failure,
                                                 Placement::replace, inputs);
    release_target(replacement.target);
    replacement.failure = outcome.failure;
    return outcome.failure;
}

void abandon_replacement(Replacement& replacement) {
    if (replacement.file == NO_FILE) return;
    file_ops().close(replacement.file);
    finish_temporary(replacement.target, replacement.temporary, false);
    release_target(replacement.target);
    replacement.file = NO_FILE;
}
