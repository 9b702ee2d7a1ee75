// tonepak report: the figures it puts into the page and where it writes the page.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "game_folder.h"
#include "report_page.h"
#include "test_signals.h"
#include "tonepak/compare.h"
#include "tonepak/report.h"
#include "tonepak_run.h"
#include "wav/sound_input.h"

namespace {

// Checks the report at two depths. The first tests call measure_levels, fnv1a32_samples,
// duration_ratio, level_difference_db and is_flagged directly with small hand-made sounds. The
// later ones build packs in temporary folders, run the tonepak command on them and read figures
// back from the page's JSON through report_data and json_field. Expected values are worked out
// here from the samples, with plain_decoded standing in for what the pack's coded sound decodes
// to. The last tests cover refusals, what --force may overwrite, and how names are escaped. Each
// test makes its own folders, so none depends on another.
const double INF = std::numeric_limits<double>::infinity();

// Levels are relative to 32768, the largest magnitude a 16-bit sample can have: 16384 gives
// 20·log10(0.5), about -6.02 dB. Sounds that are empty or all zero have no finite level and give
// minus infinity.
TEST(Report, LevelsOfASound) {
    struct Case {
        MonoSamples samples;
        double peak_dbfs;
        double rms_dbfs;
        uint64_t clipped;
    };
    // The clipped count takes only the two extreme values: 32767 and -32768 count, -32767 and
    // 32766 don't. In the fourth case one -32768 among four samples has a mean square of 32768²/4,
    // so its RMS is half of full scale while its peak is 0 dB.
    const Case cases[] = {
        {{}, -INF, -INF, 0},
        {{0, 0, 0}, -INF, -INF, 0},
        {{16384, -16384}, 20 * std::log10(0.5), 20 * std::log10(0.5), 0},
        {{-32768, 0, 0, 0}, 0.0, 20 * std::log10(0.5), 1},
        {{32767, -32768, 32767, 100},
         0.0,
         20 * std::log10(std::sqrt((2.0 * 32767 * 32767 + 32768.0 * 32768 + 10000) / 4) / 32768),
         3},
        {{-32767, 32766},
         20 * std::log10(32767 / 32768.0),
         20 * std::log10(std::sqrt((32767.0 * 32767 + 32766.0 * 32766) / 2) / 32768),
         0},
    };
    for (const Case& c : cases) {
        const SoundLevels levels = measure_levels(c.samples);
        // Length is samples over a fixed rate of 22050 per second, so the empty sound lasts 0
        // seconds.
        EXPECT_DOUBLE_EQ(levels.seconds, c.samples.size() / 22050.0);
        // Two infinities of the same sign compare equal here, so the silent cases need no branch
        // of their own.
        EXPECT_DOUBLE_EQ(levels.peak_dbfs, c.peak_dbfs) << c.samples.size();
        EXPECT_DOUBLE_EQ(levels.rms_dbfs, c.rms_dbfs) << c.samples.size();
        EXPECT_EQ(levels.clipped, c.clipped) << c.samples.size();
    }
}

TEST(Report, ChecksumIsFnv1aOfTheLittleEndianSamples) {
    // Nothing hashed leaves FNV-1a's 32-bit starting value.
    EXPECT_EQ(fnv1a32_samples({}), 2166136261u);
    EXPECT_EQ(fnv1a32_samples({1, -1}), 586387674u);  // bytes 01 00 FF FF
    // The bytes are 01 00 00 00 against 00 01 00 00: the same values in other places, so a sum
    // that ignored byte order would not tell them apart.
    EXPECT_NE(fnv1a32_samples({1, 0}), fnv1a32_samples({256, 0}));
}

// The ratio is new length over old, and the level is new minus old in dB. A pair is flagged when
// the ratio is more than 0.25 away from 1 or the level differs by more than 6 dB either way.
TEST(Report, TwoVoiceSetsFlagLengthAndLevel) {
    struct Case {
        std::vector<int16_t> old_samples;
        std::vector<int16_t> new_samples;
        double ratio;
        double level;
        bool flagged;
    };
    // Doubling the samples is 6.02 dB, just over the limit; 1000 to 1995 is about 5.999 dB, just
    // under it.
    const double six_db = 20 * std::log10(2.0);
    // The last cases fix what would otherwise be 0/0 or infinity minus infinity: two empty sounds
    // have ratio 1, and two silent ones differ by 0 dB. Sound where there was silence is
    // infinitely louder, and so flagged.
    const Case cases[] = {
        {{1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000, 1000}, 1.25, 0, false},  // a quarter longer: at the edge
        {{1000, 1000, 1000, 1000}, {1000, 1000, 1000}, 0.75, 0, false},
        {{1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000, 1000, 1000}, 1.5, 0, true},
        {{1000, 1000, 1000, 1000}, {1000, 1000}, 0.5, 0, true},
        {{1000}, {2000}, 1, six_db, true},  // 6.02 dB louder
        {{2000}, {1000}, 1, -six_db, true},
        {{1000}, {1995}, 1, 20 * std::log10(1.995), false},
        {{0, 0}, {0, 0}, 1, 0, false},
        {{0}, {1000}, 1, INF, true},
        {{}, {}, 1, 0, false},
        {{}, {5}, INF, INF, true},
    };
    for (const Case& c : cases) {
        const double ratio =
            duration_ratio(static_cast<uint32_t>(c.old_samples.size()), static_cast<uint32_t>(c.new_samples.size()));
        const double level = level_difference_db(measure_levels(c.old_samples), measure_levels(c.new_samples));
        EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.old_samples.size() << " " << c.new_samples.size();
        // Equality comes first for the infinite cases: infinity minus infinity is NaN, which is
        // never below the tolerance. The tolerance absorbs rounding in the finite ones.
        EXPECT_TRUE(level == c.level || std::fabs(level - c.level) < 1e-9) << level << " " << c.level;
        EXPECT_EQ(is_flagged(ratio, level), c.flagged) << c.old_samples.size() << " " << c.new_samples.size();
    }
}

TEST(Report, PageFiguresOfAPackAgainstItsFolder) {
    Game game;
    std::vector<int16_t> tone(3000);
    // A fast, loud wave that the coder can't follow exactly, so its SNR is finite and the worst of
    // the set. It stays within ±20000 and clips nowhere.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(20000 * std::sin(i / 2.0));
    struct Sound {
        const char* file;
        std::vector<int16_t> samples;
        // Figures as JSON text, to compare with what json_field cuts out of the page. JSON has no
        // infinite number, so infinities are quoted strings. An empty peak means it isn't checked.
        std::string snr, peak, clipped;
    };
    // Equal samples decode exactly: the figures are the source's own.
    const Sound sounds[] = {
        {"SOUND/full.wav", std::vector<int16_t>(5, 32767), "\"inf\"", json_number(20 * std::log10(32767 / 32768.0)),
         "5"},
        {"SOUND/low.wav", std::vector<int16_t>(3, -32768), "\"inf\"", "0", "3"},
        {"SOUND/half.wav", std::vector<int16_t>(4, 16384), "\"inf\"", json_number(20 * std::log10(0.5)), "0"},
        {"VOICE/quiet.wav", std::vector<int16_t>(10, 0), "\"inf\"", "\"-inf\"", "0"},
        {"VOICE/tone.wav", tone, json_number(snr_db(tone, plain_decoded(tone))), "", "0"},
    };
    for (const Sound& sound : sounds) game.add(sound.file, pcm_wav(1, 22050, 16, samples16(sound.samples)));
    game.add("VOICE/gone.wav", mono16(7));
    ASSERT_EQ(game.run().status, 0);
    // Removed only after packing, so the pack holds an entry whose source can't be found.
    std::filesystem::remove(game.path("VOICE/gone.wav"));

    const std::string page = game.root / "report.html";
    const ProcessResult result = tonepak({"report", game.pack, game.usa, page});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // rfind from position 0 is a test for a prefix; what follows the comma is left open.
    EXPECT_EQ(result.out.rfind("wrote " + page + ", ", 0), 0u);
    const std::string data = report_data(page);
    for (const Sound& sound : sounds) {
        // The pack holds names in upper case: SOUND/full.wav is looked up as SOUND/FULL.WAV.
        // json_field takes the first matching key from this point on, so the name has to come
        // before the figures in its object.
        const std::string name = "{\"name\":" + json_string(upper_ascii(sound.file));
        EXPECT_EQ(json_field(data, name, "snr_db"), sound.snr) << sound.file;
        if (!sound.peak.empty()) {
            EXPECT_EQ(json_field(data, name, "peak_dbfs"), sound.peak) << sound.file;
        }
        EXPECT_EQ(json_field(data, name, "clipped"), sound.clipped) << sound.file;
        EXPECT_EQ(json_field(data, name, "source"), json_string(game.path(sound.file))) << sound.file;
        // The checksum is of the decoded samples, not the source's, since the page compares it
        // with what its own decoder gives.
        EXPECT_EQ(json_field(data, name, "fnv"), std::to_string(fnv1a32_samples(plain_decoded(sound.samples))))
            << sound.file;
    }
    // Without a source there is nothing to measure or play beside the entry, but its coded sound
    // is still in the page.
    EXPECT_EQ(json_field(data, "{\"name\":\"VOICE/GONE.WAV\"", "snr_db"), "null");
    EXPECT_EQ(json_field(data, "{\"name\":\"VOICE/GONE.WAV\"", "source_pcm"), "null");
    EXPECT_NE(json_field(data, "{\"name\":\"VOICE/GONE.WAV\"", "coded"), "null");

    // With --audio 2 only the two worst measured sounds carry their bytes: the tone, then the first exact one.
    const std::string small = game.root / "small.html";
    ASSERT_EQ(tonepak({"report", "--audio", "2", game.pack, game.usa, small}).status, 0);
    const std::string small_data = report_data(small);
    for (const Sound& sound : sounds) {
        // The std::string on one side makes this compare the text rather than two pointers.
        const bool kept = sound.file == std::string("VOICE/tone.wav") || sound.file == std::string("SOUND/full.wav");
        const std::string name = "{\"name\":" + json_string(upper_ascii(sound.file));
        // Both directions are checked: the kept sounds have their bytes, and the other listed ones
        // have null.
        EXPECT_EQ(json_field(small_data, name, "coded") == "null", !kept) << sound.file;
        EXPECT_EQ(json_field(small_data, name, "source_pcm") == "null", !kept) << sound.file;
    }
    EXPECT_LT(read_file(small).size(), read_file(page).size());
}

// A 48 kHz file only --convert packs: compare and report measure it only when
// told to read sources as --convert does, and then against what was coded.
TEST(Report, ConvertedSourcesAreMeasuredWithConvert) {
    Game game;
    std::vector<int16_t> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(i / 7.0));
    const Bytes wav = pcm_wav(1, 48000, 16, samples16(tone));
    game.add("VOICE/dub.wav", wav);
    ASSERT_EQ(game.run({"--convert"}, game.pack).status, 0);
    SoundSource source;
    // The source is read in the mode --convert uses, so the samples taken from it are those that
    // were coded, after conversion from 48 kHz. Measuring against them leaves the conversion
    // itself out of the SNR.
    ASSERT_EQ(open_sound(wav.data(), wav.size(), WavFormats::converted, source), SoundRefusal::none);
    const MonoSamples coded = sound_samples(source);
    const double snr = snr_db(coded, plain_decoded(coded));

    const ProcessResult plain = tonepak({"compare", game.pack, game.usa});
    // Without --convert the file doesn't count as a source, and with nothing measured there is no
    // median line.
    EXPECT_EQ(plain.out, "   SNR dB  NAME\nno source: VOICE/DUB.WAV\n");
    const ProcessResult converted = tonepak({"compare", "--convert", game.pack, game.usa});
    EXPECT_EQ(converted.status, 0) << converted.err;
    // The figure is nine characters wide to line up under the heading, and with one sound the
    // median is that sound's own SNR.
    EXPECT_EQ(converted.out, "   SNR dB  NAME\n" + format_text("%9.2f", snr) + "  VOICE/DUB.WAV\nmedian " +
                                 format_text("%.2f", snr) + " dB over 1 sound\n");

    const std::string page = game.root / "report.html";
    ASSERT_EQ(tonepak({"report", "--convert", game.pack, game.usa, page}).status, 0);
    // The page carries the unrounded figure, unlike the two decimals that compare prints.
    EXPECT_EQ(json_field(report_data(page), "{\"name\":\"VOICE/DUB.WAV\"", "snr_db"), json_number(snr));
}

TEST(Report, PageFiguresOfTwoVoiceSets) {
    TempFolder folder;
    TempFolder old_folder;
    TempFolder new_folder;
    // Sounds of equal samples, or of one sample, decode exactly, so the expected ratios and levels
    // can be worked out from these numbers. Each pack gets its own folder because make_pack names
    // both SOUND.PAK.
    const std::string old_pack = make_pack(old_folder, {{"VOICE/A.WAV", {1000, 1000, 1000, 1000}},
                                                        {"VOICE/B.WAV", {1000}},
                                                        {"VOICE/C.WAV", {}},
                                                        {"VOICE/GONE.WAV", {1}}});
    const std::string new_pack = make_pack(new_folder, {{"VOICE/A.WAV", {1000, 1000, 1000, 1000, 1000, 1000}},
                                                        {"VOICE/B.WAV", {1995}},
                                                        {"VOICE/C.WAV", {9}},
                                                        {"VOICE/NEW.WAV", {2}}});
    const std::string page = folder / "voices.html";
    const ProcessResult result = tonepak({"report", old_pack, new_pack, page});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string data = report_data(page);
    // Pairs and leftovers are given as positions in each pack's entry list. A goes from 4 samples
    // to 6, a ratio of 1.5; C goes from none to one, so both its figures are infinite. GONE and
    // NEW are each number 3 in their own pack. Matching one long string also fixes the order of
    // the pairs.
    EXPECT_NE(
        data.find(
            "\"pairs\":[{\"old\":0,\"new\":0,\"duration_ratio\":1.5,\"level_difference_db\":0,\"flagged\":true},\n"
            "{\"old\":1,\"new\":1,\"duration_ratio\":1,\"level_difference_db\":" +
            json_number(20 * std::log10(1.995)) +
            ",\"flagged\":false},\n"
            "{\"old\":2,\"new\":2,\"duration_ratio\":\"inf\",\"level_difference_db\":\"inf\",\"flagged\":true}],"
            "\"only_old\":[3],\"only_new\":[3]}"),
        std::string::npos)
        << data.substr(data.find("\"pairs\""));
    // The limits travel with the data; 0.25 is the distance from a ratio of 1, not a ratio.
    EXPECT_NE(data.find("\"thresholds\":{\"duration_ratio\":0.25,\"level_db\":6}"), std::string::npos);
}

TEST(Report, PageOfAPackAlone) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1000, -1000, 3}}, {"VOICE/B.WAV", {}}});
    const std::string page = folder / "alone.html";
    const ProcessResult result = tonepak({"report", pack, page});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("wrote " + page + ", ", 0), 0u) << result.out;
    const std::string data = report_data(page);
    // The text searched for opens the whole document, so this reads its top-level field, null when
    // no folder was given.
    EXPECT_EQ(json_field(data, "{\"mode\"", "usa"), "null");
    for (const char* name : {"{\"name\":\"SOUND/A.WAV\"", "{\"name\":\"VOICE/B.WAV\""}) {
        // A pack alone has nothing to be measured against, so these are null for the empty sound
        // and the other alike.
        EXPECT_EQ(json_field(data, name, "snr_db"), "null") << name;
        EXPECT_EQ(json_field(data, name, "source_pcm"), "null") << name;
        EXPECT_NE(json_field(data, name, "coded"), "null") << name;
    }
}

TEST(Report, NeverReplacesAPageUnlessForced) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1, 2, 3}}});
    const std::string page = folder / "page.html";
    // Contents no report could have, so any write to the file would show.
    write_file(page, {'o', 'l', 'd'});
    const ProcessResult kept = tonepak({"report", pack, pack, page});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.err, "tonepak: exists " + page + "\n");
    EXPECT_EQ(read_file(page), (Bytes{'o', 'l', 'd'}));
    const ProcessResult forced = tonepak({"report", "--force", pack, pack, page});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(report_data(page).find("\"name\":\"SOUND/A.WAV\""), std::string::npos);  // the page replaced
    // The exact listing also proves that neither the refused run nor the forced one left a
    // temporary file behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"SOUND.PAK", "page.html"}));

    // The parent folder doesn't exist, and the command reports that instead of creating it.
    const std::string nowhere = folder / "missing/page.html";
    const ProcessResult failed = tonepak({"report", pack, pack, nowhere});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "tonepak: can't write " + nowhere + ": no such file or directory\n");
    // A damaged pack is refused as by every other command, before anything is written.
    write_file(folder / "bad.pak", {'R', 'S', 'P'});
    const ProcessResult damaged = tonepak({"report", folder / "bad.pak", pack, folder / "bad.html"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_FALSE(std::filesystem::exists(fs_path(folder / "bad.html")));
}

// --force replaces a page, never a file the page is made from, whatever path leads to it.
TEST(Report, ForceNeverReplacesAnInput) {
    Game game;
    game.add("VOICE/HELLO.WAV", mono16(50));
    game.add("SOUND/rate.wav", pcm_wav(1, 48000, 16, samples16({1, 2})));  // skipped, but read
    ASSERT_EQ(game.run().status, 0);
    TempFolder other_folder;
    const std::string other = make_pack(other_folder, {{"VOICE/HELLO.WAV", {1, 2, 3}}});
    const std::string wav = game.path("VOICE/HELLO.WAV");
    const std::string skipped = game.path("SOUND/rate.wav");
    // A hard link is a second name for the same file, so comparing paths as text would not
    // recognise the WAV behind it.
    const std::string link = game.root / "link.html";
    std::filesystem::create_hard_link(fs_path(wav), fs_path(link));
    // The arguments are the inputs followed by the page path; out repeats that path for the
    // expected message. The cases cover a pack, a source WAV, a skipped file, a link, and either
    // pack of a two-pack report.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{game.pack, game.usa, game.pack}, game.pack},
        {{game.pack, game.usa, wav}, wav},
        {{game.pack, game.usa, skipped}, skipped},
        {{game.pack, game.usa, link}, link},
        {{game.pack, other, other}, other},
        {{game.pack, other, game.pack}, game.pack},
    };
    for (const auto& c : cases) {
        // For the link it is the WAV's bytes that must survive.
        const std::string target = c.out == link ? wav : c.out;
        const Bytes before = read_file(target);
        std::vector<std::string> arguments{"report", "--force"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = tonepak(arguments);
        EXPECT_EQ(result.status, 1) << c.out;
        EXPECT_EQ(result.out, "") << c.out;
        // The message names the path as it was given, so for the link it is the link's name, not
        // the WAV's.
        EXPECT_EQ(result.err, "tonepak: can't write " + c.out + ": the page is made from it\n");
        EXPECT_EQ(read_file(target), before) << c.out;
    }
}

// How often `part` stands in `text`, without overlaps.
size_t occurrences(const std::string& text, const std::string& part) {
    // The search resumes after the whole match, so "aa" stands twice in "aaaa", not three times.
    // An empty part would never move on, so it must not be passed.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Names are data: one that would end the data element, or open a comment in
// it that swallows the page's script, is written escaped.
TEST(ReportPage, NoNameEndsTheDataElement) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/<!--<SCRIPT>.WAV", {1, 2}}, {"VOICE/<SCRIPT SRC=X>", {3}}});
    // These names pass check, so the report has to cope with them in a valid pack.
    ASSERT_EQ(tonepak({"check", pack}).out, "ok\n");
    const std::string page = folder / "page.html";
    ASSERT_EQ(tonepak({"report", pack, pack, page}).status, 0);
    const Bytes bytes = read_file(page);
    std::string html(bytes.begin(), bytes.end());
    const std::string data = report_data(page);
    EXPECT_EQ(data.find('<'), std::string::npos) << data;
    EXPECT_NE(data.find("\"SOUND/\\u003c!--\\u003cSCRIPT>.WAV\""), std::string::npos) << data;
    // HTML tag names ignore case and the names here are in upper case, so the page is lowered
    // before counting. The cast matters because tolower is undefined for negative values other
    // than EOF, which bytes above 127 can be as plain char.
    for (char& c : html) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(occurrences(html, "</script"), 2u);  // the data's and the script's own
    // The slash keeps closing tags out of this count, so the two counts are independent and must
    // agree.
    EXPECT_EQ(occurrences(html, "<script"), 2u);
}

}  // namespace
