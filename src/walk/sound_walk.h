// The walk of a game's USA folder that decides which files become which
// entries, written once for tonebin and tonepak, so both see the same names.
// What a missing folder or a long name means is each caller's own policy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// The folders of a game's USA folder that hold its sounds, walked in this order.
inline constexpr const char* SCAN_FOLDERS[] = {"SOUND", "VOICE"};

// A file of 2 GiB or more counts as unreadable: WAV sizes are 32-bit, and the
// whole file is held in memory.
inline constexpr uint64_t MAX_WAV_BYTES = INT32_MAX;

// One candidate file: a name that walk_takes.
struct WalkedFile {
    std::string entry_name;  // FOLDER/FILE with a to z upper-cased, of whatever length
    std::string file_name;   // the file's name as listed
    std::string path;        // USA/FOLDER/file
};

struct WalkedFolder {
    std::string path;  // USA/FOLDER
    FolderListing listing;
    FileFailure failure;            // why it wasn't listed
    std::vector<WalkedFile> files;  // in byte-wise order of the file names, so any file system gives the same pack
};

// Lists SOUND, then VOICE, and keeps their candidate files.
std::vector<WalkedFolder> walk_sound_folders(const std::string& usa_folder);

// True for a name in SOUND or VOICE that the walk takes: one ending in ".wav"
// in any case, with at least one byte before it, that isn't "._NAME", the
// AppleDouble file macOS writes beside every file it copies to a drive that
// can't hold its metadata (FAT, exFAT, network shares), and that zips made on
// macOS carry: it holds no sound. The page asks this too, so it reads only
// the files a run here would.
bool walk_takes(const std::string& name);
