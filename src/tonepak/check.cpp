#include <cstdio>

#include "pack/pack_reader.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

int check_command(const std::string& path) {
    std::vector<uint8_t> image;
    if (!read_pack_file(path, image)) return 1;
    const PackCheck check = check_pack(image.data(), image.size());
    for (const std::string& problem : check.problems) std::printf("%s\n", problem.c_str());
    if (check.problems.empty()) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("%zu %s\n", check.problems.size(), check.problems.size() == 1 ? "problem" : "problems");
    return 1;
}
