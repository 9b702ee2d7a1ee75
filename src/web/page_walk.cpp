// What the page asks the walk before it reads a chosen or dropped folder:
// which names in SOUND and VOICE it takes and which sizes it reads, so the
// page hands over only the files a run reads and names a file as tonebin
// would. Exported from the tonebin module, for the page's own thread.
#include <string>

#include "common/text.h"
#include "walk/sound_walk.h"

extern "C" {

// 1 for a name in SOUND or VOICE that the walk takes, 0 otherwise.
int walk_takes_name(const char* name) { return walk_takes(name) ? 1 : 0; }

// 1 for a file size the walk reads (below 2 GiB), 0 otherwise.
int walk_reads_size(double bytes) { return bytes <= static_cast<double>(MAX_WAV_BYTES) ? 1 : 0; }

// The name as tonebin prints it; valid until the next call.
const char* walk_printable_name(const char* name) {
    static std::string shown;
    shown = printable_name(name);
    return shown.c_str();
}
}
