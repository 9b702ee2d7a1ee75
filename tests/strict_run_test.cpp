// End-to-end runs of tonebin --strict: a skipped file fails the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_folder.h"
#include "run_process.h"
#include "test_signals.h"
#include "wav_fixture.h"

namespace {

// Runs the program with --strict on folders holding unusable files and expects status 1, one
// message per skipped file and no summary on stdout. An older pack stands at the output path
// beforehand, so its three bytes must survive the failed run. A last run in a fresh game, where
// --convert makes the lone 48000 Hz file usable, must succeed.
TEST(StrictRun, ASkippedFileFailsTheRunAfterEveryMessage) {
    struct Case {
        std::vector<std::string> options;
        const char* err;
        int status;
    };
    const Case cases[] = {
        {{"--strict"}, "skipped SOUND/BELL.WAV: not 22050 or 44100 Hz\nskipped VOICE/EMPTY.WAV: not a WAV\n", 1},
        {{"--strict", "--convert"}, "skipped VOICE/EMPTY.WAV: not a WAV\n", 1},
        {{"--convert", "--strict", "--jobs", "4"}, "skipped VOICE/EMPTY.WAV: not a WAV\n", 1},
        {{"--strict", "--best"},
         "skipped SOUND/BELL.WAV: not 22050 or 44100 Hz\nskipped VOICE/EMPTY.WAV: not a WAV\n",
         1},
    };
    for (const Case& c : cases) {
        Game game;
        game.add("SOUND/a.wav", mono16(500));
        game.add("SOUND/bell.wav", pcm_wav(1, 48000, 16, samples16(voice(480, 1))));
        game.add("VOICE/empty.wav", {});
        game.add("VOICE/z.wav", mono16(500));
        write_file(game.pack, {'o', 'l', 'd'});
        const ProcessResult result = game.run(c.options, game.pack);
        // The label is the second option, or the first where there is only one: 1 % 1 is 0, 1 % 4
        // is 1.
        EXPECT_EQ(result.status, c.status) << c.options.at(1 % c.options.size());
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(game.pack), (Bytes{'o', 'l', 'd'}));
        // Only the old pack and the input folder remain, so a failed run leaves no half-written
        // file behind.
        EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA"}));
    }
    // Nothing skipped: the run as without --strict.
    Game game;
    game.add("SOUND/bell.wav", pcm_wav(1, 48000, 16, samples16(voice(480, 1))));
    const ProcessResult result = game.run({"--strict", "--convert"}, game.pack);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "1 sounds, 0.0 MB of WAV into 0.0 MB\n");
}

}  // namespace
