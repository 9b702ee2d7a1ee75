#include "tonepak/loaded_pack.h"

#include "command_line/command_line.h"
#include "common/text.h"
#include "walk/sound_walk.h"

namespace {

bool report_read_failure(const PackLoad& load, const std::string& path) {
    if (load.read == ReadResult::read) return true;
    print_error("%s", read_failure(load.read, path).c_str());
    return false;
}

}  // namespace

bool read_pack_file(const std::string& path, LoadedPack& pack) { return report_read_failure(load_pack(path, pack), path); }

bool load_sound_pack(const std::string& path, LoadedPack& pack, DamagedPack damaged) {
    const PackLoad load = load_pack(path, pack);
    if (!report_read_failure(load, path)) return false;
    if (damaged == DamagedPack::taken && has_pack_header(pack.image.data(), pack.image.size())) return true;
    if (load.first_problem) {
        print_error("%s is damaged: %s (tonepak check lists every problem)", printable_name(path).c_str(),
                    load.first_problem->c_str());
        return false;
    }
    return true;
}
