/*
 * Lists each scan folder, sorts the names, keeps those walk_takes accepts and builds their entry
 * names; a listing failure travels in the result.
 */
#include "walk/sound_walk.h"

#include <algorithm>

#include "common/text.h"

bool walk_takes(const std::string& name) {
    // Five bytes is the shortest name taken, as in "a.wav"; this also keeps the suffix pointer
    // inside the string.
    if (name.size() < 5 || name.compare(0, 2, "._") == 0) return false;
    const char* suffix = name.c_str() + name.size() - 4;
    // Setting bit 0x20 maps only W and w to 'w', likewise A and V.
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'w' && (suffix[2] | 0x20) == 'a' && (suffix[3] | 0x20) == 'v';
}

std::vector<WalkedFolder> walk_sound_folders(const std::string& usa_folder) {
    std::vector<WalkedFolder> walk;
    for (const char* folder : SCAN_FOLDERS) {
        WalkedFolder walked{usa_folder + "/" + folder, FolderListing::listed, {}, {}};
        std::vector<std::string> names;
        const ListedFolder listed = list_folder(walked.path, names);
        walked.listing = listed.listing;
        walked.failure = listed.failure;
        std::sort(names.begin(), names.end());
        if (walked.listing == FolderListing::listed) {
            for (const std::string& name : names) {
                if (!walk_takes(name)) continue;
                walked.files.push_back({upper_ascii(std::string(folder) + "/" + name), name, walked.path + "/" + name});
            }
        }
        // An unlisted folder is still added, without files.
        walk.push_back(std::move(walked));
    }
    return walk;
}
