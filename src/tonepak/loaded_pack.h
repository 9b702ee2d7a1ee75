// How tonepak words a file it can't read or write, and a pack it can't take
// (pack_file/pack_file.h reads it).
#pragma once

#include <string>

#include "pack_file/pack_file.h"

// What tonepak couldn't do with a file or folder, and why, the path shown
// printable: `failed_to` "can't write" gives "can't write PATH: permission
// denied". A file too large for the memory left is "out of memory: PATH".
std::string failure_message(const char* failed_to, const std::string& path, const FileFailure& failure);

// The same as an error line: "tonepak: can't write PATH: permission denied".
void print_failure(const char* failed_to, const std::string& path, const FileFailure& failure);

// Reads the pack and checks it, and says why when it can't be read
// ("tonepak: can't read PATH: REASON") or is no sound pack at all ("tonepak:
// PATH is not a sound pack"). `false` for a file that couldn't be read; the
// pack's check tells whether it is a pack.
bool read_pack_or_say_why(const std::string& path, LoadedPack& pack);

// What a command does with a pack that check would not pass: refuse it, or
// take it as it is (extract --salvage), as long as it has a pack's header.
enum class DamagedPack { refused, taken };

// Reads the pack a command works on: every command but check works only on
// a pack that passes every check, and says so for one that doesn't, unless
// it takes such a pack.
bool read_pack_to_use(const std::string& path, LoadedPack& pack, DamagedPack damaged = DamagedPack::refused);
