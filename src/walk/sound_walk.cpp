#include "sound_walk.h"

#include <algorithm>

bool ends_with_wav(const std::string& name) {
    if (name.size() < 5) return false;
    const char* suffix = name.c_str() + name.size() - 4;
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'w' && (suffix[2] | 0x20) == 'a' && (suffix[3] | 0x20) == 'v';
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

FolderListing list_sorted_folder(const std::string& folder_path, std::vector<std::string>& names) {
    const FolderListing listing = list_folder(folder_path, names);
    std::sort(names.begin(), names.end());
    return listing;
}
