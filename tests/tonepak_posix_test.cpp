// Runs of tonepak that only POSIX systems can set up: any byte in a name,
// case that makes two files, permissions, symbolic links, devices and
// read-only mounts.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "run_process.h"
#include "scratch_device.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonepak_run.h"
#include "wav_fixture.h"

namespace {

// Names that differ only in case are one name in the pack, kept in walk order;
// compare and --reuse match the n-th file of a name with the n-th entry of it.
TEST(Tonepak, CompareMatchesRepeatedNamesInWalkOrder) {
    Game game;
    game.add("SOUND/Door1.wav", mono16(3, 500));
    game.add("SOUND/door1.wav", mono16(2, 700));
    ASSERT_EQ(game.run().status, 0);
    const ProcessResult result = run_process({TONEPAK_PATH, "compare", game.pack, game.usa});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(result.out.find("median")), "median inf dB over 2 sounds\n");
    // --reuse matches them the same way: each keeps its own entry's codes.
    const std::string repacked = game.root / "AGAIN.PAK";
    const ProcessResult reused = game.run({"--reuse", game.pack}, repacked);
    EXPECT_EQ(reused.status, 0);
    EXPECT_EQ(reused.err,
              "warning: 2 files give the name SOUND/DOOR1.WAV: Door1.wav, door1.wav\nreused 2 of 2 sounds from " +
                  game.pack + "\n");
    EXPECT_EQ(read_file(repacked), read_file(game.pack));
}

TEST(Tonepak, ExtractNeverFollowsALinkInTheOutputFolder) {
    TempFolder folder;
    const std::string pack =
        make_pack(folder, {{"SOUND/OK.WAV", {1}}, {"SOUND/OK.WAV", {2, 3}}, {"LINK/X.WAV", {1}}, {"VOICE/L.WAV", {3}}});
    const std::string out = folder / "out";
    std::filesystem::create_directories(out + "/VOICE");
    std::filesystem::create_directories(folder / "elsewhere");
    ASSERT_EQ(symlink((folder / "elsewhere").c_str(), (out + "/LINK").c_str()), 0);
    write_file(folder / "victim", {'v'});
    ASSERT_EQ(symlink((folder / "victim").c_str(), (out + "/VOICE/L.WAV").c_str()), 0);

    // A link where a sound goes is something of the user's: left as it is,
    // unless --force, which replaces the link itself.
    ProcessResult result = tonepak({"extract", pack, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: can't write " + out +
                              "/LINK/X.WAV: is a link\n"
                              "tonepak: skipped duplicate entry \"SOUND/OK.WAV\"\n"
                              "tonepak: exists " +
                              out + "/VOICE/L.WAV\n");
    EXPECT_EQ(result.out, "extracted 1 sound into " + out + "\n");
    EXPECT_TRUE(std::filesystem::is_symlink(out + "/VOICE/L.WAV"));

    std::filesystem::remove(out + "/SOUND/OK.WAV");
    result = tonepak({"extract", "--force", pack, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: can't write " + out +
                              "/LINK/X.WAV: is a link\n"
                              "tonepak: skipped duplicate entry \"SOUND/OK.WAV\"\n");
    EXPECT_EQ(result.out, "extracted 2 sounds into " + out + "\n");

    // The sounds landed inside the output folder; links led nowhere.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"SOUND.PAK", "elsewhere", "out", "victim"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "elsewhere"));
    EXPECT_EQ(read_file(folder / "victim"), Bytes{'v'});
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out + "/VOICE/L.WAV")));
    EXPECT_EQ(read_file(out + "/SOUND/OK.WAV").size(), 46u);  // the first of the two, one sample
}

// Where the file system tells names apart by case, only a to z make one
// spelling of another: an accented letter's case makes two files here. Two
// spellings of the sound's file already there leave none for --force to choose.
TEST(Tonepak, ExtractKeepsToTheSpellingRuleWhereCaseMakesTwoFiles) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"VOICE/LINE02.WAV", {1}},
                                                {"VOICE/\xC3\x89"
                                                 "CLAIR.WAV",
                                                 {2}}});
    const std::string out = folder / "out";
    std::filesystem::create_directories(out + "/VOICE");
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const char* name : {"line02.wav", "Line02.wav",
                             "\xC3\xA9"
                             "clair.wav"})
        write_file(out + "/VOICE/" + name, mine);
    for (const char* option : {"--", "--force"}) {
        const ProcessResult result = tonepak({"extract", option, pack, out});
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err, "tonepak: exists " + out + "/VOICE/Line02.wav and " + out +
                                  "/VOICE/line02.wav (for VOICE/LINE02.WAV)\n")
            << option;
        EXPECT_EQ(names_in(out + "/VOICE"), (std::vector<std::string>{"Line02.wav", "line02.wav",
                                                                      "\xC3\x89"
                                                                      "CLAIR.WAV",
                                                                      "\xC3\xA9"
                                                                      "clair.wav"}));
        EXPECT_EQ(read_file(out + "/VOICE/line02.wav"), mine);
        EXPECT_EQ(read_file(out + "/VOICE/Line02.wav"), mine);
        EXPECT_EQ(read_file(out + "/VOICE/\xC3\xA9"
                                  "clair.wav"),
                  mine);
        std::filesystem::remove(out +
                                "/VOICE/\xC3\x89"
                                "CLAIR.WAV");
    }
}

TEST(Tonepak, ExtractThatCantWriteAFileLeavesNoneOfIt) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", std::vector<int16_t>(1000, 7)}});
    const std::string out = folder / "out";
    // The WAV file takes 2044 bytes; the limit applies to the captured messages too.
    const ProcessResult result = run_process({TONEPAK_PATH, "extract", pack, out}, {1000, RLIM_INFINITY});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: can't write " + out + "/SOUND/A.WAV: file too large\n");
    EXPECT_EQ(result.out, "extracted 0 sounds into " + out + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(out + "/SOUND"));
}

TEST(Tonepak, NamesWithAnyByteButTheSlashExtract) {
    expect_extracted_under_own_names({"A\nB.WAV", "\x1B[31m.WAV", "\\.WAV", ":*?.WAV"});
}

// Every file or folder tonepak can't read, write or make is named with the
// system's reason, in the tool's own words.
TEST(Tonepak, EveryFailureNamesTheSystemsReason) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1}}});
    const std::string file = folder / "file";
    write_file(file, {1});
    std::filesystem::create_directories(folder / "sound_is_a_file");
    write_file(folder / "sound_is_a_file/SOUND", {1});
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("loop", (folder / "loop").c_str()), 0);
    const std::string long_name = folder / std::string(300, 'x');
    const std::string full = scratch_full(folder);
    const struct {
        std::vector<std::string> args;
        std::string err;
        std::string out = "";
    } cases[] = {
        {{"check", folder / "fifo"}, "tonepak: can't read " + (folder / "fifo") + ": not a regular file\n"},
        {{"info", folder / "fifo"}, "tonepak: can't read " + (folder / "fifo") + ": not a regular file\n"},
        {{"list", file + "/x.pak"}, "tonepak: can't read " + file + "/x.pak: not a directory\n"},
        {{"list", folder / "loop"}, "tonepak: can't read " + (folder / "loop") + ": too many levels of links\n"},
        {{"list", long_name}, "tonepak: can't read " + long_name + ": file name too long\n"},
        {{"compare", pack, file},
         "tonepak: can't read " + file + "/SOUND: not a directory\ntonepak: can't read " + file +
             "/VOICE: not a directory\n",
         "   SNR dB  NAME\nno source: SOUND/A.WAV\n"},
        {{"extract", pack, file}, "tonepak: can't make folder " + file + "/SOUND: not a directory\n"},
        {{"extract", pack, file + "/out"}, "tonepak: can't make folder " + file + "/out/SOUND: not a directory\n"},
        {{"extract", pack, folder / "sound_is_a_file"},
         "tonepak: can't make folder " + (folder / "sound_is_a_file/SOUND") + ": not a directory\n"},
        {{"report", pack, file + "/r.html"}, "tonepak: can't write " + file + "/r.html: not a directory\n"},
        {{"report", "--force", pack, full}, "tonepak: can't write " + full + ": no space left on device\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tonepak(c.args);
        EXPECT_EQ(result.status, 1) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args[0];
        EXPECT_EQ(result.out, c.out) << c.args[0];
    }
    EXPECT_EQ(read_file(file), Bytes{1});
    EXPECT_EQ(names_in(folder / "sound_is_a_file"), std::vector<std::string>{"SOUND"});
}

// A folder of someone else's: permission denied, and nothing of the sounds left in it.
TEST(Tonepak, AFolderClosedToTheUserIsPermissionDenied) {
    TempFolder folder;
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1}}});
    const std::string out = folder / "out";
    for (const char* made : {"out/SOUND", "out/VOICE"}) std::filesystem::create_directories(folder / made);
    for (const char* closed : {"out", "out/SOUND", "out/VOICE"}) ASSERT_EQ(chmod((folder / closed).c_str(), 0555), 0);
    ChildLimits limits;
    limits.unprivileged = true;
    const ProcessResult extract = run_process({TONEPAK_PATH, "extract", pack, out}, limits);
    const ProcessResult report = run_process({TONEPAK_PATH, "report", pack, out + "/r.html"}, limits);
    for (const char* closed : {"out", "out/SOUND", "out/VOICE"}) chmod((folder / closed).c_str(), 0755);
    if (extract.status == 127) GTEST_SKIP() << "the unprivileged user can't reach " << TONEPAK_PATH;
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "tonepak: can't write " + out + "/SOUND/A.WAV: permission denied\n");
    EXPECT_EQ(extract.out, "extracted 0 sounds into " + out + "\n");
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.err, "tonepak: can't write " + out + "/r.html: permission denied\n");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"SOUND", "VOICE"}));
    EXPECT_TRUE(std::filesystem::is_empty(out + "/SOUND"));
}

// Runs tonepak with `folder` read-only for it alone: in a mount namespace of
// its own (and a user namespace where the test isn't root), the folder is
// bound onto itself read-only. 125 where the system allows neither.
ProcessResult tonepak_on_read_only_folder(const std::string& folder, const std::vector<std::string>& args) {
    return run_function([&] {
        if (unshare(CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER)) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return 125;
        }
        std::vector<char*> argv = {const_cast<char*>(TONEPAK_PATH)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
    });
}

TEST(Tonepak, AReadOnlyFileSystemIsNamed) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1}}});
    const std::string out = folder / "out";
    for (const char* made : {"out/SOUND", "out/VOICE"}) std::filesystem::create_directories(folder / made);
    const ProcessResult extract = tonepak_on_read_only_folder(out, {"extract", pack, out});
    if (extract.status == 125) GTEST_SKIP() << "no mount namespace to be had here";
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "tonepak: can't write " + out + "/SOUND/A.WAV: read-only file system\n");
    EXPECT_EQ(extract.out, "extracted 0 sounds into " + out + "\n");
    std::filesystem::remove(out + "/VOICE");
    const ProcessResult made = tonepak_on_read_only_folder(out, {"extract", pack, out});
    EXPECT_EQ(made.err, "tonepak: can't make folder " + out + "/VOICE: read-only file system\n");
    const ProcessResult report = tonepak_on_read_only_folder(out, {"report", pack, out + "/r.html"});
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.err, "tonepak: can't write " + out + "/r.html: read-only file system\n");
    EXPECT_EQ(names_in(out), std::vector<std::string>{"SOUND"});
    EXPECT_TRUE(std::filesystem::is_empty(out + "/SOUND"));
}

}  // namespace
