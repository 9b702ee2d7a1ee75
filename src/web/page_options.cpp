// tonebin's options as the page offers them, exported from the tonebin module
// for the page's own thread: a new option reaches the page's form from its
// declaration alone.
#include <string>

#include "tonebin/options.h"

extern "C" {

// page_options_json's array; valid for as long as the module runs.
const char* tonebin_page_options() {
    static const std::string options = page_options_json();
    return options.c_str();
}
}
