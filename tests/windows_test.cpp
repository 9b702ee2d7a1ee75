// What only Windows does to a run: files held open by other programs,
// read-only files, folder names found whatever their case, and file names
// the system can't hold.
#include <windows.h>
// After windows.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pack/pack_reader.h"
#include "pack_table.h"
#include "platform/platform.h"
#include "run_process.h"
#include "temp_folder.h"
#include "tonepak_run.h"
#include "wav_fixture.h"

namespace {

// Runs tonebin and tonepak as child processes on temporary folders and checks the exit status, the
// messages and the files left on disk. Each test builds its input first, puts the Windows
// condition in place where it needs one, runs the program, and compares the ProcessResult with
// what it expects. Tests that set file attributes put them back to normal before their checks, so
// a failed check leaves no read-only or hidden file behind. wide gives the Win32 calls the wide
// path they take.
std::wstring wide(const std::string& path) { return fs_path(path).wstring(); }

TEST(TonebinRunOnWindows, APackThatCantBeReplacedIsLeftAsItWas) {
    struct Case {
        const char* what;
        // Holds the pack in the way of the case; returns what to undo afterwards.
        HANDLE (*hold)(const std::string& pack);
    };
    const Case cases[] = {
        {"held open by another program without delete sharing",
         [](const std::string& pack) {
             // Sharing only reads lets others open the pack to read it, but a rename over it, a
             // delete or an open for writing fails while this handle lives.
             return CreateFileW(wide(pack).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         }},
        {"read-only",
         [](const std::string& pack) {
             SetFileAttributesW(wide(pack).c_str(), FILE_ATTRIBUTE_READONLY);
             // No handle is held in this case; the invalid value tells the loop there is nothing
             // to close.
             return INVALID_HANDLE_VALUE;
         }},
    };
    for (const Case& c : cases) {
        Game game;
        game.add("SOUND/a.wav", mono16(5000));
        write_file(game.pack, {'o', 'l', 'd'});
        const HANDLE held = c.hold(game.pack);
        const ProcessResult result = game.run();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // Runs for both cases, though only the read-only one needs it: it must come after the run,
        // which has to meet the attribute, and before the folder is cleaned up.
        SetFileAttributesW(wide(game.pack).c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "can't write " + game.pack + "\n") << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(read_file(game.pack), (Bytes{'o', 'l', 'd'})) << c.what;
        // The exact list also proves that no temporary file stayed beside the pack after the
        // failed write.
        EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA"})) << c.what;
    }
}

// The same file is known by volume serial number and file ID, whatever the
// spelling of its path: case, slashes, . and .., or a hard link.
TEST(TonebinRunOnWindows, AnOutputThatIsOneOfTheInputsIsNeverWritten) {
    struct Case {
        const char* what;
        std::string (*output)(const Game&);
    };
    const Case cases[] = {
        {"another case and backslashes", [](const Game& g) { return g.usa + "\\sound\\BEEP.WAV"; }},
        {"through . and ..", [](const Game& g) { return g.usa + "/VOICE/../SOUND/./beep.wav"; }},
        {"a hard link",
         [](const Game& g) {
             // The link has a name and folder of its own, so comparing path text could not connect
             // it with beep.wav; only the file's identity does.
             std::filesystem::create_hard_link(fs_path(g.path("SOUND/beep.wav")), fs_path(g.root / "hard.pak"));
             return g.root / "hard.pak";
         }},
    };
    for (const Case& c : cases) {
        Game game;
        const Bytes beep = mono16(100);
        game.add("SOUND/beep.wav", beep);
        // Must follow add, because the hard link case needs beep.wav to exist already.
        const std::string output = c.output(game);
        const ProcessResult result = run_process({TONEBIN_PATH, game.usa, output});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "can't write " + output + "\n") << c.what;
        EXPECT_EQ(read_file(game.path("SOUND/beep.wav")), beep) << c.what;
        // In the first two cases the output's own folder is SOUND, so a leftover temporary file
        // would show up here.
        EXPECT_EQ(names_in(game.path("SOUND")), std::vector<std::string>{"beep.wav"}) << c.what;
    }
}

// The folders on disk are sound and Voice and the files are lower case, yet the table must list
// SOUND/A.WAV and VOICE/B.WAV: the pack's names don't follow the spelling on disk.
TEST(TonebinRunOnWindows, SoundAndVoiceAreFoundWhateverTheirCase) {
    TempFolder root;
    std::filesystem::create_directories(fs_path(root / "USA/sound"));
    std::filesystem::create_directories(fs_path(root / "USA/Voice"));
    write_file(root / "USA/sound/a.wav", mono16(3));
    write_file(root / "USA/Voice/b.wav", mono16(4));
    const ProcessResult result = run_process({TONEBIN_PATH, root / "USA", root / "SOUND.PAK"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<TableRow> table = table_of(read_file(root / "SOUND.PAK"));
    // ASSERT rather than EXPECT, since the rows indexed below must exist.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].name, "SOUND/A.WAV");
    EXPECT_EQ(table[1].name, "VOICE/B.WAV");
}

TEST(TonepakOnWindows, NamesWindowsCantHoldAreRefusedAndCaseMakesNoNewName) {
    const std::vector<std::string> refused = {
        "VOICE/CON.WAV", "VOICE/nul",    "VOICE/Com1.X.WAV", "VOICE/LPT9",   "VOICE/AUX .WAV",   "VOICE/A:B.WAV",
        "VOICE/X.WAV.",  "VOICE/X.WAV ", "VOICE/A\x01",      "VOICE/Q?.WAV", "VOICE/<>.WAV",     "VOICE/\"",
        "VOICE/A|B",     "VOICE/A\\B",   "VOICE/\xFF.WAV",   "CON/A.WAV",    "VOICE/COM\xC2\xB9"};
    const std::vector<std::string> held = {"VOICE/CONSOLE.WAV", "VOICE/COM10.WAV", "VOICE/LPT.WAV", "VOICE/.X"};
    TempFolder folder;
    Sounds sounds = {{"SOUND/A.WAV", {1}}, {"SOUND/a.wav", {2, 3}}};
    for (const std::string& name : refused) sounds.push_back({name, {3}});
    for (const std::string& name : held) sounds.push_back({name, {3}});
    const std::string pack = make_pack(folder, sounds);
    const std::string out = folder / "out";

    const ProcessResult result = tonepak({"extract", pack, out});
    EXPECT_EQ(result.status, 1);
    for (const std::string& name : refused) {
        EXPECT_NE(result.err.find("tonepak: refused entry name \"" + printable_name(name) + "\"\n"), std::string::npos)
            << printable_name(name);
    }
    EXPECT_NE(result.err.find("tonepak: skipped duplicate entry \"SOUND/a.wav\"\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "extracted " + std::to_string(held.size() + 1) + " sounds into " + out + "\n");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"SOUND", "VOICE"}));
    EXPECT_EQ(names_in(out + "/SOUND"), std::vector<std::string>{"A.WAV"});
    EXPECT_EQ(read_file(out + "/SOUND/A.WAV").size(), 46u);  // the first of the two, one sample
    EXPECT_EQ(names_in(out + "/VOICE"), (std::vector<std::string>{".X", "COM10.WAV", "CONSOLE.WAV", "LPT.WAV"}));
}

// The file system decides which names are one: here, letters beyond ASCII
// that differ only in case, in two entries or in a file of the user's. A file
// of another spelling by a to z is named as on every system.
TEST(TonepakOnWindows, ExtractTakesTheFileSystemsWordForWhatIsTheSameName) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"VOICE/\xC3\x84RGER.WAV", {1}},
                                                {"VOICE/\xC3\xA4RGER.WAV", {2, 3}},
                                                {"SOUND/BOOM.WAV", {4}},
                                                {"SOUND/\xC3\x89"
                                                 "CLAIR.WAV",
                                                 {5}}});
    const std::string out = folder / "out";
    std::filesystem::create_directories(fs_path(out + "/SOUND"));
    write_file(out + "/SOUND/Boom.Wav", {'m', 'i', 'n', 'e'});
    write_file(out +
                   "/SOUND/\xC3\xA9"
                   "clair.wav",
               {'m', 'i', 'n', 'e'});
    const ProcessResult result = tonepak({"extract", pack, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: exists " + out +
                              "/SOUND/Boom.Wav (for SOUND/BOOM.WAV)\n"
                              "tonepak: exists " +
                              out +
                              "/SOUND/\xC3\x89"
                              "CLAIR.WAV\n"
                              "tonepak: skipped duplicate entry \"VOICE/\xC3\xA4RGER.WAV\"\n");
    EXPECT_EQ(result.out, "extracted 1 sound into " + out + "\n");
    EXPECT_EQ(names_in(out + "/VOICE"), std::vector<std::string>{"\xC3\x84RGER.WAV"});
    EXPECT_EQ(read_file(out + "/VOICE/\xC3\x84RGER.WAV").size(), 46u);  // the first of the two, one sample
    EXPECT_EQ(names_in(out + "/SOUND"), (std::vector<std::string>{"Boom.Wav",
                                                                  "\xC3\xA9"
                                                                  "clair.wav"}));
    EXPECT_EQ(read_file(out + "/SOUND/Boom.Wav"), (Bytes{'m', 'i', 'n', 'e'}));
}

// The read-only attribute protects a file from tonepak's --force as from
// tonebin; Wine would let the rename through, so the tool checks it itself.
TEST(TonepakOnWindows, ForceNeverReplacesAReadOnlyFile) {
    Game game;
    game.add("SOUND/a.wav", mono16(3000));
    ASSERT_EQ(game.run().status, 0);
    const struct {
        std::string file;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {game.root / "OUT.html", {"report", "--force", game.pack, game.usa, game.root / "OUT.html"}, ""},
        {game.root / "out/SOUND/A.WAV",
         {"extract", "--force", game.pack, game.root / "out"},
         "extracted 0 sounds into " + (game.root / "out") + "\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(fs_path(c.file).parent_path());
        write_file(c.file, {'o', 'l', 'd'});
        const std::string folder = fs_path(c.file).parent_path().string();
        const std::vector<std::string> before = names_in(folder);
        SetFileAttributesW(wide(c.file).c_str(), FILE_ATTRIBUTE_READONLY);
        const ProcessResult result = tonepak(c.args);
        const DWORD attributes = GetFileAttributesW(wide(c.file).c_str());
        SetFileAttributesW(wide(c.file).c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(result.err, "tonepak: can't write " + c.file + ": read-only file\n");
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(read_file(c.file), (Bytes{'o', 'l', 'd'})) << c.file;
        EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << c.file;
        EXPECT_EQ(names_in(folder), before) << c.file;
    }
}

// The read-only attribute keeps a file from being replaced whatever other
// attributes it has beside it; without it, hidden and archived files are
// replaced and keep theirs.
TEST(SafeWriteOnWindows, TheReadOnlyAttributeAloneOrWithOthersKeepsAFile) {
    const struct {
        DWORD attributes;
        bool replaced;
    } cases[] = {
        {FILE_ATTRIBUTE_READONLY, false},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, false},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, false},
        {FILE_ATTRIBUTE_NORMAL, true},
        {FILE_ATTRIBUTE_ARCHIVE, true},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, true},
    };
    TempFolder folder;
    const std::string file = folder / "SOUND.PAK";
    const Bytes written = {'n', 'e', 'w'};
    const ByteSpan part = {written.data(), written.size()};
    for (const auto& c : cases) {
        write_file(file, {'o', 'l', 'd'});
        ASSERT_TRUE(SetFileAttributesW(wide(file).c_str(), c.attributes)) << c.attributes;
        const FileFailure failure = replace_file(file, &part, 1, {});
        const DWORD attributes = GetFileAttributesW(wide(file).c_str());
        SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(failure.fault, (c.replaced ? FileFault::none : FileFault::read_only_file)) << c.attributes;
        EXPECT_EQ(read_file(file), (c.replaced ? written : Bytes{'o', 'l', 'd'})) << c.attributes;
        // Archive is set on any file written, so it tells nothing here.
        const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
        EXPECT_EQ(attributes & kept, c.attributes & kept) << c.attributes;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"}) << c.attributes;
    }
}

// Every file or folder tonepak can't read, write or make is named with the
// reason Windows gave, in the tool's own words.
TEST(TonepakOnWindows, EveryFailureNamesTheSystemsReason) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1}}});
    const std::string file = folder / "file";
    write_file(file, {1});
    std::filesystem::create_directory(fs_path(folder / "sub"));
    write_file(folder / "held.pak", read_file(pack));
    // Held by another program that shares it with nobody.
    const HANDLE held = CreateFileW(wide(folder / "held.pak").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"check", folder / "sub"}, "tonepak: can't read " + (folder / "sub") + ": is a directory\n"},
        {{"check", folder / "missing.pak"},
         "tonepak: can't read " + (folder / "missing.pak") + ": no such file or directory\n"},
        {{"check", file + "/x.pak"}, "tonepak: can't read " + file + "/x.pak: no such file or directory\n"},
        {{"check", folder / "held.pak"},
         "tonepak: can't read " + (folder / "held.pak") + ": in use by another program\n"},
        {{"extract", pack, file}, "tonepak: can't make folder " + file + "/SOUND: not a directory\n"},
        {{"report", pack, file + "/r.html"}, "tonepak: can't write " + file + "/r.html: no such file or directory\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tonepak(c.args);
        EXPECT_EQ(result.status, 1) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args[0];
        EXPECT_EQ(result.out, "") << c.args[0];
    }
    CloseHandle(held);
    EXPECT_EQ(read_file(file), Bytes{1});
}

// Whatever each program replaces keeps its hidden and archive attributes:
// a pack, a page and an extracted sound under --force.
TEST(TonepakOnWindows, EveryReplacedOutputKeepsItsAttributes) {
    Game game;
    for (const ReplacedOutput& c : outputs_each_program_replaces(game)) {
        SetFileAttributesW(wide(c.path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        const ProcessResult result = run_process(c.call);
        const DWORD attributes = GetFileAttributesW(wide(c.path).c_str());
        SetFileAttributesW(wide(c.path).c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(result.status, 0) << c.call[1] << result.err;
        EXPECT_NE(read_file(c.path), (Bytes{'o', 'l', 'd'})) << c.call[1];
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
                  DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE})
            << c.call[1];
    }
}

// On Windows \ separates folders in a name typed for extract too.
TEST(TonepakOnWindows, ExtractTakesBackslashAsTheSeparator) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/DOOR1.WAV", {1}}, {"VOICE/HI.WAV", {2}}});
    const std::string out = folder / "out";
    // The first name is also in lower case, yet the file comes out as DOOR1.WAV, the pack's
    // spelling.
    const ProcessResult result = tonepak({"extract", pack, out, "sound\\door1.wav", "VOICE\\HI.WAV"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "extracted 2 sounds into " + out + "\n");
    EXPECT_EQ(names_in(out + "/SOUND"), std::vector<std::string>{"DOOR1.WAV"});
    EXPECT_EQ(names_in(out + "/VOICE"), std::vector<std::string>{"HI.WAV"});
}

// A path typed with backslashes reads as typed in a message; a control byte
// in it (which no file name here can hold, but an argument can) is escaped.
TEST(TonebinRunOnWindows, MessagesShowPathsAsTypedWithControlBytesEscaped) {
    Game game;
    std::string usa = game.usa;
    // Turns each slash round, so a message that rebuilt the path with forward slashes would not
    // match.
    for (char& c : usa) c = c == '/' ? '\\' : c;
    // Only control bytes are escaped: byte 1B prints as the four characters \x1B, while a typed
    // backslash stays single. In the first case /SOUND keeps its forward slash because the program
    // adds it, not the user. The second fails because the output's folder does not exist.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{usa + "\\\x1B[2J", game.pack}, "no folder " + usa + "\\\\x1B[2J/SOUND\n"},
        {{usa, usa + "\\no\x1B]0;X\x07\\SOUND.PAK"}, "can't write " + usa + "\\no\\x1B]0;X\\x07\\SOUND.PAK\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> call = c.args;
        // run_process takes the program itself as the first argument, and the cases list only what
        // follows it.
        call.insert(call.begin(), TONEBIN_PATH);
        const ProcessResult result = run_process(call);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
