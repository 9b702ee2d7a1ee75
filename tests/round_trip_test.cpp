// The modder's round trip: extract a pack, change a few sounds, pack again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "pack_file/pack_output.h"
#include "pack_table.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonebin/reuse.h"
#include "tonepak_run.h"
#include "wav_fixture.h"

namespace {

// A voice line that only --convert takes: 24 bits at 48000 Hz, 0.07 s.
Bytes line_at_48000(uint32_t seed) {
    std::vector<int64_t> values;
    for (int16_t v : noisy_tone(3300, 4.0 + seed % 7, 8000, seed)) values.push_back(int64_t{v} * 256);
    return pcm_wav(1, 48000, 24, samples_of(3, values));
}

// Each entry's coded bytes, by name; repeated names don't occur here.
std::map<std::string, Bytes> coded_sounds(const std::string& path) {
    // A pack with problems fails the test here but doesn't stop it: EXPECT goes on, and the map is
    // filled from whatever entries the check gave.
    const Bytes pack = read_file(path);
    const PackCheck check = check_pack(pack.data(), pack.size());
    EXPECT_EQ(check.problems, std::vector<std::string>{}) << path;
    std::map<std::string, Bytes> sounds;
    for (const PackEntry& entry : check.entries) {
        // An entry's offset counts from the pack's first byte, not from the end of the table, so
        // the slice is taken from the whole image. The bytes are copied because the image is gone
        // once this function returns.
        sounds[entry.name] = Bytes(pack.begin() + entry.offset, pack.begin() + entry.offset + entry.size);
    }
    return sounds;
}

TEST(RoundTrip, ReuseGivesBackTheCodesOfEveryUntouchedSound) {
    const std::vector<std::string> plain, best = {"--best"};
    struct Case {
        std::vector<std::string> old_coding, coding;
    };
    for (const Case& c : {Case{plain, plain}, Case{best, best}, Case{best, plain}}) {
        const std::vector<std::string>& coding = c.coding;
        const std::string label =
            std::string(c.old_coding.empty() ? "plain" : "--best") + ", then " + (coding.empty() ? "plain" : "--best");
        Game game;
        game.add("SOUND/SQUARE.WAV", pcm_wav(1, 22050, 16, samples16(full_scale_square(4000, 2))));
        game.add("SOUND/WIDE.WAV", pcm_wav(2, 44100, 16, samples16(noisy_tone(9000, 3.3, 12000, 1))));
        game.add("SOUND/BYTES.WAV", pcm_wav(1, 44100, 8, Bytes(3001, 0xC0)));
        game.add("SOUND/CHANGED.WAV", pcm_wav(1, 22050, 16, samples16(noisy_tone(3000, 9.1, 9000, 2))));
        game.add("VOICE/LINE.WAV", pcm_wav(1, 22050, 16, samples16(noisy_tone(5000, 1.7, 20000, 3))));
        game.add("VOICE/GONE.WAV", pcm_wav(1, 22050, 16, samples16(noisy_tone(800, 5.0, 3000, 4))));
        const std::string old_pack = game.root / "OLD.PAK";
        ASSERT_EQ(game.run(c.old_coding, old_pack).status, 0) << label;

        // Extracted, one sound replaced, one removed, one added.
        const std::string out = game.root / "out";
        ASSERT_EQ(run_process({TONEPAK_PATH, "extract", old_pack, out}).status, 0) << label;
        Game modded;
        std::filesystem::remove_all(modded.usa);
        std::filesystem::rename(out, modded.usa);
        modded.add("SOUND/CHANGED.WAV", pcm_wav(1, 22050, 16, samples16(noisy_tone(3000, 4.4, 9000, 5))));
        std::filesystem::remove(modded.path("VOICE/GONE.WAV"));
        modded.add("VOICE/NEW.WAV", pcm_wav(1, 44100, 16, samples16(noisy_tone(4000, 2.2, 15000, 6))));

        std::vector<std::string> reuse = coding;
        reuse.insert(reuse.begin(), {"--reuse", old_pack});
        const std::string new_pack = modded.root / "NEW.PAK";
        const std::string fresh_pack = modded.root / "FRESH.PAK";
        const ProcessResult reused = modded.run(reuse, new_pack);
        const ProcessResult fresh = modded.run(coding, fresh_pack);
        EXPECT_EQ(reused.status, 0) << label << reused.err;
        EXPECT_EQ(reused.out, fresh.out) << label;
        EXPECT_EQ(reused.err, fresh.err + "reused 4 of 6 sounds from " + old_pack + "\n" +
                                  "coded afresh: 2 (SOUND/CHANGED.WAV, VOICE/NEW.WAV)\n" +
                                  "not in the new pack: 1 of " + old_pack + "'s entries (VOICE/GONE.WAV)\n")
            << label;

        const std::map<std::string, Bytes> before = coded_sounds(old_pack);
        const std::map<std::string, Bytes> after = coded_sounds(new_pack);
        const std::map<std::string, Bytes> recoded = coded_sounds(fresh_pack);
        ASSERT_EQ(after.size(), 6u) << label;
        EXPECT_EQ(table_of(read_file(new_pack)), table_of(read_file(fresh_pack))) << label;
        for (const auto& [name, bytes] : after) {
            if (name == "SOUND/CHANGED.WAV" || name == "VOICE/NEW.WAV") {
                EXPECT_EQ(bytes, recoded.at(name)) << label << " " << name;
                EXPECT_NE(bytes, before.count(name) ? before.at(name) : Bytes()) << label << " " << name;
            } else {
                EXPECT_EQ(bytes, before.at(name)) << label << " " << name;
            }
        }
        EXPECT_EQ(after.count("VOICE/GONE.WAV"), 0u);

        // The old pack may be the new one: it is read whole before anything is written.
        const ProcessResult in_place = modded.run(std::vector<std::string>{"--reuse", old_pack}, old_pack);
        std::vector<std::string> again = coding;
        again.insert(again.begin(), {"--reuse", new_pack});
        ASSERT_EQ(modded.run(again, old_pack).status, 0) << label;
        EXPECT_EQ(read_file(old_pack), read_file(new_pack)) << label;
        EXPECT_EQ(in_place.status, 0);
    }
}

// A modder who keeps the WAV files a --best pack was made from repacks with
// --reuse: every --best code of an untouched file stays, whether the repack
// searches or not, and an edited file is coded afresh. An old plain pack's
// codes are no better than the plain coder's: --best searches those sounds.
TEST(RoundTrip, ReuseFromTheSourcesKeepsWhatIsBetterThanPlain) {
    const std::vector<int16_t> level = noisy_tone(6000, 2.9, 12000, 11);
    const std::vector<int16_t> trim = noisy_tone(5000, 4.1, 9000, 12);
    Game game;
    game.add("SOUND/NATIVE.WAV", pcm_wav(1, 22050, 16, samples16(noisy_tone(7000, 3.7, 15000, 13))));
    game.add("SOUND/WIDE.WAV", pcm_wav(2, 44100, 16, samples16(noisy_tone(9000, 1.3, 11000, 14))));
    game.add("SOUND/EIGHT.WAV", pcm_wav(1, 44100, 8, [] {
                 Bytes bytes;
                 for (int16_t v : noisy_tone(4000, 6.3, 20000, 15)) {
                     bytes.push_back(static_cast<uint8_t>((v >> 8) + 128));
                 }
                 return bytes;
             }()));
    game.add("VOICE/LEVEL.WAV", pcm_wav(1, 22050, 16, samples16(level)));
    game.add("VOICE/TRIM.WAV", pcm_wav(1, 22050, 16, samples16(trim)));
    const std::string best_pack = game.root / "BEST.PAK";
    const std::string plain_pack = game.root / "PLAIN.PAK";
    ASSERT_EQ(game.run({"--best"}, best_pack).status, 0);
    ASSERT_EQ(game.run({}, plain_pack).status, 0);

    // The old plain pack's codes are what the plain coder gives: searched again.
    const std::string searched = game.root / "SEARCHED.PAK";
    const ProcessResult from_plain = game.run({"--best", "--reuse", plain_pack}, searched);
    EXPECT_EQ(from_plain.err,
              "reused 0 of 5 sounds from " + plain_pack +
                  "\ncoded afresh: 5 (SOUND/EIGHT.WAV, SOUND/NATIVE.WAV, SOUND/WIDE.WAV, VOICE/LEVEL.WAV, "
                  "VOICE/TRIM.WAV)\n");
    EXPECT_EQ(read_file(searched), read_file(best_pack));

    // 1 dB quieter, and the last 100 samples cut.
    std::vector<int16_t> quieter;
    for (int16_t v : level) quieter.push_back(static_cast<int16_t>(std::lround(v * 0.8912509)));
    game.add("VOICE/LEVEL.WAV", pcm_wav(1, 22050, 16, samples16(quieter)));
    game.add("VOICE/TRIM.WAV", pcm_wav(1, 22050, 16, samples16(std::vector<int16_t>(trim.begin(), trim.end() - 100))));
    const std::map<std::string, Bytes> best = coded_sounds(best_pack);
    for (const std::vector<std::string>& coding : {std::vector<std::string>{}, std::vector<std::string>{"--best"}}) {
        const std::string label = coding.empty() ? "plain" : "--best";
        const std::string fresh_pack = game.root / "FRESH.PAK";
        const std::string new_pack = game.root / "NEW.PAK";
        ASSERT_EQ(game.run(coding, fresh_pack).status, 0);
        std::vector<std::string> reuse = coding;
        reuse.insert(reuse.end(), {"--reuse", best_pack, "--jobs", "2"});
        const ProcessResult result = game.run(reuse, new_pack);
        EXPECT_EQ(result.status, 0) << label;
        EXPECT_EQ(result.out, "5 sounds, 0.1 MB of WAV into 0.0 MB\n") << label;
        EXPECT_EQ(result.err,
                  "reused 3 of 5 sounds from " + best_pack + "\ncoded afresh: 2 (VOICE/LEVEL.WAV, VOICE/TRIM.WAV)\n")
            << label;
        const std::map<std::string, Bytes> fresh = coded_sounds(fresh_pack);
        for (const auto& [name, bytes] : coded_sounds(new_pack)) {
            const bool edited = name == "VOICE/LEVEL.WAV" || name == "VOICE/TRIM.WAV";
            EXPECT_EQ(bytes, edited ? fresh.at(name) : best.at(name)) << label << " " << name;
            EXPECT_NE(bytes, edited ? best.at(name) : Bytes()) << label << " " << name;
        }
    }
}

// Each sound is offered the old entry of its exact name, the n-th file of a
// name its n-th entry, each entry once; an entry is kept only for a sound of
// its length.
TEST(RoundTrip, ReuseMatchesEntriesByNameInWalkOrder) {
    TempFolder folder;
    PackBuilder builder;
    const Sounds sounds = {{"SOUND/DOOR.WAV", {1, 2, 3}},
                           {"SOUND/DOO.WAV", {4}},
                           {"SOUND/DOOR.WAV", {5, 6}},
                           {"VOICE/DOOR.WAV", {700, 700, 700, 700}}};
    for (const auto& [name, samples] : sounds) {
        ASSERT_EQ(add_sound(builder, name, code_sound(samples, ImaCoder::plain)), AddResult::added);
    }
    ASSERT_TRUE(write_pack(builder, folder / "OLD.PAK"));
    ReusedPack reused;
    ASSERT_EQ(load_reused_pack(folder / "OLD.PAK", reused), std::nullopt);

    constexpr uint32_t NONE = UINT32_MAX;
    const struct {
        const char* name;
        uint32_t samples;  // of the entry taken
    } takes[] = {
        {"SOUND/DOOR.WA", NONE}, {"SOUND/DOOR.WAV", 3},   {"SOUND/DOOR.WAVE", NONE},
        {"sound/doo.wav", NONE}, {"SOUND/DOOR.WAV", 2},   {"SOUND/DOOR.WAV", NONE},
        {"SOUND/DOO.WAV", 1},    {"SOUND/DOO.WAV", NONE}, {"VOICE/DOOR.WAV", 4},
    };
    for (const auto& take : takes) {
        const PackEntry* entry = take_reused_entry(reused, take.name);
        EXPECT_EQ(entry ? entry->samples : NONE, take.samples) << take.name;
    }

    // A constant sound decodes exactly: kept for its own samples, not for one sample more or less.
    const PackEntry& voice = reused.pack.check.entries.back();
    ASSERT_EQ(voice.name, "VOICE/DOOR.WAV");
    for (size_t length : {3, 4, 5}) {
        const MonoSamples samples(length, 700);
        std::optional<CodedSound> plain;
        const std::optional<CodedSound> kept = keep_reused_entry(reused, voice, {samples, samples}, plain);
        EXPECT_EQ(kept.has_value(), length == 4) << length;
        if (kept) {
            EXPECT_EQ(kept->samples, 4u);
            EXPECT_EQ(kept->bytes, Bytes(reused.pack.image.begin() + voice.offset,
                                         reused.pack.image.begin() + voice.offset + voice.size));
        }
    }
}

// The sounds of a game whose old pack was made with --best --convert, so
// that its codes of an untouched file are worth keeping: four effects
// in the plain run's format, named in mixed case so that walk order
// (Step, Wind, bell, door) is not name order, and six voice lines at
// 48000 Hz and 24 bits, which only --convert takes.
void add_sounds_of_a_converted_pack(const Game& game) {
    uint32_t seed = 1;
    for (const char* name : {"SOUND/Step.wav", "SOUND/Wind.wav", "SOUND/bell.wav", "SOUND/door.wav"}) {
        game.add(name, pcm_wav(1, 22050, 16, samples16(noisy_tone(1500, 2.0 + seed, 9000, seed))));
        ++seed;
    }
    for (int line = 1; line <= 6; ++line) game.add("VOICE/line" + std::to_string(line) + ".wav", line_at_48000(seed++));
}

// What --reuse says after the summary of a repack gone wrong in the ways
// modders' repacks go: which sounds kept their codes, which were coded
// afresh, and which old entries the new pack lost, with what the run knows of why.
TEST(RoundTrip, ReuseTellsWhatARepackLost) {
    const std::vector<std::string> plain, convert = {"--convert", "--jobs", "3"};
    const struct Case {
        const char* what;
        void (*change)(const Game&);
        std::vector<std::string> options;
        std::string (*story)(const std::string& old_pack);
        size_t entries;
    } cases[] = {
        {"nothing changed", [](const Game&) {}, convert,
         [](const std::string& old) { return "reused 10 of 10 sounds from " + old + "\n"; }, 10},
        {"--convert forgotten: every voice line skipped", [](const Game&) {}, plain,
         [](const std::string& old) {
             return "reused 4 of 4 sounds from " + old + "\n" + "not in the new pack: 6 of " + old +
                    "'s entries (VOICE/LINE1.WAV, VOICE/LINE2.WAV, VOICE/LINE3.WAV, "
                    "VOICE/LINE4.WAV, VOICE/LINE5.WAV and 1 more); 6 of them were skipped here (--convert takes 6)\n";
         },
         4},
        {"--convert forgotten, a line removed: five names, no more",
         [](const Game& game) { std::filesystem::remove(game.path("VOICE/line6.wav")); }, plain,
         [](const std::string& old) {
             return "reused 4 of 4 sounds from " + old + "\n" + "not in the new pack: 6 of " + old +
                    "'s entries (VOICE/LINE1.WAV, VOICE/LINE2.WAV, VOICE/LINE3.WAV, "
                    "VOICE/LINE4.WAV, VOICE/LINE5.WAV and 1 more); 5 of them were skipped here (--convert takes 5)\n";
         },
         4},
        // A file no option takes, of an old entry's name and of none.
        {"--convert forgotten, a line damaged, a new file skipped",
         [](const Game& game) {
             game.add("VOICE/line2.wav", {'n', 'o'});
             game.add("VOICE/new.wav", line_at_48000(99));
         },
         plain,
         [](const std::string& old) {
             return "reused 4 of 4 sounds from " + old + "\n" + "not in the new pack: 6 of " + old +
                    "'s entries (VOICE/LINE1.WAV, VOICE/LINE2.WAV, VOICE/LINE3.WAV, "
                    "VOICE/LINE4.WAV, VOICE/LINE5.WAV and 1 more); 6 of them were skipped here (--convert takes 5)\n";
         },
         4},
        {"a line damaged, a new file, with --convert",
         [](const Game& game) {
             game.add("VOICE/line2.wav", {'n', 'o'});
             game.add("VOICE/new.wav", line_at_48000(99));
         },
         convert,
         [](const std::string& old) {
             return "reused 9 of 10 sounds from " + old + "\n" + "coded afresh: 1 (VOICE/NEW.WAV)\n" +
                    "not in the new pack: 1 of " + old + "'s entries (VOICE/LINE2.WAV); 1 of them was skipped here\n";
         },
         10},
        {"one sound edited",
         [](const Game& game) {
             game.add("SOUND/door.wav", pcm_wav(1, 22050, 16, samples16(noisy_tone(1500, 9.5, 9000, 50))));
         },
         convert,
         [](const std::string& old) {
             return "reused 9 of 10 sounds from " + old + "\n" + "coded afresh: 1 (SOUND/DOOR.WAV)\n";
         },
         10},
        {"a sound removed, another renamed",
         [](const Game& game) {
             std::filesystem::remove(game.path("SOUND/bell.wav"));
             std::filesystem::rename(game.path("SOUND/Wind.wav"), game.path("SOUND/gust.wav"));
         },
         convert,
         [](const std::string& old) {
             return "reused 8 of 9 sounds from " + old + "\n" + "coded afresh: 1 (SOUND/GUST.WAV)\n" +
                    "not in the new pack: 2 of " + old + "'s entries (SOUND/BELL.WAV, SOUND/WIND.WAV)\n";
         },
         9},
        // Named in name order, not walk order.
        {"every sound edited",
         [](const Game& game) {
             for (const char* name : {"SOUND/Step.wav", "SOUND/Wind.wav", "SOUND/bell.wav", "SOUND/door.wav"}) {
                 game.add(name, pcm_wav(1, 22050, 16, samples16(noisy_tone(1400, 7.0, 5000, 60))));
             }
             for (int line = 1; line <= 6; ++line) {
                 game.add("VOICE/line" + std::to_string(line) + ".wav", line_at_48000(line + 20));
             }
         },
         convert,
         [](const std::string& old) {
             return "reused 0 of 10 sounds from " + old + "\n" +
                    "coded afresh: 10 (SOUND/BELL.WAV, SOUND/DOOR.WAV, SOUND/STEP.WAV, SOUND/WIND.WAV, VOICE/LINE1.WAV "
                    "and 5 more)\n";
         },
         10},
    };
    for (const Case& c : cases) {
        Game game;
        add_sounds_of_a_converted_pack(game);
        const std::string old_pack = game.root / "OLD.PAK";
        ASSERT_EQ(game.run({"--best", "--convert"}, old_pack).status, 0) << c.what;
        c.change(game);
        expect_reuse_story(game, c.options, old_pack, c.story(old_pack), c.entries, c.what);
    }
}

// An old pack that can't be relied on says what it is, and the run stops
// before it writes anything: the output stays as it was, with nothing beside it.
// A plain pack's untouched sound is coded again to the very codes it had:
// it counts as reused, so only what changed is named as coded afresh.
TEST(RoundTrip, ASoundCodedAgainToItsOwnCodesCountsAsReused) {
    Game game;
    for (const char* name : {"SOUND/a.wav", "SOUND/b.wav", "VOICE/c.wav"}) {
        game.add(name, pcm_wav(1, 22050, 16, samples16(noisy_tone(3000, 9.0, 8000, name[6]))));
    }
    ASSERT_EQ(game.run().status, 0);
    const std::string again = game.root / "AGAIN.PAK";
    ProcessResult result = game.run({"--reuse", game.pack}, again);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "reused 3 of 3 sounds from " + game.pack + "\n");
    EXPECT_EQ(read_file(again), read_file(game.pack));

    game.add("SOUND/b.wav", pcm_wav(1, 22050, 16, samples16(noisy_tone(3000, 5.0, 8000, 9))));
    result = game.run({"--reuse", game.pack}, again);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "reused 2 of 3 sounds from " + game.pack + "\ncoded afresh: 1 (SOUND/B.WAV)\n");
}

TEST(RoundTrip, AnOldPackThatCantBeReadOrFailsTheCheckStopsTheRun) {
    Game game;
    game.add("SOUND/A.WAV", mono16(100));
    ASSERT_EQ(game.run().status, 0);
    const Bytes good = read_file(game.pack);
    Bytes damaged = good;
    damaged[16 + 36 + 2] = 5;  // the first block's step index
    Bytes twice_damaged = damaged;
    twice_damaged.insert(twice_damaged.end(), 4, 0);  // and bytes that belong to no sound
    const Bytes header_only(good.begin(), good.begin() + 12);
    const std::string folder = game.root / "OLD";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder + "/FOLDER.PAK");
    using Says = std::string (*)(const std::string& old_pack);
    const Says cant_read = [](const std::string& p) { return "can't read " + p; };
    const Says not_a_pack = [](const std::string& p) { return p + " is not a sound pack"; };
    const struct {
        const char* name;
        std::optional<Bytes> bytes;  // none: made above, or nothing there
        Says says;
    } cases[] = {
        {"MISSING.PAK", std::nullopt, cant_read},
        {"FOLDER.PAK", std::nullopt, cant_read},
        {"EMPTY.PAK", Bytes{}, not_a_pack},
        {"A.WAV", read_file(game.path("SOUND/A.WAV")), not_a_pack},
        {"SHORT.PAK", header_only, not_a_pack},
        {"DAMAGED.PAK", damaged,
         [](const std::string& p) { return p + " is damaged: 1 problem (tonepak check " + p + " shows it)"; }},
        {"TWICE.PAK", twice_damaged,
         [](const std::string& p) { return p + " is damaged: 2 problems (tonepak check " + p + " shows them)"; }},
    };
    const Bytes old = {'o', 'l', 'd'};
    const std::string out = game.root / "OUT.PAK";
    for (const auto& c : cases) {
        const std::string old_pack = folder + "/" + c.name;
        if (c.bytes) write_file(old_pack, *c.bytes);
        write_file(out, old);
        const ProcessResult result = game.run({"--reuse", old_pack}, out);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, c.says(old_pack) + "\n") << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(read_file(out), old) << c.name;
    }
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"OLD", "OUT.PAK", "SOUND.PAK", "USA"}));
}

// Each entry's SNR as tonepak compare prints it.
std::map<std::string, double> compared(const std::string& pack, const std::string& usa) {
    const ProcessResult result = run_process({TONEPAK_PATH, "compare", pack, usa});
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, double> snr;
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);  // the heading
    // Rows hold a number and a name; the line that starts with "median" sums them up and ends the
    // list.
    while (std::getline(lines, line) && line.rfind("median", 0) != 0) {
        std::istringstream fields(line);
        double value = 0;
        std::string name;
        fields >> value >> name;
        snr[name] = value;
    }
    return snr;
}

// The sharp edges at 44100 Hz where the search on the low-passed signal alone
// decoded farther from it than the plain run's pair average did.
TEST(RoundTrip, BestIsNeverBelowPlainAsCompareMeasuresIt) {
    Game game;
    std::vector<int16_t> click(2000, 0);
    // One full-scale sample, then silence: the steepest drop that can be made from 32767 to 0.
    click[0] = 32767;
    game.add("SOUND/CLICK.WAV", pcm_wav(1, 44100, 16, samples16(click)));
    game.add("SOUND/NYQUIST.WAV", pcm_wav(1, 44100, 16, samples16(full_scale_square(3000, 1))));
    game.add("SOUND/EDGE.WAV", pcm_wav(1, 44100, 16, samples16(full_scale_square(3000, 600))));
    game.add("VOICE/LINE.WAV", pcm_wav(2, 44100, 16, samples16(noisy_tone(8000, 3.1, 14000, 7))));
    ASSERT_EQ(game.run({}, game.root / "PLAIN.PAK").status, 0);
    ASSERT_EQ(game.run({"--best"}, game.root / "BEST.PAK").status, 0);
    const std::map<std::string, double> plain = compared(game.root / "PLAIN.PAK", game.usa);
    const std::map<std::string, double> best = compared(game.root / "BEST.PAK", game.usa);
    // With four names in both maps, the loop below can't pass by having nothing to compare.
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(best.size(), 4u);
    // The values are read back from the printed table, so a difference too small to be printed
    // counts as equal.
    for (const auto& [name, snr] : plain) EXPECT_GE(best.at(name), snr) << name;
}

}  // namespace
