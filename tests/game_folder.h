// A game's USA folder with SOUND and VOICE in a scratch folder, and a place
// for the pack beside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack_table.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_paths.h"
#include "wav_fixture.h"

// What tonebin prints for a wrong argument list.
inline const std::string TONEBIN_USAGE_TEXT = "tonebin <game's USA folder> <out SOUND.PAK>\n";

// A tonebin call that is a usage error: `problem` (the line that says what is
// wrong, or nothing) then the usage line, status 1, nothing on standard output.
struct UsageErrorCase {
    std::vector<std::string> args;
    std::string problem;
};

inline void expect_usage_error(const UsageErrorCase& call) {
    std::vector<std::string> args = {TONEBIN_PATH};
    args.insert(args.end(), call.args.begin(), call.args.end());
    const ProcessResult result = run_process(args);
    EXPECT_EQ(result.status, 1) << args[1];
    EXPECT_EQ(result.err, call.problem + TONEBIN_USAGE_TEXT) << args[1];
    EXPECT_EQ(result.out, "") << args[1];
}

struct Game {
    TempFolder root;
    std::string usa = root / "USA";
    std::string pack = root / "SOUND.PAK";

    Game() {
        std::filesystem::create_directories(usa + "/SOUND");
        std::filesystem::create_directories(usa + "/VOICE");
    }
    std::string path(const std::string& relative) const { return usa + "/" + relative; }
    void add(const std::string& relative, const Bytes& bytes) const { write_file(path(relative), bytes); }
    ProcessResult run() const { return run_process({TONEBIN_PATH, usa, pack}); }
    // tonebin with options, into `out`.
    ProcessResult run(std::vector<std::string> options, const std::string& out) const {
        options.insert(options.begin(), TONEBIN_PATH);
        options.push_back(usa);
        options.push_back(out);
        return run_process(options);
    }
};

// A 16-bit mono 22050 Hz WAV file of n equal samples.
inline Bytes mono16(size_t n, int16_t value = 1000) {
    return pcm_wav(1, 22050, 16, samples16(std::vector<int16_t>(n, value)));
}

// A fatal error: exact message, status 1, and the pack already there untouched with nothing beside it.
struct FatalCase {
    const char* what;
    void (*setup)(const Game&);
    std::string (*message)(const Game&);
};

inline void expect_fatal_run(
    const FatalCase& c, ProcessResult (*run)(const Game&) = [](const Game& g) { return g.run(); }) {
    Game game;
    game.add("SOUND/ok.wav", mono16(100));
    write_file(game.pack, {'o', 'l', 'd'});
    c.setup(game);
    const ProcessResult result = run(game);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.err, c.message(game)) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(read_file(game.pack), (Bytes{'o', 'l', 'd'})) << c.what;
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA"})) << c.what;
}

// A file one of the programs replaces, and the call that replaces it.
struct ReplacedOutput {
    std::string path;
    std::vector<std::string> call;
};

// Every kind of file the programs replace, made beforehand: a pack by a run,
// a page and an extracted sound under --force.
inline std::vector<ReplacedOutput> outputs_each_program_replaces(const Game& game) {
    game.add("SOUND/a.wav", mono16(100, 300));
    EXPECT_EQ(game.run().status, 0);
    const std::string repacked = game.root / "AGAIN.PAK";
    const std::string out = game.root / "out";
    const std::string page = game.root / "page.html";
    EXPECT_EQ(run_process({TONEPAK_PATH, "extract", game.pack, out}).status, 0);
    for (const std::string& path : {repacked, page, out + "/SOUND/A.WAV"}) write_file(path, {'o', 'l', 'd'});
    return {{repacked, {TONEBIN_PATH, game.usa, repacked}},
            {page, {TONEPAK_PATH, "report", "--force", game.pack, game.usa, page}},
            {out + "/SOUND/A.WAV", {TONEPAK_PATH, "extract", "--force", game.pack, out}}};
}

// A repack with --reuse OLD.PAK beside the same run without it, into packs
// beside the folder: the same status and summary, standard output holding the
// summary alone, the same messages of the walk, then `story` after them on
// standard error; the pack holds `entries` sounds.
inline void expect_reuse_story(const Game& game, const std::vector<std::string>& options, const std::string& old_pack,
                               const std::string& story, size_t entries, const std::string& what) {
    const ProcessResult fresh = game.run(options, game.root / "FRESH.PAK");
    std::vector<std::string> reuse = {"--reuse", old_pack};
    reuse.insert(reuse.end(), options.begin(), options.end());
    const std::string new_pack = game.root / "NEW.PAK";
    const ProcessResult reused = game.run(reuse, new_pack);
    EXPECT_EQ(fresh.status, 0) << what << fresh.err;
    EXPECT_EQ(reused.status, 0) << what;
    EXPECT_EQ(reused.out, fresh.out) << what;
    EXPECT_EQ(reused.err, fresh.err + story) << what;
    EXPECT_EQ(table_of(read_file(new_pack)).size(), entries) << what;
}
