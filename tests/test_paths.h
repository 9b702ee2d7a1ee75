// Where the built programs, the example and the tools the tests drive are.
// They are set at configure time in one generated file, so no other test
// source holds an absolute path and a clone elsewhere compiles them alike.
#pragma once

extern const char* const TONEBIN_PATH;
extern const char* const TONEPAK_PATH;
extern const char* const TONEBIN_EXAMPLES;
extern const char* const TONEBIN_FOREIGN_FIXTURES;  // WAV files as other programs write them
extern const char* const TONEBIN_CHROMIUM;          // empty where Chromium isn't installed
extern const char* const TONEBIN_GROFF;             // empty where groff isn't installed
extern const char* const TONEBIN_MANDOC;            // empty where mandoc isn't installed
extern const char* const TONEBIN_MAN_DIR;
extern const char* const TONEBIN_SCREENSHOTS;
