// The order of the safe write, the same on every system; the calls it makes
// are each system's own.
#include "platform/file_ops.h"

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
    std::string temporary;
    const FileHandle file = create_temporary(target, temporary);
    if (file == NO_FILE) return PlaceResult::failed;
    bool ok = write_all(file, parts, part_count, ops);
    if (placement == Placement::replace) ok = ok && ops.flush(file);
    ok = ops.close(file) && ok;
    const PlaceResult result = ok ? ops.place(target, temporary, placement) : PlaceResult::failed;
    finish_temporary(target, temporary, result == PlaceResult::placed);
    return result;
}
