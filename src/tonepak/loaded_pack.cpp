#include "tonepak/loaded_pack.h"

#include <cstdio>

#include "command_line/command_line.h"
#include "common/text.h"
#include "pack/pack_format.h"
#include "platform/platform.h"
#include "walk/sound_walk.h"

bool read_pack_file(const std::string& path, std::vector<uint8_t>& image, FileId* id) {
    const ReadResult read = read_whole_file(path, PACK_SIZE_LIMIT - 1, image, id);
    if (read == ReadResult::read) return true;
    print_error("%s", read_failure(read, path).c_str());
    return false;
}

bool load_sound_pack(const std::string& path, LoadedPack& pack) {
    if (!read_pack_file(path, pack.image, &pack.id)) return false;
    pack.check = check_pack(pack.image.data(), pack.image.size());
    if (!pack.check.problems.empty()) {
        print_error("%s is damaged: %s (tonepak check lists every problem)", printable_name(path).c_str(),
                     pack.check.problems.front().c_str());
        return false;
    }
    return true;
}
