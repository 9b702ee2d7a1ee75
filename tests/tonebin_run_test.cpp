// End-to-end runs of the built tonebin on game folders made in a scratch folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "ima/ima_adpcm.h"
#include "pack_table.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonepak_run.h"
#include "wav_fixture.h"

namespace {

// Tests here lay out a small game in a scratch folder, run the built program as a separate
// process, compare its exit status and output text, and then read the written file back. A
// successful run is judged by the pack's table, sizes and bytes, and two tests pin a hash of the
// whole pack. A failing run must also leave the output and its folder as they were. Messages are
// compared as whole strings, so their wording and their order, SOUND before VOICE and by name
// within a folder, are part of what is tested.
TEST(TonebinRun, PacksAcceptedFilesSkipsOthersAndSortsTheTable) {
    Game game;
    game.add("SOUND/b.wav", mono16(3));
    game.add("SOUND/Boom.Wav", pcm_wav(1, 22050, 8, {128, 0, 255}));
    // Eight values are four stereo frames. Averaging each frame's channels gives 200, 600, 1000
    // and 1400, and halving the rate leaves two samples.
    game.add("SOUND/a.wav", pcm_wav(2, 44100, 16, samples16({100, 300, 500, 700, 900, 1100, 1300, 1500})));
    // A name that is not a stem followed by .wav is passed over without a message: this one, .wav
    // and rawwav appear neither in the errors nor in the table.
    game.add("SOUND/notes.txt", {1, 2, 3});
    game.add("SOUND/.wav", {1, 2, 3});
    game.add("SOUND/rawwav", {1, 2, 3});
    game.add("SOUND/x.wav", {});
    game.add("SOUND/float.wav", riff({chunk("fmt ", fmt_body(3, 1, 22050, 32)), chunk("data", {0, 0, 0, 0})}));
    game.add("SOUND/rate.wav", pcm_wav(1, 48000, 16, {0, 0}));
    game.add("SOUND/\xC3\xA9t\xC3\xA9.wav", mono16(1));  // UTF-8 bytes stay as they are
    game.add("VOICE/hello.wav", mono16(2050));
    game.add("VOICE/empty.wav", pcm_wav(1, 22050, 16, {}));
    std::filesystem::create_hard_link(game.path("SOUND/b.wav"), game.path("VOICE/linked.wav"));

    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "skipped SOUND/FLOAT.WAV: not PCM\n"
              "skipped SOUND/RATE.WAV: not 22050 or 44100 Hz\n"
              "skipped SOUND/X.WAV: not a WAV\n"
              "warning: VOICE/EMPTY.WAV holds no samples\n");
    EXPECT_EQ(result.out, "7 sounds, 0.0 MB of WAV into 0.0 MB\n");

    // The data region follows the byte-wise order of each folder's names:
    // SOUND/Boom.Wav, a.wav, b.wav, \xC3..., then VOICE/empty, hello, linked.
    const Bytes pack = read_file(game.pack);
    const uint32_t data = 16 + 7 * 36;
    // Rows are sorted by upper-cased name, while offsets follow the names as they are on disk,
    // where the capital B of Boom.Wav comes before a. Each row gives offset, coded size and sample
    // count. Data starts on multiples of four, so a size of 5 moves the next offset by 8. An entry
    // without data takes no room: EMPTY and HELLO share an offset.
    const std::vector<TableRow> expected = {
        {"SOUND/A.WAV", data + 8, 5, 2},
        {"SOUND/B.WAV", data + 16, 5, 3},
        {"SOUND/BOOM.WAV", data, 5, 3},
        {"SOUND/\xC3\xA9T\xC3\xA9.WAV", data + 24, 4, 1},
        {"VOICE/EMPTY.WAV", data + 28, 0, 0},
        {"VOICE/HELLO.WAV", data + 28, 1032, 2050},
        {"VOICE/LINKED.WAV", data + 28 + 1032, 5, 3},
    };
    EXPECT_EQ(table_of(pack), expected);
    EXPECT_EQ(pack.size(), data + 28 + 1032 + 8);
    // Little-endian fields after the tag: 7 entries, the table at 16, the data at 16 + 7 * 36 =
    // 268, which is 0x010C and so the bytes 12 and 1.
    EXPECT_EQ(Bytes(pack.begin(), pack.begin() + 16),
              (Bytes{'R', 'S', 'P', '1', 7, 0, 0, 0, 16, 0, 0, 0, static_cast<uint8_t>(data), 1, 0, 0}));
    // The 44100 Hz stereo file became two samples, the first (200 + 600) >> 1.
    EXPECT_EQ(Bytes(pack.begin() + data + 8, pack.begin() + data + 12), (Bytes{0x90, 0x01, 0, 0}));
}

// A file taken that gives no samples at 22050 Hz is packed as it always was,
// an entry without data, and named, since the game plays silence for it: in
// walk order among the skip messages, whatever the number of jobs.
TEST(TonebinRun, ASoundOfNoSamplesIsPackedAndNamed) {
    Game game;
    game.add("SOUND/empty.wav", pcm_wav(1, 22050, 16, {}));
    game.add("SOUND/half.wav", pcm_wav(1, 22050, 16, {0x01}));  // less than a frame
    game.add("SOUND/junk.wav", {'n', 'o'});
    game.add("SOUND/one.wav", mono16(1));
    game.add("VOICE/frame.wav", pcm_wav(2, 44100, 8, {128, 128}));              // a frame at 44100 Hz
    game.add("VOICE/short.wav", pcm_wav(1, 48000, 16, samples16({500, 500})));  // --convert: two frames, no sample
    game.add("VOICE/two.wav", pcm_wav(1, 44100, 16, samples16({500, 500})));
    const std::string plain_err =
        "warning: SOUND/EMPTY.WAV holds no samples\n"
        "warning: SOUND/HALF.WAV holds no samples\n"
        "skipped SOUND/JUNK.WAV: not a WAV\n"
        "warning: VOICE/FRAME.WAV holds no samples\n"
        "skipped VOICE/SHORT.WAV: not 22050 or 44100 Hz\n";
    // Made without options, so it holds the five entries of the plain run, three of them without
    // data. The --reuse case below takes its codes from here.
    const std::string old_pack = game.root / "OLD.PAK";
    ASSERT_EQ(game.run({}, old_pack).status, 0);
    const struct {
        std::vector<std::string> options;
        std::string err;
        size_t entries;
    } cases[] = {
        {{}, plain_err, 5},
        {{"--jobs", "4"}, plain_err, 5},
        {{"--best"}, plain_err, 5},
        // Kept codes hold no samples either.
        {{"--reuse", old_pack}, plain_err + "reused 5 of 5 sounds from " + old_pack + "\n", 5},
        {{"--convert", "--jobs", "3"},
         "warning: SOUND/EMPTY.WAV holds no samples\n"
         "warning: SOUND/HALF.WAV holds no samples\n"
         "skipped SOUND/JUNK.WAV: not a WAV\n"
         "warning: VOICE/FRAME.WAV holds no samples\n"
         "warning: VOICE/SHORT.WAV holds no samples\n",
         6},
    };
    for (const auto& c : cases) {
        const std::string what = c.options.empty() ? "plain" : c.options[0];
        const ProcessResult result = game.run(c.options, game.pack);
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(result.err, c.err) << what;
        EXPECT_EQ(result.out, std::to_string(c.entries) + " sounds, 0.0 MB of WAV into 0.0 MB\n") << what;
        size_t silent = 0;
        for (const TableRow& row : table_of(read_file(game.pack))) silent += row.samples == 0;
        // Only ONE.WAV and TWO.WAV hold samples, so of 5 entries 3 are silent, and of the 6 that
        // --convert gives, 4.
        EXPECT_EQ(silent, c.entries - 2) << what;
    }
    // A warning is no skip: --strict writes the pack.
    std::filesystem::remove(game.path("SOUND/junk.wav"));
    // Both files that the plain run skips have to go first, as a single skip would make --strict
    // fail.
    std::filesystem::remove(game.path("VOICE/short.wav"));
    const ProcessResult strict = game.run({"--strict"}, game.pack);
    EXPECT_EQ(strict.status, 0);
    EXPECT_EQ(strict.err,
              "warning: SOUND/EMPTY.WAV holds no samples\n"
              "warning: SOUND/HALF.WAV holds no samples\n"
              "warning: VOICE/FRAME.WAV holds no samples\n");
}

// What real writers leave: a data size never fixed (an export killed before
// it went back to the header, a streaming writer), and the "._" companions
// macOS writes beside every file it copies to a FAT or network drive.
TEST(TonebinRun, TakesUnsetDataSizesAndPassesOverMacCompanions) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 1, 22050, 16));
    const Bytes line = samples16(voice(2205, 1));
    // The head of an AppleDouble file: magic, version, "Mac OS X" filler.
    Bytes apple_double = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00};
    for (char c : std::string("Mac OS X        ")) apple_double.push_back(static_cast<uint8_t>(c));
    Game game;
    game.add("SOUND/whole.wav", riff({fmt, chunk("data", line)}));
    // The third argument is the size written in the chunk's header in place of the real one. A
    // size of 0 with samples following to the end of the file is taken as a header never
    // completed, so all 2205 samples count.
    game.add("SOUND/killed.wav", riff({fmt, chunk("data", line, 0)}));
    game.add("SOUND/stream.wav", riff({fmt, chunk("data", line, 0xFFFFFFFF)}));
    // Here 0 is the true size: another chunk follows at once, and its bytes must not be taken for
    // samples. The file is packed with a warning.
    game.add("SOUND/tagged.wav", riff({fmt, chunk("data", {}), chunk("LIST", {'I', 'N', 'F', 'O'})}));
    game.add("SOUND/._killed.wav", apple_double);
    game.add("VOICE/._abcdefghijklm.wav", apple_double);  // 19 bytes: too long for a name, were it taken
    // A folder ending in .wav stops the run with a can't read message, unless the ._ prefix rules
    // it out before it is opened.
    std::filesystem::create_directory(game.path("VOICE/._folder.wav"));
    // Under --strict the same status 0 shows that companions are not counted as skipped files.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--strict"}}) {
        const ProcessResult result = game.run(options, game.pack);
        EXPECT_EQ(result.status, 0) << options.size();
        EXPECT_EQ(result.err, "warning: SOUND/TAGGED.WAV holds no samples\n") << options.size();
        EXPECT_EQ(result.out, "4 sounds, 0.0 MB of WAV into 0.0 MB\n") << options.size();
    }
    const Bytes pack = read_file(game.pack);
    const std::vector<TableRow> table = table_of(pack);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].name, "SOUND/KILLED.WAV");
    EXPECT_EQ(table[0].samples, 2205u);
    EXPECT_EQ(table[1].name, "SOUND/STREAM.WAV");
    // KILLED is the reference: STREAM here and WHOLE below must have the same codes, so all three
    // files were read to the same length.
    EXPECT_EQ(entry_bytes(pack, table[1]), entry_bytes(pack, table[0]));
    EXPECT_EQ(table[2].name, "SOUND/TAGGED.WAV");
    EXPECT_EQ(table[2].samples, 0u);
    EXPECT_EQ(table[3].name, "SOUND/WHOLE.WAV");
    EXPECT_EQ(entry_bytes(pack, table[3]), entry_bytes(pack, table[0]));
}

// The WAV total counts skipped files too, and MB means 1048576 bytes: 2621484 / 1048576 is 2.5,
// where the sound alone would give 1.5. The pack's 395956 bytes come to 0.38, shown as 0.4.
TEST(TonebinRun, SummaryCountsSkippedBytesAndThePackSize) {
    Game game;
    game.add("SOUND/long.wav", mono16(786432));  // 1572908 bytes
    game.add("VOICE/junk.wav", Bytes(1048576, 0));
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "skipped VOICE/JUNK.WAV: not a WAV\n");
    // 2621484 bytes of WAV; 16 + 36 + 395904 bytes of pack.
    EXPECT_EQ(result.out, "1 sounds, 2.5 MB of WAV into 0.4 MB\n");
    EXPECT_EQ(read_file(game.pack).size(), 395956u);
}

// A golden record of the bundled example: any change to the coded output or layout shows here.
TEST(TonebinRun, BundledExamplePackIsUnchanged) {
    TempFolder folder;
    const ProcessResult result = run_process({TONEBIN_PATH, TONEBIN_EXAMPLES, folder / "SOUND.PAK"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "skipped SOUND/BELL48K.WAV: not 22050 or 44100 Hz\n");
    EXPECT_EQ(result.out, "7 sounds, 0.9 MB of WAV into 0.1 MB\n");
    const Bytes pack = read_file(folder / "SOUND.PAK");
    // The size is checked apart from the hash, so a failure tells a change of length from a change
    // of content alone. An intended change to the codes or the layout needs both numbers renewed,
    // and those of the next test with them.
    EXPECT_EQ(pack.size(), 130164u);
    EXPECT_EQ(fnv1a(pack), 9169546335515650598ull);
}

// The bundled example with a non-ASCII name added: the same pack, byte for
// byte, whatever system makes it, and one that tonepak finds whole.
TEST(TonebinRun, ExampleWithAUtf8NameGivesTheSamePackEverywhere) {
    Game game;
    for (const char* folder : {"SOUND", "VOICE"}) {
        // directory_iterator gives files in no fixed order, so the copies may be created in a
        // different order on each system. The pinned hash holds only if the pack does not depend
        // on that order.
        for (const auto& entry :
             std::filesystem::directory_iterator(fs_path(std::string(TONEBIN_EXAMPLES) + "/" + folder))) {
            std::filesystem::copy_file(entry.path(), fs_path(game.path(folder)) / entry.path().filename());
        }
    }
    // The two bytes of the accented letter are spelled out, so the source file's encoding can't
    // change them. In the table the ASCII letters around them are upper-cased and these two bytes
    // stay.
    const std::string utf8_name = "SOUND/Explosi\xC3\xB3n2.wav";
    std::filesystem::copy_file(fs_path(std::string(TONEBIN_EXAMPLES) + "/SOUND/beep.wav"),
                               fs_path(game.path(utf8_name)));
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "skipped SOUND/BELL48K.WAV: not 22050 or 44100 Hz\n");
    EXPECT_EQ(result.out, "8 sounds, 0.9 MB of WAV into 0.1 MB\n");
    const Bytes pack = read_file(game.pack);
    // 3368 bytes more than the pack of the test above: one row of 36 and 3332 of data for the copy
    // of beep.wav.
    EXPECT_EQ(pack.size(), 133532u);
    EXPECT_EQ(fnv1a(pack), 3213534818798623132ull);
    EXPECT_EQ(table_of(pack).at(3).name, "SOUND/EXPLOSI\xC3\xB3N2.WAV");
    const ProcessResult check = run_process({TONEPAK_PATH, "check", game.pack});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok\n");
}

// With no entries the table is empty, so the header gives 16 both as the table's offset and as the
// data's. Folders without sounds are a success, not an error.
TEST(TonebinRun, EmptyFoldersGiveAHeaderOnlyPack) {
    Game game;
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "0 sounds, 0.0 MB of WAV into 0.0 MB\n");
    EXPECT_EQ(read_file(game.pack), (Bytes{'R', 'S', 'P', '1', 0, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0}));
}

TEST(TonebinRun, LongPathsAreNeverCutShort) {
    Game game;
    std::string deep = game.root.path;
    // Six levels of 201 bytes put 1206 bytes between the scratch folder and the game. Each single
    // name stays at 200, since common file systems take no more than 255 in one name.
    for (int level = 0; level < 6; ++level) deep += "/" + std::string(200, static_cast<char>('a' + level));
    std::filesystem::create_directories(deep + "/USA/SOUND");
    std::filesystem::create_directories(deep + "/USA/VOICE");
    // A file name of 17 bytes, the longest that fits 23 bytes with its folder.
    write_file(deep + "/USA/SOUND/" + std::string(13, 'n') + ".wav", mono16(5));
    const ProcessResult result = run_process({TONEBIN_PATH, deep + "/USA", deep + "/SOUND.PAK"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(table_of(read_file(deep + "/SOUND.PAK")).at(0).name, "SOUND/NNNNNNNNNNNNN.WAV");
}

TEST(TonebinRun, FatalErrorsStopTheRunAndWriteNothing) {
    const FatalCase cases[] = {
        {"SOUND missing", [](const Game& g) { std::filesystem::remove_all(g.path("SOUND")); },
         [](const Game& g) { return "no folder " + g.usa + "/SOUND\n"; }},
        {"SOUND is a file",
         [](const Game& g) {
             std::filesystem::remove_all(g.path("SOUND"));
             write_file(g.path("SOUND"), {1});
         },
         [](const Game& g) { return "no folder " + g.usa + "/SOUND\n"; }},
        {"VOICE missing comes after SOUND's messages",
         [](const Game& g) {
             // VOICE is missing from the start, yet x.wav is still reported first: SOUND is read
             // through before a missing VOICE stops the run, so an early check of both folders
             // would change the output.
             std::filesystem::remove(g.path("VOICE"));
             g.add("SOUND/x.wav", {});
         },
         [](const Game& g) { return "skipped SOUND/X.WAV: not a WAV\nno folder " + g.usa + "/VOICE\n"; }},
        {"name of 18 bytes", [](const Game& g) { g.add("SOUND/abcdefghijklmn.wav", mono16(4)); },
         [](const Game&) { return std::string("name too long: SOUND/ABCDEFGHIJKLMN.WAV\n"); }},
        {"long name is tested before the file is opened",
         [](const Game& g) { std::filesystem::create_directory(g.path("VOICE/a-very-long-folder.wav")); },
         [](const Game&) { return std::string("name too long: VOICE/A-VERY-LONG-FOLDER.WAV\n"); }},
        {"a folder named .wav", [](const Game& g) { std::filesystem::create_directory(g.path("SOUND/d.wav")); },
         [](const Game& g) { return "can't read " + g.usa + "/SOUND/d.wav\n"; }},
        {"a sparse file of 2 GiB",
         [](const Game& g) {
             // Growing an empty file takes almost no disk space where the file system keeps sparse
             // files. 2^31 is one more than a signed 32-bit integer holds, which is also why the
             // shift is done in 64 bits.
             g.add("SOUND/huge.wav", {});
             std::filesystem::resize_file(g.path("SOUND/huge.wav"), uint64_t{1} << 31);
         },
         [](const Game& g) { return "can't read " + g.usa + "/SOUND/huge.wav\n"; }},
    };
    for (const FatalCase& c : cases) expect_fatal_run(c);
}

TEST(TonebinRun, OutputThatCantBeWrittenIsReportedAndLeavesNoTrace) {
    Game game;
    game.add("SOUND/a.wav", mono16(200000));
    write_file(game.root / "file", {'f'});
    std::filesystem::create_directory(game.root / "folder.pak");
    // Three ways to fail: the output's folder does not exist, the output is itself a folder, and a
    // plain file stands where its folder should be.
    const std::vector<std::string> outputs = {game.root / "missing/SOUND.PAK", game.root / "folder.pak",
                                              game.root / "file/SOUND.PAK"};
    for (const std::string& output : outputs) {
        const ProcessResult result = run_process({TONEBIN_PATH, game.usa, output});
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.err, "can't write " + output + "\n");
        EXPECT_EQ(result.out, "") << output;
    }
    // The listing is the one from before the runs: no SOUND.PAK and no temporary file. The folder
    // named as output is also checked inside, where a file could have been left.
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"USA", "file", "folder.pak"}));
    EXPECT_TRUE(std::filesystem::is_empty(game.root / "folder.pak"));
}

// A file its owner made read-only is protected on purpose: neither program
// replaces it, on any system and whoever runs it (root included), and --force
// doesn't either; it is an output that can't be written, left as it was.
TEST(ReadOnlyOutput, IsNeverReplaced) {
    using std::filesystem::perms;
    const struct {
        const char* what;
        // The output file to protect, below the game's root, and the call.
        std::string file;
        std::vector<std::string> (*call)(const Game&, const std::string& pack);
        std::string err;  // {} is the output's path
        std::string (*out)(const Game&) = [](const Game&) { return std::string(); };
    } cases[] = {
        {"tonebin", "OUT.PAK",
         [](const Game& g, const std::string&) {
             return std::vector<std::string>{TONEBIN_PATH, g.usa, g.root / "OUT.PAK"};
         },
         "can't write {}\n"},
        {"tonebin --best", "OUT.PAK",
         [](const Game& g, const std::string&) {
             return std::vector<std::string>{TONEBIN_PATH, "--best", g.usa, g.root / "OUT.PAK"};
         },
         "can't write {}\n"},
        {"tonepak report --force", "OUT.html",
         [](const Game& g, const std::string& pack) {
             return std::vector<std::string>{TONEPAK_PATH, "report", "--force", pack, g.usa, g.root / "OUT.html"};
         },
         "tonepak: can't write {}: read-only file\n"},
        {"tonepak extract --force", "out/SOUND/A.WAV",
         [](const Game& g, const std::string& pack) {
             return std::vector<std::string>{TONEPAK_PATH, "extract", "--force", pack, g.root / "out"};
         },
         "tonepak: can't write {}: read-only file\n",
         [](const Game& g) { return "extracted 0 sounds into " + (g.root / "out") + "\n"; }},
    };
    for (const auto& c : cases) {
        Game game;
        game.add("SOUND/a.wav", mono16(3000));
        ASSERT_EQ(game.run().status, 0);
        const std::string output = game.root / c.file;
        std::filesystem::create_directories(fs_path(output).parent_path());
        write_file(output, {'o', 'l', 'd'});
        const std::vector<std::string> before = names_in(fs_path(output).parent_path().string());
        // By default permissions() replaces the whole mode, so this leaves read bits alone and
        // drops every write bit.
        std::filesystem::permissions(fs_path(output), perms::owner_read | perms::group_read | perms::others_read);
        const ProcessResult result = run_process(c.call(game, game.pack));
        std::string err = c.err;
        // Each err must contain {}: without it find returns npos and replace throws.
        err.replace(err.find("{}"), 2, output);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, err) << c.what;
        EXPECT_EQ(result.out, c.out(game)) << c.what;
        EXPECT_EQ(read_file(output), (Bytes{'o', 'l', 'd'})) << c.what;
        // Clearing the write protection in order to replace the file would show here, even if the
        // bytes were put back.
        EXPECT_EQ(std::filesystem::status(fs_path(output)).permissions() & perms::owner_write, perms::none) << c.what;
        EXPECT_EQ(names_in(fs_path(output).parent_path().string()), before) << c.what;
        // The write bit may return only after the last check. Windows won't delete a read-only
        // file, so the protection is lifted before the game goes out of scope.
        std::filesystem::permissions(fs_path(output), perms::owner_write, std::filesystem::perm_options::add);
    }
}

// No program writes its output in place of a file it is made from, whatever
// path leads there (tonebin's every way there is in Hardening). The old pack
// of --reuse is no such file: the round trip replaces it.
TEST(OutputOverAnInput, IsRefusedByEveryProgram) {
    const struct {
        const char* what;
        // Makes the output's path in the game (a pack SOUND.PAK made of SOUND/a.wav is there) and returns the call.
        std::vector<std::string> (*call)(const Game&, std::string& output);
        std::string err;  // {} is the output's path
        std::string out;  // {} is the game's root
    } cases[] = {
        {"tonebin onto a hard link to a WAV file",
         [](const Game& g, std::string& output) {
             output = g.root / "OUT.PAK";
             // The link has another name and lies outside SOUND, so comparing paths would not
             // reveal it; it has to be recognised as the same file.
             std::filesystem::create_hard_link(fs_path(g.path("SOUND/a.wav")), fs_path(output));
             return std::vector<std::string>{TONEBIN_PATH, "--best", g.usa, output};
         },
         "can't write {}\n", ""},
        {"tonepak report --force onto a hard link to the pack",
         [](const Game& g, std::string& output) {
             output = g.root / "OUT.html";
             std::filesystem::create_hard_link(fs_path(g.pack), fs_path(output));
             return std::vector<std::string>{TONEPAK_PATH, "report", "--force", g.pack, output};
         },
         "tonepak: can't write {}: the page is made from it\n", ""},
        {"tonepak extract --force onto a hard link to the pack",
         [](const Game& g, std::string& output) {
             output = g.root / "out/SOUND/A.WAV";
             std::filesystem::create_directories(fs_path(g.root / "out/SOUND"));
             std::filesystem::create_hard_link(fs_path(g.pack), fs_path(output));
             return std::vector<std::string>{TONEPAK_PATH, "extract", "--force", g.pack, g.root / "out"};
         },
         "tonepak: can't write {}: the sounds are extracted from it\n", "extracted 0 sounds into {}/out\n"},
        {"tonepak extract --force of a pack in the place of one of its sounds",
         [](const Game& g, std::string& output) {
             output = g.root / "out/SOUND/A.WAV";
             std::filesystem::create_directories(fs_path(g.root / "out/SOUND"));
             // The pack itself is moved to where A.WAV would be extracted. game.pack no longer
             // exists then, so the call reads from the new place, and input and output are the
             // same path.
             std::filesystem::rename(fs_path(g.pack), fs_path(output));
             return std::vector<std::string>{TONEPAK_PATH, "extract", "--force", output, g.root / "out"};
         },
         "tonepak: can't write {}: the sounds are extracted from it\n", "extracted 0 sounds into {}/out\n"},
    };
    for (const auto& c : cases) {
        Game game;
        game.add("SOUND/a.wav", mono16(3000));
        ASSERT_EQ(game.run().status, 0);
        std::string output;
        // The call sets the output's path itself, so it must be made before anything there is read
        // or listed.
        const std::vector<std::string> call = c.call(game, output);
        const Bytes before = read_file(output);
        const std::vector<std::string> names_before = names_in(fs_path(output).parent_path().string());
        const ProcessResult result = run_process(call);
        std::string err = c.err;
        err.replace(err.find("{}"), 2, output);
        std::string out = c.out;
        // Unlike err, out may be empty and hold no {}, so the position is tested before the
        // replacement.
        if (const size_t root = out.find("{}"); root != std::string::npos) out.replace(root, 2, game.root.path);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, err) << c.what;
        EXPECT_EQ(result.out, out) << c.what;
        // A write through a hard link would change the input too, and a replacement would change
        // only this name; unchanged bytes rule out both.
        EXPECT_EQ(read_file(output), before) << c.what;
        EXPECT_EQ(names_in(fs_path(output).parent_path().string()), names_before) << c.what;
    }
}

}  // namespace
