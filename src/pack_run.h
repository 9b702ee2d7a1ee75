#pragma once

// The whole tonebin run: walks USA/SOUND and USA/VOICE, packs every accepted
// WAV file and writes the pack. Returns the process exit status.
int run_tonebin(int argc, char** argv);
