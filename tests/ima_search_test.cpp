#include "ima/ima_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ima/ima_adpcm.h"
#include "test_signals.h"

namespace {

using Bytes = std::vector<uint8_t>;

const size_t LENGTHS[] = {1, 2, 3, 1025, 1026, 1027, 3001};

std::vector<int16_t> decode(const Bytes& coded, size_t n) {
    std::vector<int16_t> out(n);
    EXPECT_TRUE(decode_ima_blocks(coded.data(), coded.size(), n, out.data()));
    return out;
}

// The stream a plain-coded pack holds: each header carries the index the codes
// before it left, from 0, and an odd block's last high nibble is 0. A decoder
// that ignores the header index then decodes the same samples.
void expect_plain_stream_rules(const Bytes& coded, const std::vector<int16_t>& samples, const std::string& what) {
    ASSERT_EQ(coded.size(), ima_coded_size(samples.size())) << what;
    ImaState carried{0, 0};
    const uint8_t* block = coded.data();
    for (size_t cursor = 0; cursor < samples.size();) {
        const size_t codes = ima_block_codes(samples.size() - cursor);
        EXPECT_EQ(static_cast<int16_t>(block[0] | block[1] << 8), samples[cursor]) << what << " block at " << cursor;
        EXPECT_EQ(block[2], carried.step_index) << what << " block at " << cursor;
        EXPECT_EQ(block[3], 0) << what;
        if (codes % 2 == 1) {
            EXPECT_EQ(block[IMA_BLOCK_HEADER_BYTES + codes / 2] >> 4, 0) << what;
        }
        carried.predictor = samples[cursor];
        for (size_t i = 0; i < codes; ++i) {
            const uint8_t byte = block[IMA_BLOCK_HEADER_BYTES + i / 2];
            apply_code(carried, i % 2 == 0 ? byte & 0x0Fu : byte >> 4u);
        }
        block += ima_block_bytes(codes);
        cursor += 1 + codes;
    }
}

TEST(ImaSearch, KeepsThePlainStreamAndDecodesToItsOwnPrediction) {
    for (const char* kind : STRESS_KINDS) {
        for (size_t n : LENGTHS) {
            const std::string what = std::string(kind) + " of " + std::to_string(n);
            const std::vector<int16_t> samples = stress_signal(kind, n);
            Bytes coded(ima_coded_size(n));
            const uint64_t predicted = search_ima_blocks(samples.data(), n, coded.data());
            expect_plain_stream_rules(coded, samples, what);
            const std::vector<int16_t> decoded = decode(coded, n);
            EXPECT_EQ(squared_error(samples.data(), decoded.data(), n), predicted) << what;
        }
    }
}

TEST(ImaSearch, BestIsNeverWorseThanPlainAndKeepsItsStream) {
    for (const char* kind : STRESS_KINDS) {
        for (size_t n : LENGTHS) {
            const std::string what = std::string(kind) + " of " + std::to_string(n);
            const std::vector<int16_t> samples = stress_signal(kind, n);
            Bytes plain(ima_coded_size(n));
            encode_ima_blocks(samples.data(), n, plain.data());
            Bytes best(ima_coded_size(n));
            ASSERT_EQ(encode_ima_blocks_best(samples.data(), n, best.data()), best.size()) << what;
            expect_plain_stream_rules(best, samples, what);
            const std::vector<int16_t> plain_out = decode(plain, n);
            const std::vector<int16_t> best_out = decode(best, n);
            EXPECT_LE(squared_error(samples.data(), best_out.data(), n),
                      squared_error(samples.data(), plain_out.data(), n))
                << what;
        }
    }
}

TEST(ImaSearch, FallsBackToPlainCodesWhereTheSearchLoses) {
    // Merging survivors drops the greedy path here: the search alone ends 404 worse.
    const std::vector<int16_t> samples = {-428, -149, -72, 414, 129, -492, 23, 457, -352, -454, -40, -11};
    const size_t n = samples.size();
    Bytes plain(ima_coded_size(n));
    std::vector<int16_t> track(n);
    encode_ima_blocks(samples.data(), n, plain.data(), track.data());
    Bytes searched(ima_coded_size(n));
    EXPECT_EQ(search_ima_blocks(samples.data(), n, searched.data()), 830226u);
    EXPECT_EQ(squared_error(samples.data(), track.data(), n), 829822u);
    Bytes best(ima_coded_size(n));
    encode_ima_blocks_best(samples.data(), n, best.data());
    EXPECT_EQ(best, plain);
}

// How much closer the search decodes to `samples` than the plain coder, in dB.
double search_gain_db(const std::vector<int16_t>& samples) {
    const size_t n = samples.size();
    Bytes coded(ima_coded_size(n));
    std::vector<int16_t> track(n);
    encode_ima_blocks(samples.data(), n, coded.data(), track.data());
    const double plain = static_cast<double>(squared_error(samples.data(), track.data(), n));
    const double searched = static_cast<double>(search_ima_blocks(samples.data(), n, coded.data()));
    return 10 * std::log10(plain / searched);
}

TEST(ImaSearch, GainsOnTheSignalsThatNeedIt) {
    struct Case {
        const char* kind;
        double min_gain_db;
    };
    const Case cases[] = {{"speech-like", 0.5}, {"noise", 1.5}, {"square", 0.5}, {"saw", 0.5}};
    for (const Case& c : cases) EXPECT_GT(search_gain_db(stress_signal(c.kind, 22050)), c.min_gain_db) << c.kind;
}

// A block that starts in silence is coded exactly until the square comes in:
// the window must not close on the exact paths alone, or the step index can't
// be readied for the edge (13.3 dB then).
TEST(ImaSearch, TheWindowStaysOpenWhileABlockIsExact) {
    std::vector<int16_t> samples(3001, 0);
    for (size_t i = 1117; i < samples.size(); ++i) samples[i] = (i - 1117) / 50 % 2 == 0 ? 20000 : -20000;
    EXPECT_GT(search_gain_db(samples), 13.6);
}

// A second path into each index keeps what the cheapest one alone would
// drop; on these signals it pays, more with each path kept. (Not on every
// signal: on the stress saw the second path leads the search astray.)
TEST(ImaSearch, MoreSurvivorsFindCloserCodes) {
    for (const char* kind : {"noise", "speech-like", "clipped sine"}) {
        const std::vector<int16_t> samples = stress_signal(kind, 3001);
        Bytes coded(ima_coded_size(samples.size()));
        uint64_t error[IMA_MAX_SEARCH_SURVIVORS + 1] = {};
        for (int survivors = 1; survivors <= IMA_MAX_SEARCH_SURVIVORS; ++survivors) {
            error[survivors] = search_ima_blocks(samples.data(), samples.size(), coded.data(), survivors);
            EXPECT_EQ(squared_error(samples.data(), decode(coded, samples.size()).data(), samples.size()),
                      error[survivors])
                << kind << ", survivors " << survivors;
        }
        EXPECT_LT(error[2], error[1]) << kind;
        EXPECT_LE(error[4], error[2]) << kind;
    }
}

uint32_t digest_of(const Bytes& bytes) {
    uint32_t digest = 2166136261u;
    for (uint8_t byte : bytes) digest = (digest ^ byte) * 16777619u;
    return digest;
}

// The paths a search can take on this processor: the portable one always, and
// the vector one where it exists (elsewhere `vector` is the portable path again).
const SearchPath PATHS[] = {SearchPath::portable, SearchPath::vector};

const char* name_of(SearchPath path) { return path == SearchPath::portable ? "portable" : "vector"; }

// --best packs come out the same from every build: ties go to the lowest
// index and the first move found, the window closes by IMA_SEARCH_ALLOWANCE,
// each index keeps IMA_SEARCH_SURVIVORS paths, and the plain codes win only when
// strictly better (on these sounds the search wins throughout). A change to
// any of these changes these digests, on either path.
TEST(ImaSearch, OutputIsTheSameFromEveryBuild) {
    struct Case {
        const char* kind;
        uint64_t error;
        uint32_t digest;
    };
    const Case cases[] = {{"square", 23115242816u, 182109733u},
                          {"clipped sine", 7397922191u, 1510389857u},
                          {"saw", 24818722688u, 2584102725u},
                          {"noise", 17812595409u, 1311925875u},
                          {"speech-like", 36151692u, 3419822799u}};
    const size_t n = 3001;
    for (const Case& c : cases) {
        const std::vector<int16_t> samples = stress_signal(c.kind, n);
        Bytes coded(ima_coded_size(n));
        for (SearchPath path : PATHS) {
            EXPECT_EQ(search_ima_blocks(samples.data(), n, coded.data(), IMA_SEARCH_SURVIVORS, path), c.error)
                << c.kind << ", " << name_of(path);
            EXPECT_EQ(digest_of(coded), c.digest) << c.kind << ", " << name_of(path);
        }
        encode_ima_blocks_best(samples.data(), n, coded.data());
        EXPECT_EQ(digest_of(coded), c.digest) << c.kind;
    }
}

// Quiet sounds keep the step index at 0, where the clamp folds the small
// moves of 0 and 1 onto 0; loud ones ride 88, where it folds every large move
// from 80 up. Both edges are settled apart from the other indices: their
// error and codes are pinned on both paths.
TEST(ImaSearch, QuietAndLoudSoundsAtTheStepIndexEdges) {
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        uint64_t error;
        uint32_t digest;
    };
    const auto quiet_noise = [](int32_t amplitude, uint32_t seed) {
        std::vector<int16_t> out(2600);
        for (int16_t& sample : out) {
            seed = seed * 1664525u + 1013904223u;
            sample = static_cast<int16_t>(static_cast<int32_t>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
        }
        return out;
    };
    const auto scaled = [](std::vector<int16_t> samples, int32_t divisor) {
        for (int16_t& sample : samples) sample = static_cast<int16_t>(sample / divisor);
        return samples;
    };
    const Case cases[] = {
        {"noise of 1", quiet_noise(1, 1), 417u, 2695941481u},
        {"noise of 3", quiet_noise(3, 2), 656u, 2389767604u},
        {"noise of 9", quiet_noise(9, 3), 1594u, 2249835366u},
        {"speech-like / 400", scaled(stress_signal("speech-like", 2600), 400), 504u, 2846653645u},
        {"full-scale square of 2", full_scale_square(2600, 2), 41923964335u, 1476719995u},
        {"full-scale noise", stress_signal("noise", 2600), 16291977549u, 891178284u},
    };
    for (const Case& c : cases) {
        const size_t n = c.samples.size();
        for (SearchPath path : PATHS) {
            Bytes coded(ima_coded_size(n));
            EXPECT_EQ(search_ima_blocks(c.samples.data(), n, coded.data(), IMA_SEARCH_SURVIVORS, path), c.error)
                << c.what << ", " << name_of(path);
            EXPECT_EQ(digest_of(coded), c.digest) << c.what << ", " << name_of(path);
        }
    }
}

// Random sounds of every kind of level: white noise at a few amplitudes, and
// a random walk that rides up to the rails and sits there.
std::vector<int16_t> random_signal(size_t n, uint32_t seed) {
    std::vector<int16_t> out(n);
    const int32_t amplitude = 1 << (seed % 16);
    int32_t walk = 0;
    for (size_t i = 0; i < n; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const int32_t noise = static_cast<int32_t>(seed % (2 * static_cast<uint32_t>(amplitude) + 1)) - amplitude;
        walk = seed % 4 == 0 ? std::clamp(walk + noise, -32768, 32767) : walk;
        out[i] = static_cast<int16_t>(std::clamp(seed % 3 == 0 ? walk : noise, -32768, 32767));
    }
    return out;
}

// The vector path is only a faster way to the same packs: same codes, same error.
TEST(ImaSearch, VectorAndPortablePathsGiveTheSameCodes) {
    if (!vector_search_available()) GTEST_SKIP() << "this processor has no vector path";
    struct Sound {
        std::string what;
        std::vector<int16_t> samples;
    };
    std::vector<Sound> sounds;
    for (const char* kind : STRESS_KINDS) sounds.push_back({kind, stress_signal(kind, 2051)});
    sounds.push_back({"full-scale square of 3", full_scale_square(2100, 3)});
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        sounds.push_back({"random " + std::to_string(seed), random_signal(1030 + 7 * seed, seed)});
    }
    for (const Sound& sound : sounds) {
        const size_t n = sound.samples.size();
        for (int survivors = 1; survivors <= IMA_MAX_SEARCH_SURVIVORS; ++survivors) {
            const std::string what = sound.what + ", survivors " + std::to_string(survivors);
            Bytes portable(ima_coded_size(n));
            Bytes vector(ima_coded_size(n));
            EXPECT_EQ(search_ima_blocks(sound.samples.data(), n, portable.data(), survivors, SearchPath::portable),
                      search_ima_blocks(sound.samples.data(), n, vector.data(), survivors, SearchPath::vector))
                << what;
            EXPECT_EQ(portable, vector) << what;
        }
    }
}

}  // namespace
