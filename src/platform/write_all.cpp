// The write loop both systems share: their calls differ, what is done with
// partial and interrupted writes does not.
#include "platform/platform.h"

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
