/*
 * Reports the problems found while the pack was loaded, as one JSON document or as lines of text,
 * and exits with 0 only when there are none.
 */
#include <cstdio>

#include "common/json.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"

int check_command(const ParsedArguments& call) {
    const std::string& path = call.operands[0];
    const Output output = output_asked(call);
    LoadedPack pack;
    // A false return has already been explained to the user, so nothing is added here.
    if (!read_pack_or_say_why(path, pack)) return 1;
    const PackCheck& check = pack.check;
    if (output == Output::json) {
        JsonWriter json;
        json_open(json, JsonContainer::object);
        json_member(json, "pack", path);
        json_member(json, "ok", check.problems.empty());
        json_member(json, "entries", uint64_t{check.entries.size()});
        json_member(json, "problems", check.problems);
        json_close(json);
        std::fputs((json.text + "\n").c_str(), stdout);
        return check.problems.empty() ? 0 : 1;
    }
    // A file that is no pack has no problems of a pack to list: the error line says it all.
    if (!check.is_pack) return 1;
    // Each problem goes through "%s", so a percent sign in its text is not taken for a format.
    for (const std::string& problem : check.problems) std::printf("%s\n", problem.c_str());
    if (check.problems.empty()) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("%zu %s\n", check.problems.size(), check.problems.size() == 1 ? "problem" : "problems");
    return 1;
}
