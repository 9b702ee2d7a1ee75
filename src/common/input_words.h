// The words both programs use for an input a run leaves out or can't read:
// tonebin's messages, tonepak info's verdicts, tonebin's words for an old
// pack it couldn't read, and a file too large for the memory left.
#pragma once

#include <string>

#include "common/file_failure.h"
#include "common/sound_source.h"

// The reason of "skipped NAME: REASON" for a refused file.
const char* skip_reason_text(SoundRefusal refusal);

// What both programs say of a file too large for the memory left (not a
// matter of permissions), path shown printable: "out of memory: PATH".
std::string out_of_memory_message(const std::string& path);

// What tonebin says of a file or folder it couldn't read, path shown
// printable: out_of_memory_message for a file too large for the memory
// left, "can't read PATH" otherwise, as it always has. tonepak adds the
// reason (tonepak/loaded_pack.h).
std::string read_failure(const FileFailure& failure, const std::string& path);
