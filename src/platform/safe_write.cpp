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
bool may_replace(const WriteTarget& target) { return !is_read_only(target); }

// Flushes the temporary file where it replaces another, closes it, and puts
// it in place, or removes it after any failure.
PlaceResult close_and_place(const WriteTarget& target, const std::string& temporary, FileHandle file, bool ok,
                            Placement placement, const FileOps& ops) {
    if (placement == Placement::replace) ok = ok && ops.flush(file);
    ok = ops.close(file) && ok;
    const PlaceResult result = ok ? ops.place(target, temporary, placement) : PlaceResult::failed;
    finish_temporary(target, temporary, result == PlaceResult::placed);
    return result;
}

}  // namespace

const std::string& temporary_prefix() { return g_temporary_prefix; }

void set_temporary_prefix(const char* prefix) { g_temporary_prefix = prefix; }

bool write_all(FileHandle file, const ByteSpan* parts, size_t part_count, const FileOps& ops) {
    for (size_t i = 0; i < part_count; ++i) {
        const uint8_t* bytes = parts[i].data;
        size_t remaining = parts[i].size;
        while (remaining > 0) {
            const int64_t written = ops.write(file, bytes, remaining);
            if (written == WRITE_INTERRUPTED) continue;
            if (written <= 0 || static_cast<uint64_t>(written) > remaining) return false;
            bytes += written;
            remaining -= static_cast<size_t>(written);
        }
    }
    return true;
}

PlaceResult write_through_temporary(const WriteTarget& target, const ByteSpan* parts, size_t part_count,
                                    Placement placement, const FileOps& ops) {
    if (placement == Placement::replace && !may_replace(target)) return PlaceResult::failed;
    std::string temporary;
    const FileHandle file = create_temporary(target, temporary);
    if (file == NO_FILE) return PlaceResult::failed;
    const bool written = write_all(file, parts, part_count, ops);
    return close_and_place(target, temporary, file, written, placement, ops);
}

bool replace_file(const std::string& path, const ByteSpan* parts, size_t part_count, const FileOps& ops) {
    Replacement replacement;
    switch (start_replacement(path, replacement, ops)) {
        case ReplacementStart::started: break;
        case ReplacementStart::not_a_file: return write_directly(path, parts, part_count, ops);
        case ReplacementStart::failed: return false;
    }
    // A failed write fails the finish, which then removes the temporary file.
    write_at(replacement, 0, parts, part_count);
    return finish_replacement(replacement);
}

bool replace_file(const std::string& path, const ByteSpan* parts, size_t part_count) {
    return replace_file(path, parts, part_count, SYSTEM_FILE_OPS);
}

ReplacementStart start_replacement(const std::string& path, Replacement& replacement, const FileOps& ops) {
    replacement = Replacement();
    replacement.ops = &ops;
    const ReplacementStart found = find_replacement_target(path, replacement.target);
    if (found != ReplacementStart::started) return found;
    if (may_replace(replacement.target)) replacement.file = create_temporary(replacement.target, replacement.temporary);
    if (replacement.file != NO_FILE) return ReplacementStart::started;
    release_target(replacement.target);
    return ReplacementStart::failed;
}

ReplacementStart start_replacement(const std::string& path, Replacement& replacement) {
    return start_replacement(path, replacement, SYSTEM_FILE_OPS);
}

bool write_at(Replacement& replacement, uint64_t offset, const ByteSpan* parts, size_t part_count) {
    if (replacement.failed) return false;
    replacement.failed =
        !seek_file(replacement.file, offset) || !write_all(replacement.file, parts, part_count, *replacement.ops);
    return !replacement.failed;
}

bool move_down(Replacement& replacement, uint64_t from, uint64_t to, uint64_t length) {
    if (replacement.failed) return false;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, replacement.move_piece_bytes)));
    // Front to back: with `to` below `from`, no piece overwrites bytes still to be read.
    for (uint64_t done = 0; done < length;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(length - done, piece.size()));
        size_t got = 0;
        if (!seek_file(replacement.file, from + done)) replacement.failed = true;
        while (!replacement.failed && got < size) {
            const int64_t read = read_file(replacement.file, piece.data() + got, size - got);
            if (read <= 0) replacement.failed = true;
            else got += static_cast<size_t>(read);
        }
        const ByteSpan part = {piece.data(), size};
        if (replacement.failed || !write_at(replacement, to + done, &part, 1)) {
            replacement.failed = true;
            return false;
        }
        done += size;
    }
    return true;
}

bool set_length(Replacement& replacement, uint64_t length) {
    if (replacement.failed) return false;
    replacement.failed = !set_file_length(replacement.file, length);
    return !replacement.failed;
}

bool finish_replacement(Replacement& replacement) {
    if (replacement.file == NO_FILE) return false;
    const PlaceResult result = close_and_place(replacement.target, replacement.temporary, replacement.file,
                                               !replacement.failed, Placement::replace, *replacement.ops);
    release_target(replacement.target);
    replacement.file = NO_FILE;
    return result == PlaceResult::placed;
}

void abandon_replacement(Replacement& replacement) {
    replacement.failed = true;
    finish_replacement(replacement);
}
