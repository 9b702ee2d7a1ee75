// What the page asks of tonebin's run beyond what a system gives it: the
// progress shown beside the messages (its streams are not terminals) and the
// codings its several workers share. The page runs one instance of the
// program per worker, each synchronous: helpers code shares of a run's sounds
// first, then one instance packs, taking a helper's coding wherever the input
// is the same byte for byte. The account both programs hand over is in
// common/page_account.h. The browser's build links web/browser_page.cpp;
// every other build links web/no_page.cpp, where none of this does anything.
#pragma once

#include <cstddef>

#include "tonebin/coding_cache.h"

void show_progress(size_t done, size_t total);

// The codings the page shares between the workers of this run; nullptr
// where it shares none, and then no input is put together.
const CodingCache* page_coding_cache();
