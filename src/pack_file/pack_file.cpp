/*
 * Checks a pack on the bytes held in memory, not the file.
 */
#include "pack_file/pack_file.h"

#include "common/text.h"

FileFailure read_and_check_pack(const std::string& path, LoadedPack& pack) {
    const FileFailure read = read_whole_file(path, PACK_SIZE_LIMIT - 1, pack.image, &pack.id);
    // After a failed read, a fresh `check` still says is_pack with no problems, so look at the
    // returned failure first.
    if (!failed(read)) pack.check = check_pack(pack.image.data(), pack.image.size());
    return read;
}

std::string not_a_pack_message(const std::string& path) { return printable_name(path) + " is " + NOT_A_PACK; }
