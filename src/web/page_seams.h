// What the page asks of a run beyond what a system gives it: the progress
// shown beside the messages (its streams are not terminals), the codings
// its several workers share, and an account of what the run did, as facts
// the page puts in its own words. The page runs one instance of the program
// per worker, each synchronous: helpers code shares of a run's sounds first,
// then one instance packs, taking a helper's coding wherever the input is the
// same byte for byte. The browser's build links browser_page.cpp; every other
// build links no_page.cpp, where none of this does anything.
#pragma once

#include <cstddef>
#include <string>

#include "tonebin/coding_cache.h"

void show_progress(size_t done, size_t total);

// The codings the page shares between the workers of this run; nullptr
// where it shares none, and then no input is put together.
const CodingCache* page_coding_cache();

// Whether the page takes an account of this run; without it, none is written.
bool page_takes_account();

// Hands the page the run's account, a JSON object each program defines.
void give_account(const std::string& json);
