#pragma once

#include <string>
#include <vector>

// The whole tonebin run: walks USA/SOUND and USA/VOICE, packs every accepted
// WAV file and writes the pack. Takes the arguments without the program name;
// returns the process exit status.
int run_tonebin(const std::vector<std::string>& args);
