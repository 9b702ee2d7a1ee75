// Away from the page a run shows no progress but its terminal's, shares no
// codings and hands its account to no one.
#include "common/page_account.h"
#include "tonebin/page_seams.h"

void show_progress(size_t, size_t) {}

const CodingCache* page_coding_cache() { return nullptr; }

bool page_takes_account() { return false; }

void give_account(const std::string&) {}
