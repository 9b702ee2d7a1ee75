// An account of what a run did, as facts the page puts in its own words.
// Declared here for both programs; the browser's build links
// web/browser_page.cpp, every other build web/no_page.cpp, where nobody takes
// one and none is written.
#pragma once

#include <string>

// Whether the page takes an account of this run; without it, none is written.
bool page_takes_account();

// Hands the page the run's account, a JSON object each program defines.
void give_account(const std::string& json);
