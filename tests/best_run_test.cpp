// End-to-end runs of tonebin with options: --best and --jobs N.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"
#include "pack/pack_reader.h"
#include "pack_table.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "wav/sound_input.h"
#include "wav_fixture.h"

namespace {

// Runs tonebin over small generated games and compares whole packs, first by coding option and
// then by job count. The first test packs one game plain and with --best: the tables must match,
// the coded bytes must differ, and no mono sound may decode further from its source. It then
// recodes the stereo sound through the library calls and expects the samples the pack gives. The
// second test runs one job against several and requires the same messages and the same pack, then
// repeats that with a file that stops the run.
TEST(BestRun, BestPackHasThePlainLayoutAndNoWorseSound) {
    Game game;
    // These sounds are 16-bit mono at 22050 Hz, the pack's own rate, so a decoded entry lines up
    // with its source sample by sample and squared_error can compare them. WIDE and LOW are at
    // 44100 Hz and stay out of this list.
    const std::vector<std::pair<std::string, std::vector<int16_t>>> mono = {
        {"SOUND/ONE.WAV", {1234}},
        {"SOUND/TWO.WAV", {-5, 30000}},
        {"SOUND/SQUARE.WAV", full_scale_square(3000, 11)},
        {"VOICE/LINE.WAV", voice(1026, 1)},
        {"VOICE/LONG.WAV", voice(30000, 2)},
    };
    for (const auto& [name, samples] : mono) game.add(name, pcm_wav(1, 22050, 16, samples16(samples)));
    const Bytes wide_wav = pcm_wav(2, 44100, 16, samples16(voice(8000, 3)));
    game.add("SOUND/WIDE.WAV", wide_wav);
    game.add("SOUND/LOW.WAV", pcm_wav(1, 44100, 8, Bytes(5001, 0x90)));

    const std::string plain_path = game.root / "PLAIN.PAK";
    const std::string best_path = game.root / "BEST.PAK";
    const ProcessResult plain = game.run({}, plain_path);
    const ProcessResult best = game.run({"--best"}, best_path);
    EXPECT_EQ(best.status, 0);
    EXPECT_EQ(best.out, plain.out);
    EXPECT_EQ(best.err, plain.err);
    const Bytes plain_pack = read_file(plain_path);
    const Bytes best_pack = read_file(best_path);
    // Equal tables beside unequal packs put the difference in the coded sounds, and the second
    // check would also fail if --best had no effect.
    EXPECT_EQ(table_of(best_pack), table_of(plain_pack));
    EXPECT_NE(best_pack, plain_pack);
    EXPECT_EQ(run_process({TONEPAK_PATH, "check", best_path}).out, "ok\n");

    const PackCheck plain_check = check_pack(plain_pack.data(), plain_pack.size());
    const PackCheck best_check = check_pack(best_pack.data(), best_pack.size());
    // Five mono sounds plus WIDE and LOW. The assertion also keeps the index 4 used further down
    // within bounds.
    ASSERT_EQ(best_check.entries.size(), 7u);
    for (const auto& [name, samples] : mono) {
        for (size_t e = 0; e < best_check.entries.size(); ++e) {
            // The pack is in name order and the list is not, SQUARE coming before TWO only in the
            // pack, so entries are matched by name. One index serves both packs because their
            // tables are equal.
            if (best_check.entries[e].name != name) continue;
            MonoSamples plain_out, best_out;
            ASSERT_EQ(decode_entry(plain_pack.data(), plain_pack.size(), plain_check.entries[e], plain_out),
                      DecodeResult::decoded);
            ASSERT_EQ(decode_entry(best_pack.data(), best_pack.size(), best_check.entries[e], best_out),
                      DecodeResult::decoded);
            EXPECT_LE(squared_error(samples.data(), best_out.data(), samples.size()),
                      squared_error(samples.data(), plain_out.data(), samples.size()))
                << name;
        }
    }
    // --best is the low-pass of every other rate, then the search.
    SoundSource sound;
    ASSERT_EQ(open_sound(wide_wav.data(), wide_wav.size(), WavFormats::plain, sound), SoundRefusal::none);
    const MonoSamples halved = sound_samples(sound, Halving::filtered);
    Bytes coded(ima_coded_size(halved.size()));
    encode_ima_blocks_best(halved.data(), halved.size(), coded.data());
    MonoSamples expected(halved.size());
    ASSERT_TRUE(decode_ima_blocks(coded.data(), coded.size(), halved.size(), expected.data()));
    MonoSamples wide_out;
    // In name order LOW, ONE, SQUARE and TWO come first, which puts WIDE at index 4.
    ASSERT_EQ(best_check.entries[4].name, "SOUND/WIDE.WAV");
    ASSERT_EQ(decode_entry(best_pack.data(), best_pack.size(), best_check.entries[4], wide_out), DecodeResult::decoded);
    EXPECT_EQ(wide_out, expected);
}

TEST(BestRun, EveryJobCountGivesTheSameOutput) {
    Game game;
    for (int i = 0; i < 40; ++i) {
        const std::string folder = i % 3 == 0 ? "VOICE/" : "SOUND/";
        const std::string name = folder + "s" + std::to_string(100 + i) + ".wav";
        // True for i = 3, 10, 17, 24, 31 and 38, which gives the six lines counted on standard
        // error below.
        if (i % 7 == 3) {
            game.add(name, pcm_wav(1, 48000, 16, {0, 0}));  // skipped between sounds
        } else {
            // Lengths run from 500 to 8476 samples and change from file to file, so with four jobs
            // a later sound may be coded before an earlier one.
            game.add(name, pcm_wav(1, i % 2 == 0 ? 22050 : 44100, 16, samples16(voice(500 + 997 * (i % 9), i))));
        }
    }
    for (const std::vector<std::string>& coding : {std::vector<std::string>{}, std::vector<std::string>{"--best"}}) {
        std::vector<std::string> one = coding;
        one.insert(one.end(), {"--jobs", "1"});
        std::vector<std::string> four = coding;
        four.insert(four.end(), {"--jobs", "4"});
        const ProcessResult result_one = game.run(one, game.root / "ONE.PAK");
        const ProcessResult result_four = game.run(four, game.root / "FOUR.PAK");
        EXPECT_EQ(result_one.status, 0);
        EXPECT_EQ(result_four.status, 0);
        EXPECT_EQ(result_four.out, result_one.out);
        EXPECT_EQ(result_four.err, result_one.err);
        EXPECT_EQ(std::count(result_one.err.begin(), result_one.err.end(), '\n'), 6);
        EXPECT_EQ(read_file(game.root / "FOUR.PAK"), read_file(game.root / "ONE.PAK"));
    }

    // A fatal error stops at the same file, after the same messages, and writes nothing.
    std::filesystem::create_directory(game.usa + "/SOUND/s130a.wav");
    // Files 110 and 117 are the skipped ones in SOUND that sort before s130a. Files 131 and 138
    // come after it, and 103 and 124 are in VOICE, so none of those may be reported, however far
    // ahead other jobs have got.
    const std::string expected =
        "skipped SOUND/S110.WAV: not 22050 or 44100 Hz\n"
        "skipped SOUND/S117.WAV: not 22050 or 44100 Hz\n"
        "can't read " +
        game.usa + "/SOUND/s130a.wav\n";
    for (const char* jobs : {"1", "2", "4"}) {
        for (const std::vector<std::string>& coding :
             {std::vector<std::string>{}, std::vector<std::string>{"--best"}}) {
            std::vector<std::string> options = coding;
            options.insert(options.end(), {"--jobs", jobs});
            const ProcessResult result = game.run(options, game.root / "FATAL.PAK");
            EXPECT_EQ(result.status, 1) << jobs;
            EXPECT_EQ(result.err, expected) << jobs;
            EXPECT_EQ(result.out, "") << jobs;
            EXPECT_FALSE(std::filesystem::exists(game.root / "FATAL.PAK")) << jobs;
        }
    }
}

}  // namespace
