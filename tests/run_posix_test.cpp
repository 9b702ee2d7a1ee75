// Runs of tonebin that only POSIX systems can set up: any byte in a name,
// permissions, named pipes, symbolic links, devices, sysfs and limits
// (tonepak's own are in tonepak_posix_test.cpp).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pack_table.h"
#include "run_process.h"
#include "scratch_device.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonebin/run.h"
#include "tonepak_run.h"
#include "wav_fixture.h"

namespace {

TEST(TonebinRun, ASymbolicLinkIsReadAsTheFileItLeadsTo) {
    Game game;
    game.add("SOUND/b.wav", mono16(3));
    ASSERT_EQ(symlink("../SOUND/b.wav", game.path("VOICE/linked.wav").c_str()), 0);
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<TableRow> table = table_of(read_file(game.pack));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].name, "VOICE/LINKED.WAV");
    EXPECT_EQ(table[1].samples, 3u);
}

TEST(TonebinRun, PipesAndDanglingLinksStopTheRun) {
    const FatalCase cases[] = {
        {"a named pipe", [](const Game& g) { mkfifo(g.path("SOUND/p.wav").c_str(), 0644); },
         [](const Game& g) { return "can't read " + g.usa + "/SOUND/p.wav\n"; }},
        {"a dangling link", [](const Game& g) { symlink("nowhere.wav", g.path("VOICE/gone.wav").c_str()); },
         [](const Game& g) { return "can't read " + g.usa + "/VOICE/gone.wav\n"; }},
    };
    for (const FatalCase& c : cases) expect_fatal_run(c);
}

// The run in a child of the test, with its pack size limit lowered from 4 GiB:
// ok.wav's 100 samples take 108 bytes of pack, p.wav's would take it to 200.
TEST(TonebinRun, APackThatWouldReachItsSizeLimitStopsTheRun) {
    expect_fatal_run({"a pack that would reach its size limit",
                      [](const Game& g) { g.add("SOUND/p.wav", mono16(100)); },
                      [](const Game&) { return std::string("pack too big at SOUND/P.WAV\n"); }},
                     [](const Game& g) {
                         return run_function([&g] {
                             RunOptions options;
                             read_options({g.usa, g.pack}, options);
                             options.pack_size_limit = 200;
                             RunAccount account;
                             return tell_run_end(run_pack(options, account), account);
                         });
                     });
}

// The progress line drawn at every file from the start (TONEBIN_PROGRESS_TIMING),
// so a short run shows it: on a terminal the count goes on standard error,
// rewritten in place and wiped before the summary; into a pipe nothing changes.
const std::string DRAW_AT_ONCE = "TONEBIN_PROGRESS_TIMING=0,0";

TEST(TonebinRun, ProgressShowsOnATerminalOnly) {
    Game game;
    for (const char* name : {"SOUND/a.wav", "SOUND/b.wav", "VOICE/c.wav", "VOICE/d.wav"}) {
        game.add(name, mono16(3000, 1000));
    }
    const ProcessResult piped = run_process({"/usr/bin/env", DRAW_AT_ONCE, TONEBIN_PATH, game.usa, game.pack});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    const std::string summary = piped.out;

    // script runs the command on a pseudo-terminal and copies all it shows.
    const std::string command = DRAW_AT_ONCE + " " + TONEBIN_PATH + " '" + game.usa + "' '" + game.pack + "'";
    const ProcessResult shown = run_process({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    const std::string& screen = shown.out;
    const std::string counts = "\r1 of 4 files\r2 of 4 files\r3 of 4 files\r4 of 4 files";
    const std::string wiped = "\r" + std::string(std::string("4 of 4 files").size(), ' ') + "\r";
    // The terminal turns the summary's newline into a carriage return and a newline.
    const std::string summary_shown = summary.substr(0, summary.size() - 1) + "\r\n";
    EXPECT_EQ(screen, counts + wiped + summary_shown);
}

// A message about one file, a warning as a skip, takes the count off the line
// first and the count comes back after it.
TEST(TonebinRun, PerFileMessagesWipeTheCountFirst) {
    Game game;
    game.add("SOUND/a.wav", mono16(3000, 1000));
    game.add("SOUND/b.wav", pcm_wav(1, 22050, 16, {}));
    game.add("SOUND/c.wav", {'n', 'o'});
    const std::string command = DRAW_AT_ONCE + " " + TONEBIN_PATH + " --jobs 2 '" + game.usa + "' '" + game.pack + "'";
    const ProcessResult shown = run_process({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    const std::string wiped = "\r" + std::string(std::string("1 of 3 files").size(), ' ') + "\r";
    EXPECT_EQ(shown.out, "\r1 of 3 files" + wiped + "warning: SOUND/B.WAV holds no samples\r\n" + "\r2 of 3 files" +
                             wiped + "skipped SOUND/C.WAV: not a WAV\r\n" + "\r3 of 3 files" + wiped +
                             "2 sounds, 0.0 MB of WAV into 0.0 MB\r\n");
}

// A signal that ends the run while the count is shown takes the count off the
// line, so the shell's prompt starts on a clean one. The run holds once its
// third count is drawn (TONEBIN_PROGRESS_HOLD); the killer in the background
// waits, for as long as the run lives, until script has copied that count to
// a file, which script may create only after the killer first looks.
// Both streams into one log: the summary, then what --reuse made of the old pack.
TEST(TonebinRun, TheReuseStoryFollowsTheSummaryInOneLog) {
    Game game;
    game.add("SOUND/a.wav", mono16(3000, 500));
    ASSERT_EQ(game.run().status, 0);
    game.add("SOUND/b.wav", mono16(3000, 700));
    const std::string again = game.root / "AGAIN.PAK";
    const std::string shell = "exec \"$0\" --reuse \"$1\" \"$2\" \"$3\" 2>&1";
    const ProcessResult result = run_process({"/bin/sh", "-c", shell, TONEBIN_PATH, game.pack, game.usa, again});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "2 sounds, 0.0 MB of WAV into 0.0 MB\nreused 1 of 2 sounds from " + game.pack +
                              "\ncoded afresh: 1 (SOUND/B.WAV)\n");
}

TEST(TonebinRun, ASignalWipesTheProgressLine) {
    Game game;
    for (int i = 0; i < 16; ++i) game.add("SOUND/s" + std::to_string(i) + ".wav", mono16(3000, 1000));
    const std::string screen_copy = game.root / "screen";
    const std::string command = "(while kill -0 $$ 2>/dev/null; do grep -qs '3 of 16 files' '" + screen_copy +
                                "' && exec kill -TERM $$; sleep 0.1; done) & " + DRAW_AT_ONCE +
                                " TONEBIN_PROGRESS_HOLD=3 exec " + TONEBIN_PATH + " '" + game.usa + "' '" + game.pack +
                                "'";
    const ProcessResult shown = run_process({"/usr/bin/script", "-qfec", command, screen_copy});
    EXPECT_EQ(shown.status, 128 + SIGTERM);
    const std::string count = "\r3 of 16 files";
    EXPECT_EQ(shown.out, "\r1 of 16 files\r2 of 16 files" + count + "\r" + std::string(count.size() - 1, ' ') + "\r");
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"USA", "screen"}));
}

TEST(TonebinRun, AFullDeviceIsAnOutputThatCantBeWritten) {
    Game game;
    game.add("SOUND/a.wav", mono16(200000));
    const std::string full = scratch_full(game.root);
    const ProcessResult result = run_process({TONEBIN_PATH, game.usa, full});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "can't write " + full + "\n");
    EXPECT_EQ(result.out, "");
    struct stat status {};
    ASSERT_EQ(stat(full.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(TonebinRun, ManyFilesAndEveryNameByteKeepTheTableSorted) {
    Game game;
    const Bytes tiny = mono16(3);
    // Enough files for the table to outgrow its first 1024 entries twice. Upper
    // and lower case alternate, so every S file is listed and packed before
    // every s file and the table's order is far from the data's.
    for (int i = 0; i < 2000; ++i) {
        game.add(std::string(i % 2 == 0 ? "SOUND/s" : "SOUND/S") + std::to_string(i) + ".wav", tiny);
    }
    // Every byte a file name may hold, in a name of its own.
    for (int byte = 1; byte <= 0xFF; ++byte) {
        if (byte == '/') continue;
        game.add("VOICE/" + std::string(1, static_cast<char>(byte)) + ".wav", tiny);
    }
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0);
    // a.wav and A.wav, and each other letter, give one name.
    std::string twins;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string upper(1, letter);
        const std::string lower(1, static_cast<char>(letter + ('a' - 'A')));
        twins += "warning: 2 files give the name VOICE/" + upper + ".WAV: " + upper + ".wav, " + lower + ".wav\n";
    }
    EXPECT_EQ(result.err, twins);
    // 2254 files of 50 bytes; 16 + 2254 x (36 + 5 coded + 3 fill) bytes of pack.
    EXPECT_EQ(result.out, "2254 sounds, 0.1 MB of WAV into 0.1 MB\n");

    const Bytes pack = read_file(game.pack);
    EXPECT_EQ(pack.size(), 16u + 2254 * 44);
    const std::vector<TableRow> table = table_of(pack);
    ASSERT_EQ(table.size(), 2254u);
    for (size_t i = 1; i < table.size(); ++i) {
        ASSERT_LE(std::strcmp(table[i - 1].name.c_str(), table[i].name.c_str()), 0) << i;
    }
    // Only a to z change case; every other byte, 0x80 and up included, stays.
    std::vector<uint8_t> expected;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        if (byte != '/') expected.push_back(static_cast<uint8_t>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<uint8_t> seen;
    for (const TableRow& row : table) {
        if (row.name.rfind("VOICE/", 0) == 0) {
            EXPECT_EQ(row.name.substr(7), ".WAV");
            seen.push_back(static_cast<uint8_t>(row.name[6]));
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST(TonebinRun, AFolderThatCantBeListedStopsTheRun) {
    Game game;
    game.add("VOICE/a.wav", mono16(10));
    ASSERT_EQ(chmod(game.root.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(game.path("VOICE").c_str(), 0311), 0);  // can be entered, not listed
    ChildLimits limits;
    limits.unprivileged = true;
    const ProcessResult result = run_process({TONEBIN_PATH, game.usa, game.pack}, limits);
    if (result.status == 127) GTEST_SKIP() << "the unprivileged user can't reach " << TONEBIN_PATH;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "can't read " + game.usa + "/VOICE\n");
    EXPECT_FALSE(std::filesystem::exists(game.pack));
}

// SOUND and VOICE are there but can't be reached: that is no missing folder.
TEST(TonebinRun, AFolderThatCantBeReachedCantBeRead) {
    Game game;
    game.add("VOICE/a.wav", mono16(10));
    ASSERT_EQ(chmod(game.root.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(game.usa.c_str(), 0700), 0);  // its owner's alone
    ChildLimits limits;
    limits.unprivileged = true;
    const ProcessResult result = run_process({TONEBIN_PATH, game.usa, game.root / "OUT.PAK"}, limits);
    ASSERT_EQ(chmod(game.usa.c_str(), 0755), 0);
    if (result.status == 127) GTEST_SKIP() << "the unprivileged user can't reach " << TONEBIN_PATH;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "can't read " + game.usa + "/SOUND\n");
}

// sysfs files claim 4096 bytes and hold fewer: a file that is shorter when read
// than its size said, as one that shrinks between the two would be.
TEST(TonebinRun, AFileShorterThanItsSizeCantBeRead) {
    std::string short_file;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat status {};
        if (stat(candidate, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<size_t>(status.st_size) > read_file(candidate).size()) {
            short_file = candidate;
            break;
        }
    }
    if (short_file.empty()) GTEST_SKIP() << "no sysfs file here that reads shorter than its size";
    Game game;
    ASSERT_EQ(symlink(short_file.c_str(), game.path("SOUND/short.wav").c_str()), 0);
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "can't read " + game.path("SOUND/short.wav") + "\n");
    EXPECT_FALSE(std::filesystem::exists(game.pack));
}

TEST(TonebinRun, FileSizeLimitMidWriteKeepsTheOldPack) {
    Game game;
    game.add("SOUND/a.wav", mono16(200000));  // about 100 KB of pack
    const Bytes old_pack(1000, 'o');
    write_file(game.pack, old_pack);
    const ProcessResult result = run_process({TONEBIN_PATH, game.usa, game.pack}, {50000, RLIM_INFINITY});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "can't write " + game.pack + "\n");
    EXPECT_EQ(read_file(game.pack), old_pack);
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA"}));
}

// A name can't hold a terminal: what tonebin shows of it has its control bytes escaped, in every message.
TEST(TonebinRun, MessagesShowControlBytesOfNamesEscaped) {
    // Retitles the terminal, then clears it.
    const std::string hostile = "\x1B]0;X\x07\x1B[2J";
    const std::string shown = "\\x1B]0;X\\x07\\x1B[2J";
    const struct {
        const char* what;
        int status;
        // Sets the game up; returns the call's arguments and what it prints.
        std::pair<std::vector<std::string>, std::string> (*call)(const Game&, const std::string&, const std::string&);
    } cases[] = {
        {"skipped", 0,
         [](const Game& g, const std::string& name, const std::string& as) {
             g.add("SOUND/" + name + ".wav", {'n', 'o'});
             return std::pair{std::vector<std::string>{g.usa, g.pack}, "skipped SOUND/" + as + ".WAV: not a WAV\n"};
         }},
        {"no samples", 0,
         [](const Game& g, const std::string& name, const std::string& as) {
             g.add("SOUND/" + name + ".wav", pcm_wav(1, 22050, 16, {}));
             return std::pair{std::vector<std::string>{g.usa, g.pack},
                              "warning: SOUND/" + as + ".WAV holds no samples\n"};
         }},
        {"case twins", 0,
         [](const Game& g, const std::string& name, const std::string& as) {
             g.add("SOUND/" + name + "a.wav", mono16(3));
             g.add("SOUND/" + name + "A.wav", mono16(3));
             return std::pair{std::vector<std::string>{g.usa, g.pack}, "warning: 2 files give the name SOUND/" + as +
                                                                           "A.WAV: " + as + "A.wav, " + as + "a.wav\n"};
         }},
        {"--reuse", 0,
         [](const Game& g, const std::string& name, const std::string& as) {
             g.add("SOUND/" + name + ".wav", mono16(3));
             EXPECT_EQ(g.run({}, g.root / (name + ".PAK")).status, 0);
             std::filesystem::rename(g.path("SOUND/" + name + ".wav"), g.path("SOUND/" + name + "2.wav"));
             const std::string old = g.root / (as + ".PAK");
             return std::pair{std::vector<std::string>{"--reuse", g.root / (name + ".PAK"), g.usa, g.pack},
                              "reused 0 of 1 sound from " + old + "\ncoded afresh: 1 (SOUND/" + as +
                                  "2.WAV)\nnot in the new pack: 1 of " + old + "'s entries (SOUND/" + as + ".WAV)\n"};
         }},
        {"name too long", 1,
         [](const Game& g, const std::string& name, const std::string& as) {
             g.add("SOUND/" + name + "0123456789.wav", mono16(3));
             return std::pair{std::vector<std::string>{g.usa, g.pack},
                              "name too long: SOUND/" + as + "0123456789.WAV\n"};
         }},
        {"can't read", 1,
         [](const Game& g, const std::string& name, const std::string& as) {
             std::filesystem::create_directory(g.path("SOUND/" + name + ".wav"));
             return std::pair{std::vector<std::string>{g.usa, g.pack},
                              "can't read " + g.usa + "/SOUND/" + as + ".wav\n"};
         }},
        {"no folder", 1,
         [](const Game& g, const std::string& name, const std::string& as) {
             return std::pair{std::vector<std::string>{g.usa + name, g.pack}, "no folder " + g.usa + as + "/SOUND\n"};
         }},
        {"can't write", 1,
         [](const Game& g, const std::string& name, const std::string& as) {
             return std::pair{std::vector<std::string>{g.usa, (g.root / name) + "/SOUND.PAK"},
                              "can't write " + (g.root / as) + "/SOUND.PAK\n"};
         }},
    };
    for (const auto& c : cases) {
        Game game;
        auto [args, err] = c.call(game, hostile, shown);
        args.insert(args.begin(), TONEBIN_PATH);
        const ProcessResult result = run_process(args);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.err, err) << c.what;
    }
}

// Door1.wav, DOOR1.WAV and door1.wav are three entries of one name, as the
// format allows; each such name is told once, after the walk's messages.
// Only files that became entries count.
TEST(TonebinRun, FilesGivingOneNameAreToldOnce) {
    Game game;
    for (const char* name :
         {"SOUND/Door1.wav", "SOUND/DOOR1.WAV", "SOUND/door1.wav", "VOICE/hi.wav", "VOICE/Hi.wav", "VOICE/bye.wav"}) {
        game.add(name, mono16(3));
    }
    game.add("VOICE/HI.WAV", {'n', 'o'});
    game.add("VOICE/BYE.WAV", {'n', 'o'});
    const ProcessResult result = game.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "skipped VOICE/BYE.WAV: not a WAV\n"
              "skipped VOICE/HI.WAV: not a WAV\n"
              "warning: 3 files give the name SOUND/DOOR1.WAV: DOOR1.WAV, Door1.wav, door1.wav\n"
              "warning: 2 files give the name VOICE/HI.WAV: Hi.wav, hi.wav\n");
    EXPECT_EQ(result.out, "6 sounds, 0.0 MB of WAV into 0.0 MB\n");
    const std::vector<TableRow> table = table_of(read_file(game.pack));
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0].name, "SOUND/DOOR1.WAV");
    EXPECT_EQ(table[2].name, "SOUND/DOOR1.WAV");
}

TEST(TonebinRun, RunningOutOfMemoryStopsWithoutAPack) {
#ifdef TONEBIN_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    // The process itself needs a few MiB.
    const struct {
        const char* what;
        void (*setup)(const Game&);
        rlim_t address_space_mb;
    } cases[] = {
        // An 8-bit file of 32 MiB, sparse on disk: its image fits, its 64 MiB of samples don't.
        {"converting the samples",
         [](const Game& g) {
             constexpr uint32_t DATA_BYTES = 32u << 20;
             g.add("SOUND/big.wav", riff({chunk("fmt ", fmt_body(1, 1, 22050, 8)), chunk("data", {}, DATA_BYTES)}));
             truncate(g.path("SOUND/big.wav").c_str(), 44 + off_t{DATA_BYTES});
         },
         64},
    };
    for (const auto& c : cases) {
        Game game;
        c.setup(game);
        const ProcessResult result =
            run_process({TONEBIN_PATH, game.usa, game.pack}, {RLIM_INFINITY, c.address_space_mb << 20});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "out of memory\n") << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(game.root.names(), std::vector<std::string>{"USA"}) << c.what;
    }
#endif
}

// A file whose image can't be held is named, and not as a file that can't be
// read, which sounds like a matter of permissions: by both programs, for every
// file they read.
TEST(TonebinRun, AFileTooLargeForTheMemoryLeftIsNamed) {
#ifdef TONEBIN_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    Game game;
    game.add("SOUND/ok.wav", mono16(3));
    // Sparse on disk; 128 MiB in memory.
    const std::string huge = game.path("SOUND/huge.wav");
    game.add("SOUND/huge.wav", {});
    ASSERT_EQ(truncate(huge.c_str(), off_t{128} << 20), 0);
    const ChildLimits limits = {RLIM_INFINITY, rlim_t{64} << 20};
    const std::string shown = "out of memory: " + huge + "\n";
    const struct {
        std::vector<std::string> call;
        std::string err;
    } cases[] = {
        {{TONEBIN_PATH, game.usa, game.pack}, shown},
        {{TONEBIN_PATH, "--reuse", huge, game.usa, game.pack}, shown},
        {{TONEPAK_PATH, "info", huge}, "tonepak: " + shown},
        {{TONEPAK_PATH, "list", huge}, "tonepak: " + shown},
    };
    for (const auto& c : cases) {
        const ProcessResult result = run_process(c.call, limits);
        EXPECT_EQ(result.status, 1) << c.call[1];
        EXPECT_EQ(result.err, c.err) << c.call[1];
        EXPECT_EQ(game.root.names(), std::vector<std::string>{"USA"}) << c.call[1];
    }
    // compare names the file among its problems and goes on with the others.
    Game small;
    small.add("SOUND/ok.wav", mono16(3));
    ASSERT_EQ(small.run().status, 0);
    const ProcessResult compared = run_process({TONEPAK_PATH, "compare", small.pack, game.usa}, limits);
    EXPECT_EQ(compared.status, 1);
    EXPECT_EQ(compared.err, "tonepak: " + shown);
    EXPECT_EQ(compared.out, "   SNR dB  NAME\n      inf  SOUND/OK.WAV\nmedian inf dB over 1 sound\n");
#endif
}

// The coded data go to the pack's temporary file as they are made: 401 sounds
// of 20 MB of coded data are packed in 16 MiB of address space, byte for byte
// as without the limit. Skipped files leave room in the table unused, and the
// data move down behind it, a piece at a time.
TEST(TonebinRun, APackLargerThanTheAddressSpaceIsWrittenWhole) {
#ifdef TONEBIN_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    constexpr rlim_t ADDRESS_SPACE = rlim_t{16} << 20;
    Game game;
    Bytes samples(100000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    game.add("SOUND/s.wav", pcm_wav(1, 22050, 8, samples));
    for (int i = 0; i < 400; ++i) {
        link(game.path("SOUND/s.wav").c_str(), game.path("VOICE/v" + std::to_string(i) + ".wav").c_str());
    }
    const ProcessResult unlimited = game.run();
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const Bytes expected = read_file(game.pack);
    ASSERT_GT(expected.size(), ADDRESS_SPACE);

    game.add("SOUND/bad.wav", Bytes(100, 'x'));
    game.add("VOICE/zz.wav", Bytes(100, 'x'));
    // One coding thread: a worker's stack is half the limit, its first
    // allocation may reserve an arena of its own from the C library, and how
    // far the reading gets ahead of it depends on the machine's load. The
    // pack's bound is the same with any number of workers.
    const ProcessResult limited =
        run_process({TONEBIN_PATH, "--jobs", "1", game.usa, game.pack + ".2"}, {RLIM_INFINITY, ADDRESS_SPACE});
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.err, "skipped SOUND/BAD.WAV: not a WAV\nskipped VOICE/ZZ.WAV: not a WAV\n");
    EXPECT_TRUE(read_file(game.pack + ".2") == expected);
#endif
}

// Each worker reserves a stack of several MiB: a count far above the files in
// the folder must not spend the address space that reading them needs.
TEST(TonebinRun, ALargeJobCountOnAFewFilesStartsOnlyTheWorkersNeeded) {
#ifdef TONEBIN_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    Game game;
    game.add("SOUND/a.wav", mono16(6000000));  // 12 MB, more than a worker's stack
    ASSERT_EQ(game.run().status, 0);
    const Bytes plain = read_file(game.pack);
    const ProcessResult result =
        run_process({TONEBIN_PATH, "--jobs", "256", game.usa, game.pack}, {RLIM_INFINITY, rlim_t{256} << 20});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(game.pack), plain);
#endif
}

// Case twins in a --reuse repack: a pack made from Door1.wav and DOOR1.WAV
// loses one of them when extracted (one file per name), and a second
// spelling beside a file gives the pack a second entry of its name; the story
// after the summary tells both, and a twin skipped here is told as skipped.
TEST(TonebinRun, ReuseTellsOfCaseTwins) {
    const Bytes door = pcm_wav(1, 22050, 16, samples16(noisy_tone(1200, 3.0, 9000, 1)));
    const Bytes other_door = pcm_wav(1, 22050, 16, samples16(noisy_tone(1300, 5.0, 7000, 2)));
    std::vector<int64_t> deep;
    for (int16_t v : noisy_tone(2600, 4.0, 8000, 3)) deep.push_back(int64_t{v} * 256);
    const Bytes deep_door = pcm_wav(1, 48000, 24, samples_of(3, deep));
    const struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> old_files;
        std::vector<std::string> old_options;
        bool extracted;  // the new folder is the old pack extracted
        std::vector<std::pair<std::string, Bytes>> added;
        std::vector<std::string> options;
        std::string (*story)(const std::string& old_pack);
        size_t entries;
    } cases[] = {
        {"a pack of twins, extracted",
         {{"SOUND/Door1.wav", door}, {"SOUND/DOOR1.WAV", other_door}},
         {},
         true,
         {},
         {},
         [](const std::string& old) {
             return "reused 1 of 1 sound from " + old + "\n" + "not in the new pack: 1 of " + old +
                    "'s entries (SOUND/DOOR1.WAV); 1 of them repeats a name packed here (case twins)\n";
         },
         1},
        {"a second spelling beside the file",
         {{"SOUND/DOOR1.WAV", door}},
         {"--best"},
         false,
         {{"SOUND/door1.wav", other_door}},
         {},
         [](const std::string& old) {
             return "reused 1 of 2 sounds from " + old + "\n" + "coded afresh: 1 (SOUND/DOOR1.WAV)\n";
         },
         2},
        {"twins, one of them --convert only",
         {{"SOUND/DOOR1.WAV", door}, {"SOUND/door1.wav", deep_door}},
         {"--best", "--convert"},
         false,
         {},
         {},
         [](const std::string& old) {
             return "reused 1 of 1 sound from " + old + "\n" + "not in the new pack: 1 of " + old +
                    "'s entries (SOUND/DOOR1.WAV); 1 of them was skipped here (--convert takes 1)\n";
         },
         1},
    };
    for (const Case& c : cases) {
        Game game;
        for (const auto& [name, bytes] : c.old_files) game.add(name, bytes);
        const std::string old_pack = game.root / "OLD.PAK";
        ASSERT_EQ(game.run(c.old_options, old_pack).status, 0) << c.what;
        if (c.extracted) {
            std::filesystem::remove_all(game.usa);
            const ProcessResult extract = run_process({TONEPAK_PATH, "extract", old_pack, game.usa});
            ASSERT_EQ(extract.err, "tonepak: skipped duplicate entry \"SOUND/DOOR1.WAV\"\n") << c.what;
        }
        for (const auto& [name, bytes] : c.added) game.add(name, bytes);
        expect_reuse_story(game, c.options, old_pack, c.story(old_pack), c.entries, c.what);
    }
}

}  // namespace
