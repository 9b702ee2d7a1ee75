// The words for each reason a file or folder couldn't be used: fixed texts of
// this tool's own, so a message reads the same on every system, whatever the
// C library or the language the system speaks.
#include <string>

#include "platform/platform.h"

std::string failure_words(const FileFailure& failure) {
    switch (failure.fault) {
        case FileFault::none: break;
        case FileFault::permission_denied: return "permission denied";
        case FileFault::read_only_file: return "read-only file";
        case FileFault::read_only_file_system: return "read-only file system";
        case FileFault::no_space: return "no space left on device";
        case FileFault::quota_exceeded: return "disk quota exceeded";
        case FileFault::too_large: return "file too large";
        case FileFault::not_found: return "no such file or directory";
        case FileFault::exists: return "file exists";
        case FileFault::is_a_directory: return "is a directory";
        case FileFault::not_a_directory: return "not a directory";
        case FileFault::not_a_regular_file: return "not a regular file";
        case FileFault::is_a_link: return "is a link";
        case FileFault::link_loop: return "too many levels of links";
        case FileFault::name_too_long: return "file name too long";
        case FileFault::invalid_name: return "not a name the file system takes";
        case FileFault::in_use: return "in use by another program";
        case FileFault::shrank: return "shorter than its stated size";
        case FileFault::no_progress: return "the device took no more bytes";
        case FileFault::io_error: return "input/output error";
        case FileFault::out_of_memory: return "out of memory";
        case FileFault::too_many_open_files: return "too many open files";
        case FileFault::not_ready: return "the drive is not ready";
        case FileFault::an_input: return "one of the files read";
        case FileFault::other: break;
    }
    return "system error " + std::to_string(failure.code);
}
