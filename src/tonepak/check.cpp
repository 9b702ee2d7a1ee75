#include <cstdio>

#include "common/text.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

int check_command(const std::string& path, Output output) {
    LoadedPack pack;
    if (!read_pack_file(path, pack)) return 1;
    const PackCheck& check = pack.check;
    if (output == Output::json) {
        std::string json = "{\"pack\":" + json_string(path) + ",\"ok\":" + (check.problems.empty() ? "true" : "false") +
                           ",\"entries\":" + std::to_string(check.entries.size()) + ",\"problems\":[";
        for (size_t i = 0; i < check.problems.size(); ++i) json += (i ? "," : "") + json_string(check.problems[i]);
        json += "]}\n";
        std::fputs(json.c_str(), stdout);
        return check.problems.empty() ? 0 : 1;
    }
    for (const std::string& problem : check.problems) std::printf("%s\n", problem.c_str());
    if (check.problems.empty()) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("%zu %s\n", check.problems.size(), check.problems.size() == 1 ? "problem" : "problems");
    return 1;
}
