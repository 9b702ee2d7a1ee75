// The page's side of tonebin/page_seams.h and common/page_account.h: the
// worker running this instance sets `pageHooks` on the module (progress, the
// shared results when the run is split between workers, and where the run's
// account goes) and reads the pieces in place from its memory.
#include <emscripten.h>

#include <optional>
#include <vector>

#include "common/page_account.h"
#include "tonebin/page_seams.h"

namespace {

// Addresses and sizes go over as unsigned numbers (`>>> 0`): the memory may pass 2 GB.
EM_JS(void, page_progress, (double done, double total), {
  if (Module.pageHooks) Module.pageHooks.progress(done, total);
});

EM_JS(int, page_shares_results, (), {
  return Module.pageHooks && Module.pageHooks.results ? 1 : 0;
});

// The size of the result found, or -1; page_copy_found_result then copies it.
EM_JS(int, page_find_result, (const InputPiece* pieces, size_t count), {
  return Module.pageHooks.results.find(pieces >>> 0, count >>> 0);
});

EM_JS(void, page_copy_found_result, (uint8_t* destination), {
  Module.pageHooks.results.copyFound(destination >>> 0);
});

EM_JS(void, page_share_result, (const InputPiece* pieces, size_t count, const uint8_t* result, size_t size), {
  Module.pageHooks.results.share(pieces >>> 0, count >>> 0, result >>> 0, size >>> 0);
});

EM_JS(int, page_takes_account_hook, (), {
  return Module.pageHooks && Module.pageHooks.account ? 1 : 0;
});

EM_JS(void, page_give_account, (const char* json), {
  Module.pageHooks.account(UTF8ToString(json));
});

std::optional<std::vector<uint8_t>> find_shared(const std::vector<InputPiece>& input) {
    const int size = page_find_result(input.data(), input.size());
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> codes(static_cast<size_t>(size));
    page_copy_found_result(codes.data());
    return codes;
}

void share(const std::vector<InputPiece>& input, const std::vector<uint8_t>& codes) {
    page_share_result(input.data(), input.size(), codes.data(), codes.size());
}

}  // namespace

// The page reads each piece as two 32-bit words, its address and its size.
static_assert(sizeof(InputPiece) == 8 && sizeof(void*) == 4 && sizeof(size_t) == 4, "pieces as the page reads them");

void show_progress(size_t done, size_t total) { page_progress(static_cast<double>(done), static_cast<double>(total)); }

const CodingCache* page_coding_cache() {
    static const CodingCache shared{find_shared, share};
    return page_shares_results() != 0 ? &shared : nullptr;
}

bool page_takes_account() { return page_takes_account_hook() != 0; }

void give_account(const std::string& json) { page_give_account(json.c_str()); }
