// windows.h for the tests' own system calls, without the macros it defines
// over names of the tool's: SearchPath (SearchPathW's) would rename the
// search coder's choice of path in any test that includes both.
#pragma once

#include <windows.h>

#undef SearchPath
