/*
 * Reads a pack file into memory, then checks those bytes and reports the first problem.
 */
#include "pack/pack_file.h"

PackLoad load_pack(const std::string& path, LoadedPack& pack) {
    PackLoad load;
    load.read = read_whole_file(path, PACK_SIZE_LIMIT - 1, pack.image, &pack.id);
    // A failed read leaves pack.check as the caller passed it.
    if (load.read != ReadResult::read) return load;
    pack.check = check_pack(pack.image.data(), pack.image.size());
    if (!pack.check.problems.empty()) load.first_problem = pack.check.problems.front();
    return load;
}
