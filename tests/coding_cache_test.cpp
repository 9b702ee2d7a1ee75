// A run given codings kept by their input, as the page's workers share them:
// it takes the codes kept for an input identical to one of its sounds', and
// codes every other sound afresh, however alike its name or length.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pack_table.h"
#include "test_signals.h"
#include "tonebin/coding_cache.h"
#include "tonebin/options.h"
#include "tonebin/run.h"

namespace {

// Codings by the bytes of each piece of their input, as the run's workers keep them.
struct KeptCodings {
    std::mutex mutex;
    std::map<std::vector<Bytes>, Bytes> codes;
    size_t found = 0;
    CodingCache cache{[this](const std::vector<InputPiece>& input) -> std::optional<Bytes> {
                          const std::lock_guard<std::mutex> lock(mutex);
                          const auto kept = codes.find(key_of(input));
                          if (kept == codes.end()) return std::nullopt;
                          ++found;
                          return kept->second;
                      },
                      [this](const std::vector<InputPiece>& input, const Bytes& made) {
                          const std::lock_guard<std::mutex> lock(mutex);
                          codes[key_of(input)] = made;
                      }};

    static std::vector<Bytes> key_of(const std::vector<InputPiece>& input) {
        std::vector<Bytes> key;
        for (const InputPiece& piece : input) {
            const auto* bytes = static_cast<const uint8_t*>(piece.data);
            key.emplace_back(bytes, bytes + piece.size);
        }
        return key;
    }
};

// The pack of a run of tonebin with `options` over `game`, given `cache` (or none).
Bytes packed(const Game& game, std::vector<std::string> args, const CodingCache* cache) {
    args.push_back(game.usa);
    args.push_back(game.pack);
    RunOptions options;
    EXPECT_FALSE(read_options(args, options));
    options.coding.cache = cache;
    RunAccount account;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_pack(options, account));
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return read_file(game.pack);
}

// A and C are alike in all but their samples; B is at 44100 Hz, which --best
// codes from both its forms.
const std::map<std::string, Bytes> SOUNDS = {
    {"SOUND/A.WAV", pcm_wav(1, 22050, 16, samples16(voice(2000, 1)))},
    {"SOUND/C.WAV", pcm_wav(1, 22050, 16, samples16(voice(2000, 2)))},
    {"VOICE/B.WAV", pcm_wav(1, 44100, 16, samples16(voice(3000, 3)))},
};

TEST(CodingCache, ARunTakesKeptCodesOnlyForTheSameInput) {
    Game game;
    for (const auto& [name, wav] : SOUNDS) game.add(name, wav);

    // Without a cache and with an empty one, the same pack; every coding is kept.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--best"}}) {
        const Bytes alone = packed(game, options, nullptr);
        KeptCodings empty;
        EXPECT_EQ(packed(game, options, &empty.cache), alone);
        EXPECT_EQ(empty.codes.size(), SOUNDS.size());
        EXPECT_EQ(empty.found, 0u);
    }

    struct Case {
        std::string kept_sound;              // the one sound whose coding the cache holds
        std::vector<std::string> kept_with;  // the options of the run that coded it
        std::vector<std::string> options;    // the run given the cache
        bool taken;
    };
    const Case cases[] = {
        {"SOUND/A.WAV", {}, {}, true},
        {"SOUND/A.WAV", {}, {"--best"}, false},  // the same samples, another coder
        {"VOICE/B.WAV", {"--best"}, {"--best"}, true},
        {"VOICE/B.WAV", {"--best"}, {}, false},
    };
    for (const Case& c : cases) {
        const std::string where = c.kept_sound + (c.kept_with.empty() ? " plain" : " --best") + " into a" +
                                  (c.options.empty() ? " plain" : " --best") + " run";
        Game one;
        one.add(c.kept_sound, SOUNDS.at(c.kept_sound));
        KeptCodings kept;
        packed(one, c.kept_with, &kept.cache);
        ASSERT_EQ(kept.codes.size(), 1u) << where;
        // Codes no coder would make, of the same length: only the cache gives them.
        Bytes& codes = kept.codes.begin()->second;
        Bytes marked = codes;
        for (uint8_t& byte : marked) byte ^= 0x5A;
        codes = marked;

        const Bytes fresh = packed(game, c.options, nullptr);
        const Bytes given = packed(game, c.options, &kept.cache);
        ASSERT_EQ(table_of(given), table_of(fresh)) << where;
        for (const TableRow& row : table_of(given)) {
            const bool taken = c.taken && row.name == c.kept_sound;
            EXPECT_EQ(entry_bytes(given, row), taken ? marked : entry_bytes(fresh, row)) << where << ": " << row.name;
        }
        EXPECT_EQ(kept.found, c.taken ? 1u : 0u) << where;
    }
}

}  // namespace
