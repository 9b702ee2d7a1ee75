// Why a file or folder couldn't be read, written or made: the platform layer
// reports it, and the words every program shares take it.
#pragma once

#include <cstdint>

// Each system turns its own error codes into these once, right where a call
// failed, and the words for them are this tool's own (failure_words in
// platform/platform.h), the same on every system and in every locale.
enum class FileFault {
    none,
    permission_denied,
    read_only_file,  // a file that grants no writing, which is never replaced
    read_only_file_system,
    no_space,
    quota_exceeded,
    too_large,
    not_found,
    exists,
    is_a_directory,
    not_a_directory,
    not_a_regular_file,  // a device, a pipe or a socket where a file is read
    is_a_link,           // a link where none is followed
    link_loop,
    name_too_long,
    invalid_name,
    in_use,       // held by another program
    shrank,       // shorter when read than its size said
    no_progress,  // a write that took no byte
    io_error,
    out_of_memory,
    too_many_open_files,
    not_ready,  // a drive without its disk
    an_input,   // one of the files the output is made from, which is never replaced
    other,      // a code without words of its own here
};

struct FileFailure {
    FileFault fault = FileFault::none;
    int64_t code = 0;  // the system's own number (errno, GetLastError), shown for FileFault::other
};

inline bool failed(const FileFailure& failure) { return failure.fault != FileFault::none; }
