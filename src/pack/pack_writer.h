// Replacing a file so that a reader sees either the old file or the whole new
// one, never a part, and a failed write never passes for success.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The system calls the writer goes through. Tests substitute failing ones to
// reach errors a real file system rarely shows.
struct FileOps {
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
};

extern const FileOps SYSTEM_FILE_OPS;

struct ByteSpan {
    const uint8_t* data;
    size_t size;
};

// Writes every byte of the parts, in order, to `fd`, going on after partial
// writes and interrupted calls. Returns false on the first failing write.
bool write_all(int fd, const ByteSpan* parts, size_t part_count, const FileOps& ops);

// Writes the parts, in order, as the new contents of `path`.
//
// A regular file (or none) at `path` is replaced through a temporary file in the
// same folder: written, synced, renamed over it, then the folder is synced. On
// any failure, or on SIGINT or SIGTERM meanwhile, the temporary file is removed
// and what was at `path` stays as it was. A replaced file keeps its mode and
// owner; a new one gets the mode a plainly created file would. A symbolic link
// at `path` is followed and its target replaced. Anything else at `path` (a
// device, a pipe) is written directly. Returns false on any failure.
bool replace_file(const std::string& path, const ByteSpan* parts, size_t part_count, const FileOps& ops);
