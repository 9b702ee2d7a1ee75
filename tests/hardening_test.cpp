// What real hands and systems do to a run: an output that is one of its own
// inputs, limits, signals at any moment, standard output as the pack, long
// names, and memory running out in tonepak.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_order.h"
#include "game_folder.h"
#include "pack/pack_builder.h"
#include "pack_file/pack_output.h"
#include "pack_table.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "wav_fixture.h"

namespace {

// Each case aims the output at a file of the input folder by a different route. The run must then
// fail with status 1, leave both inputs byte for byte as they were, and add no name to SOUND.
TEST(Hardening, AnOutputThatIsOneOfTheInputsIsNeverWritten) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. It takes the game
        // because the path, and for two cases the link itself, can only be made once that case's
        // folder exists.
        std::string (*output)(const Game&);
    };
    const Case cases[] = {
        {"the input itself", [](const Game& g) { return g.path("SOUND/beep.wav"); }},
        {"another spelling", [](const Game& g) { return g.usa + "/VOICE/../SOUND/./beep.wav"; }},
        {"a hard link",
         [](const Game& g) {
             // A hard link is a second name for the same file, so comparing paths can't show that
             // the two are one. It lies outside USA, so it isn't itself an input.
             link(g.path("SOUND/beep.wav").c_str(), (g.root / "hard.pak").c_str());
             return g.root / "hard.pak";
         }},
        {"a symbolic link",
         [](const Game& g) {
             symlink(g.path("SOUND/beep.wav").c_str(), (g.root / "soft.pak").c_str());
             return g.root / "soft.pak";
         }},
        {"a skipped input", [](const Game& g) { return g.path("VOICE/junk.wav"); }},
    };
    for (const Case& c : cases) {
        Game game;
        const Bytes beep = mono16(100);
        game.add("SOUND/beep.wav", beep);
        // Four bytes that are no WAV, so the line about the skipped file is expected in every
        // case, not only in the one that aims the output at it.
        game.add("VOICE/junk.wav", {'j', 'u', 'n', 'k'});
        // This comes after both files are added: the link cases need beep.wav to be there already.
        const std::string output = c.output(game);
        const ProcessResult result = run_process({TONEBIN_PATH, game.usa, output});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "skipped VOICE/JUNK.WAV: not a WAV\ncan't write " + output + "\n") << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(read_file(game.path("SOUND/beep.wav")), beep) << c.what;
        EXPECT_EQ(read_file(game.path("VOICE/junk.wav")), (Bytes{'j', 'u', 'n', 'k'})) << c.what;
        // With no other name in SOUND, the refused run left nothing behind next to its input.
        EXPECT_EQ(names_in(game.path("SOUND")), std::vector<std::string>{"beep.wav"}) << c.what;
    }
}

// The name of a temporary file in `folder`, any name beginning with a dot; empty when there is none.
std::string temporary_file_in(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    // A folder that can't be opened counts as one without a temporary file. An extract is watched
    // this way before it has made its output folder.
    if (dir == nullptr) return "";
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // "." and ".." begin with a dot too and are in every listing, so they are ruled out by
        // name.
        if (name != "." && name != ".." && name[0] == '.') found = name;
    }
    closedir(dir);
    return found;
}

// Starts the child without waiting for it. Its output goes to /dev/null, so there is no pipe to
// drain while the test polls. An `ignored` of 0 names no signal.
pid_t start_quietly(const std::vector<std::string>& args, int ignored = 0) {
    ChildLimits limits;
    limits.ignored_signal = ignored;
    return start_child(args, "/dev/null", "/dev/null", limits);
}

// Sends `signal_number` once a temporary file shows in `folder` (or when the
// child ends first), `delay` later; returns the child's wait status. The
// temporary file must be named after the program that writes it.
int signal_during_write(pid_t child, const std::string& folder, const std::string& prefix, int signal_number,
                        std::chrono::microseconds delay) {
    int status = 0;
    for (;;) {
        // WNOHANG makes waitpid return 0 while the child still runs. Once it returns the child's
        // id the child is reaped, so the function must leave here: that id may then belong to
        // another process and must not be signalled.
        if (waitpid(child, &status, WNOHANG) == child) return status;
        const std::string temporary = temporary_file_in(folder);
        // Polls again without sleeping, since a pause could miss a short-lived temporary file.
        if (temporary.empty()) continue;
        // rfind with position 0 can match at the very start only, which makes it a test for the
        // prefix.
        EXPECT_EQ(temporary.rfind(prefix, 0), 0u) << temporary;
        break;
    }
    std::this_thread::sleep_for(delay);
    // The child has not been reaped since the last poll, so its id is still its own even if it has
    // ended during the delay; the signal then changes nothing.
    kill(child, signal_number);
    waitpid(child, &status, 0);
    return status;
}

// A folder large enough that writing its pack takes a while.
struct BigGame : Game {
    // What an undisturbed run writes, the measure for a run that outlives its signal.
    Bytes expected_pack;
    BigGame() {
        add("SOUND/noise.wav", pcm_wav(1, 22050, 16, samples16(noise(1000000, 7))));
        // The second input is a hard link, which doubles the coding work without writing the
        // samples twice.
        link(path("SOUND/noise.wav").c_str(), path("VOICE/n0.wav").c_str());
        EXPECT_EQ(run_process({TONEBIN_PATH, usa, pack}).status, 0);
        expected_pack = read_file(pack);
    }
};

// After each signal the pack must be wholly the old one or wholly the new one, never a part, and
// the root folder must hold no third name.
TEST(Hardening, EverySignalThatEndsTheRunRemovesTheTemporaryFile) {
    BigGame game;
    const Bytes old_pack = {'o', 'l', 'd'};
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                           SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
    int delay = 0;
    for (const int signal_number : signals) {
        // Puts the old pack back each time, as the run before may have replaced it.
        write_file(game.pack, old_pack);
        const pid_t child = start_quietly({TONEBIN_PATH, game.usa, game.pack});
        const int status =
            signal_during_write(child, game.root.path, ".tonebin-", signal_number, std::chrono::microseconds(delay));
        // Spreads the signals over the write: the delays run 0, 300, 600 and so on to 1800
        // microseconds, then 2100 wraps to 100 and they go on to 1300. All twelve differ.
        delay = (delay + 300) % 2000;
        const Bytes pack = read_file(game.pack);
        EXPECT_TRUE(pack == old_pack || pack == game.expected_pack) << strsignal(signal_number);
        EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA"})) << strsignal(signal_number);
        if (signal_number == SIGXFSZ) {
            // Ignored, so a file size limit fails a write instead of ending the run.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else if (WIFSIGNALED(status)) {
            // The child must die of the signal it was sent, not exit with a status of its own, so
            // that its parent can see what ended it.
            EXPECT_EQ(WTERMSIG(status), signal_number);
        } else {
            // A normal exit means that the run finished in spite of the signal, and then only the
            // complete new pack will do.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && pack == game.expected_pack) << status;
        }
    }
}

// An ignored signal stays ignored across exec, which is how nohup shields a program. Were tonebin
// to install its handler regardless, this SIGINT would end the run and leave the old pack.
TEST(Hardening, AnInterruptIgnoredAtTheStartStaysIgnored) {
    BigGame game;
    write_file(game.pack, {'o', 'l', 'd'});
    const pid_t child = start_quietly({TONEBIN_PATH, game.usa, game.pack}, SIGINT);
    const int status = signal_during_write(child, game.root.path, ".tonebin-", SIGINT, std::chrono::microseconds(0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(game.pack), game.expected_pack);
}

// Several large entries, so the signal lands while one of them is written even
// on a loaded machine; should the extract finish first, it must have finished whole.
TEST(Hardening, AnInterruptedExtractLeavesNoTemporaryFile) {
    TempFolder folder;
    PackBuilder builder;
    // Coded once and added under four names: at four bits a sample, each entry is about 5 MB.
    const CodedSound big = code_sound(noise(10000000, 3), ImaCoder::plain);
    const std::vector<std::string> names = {"BIG0.WAV", "BIG1.WAV", "BIG2.WAV", "BIG3.WAV"};
    for (const std::string& name : names) ASSERT_EQ(add_sound(builder, "SOUND/" + name, big), AddResult::added);
    ASSERT_TRUE(write_pack(builder, folder / "SOUND.PAK"));
    const pid_t child = start_quietly({TONEPAK_PATH, "extract", folder / "SOUND.PAK", folder / "out"});
    const int status =
        signal_during_write(child, folder / "out/SOUND", ".tonepak-", SIGTERM, std::chrono::microseconds(200));
    const std::vector<std::string> left = names_in(folder / "out/SOUND");
    // The extract was done before the signal could end it, so all four files must be there.
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(left, names);
        return;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // How many entries were finished by then is left open, so each name is only checked to be a
    // final one. A leftover ".tonepak-" name fails here.
    for (const std::string& name : left) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// The same folder is packed to a file first. The piped run must give those very bytes on standard
// output, and on standard error the text the first run printed to standard output.
TEST(Hardening, APackOnStandardOutputGetsNoSummaryMixedIn) {
    Game game;
    game.add("SOUND/a.wav", mono16(5000));
    const ProcessResult reference = run_process({TONEBIN_PATH, game.usa, game.pack});
    ASSERT_EQ(reference.status, 0);
    // The pipe makes /dev/stdout something that can't be replaced by renaming a file onto it. The
    // status the shell returns is that of cat, the last command.
    const std::string command = std::string(TONEBIN_PATH) + " " + game.usa + " /dev/stdout | cat";
    const ProcessResult piped = run_process({"/bin/sh", "-c", command});
    EXPECT_EQ(piped.status, 0);
    const Bytes pack = read_file(game.pack);
    EXPECT_EQ(piped.out, std::string(pack.begin(), pack.end()));
    EXPECT_EQ(piped.err, reference.out);
}

// 255 bytes is the usual limit for one file name, so a temporary name made by adding to the
// output's name would not fit.
TEST(Hardening, AnOutputNameOfAnyLengthTheFileSystemTakesWorks) {
    Game game;
    game.add("SOUND/a.wav", mono16(50));
    // 251 letters and ".pak" make 255, so the longer name replaces an existing file while the
    // shorter one creates a new one.
    write_file(game.root / (std::string(251, 'p') + ".pak"), {'o', 'l', 'd'});
    for (const size_t length : {250, 255}) {
        const std::string output = game.root / (std::string(length - 4, 'p') + ".pak");
        const ProcessResult result = run_process({TONEBIN_PATH, game.usa, output});
        EXPECT_EQ(result.status, 0) << length << result.err;
        EXPECT_EQ(table_of(read_file(output)).size(), 1u) << length;
    }
}

// The way a user changes one sound: extract, replace a file, pack again. Every
// other sound must come back with exactly its coded bytes, whatever its name.
TEST(Hardening, ExtractedSoundsPackAgainToTheSameCodes) {
    Game game;
    std::vector<int16_t> square(30000), saw(30000), tones(30000);
    for (size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 40) % 2 ? 32767 : -32768;
        // Climbs from -32768 to 99 * 655 - 32768 = 32077, then drops back, all within 16 bits.
        saw[i] = static_cast<int16_t>(static_cast<int>(i % 100) * 655 - 32768);
        tones[i] = static_cast<int16_t>(9000 * std::sin(i * 0.031) * std::sin(i * 0.0007) + 3000 * std::sin(i * 0.4));
    }
    game.add("SOUND/square.wav", pcm_wav(1, 22050, 16, samples16(square)));
    // This name and the next two hold a backslash, a line break and an escape byte, which must
    // pass through the pack and the extracted folder unchanged.
    game.add("SOUND/saw\\.wav", pcm_wav(1, 22050, 16, samples16(saw)));
    game.add("SOUND/a\nb.wav", pcm_wav(1, 22050, 16, samples16(noise(20000, 9))));
    game.add("VOICE/\x1b[0m.wav", pcm_wav(2, 44100, 16, samples16(noise(40000, 4))));
    game.add("VOICE/tones.wav", pcm_wav(1, 22050, 16, samples16(tones)));
    game.add("VOICE/quiet.wav", mono16(3000, 0));
    ASSERT_EQ(run_process({TONEBIN_PATH, game.usa, game.pack}).status, 0);
    const ProcessResult check = run_process({TONEPAK_PATH, "check", game.pack});
    EXPECT_EQ(check.out, "ok\n");

    const std::string out = game.root / "out";
    const ProcessResult extract = run_process({TONEPAK_PATH, "extract", game.pack, out});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(names_in(out + "/SOUND"), (std::vector<std::string>{"A\nB.WAV", "SAW\\.WAV", "SQUARE.WAV"}));
    const std::string repacked = game.root / "AGAIN.PAK";
    // The extracted folder is itself the input now, standing in for the USA folder.
    const ProcessResult again = run_process({TONEBIN_PATH, out, repacked});
    ASSERT_EQ(again.status, 0) << again.err;

    const Bytes first = read_file(game.pack);
    const Bytes second = read_file(repacked);
    const std::vector<TableRow> first_table = table_of(first);
    const std::vector<TableRow> second_table = table_of(second);
    ASSERT_EQ(first_table.size(), 6u);
    ASSERT_EQ(second_table.size(), first_table.size());
    for (size_t i = 0; i < first_table.size(); ++i) {
        const TableRow& a = first_table[i];
        const TableRow& b = second_table[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.samples, b.samples) << a.name;
        // Each side uses its own offset, so entries may lie elsewhere in the second pack. With
        // both ends given, std::equal also fails when the sizes differ.
        EXPECT_TRUE(std::equal(first.begin() + a.offset, first.begin() + a.offset + a.size, second.begin() + b.offset,
                               second.begin() + b.offset + b.size))
            << a.name;
    }
}

// Each call gets an address space too small for its work. It must end with status 1 and the one
// message, where an uncaught std::bad_alloc would abort the process.
TEST(Hardening, TonepakRunningOutOfMemoryStopsCleanly) {
#ifdef TONEBIN_SANITIZED
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
    TempFolder folder;
    // A table of half a million empty names: every one a problem to report.
    const uint32_t entries = 500000;
    // 16 + 36 * 500000 = 18000016 bytes. The zero fill is what leaves every name empty.
    Bytes huge_table(16 + 36 * size_t{entries}, 0);
    std::copy(PACK_MAGIC, PACK_MAGIC + 4, huge_table.begin());
    write_u32le(&huge_table[4], entries);
    write_u32le(&huge_table[8], 16);
    write_u32le(&huge_table[12], static_cast<uint32_t>(huge_table.size()));
    write_file(folder / "table.pak", huge_table);
    const std::vector<int16_t> big = noise(15000000, 5);
    PackBuilder builder;
    ASSERT_EQ(add_sound(builder, "SOUND/BIG.WAV", code_sound(big, ImaCoder::plain)), AddResult::added);
    ASSERT_TRUE(write_pack(builder, folder / "big.pak"));
    std::filesystem::create_directories(folder / "USA/SOUND");
    std::filesystem::create_directories(folder / "USA/VOICE");
    write_file(folder / "USA/SOUND/big.wav", pcm_wav(1, 22050, 16, samples16(big)));

    // compare reads a 30 MB WAV file, converts it to 30 MB of samples, then
    // decodes 30 MB: in 56 MiB the conversion runs out, in 84 MiB the decoding.
    struct Call {
        // Shifted left by 20 to give bytes: 64 becomes 67108864.
        rlim_t mebibytes;
        std::vector<std::string> args;
    };
    const Call calls[] = {{64, {TONEPAK_PATH, "check", folder / "table.pak"}},
                          {64, {TONEPAK_PATH, "extract", folder / "big.pak", folder / "out"}},
                          {56, {TONEPAK_PATH, "compare", folder / "big.pak", folder / "USA"}},
                          {84, {TONEPAK_PATH, "compare", folder / "big.pak", folder / "USA"}}};
    for (const Call& call : calls) {
        // The limit is handed to the child alone; the test itself goes on holding its large sample
        // vectors.
        ChildLimits limits;
        limits.address_space = call.mebibytes << 20;
        const ProcessResult result = run_process(call.args, limits);
        EXPECT_EQ(result.status, 1) << call.args[1] << " in " << call.mebibytes << " MiB";
        EXPECT_EQ(result.err, "tonepak: out of memory\n") << call.args[1] << " in " << call.mebibytes << " MiB";
    }
    // The folder must exist, as is_empty throws otherwise, and it must not hold even a dot file:
    // neither a part of BIG.WAV nor its temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out/SOUND"));
#endif
}

}  // namespace
