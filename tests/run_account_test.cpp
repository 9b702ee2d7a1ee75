// The account a run keeps of what it did, which the page puts in its own
// words: how it ended and what about, what it packed, and each file it
// skipped with what its header said and whether --convert takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "tonebin/options.h"
#include "tonebin/run.h"
#include "tonebin/run_account.h"
#include "wav_fixture.h"

namespace {

struct AccountedRun {
    int status;
    RunAccount account;
};

// The run in this process, its messages held back: they are the command line's, tested elsewhere.
AccountedRun accounted_run(std::vector<std::string> args, uint64_t pack_size_limit = PACK_SIZE_LIMIT) {
    RunOptions options;
    EXPECT_FALSE(read_options(args, options));
    options.pack_size_limit = pack_size_limit;
    AccountedRun run{1, {}};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = tell_run_end(run_pack(options, run.account), run.account);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return run;
}

// A folder of a game's sounds as a DAW exports them, and files no option takes.
void add_mixed_files(const Game& game) {
    game.add("SOUND/plain.wav", mono16(3000));
    game.add("SOUND/daw.wav", wav_of(fmt_body(1, 2, 48000, 24), samples_of(3, {1, 2, 3, 4})));
    game.add("SOUND/notes.wav", {'h', 'i'});
    game.add("VOICE/line.wav", wav_of(extensible_fmt_body(3, 6, 96000, 32, 32), floats32({0, 0, 0, 0, 0, 0})));
    // IMA ADPCM in a WAV: known, but stored as neither option reads.
    game.add("VOICE/adpcm.wav", wav_of(fmt_body(0x11, 1, 22050, 4), {0, 0, 0, 0}));
}

TEST(RunAccount, NamesEachSkippedFileWithItsFormatAndWhetherConvertTakesIt) {
    Game game;
    add_mixed_files(game);
    const AccountedRun plain = accounted_run({game.usa, game.pack});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(account_json(plain.account),
              "{\"end\":\"packed\",\"subject\":\"\",\"sounds\":1,\"pack_bytes\":" +
                  std::to_string(std::filesystem::file_size(game.pack)) +
                  ",\"skipped\":["
                  "{\"name\":\"SOUND/DAW.WAV\",\"reason\":\"encoding\",\"convert_takes\":true,\"data_found\":true,"
                  "\"format\":{\"encoding\":\"pcm\",\"bits\":24,\"rate\":48000,\"channels\":2}},"
                  "{\"name\":\"SOUND/NOTES.WAV\",\"reason\":\"not_wav\",\"convert_takes\":false,\"data_found\":false,"
                  "\"format\":null},"
                  "{\"name\":\"VOICE/ADPCM.WAV\",\"reason\":\"encoding\",\"convert_takes\":false,\"data_found\":true,"
                  "\"format\":{\"encoding\":\"other\",\"bits\":4,\"rate\":22050,\"channels\":1}},"
                  "{\"name\":\"VOICE/LINE.WAV\",\"reason\":\"encoding\",\"convert_takes\":true,\"data_found\":true,"
                  "\"format\":{\"encoding\":\"float\",\"bits\":32,\"rate\":96000,\"channels\":6}}],"
                  "\"silent\":0,\"case_twin_names\":0,\"reused\":0,\"lost\":0}");

    // With --convert, what it takes is packed; no file left out is one it takes.
    const AccountedRun converted = accounted_run({"--convert", game.usa, game.pack});
    ASSERT_EQ(converted.status, 0);
    EXPECT_EQ(converted.account.sounds, 3u);
    ASSERT_EQ(converted.account.skipped.size(), 2u);
    for (const SkippedFile& file : converted.account.skipped) EXPECT_FALSE(file.convert_takes) << file.entry_name;

    // --strict: every skipped file is in the account, and no pack is made.
    std::filesystem::remove(game.pack);
    const AccountedRun strict = accounted_run({"--strict", game.usa, game.pack});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.account.end, RunEnd::files_skipped);
    EXPECT_EQ(strict.account.skipped.size(), 4u);
    EXPECT_EQ(strict.account.sounds, 0u);
    EXPECT_FALSE(std::filesystem::exists(game.pack));
}

TEST(RunAccount, SaysHowAFatalEndCameAndWhatItIsAbout) {
    struct Case {
        const char* what;
        void (*setup)(const Game&);
        RunEnd end;
        std::string (*subject)(const Game&);
        bool reuse = false;  // --reuse OLD.PAK, beside the USA folder
        uint64_t pack_size_limit = PACK_SIZE_LIMIT;
    };
    const Case cases[] = {
        {"VOICE missing", [](const Game& g) { std::filesystem::remove_all(g.path("VOICE")); }, RunEnd::no_folder,
         [](const Game& g) { return g.usa + "/VOICE"; }},
        {"a name too long", [](const Game& g) { g.add("SOUND/abcdefghijklmn.wav", mono16(4)); }, RunEnd::name_too_long,
         [](const Game&) { return std::string("SOUND/ABCDEFGHIJKLMN.WAV"); }},
        {"a folder named .wav", [](const Game& g) { std::filesystem::create_directory(g.path("SOUND/d.wav")); },
         RunEnd::unreadable, [](const Game& g) { return g.usa + "/SOUND/d.wav"; }},
        {"a sparse file of 2 GiB",
         [](const Game& g) {
             g.add("SOUND/huge.wav", {});
             std::filesystem::resize_file(g.path("SOUND/huge.wav"), uint64_t{1} << 31);
         },
         RunEnd::too_large, [](const Game& g) { return g.usa + "/SOUND/huge.wav"; }},
        // ok.wav's 100 samples take 108 bytes of pack, p.wav's would take it to 200.
        {"the pack's size limit", [](const Game& g) { g.add("SOUND/p.wav", mono16(100)); }, RunEnd::pack_too_big,
         [](const Game&) { return std::string("SOUND/P.WAV"); }, false, 200},
        {"the pack's folder missing", [](const Game& g) { std::filesystem::remove(g.root / "out"); },
         RunEnd::unwritable, [](const Game& g) { return g.root / "out/SOUND.PAK"; }},
        {"an old pack that is none",
         [](const Game& g) {
             write_file(g.root / "OLD.PAK", {'o', 'l', 'd'});
         },
         RunEnd::old_pack_refused, [](const Game& g) { return g.root / "OLD.PAK"; }, true},
    };
    for (const Case& c : cases) {
        Game game;
        game.add("SOUND/ok.wav", mono16(100));
        std::filesystem::create_directory(game.root / "out");
        c.setup(game);
        std::vector<std::string> args = {game.usa, game.root / "out/SOUND.PAK"};
        if (c.reuse) args.insert(args.begin(), {"--reuse", game.root / "OLD.PAK"});
        const AccountedRun run = accounted_run(args, c.pack_size_limit);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.account.end, c.end) << c.what;
        EXPECT_EQ(run.account.subject, c.subject(game)) << c.what;
        EXPECT_EQ(run.account.sounds, 0u) << c.what;
    }
}

TEST(RunAccount, CountsWhatReuseKeptAndLostAndTheSoundsOfNoSamples) {
    Game game;
    game.add("SOUND/kept.wav", mono16(3000));
    game.add("SOUND/gone.wav", mono16(2000));
    ASSERT_EQ(accounted_run({game.usa, game.root / "OLD.PAK"}).status, 0);
    std::filesystem::remove(game.path("SOUND/gone.wav"));
    game.add("VOICE/empty.wav", mono16(0));
    const AccountedRun run = accounted_run({"--reuse", game.root / "OLD.PAK", game.usa, game.pack});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.account.end, RunEnd::packed);
    EXPECT_EQ(run.account.sounds, 2u);
    EXPECT_EQ(run.account.reused, 1u);
    EXPECT_EQ(run.account.lost, 1u);
    EXPECT_EQ(run.account.silent, 1u);
}

// Two names each given by files that differ only in case, one of them three times: two names, not five files.
TEST(RunAccount, CountsTheNamesThatCaseTwinsShare) {
    Game game;
    for (const char* name :
         {"SOUND/door.wav", "SOUND/DOOR.wav", "SOUND/Door.wav", "VOICE/hi.wav", "VOICE/HI.WAV", "VOICE/bye.wav"}) {
        game.add(name, mono16(10));
    }
    if (names_in(game.path("SOUND")).size() < 3) {
        GTEST_SKIP() << "this file system keeps one file for names that differ only in case";
    }
    const AccountedRun run = accounted_run({game.usa, game.pack});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.account.sounds, 6u);
    EXPECT_EQ(run.account.case_twin_names, 2u);
}

}  // namespace
