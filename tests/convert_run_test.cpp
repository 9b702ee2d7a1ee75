// End-to-end runs of tonebin --convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game_folder.h"
#include "ima/ima_adpcm.h"
#include "pack_table.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "wav/sound_input.h"
#include "wav_fixture.h"

namespace {

// Samples made in integers only, so every system writes the same files.
std::vector<int64_t> wave(size_t frames, uint32_t period, int64_t scale, int channels) {
    // Frames are interleaved. Each channel starts 7 steps later than the one before and has a
    // period 3 longer, so channels differ and a mix that drops or repeats one changes the result.
    // Scale is applied before the division by 32768, which keeps the low bits; at 2000000000 the
    // product needs 64 bits.
    std::vector<int64_t> out;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) out.push_back(integer_wave(i + 7 * c, period + 3 * c) * scale / 32768);
    }
    return out;
}

// One file of each kind --convert takes that the plain run skips, beside one it takes.
void add_every_format(const Game& game) {
    // Lengths are chosen to check the change to 22050 Hz: 4800 frames at 48000 Hz, 9600 at 96000
    // and 800 at 8000 each come to 2205 samples.
    game.add("SOUND/pcm24.wav", wav_of(fmt_body(1, 2, 48000, 24), samples_of(3, wave(4800, 40, 8000000, 2))));
    game.add("SOUND/pcm32.wav", wav_of(fmt_body(1, 1, 96000, 32), samples_of(4, wave(9600, 23, 2000000000, 1))));
    game.add("SOUND/float.wav", [] {
        std::vector<float> samples;
        // A wave value of 24576 becomes 786432 and then 1.5, beyond full scale. Dividing by a
        // power of two is exact, so the floats are the same on every system too.
        for (int64_t v : wave(3000, 31, 1 << 20, 1)) samples.push_back(static_cast<float>(v) / (1 << 19));  // clips
        return wav_of(fmt_body(3, 1, 192000, 32), floats32(samples));
    }());
    game.add("SOUND/alaw.wav", wav_of(fmt_body(6, 1, 8000, 8), samples_of(1, wave(800, 17, 255, 1))));
    game.add("SOUND/ulaw.wav", wav_of(fmt_body(7, 2, 11025, 8), samples_of(1, wave(900, 13, 255, 2))));
    game.add("VOICE/six.wav",
             wav_of(extensible_fmt_body(1, 6, 44100, 24, 20), samples_of(3, wave(4410, 50, 4000000, 6))));
    // 44101 Hz is one off a rate the plain run takes, so the ratio to 22050 Hz is not a simple
    // one. Its 2000 frames come to 999.98 samples, stored as 999.
    game.add("VOICE/odd.wav", wav_of(extensible_fmt_body(3, 8, 44101, 64, 64), floats64([] {
                                         std::vector<double> out;
                                         for (int64_t v : wave(2000, 61, 30000, 8)) {
                                             out.push_back(static_cast<double>(v) / 32768);
                                         }
                                         return out;
                                     }())));
    game.add("VOICE/plain.wav", pcm_wav(2, 44100, 16, samples16(stress_signal("speech-like", 3000))));
}

// Names are in pack order and upper case, whatever the case on disk. The format is judged before
// the rate: PCM24.WAV is at 48000 Hz, yet its reason is "not PCM".
const char* const SKIPPED_WITHOUT_CONVERT =
    "skipped SOUND/ALAW.WAV: not PCM\n"
    "skipped SOUND/FLOAT.WAV: not PCM\n"
    "skipped SOUND/PCM24.WAV: not PCM\n"
    "skipped SOUND/PCM32.WAV: not PCM\n"
    "skipped SOUND/ULAW.WAV: not PCM\n"
    "skipped VOICE/ODD.WAV: not PCM\n"
    "skipped VOICE/SIX.WAV: not PCM\n";

// Golden records: the same bytes on every system, this one and Windows alike
// (the suite runs under Wine too), for every number of jobs.
TEST(ConvertRun, EveryFormatGivesTheSamePackEverywhere) {
    struct Case {
        std::vector<std::string> options;
        uint64_t hash;
    };
    // The first two hashes must stay equal, as the number of jobs may not change a byte. Any
    // change to the filter, the coder or the pack layout shows up here as a new hash.
    const Case cases[] = {
        {{"--convert"}, 6275820184723824485ull},
        {{"--convert", "--jobs", "3"}, 6275820184723824485ull},
        {{"--best", "--convert"}, 17498015360415866372ull},
    };
    Game game;
    add_every_format(game);
    for (const Case& c : cases) {
        const ProcessResult result = game.run(c.options, game.pack);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "8 sounds, 0.3 MB of WAV into 0.0 MB\n");
        const Bytes pack = read_file(game.pack);
        EXPECT_EQ(fnv1a(pack), c.hash) << c.options.at(0);
        const std::vector<TableRow> table = table_of(pack);
        ASSERT_EQ(table.size(), 8u);
        // A length is frames * 22050 / rate, rounded down: FLOAT.WAV has 3000 * 22050 / 192000 =
        // 344.5, so 344. PLAIN.WAV holds 3000 values, which is 1500 stereo frames and 750 samples
        // after halving.
        const std::map<std::string, uint32_t> expected_samples = {
            {"SOUND/ALAW.WAV", 2205}, {"SOUND/FLOAT.WAV", 344}, {"SOUND/PCM24.WAV", 2205}, {"SOUND/PCM32.WAV", 2205},
            {"SOUND/ULAW.WAV", 1800}, {"VOICE/ODD.WAV", 999},   {"VOICE/PLAIN.WAV", 750},  {"VOICE/SIX.WAV", 2205}};
        // An entry with an unexpected name makes at() throw, which fails the test as well.
        for (const TableRow& row : table) EXPECT_EQ(row.samples, expected_samples.at(row.name)) << row.name;
    }
    const ProcessResult plain = game.run();
    EXPECT_EQ(plain.err, SKIPPED_WITHOUT_CONVERT);
    // The WAV total also counts skipped files: the one packed sound is about 6 kB, while all eight
    // together make the 0.3 MB.
    EXPECT_EQ(plain.out, "1 sounds, 0.3 MB of WAV into 0.0 MB\n");
}

// --convert changes nothing for a file the plain run takes: the bundled
// example's sounds keep their bytes, and its 48 kHz bell joins them.
TEST(ConvertRun, FilesThePlainRunTakesKeepTheirBytesBut44100Hz) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--best"}}) {
        TempFolder folder;
        std::vector<std::string> call = {TONEBIN_PATH};
        call.insert(call.end(), options.begin(), options.end());
        // The lambda works on a copy of call, so the paths stay out of it and --convert can still
        // be added in front of them for the second run.
        const ProcessResult plain = run_process([&] {
            auto c = call;
            c.push_back(TONEBIN_EXAMPLES);
            c.push_back(folder / "PLAIN.PAK");
            return c;
        }());
        call.push_back("--convert");
        const ProcessResult converted = run_process([&] {
            auto c = call;
            c.push_back(TONEBIN_EXAMPLES);
            c.push_back(folder / "CONVERTED.PAK");
            return c;
        }());
        EXPECT_EQ(plain.err, "skipped SOUND/BELL48K.WAV: not 22050 or 44100 Hz\n");
        EXPECT_EQ(converted.err, "");
        EXPECT_EQ(converted.out, "8 sounds, 0.9 MB of WAV into 0.1 MB\n");
        const Bytes plain_pack = read_file(folder / "PLAIN.PAK");
        const Bytes converted_pack = read_file(folder / "CONVERTED.PAK");
        // Entries are matched by name, because the bell gives the converted pack one more row and
        // the positions no longer agree.
        std::map<std::string, Bytes> converted_entries;
        for (const TableRow& row : table_of(converted_pack)) {
            converted_entries[row.name] = entry_bytes(converted_pack, row);
        }
        EXPECT_EQ(converted_entries.count("SOUND/BELL48K.WAV"), 1u);
        // Going through the plain pack's rows leaves the bell out, as it has nothing to be
        // compared with.
        for (const TableRow& row : table_of(plain_pack)) {
            // --best filters 44100 Hz anyway; the plain run averages pairs, and
            // --convert codes the filtered sound with the plain coder.
            const bool halved =
                row.name == "SOUND/DOOR1.WAV" || row.name == "SOUND/WIND.WAV" || row.name == "VOICE/REPLY.WAV";
            if (halved && options.empty()) {
                // The first six characters are the folder with its slash, such as "SOUND/". The
                // file names are spelled out because the table has them in upper case and the disk
                // in lower case, which matters where the file system tells them apart.
                const Bytes wav = read_file(std::string(TONEBIN_EXAMPLES) + "/" + row.name.substr(0, 6) +
                                            (row.name == "SOUND/DOOR1.WAV"  ? "door1.wav"
                                             : row.name == "SOUND/WIND.WAV" ? "wind.wav"
                                                                            : "reply.wav"));
                SoundSource sound;
                ASSERT_EQ(open_sound(wav.data(), wav.size(), WavFormats::plain, sound), SoundRefusal::none);
                const MonoSamples filtered = sound_samples(sound, Halving::filtered);
                // The encoder writes into memory the caller provides, so the buffer gets its full
                // coded size first.
                Bytes coded(ima_coded_size(filtered.size()));
                encode_ima_blocks(filtered.data(), filtered.size(), coded.data());
                EXPECT_EQ(converted_entries[row.name], coded) << row.name;
                // This shows that filtering and averaging really give different bytes for the
                // sound; otherwise the check above could pass with either of them.
                EXPECT_NE(converted_entries[row.name], entry_bytes(plain_pack, row)) << row.name;
            } else {
                // A name lacking in the converted pack gives empty bytes through operator[] and so
                // fails here.
                EXPECT_EQ(converted_entries[row.name], entry_bytes(plain_pack, row)) << row.name;
            }
        }
    }
}

// An extensible header around 16-bit PCM is the plain file's entry exactly.
TEST(ConvertRun, ExtensibleSixteenBitIsThePlainEntry) {
    const std::vector<int16_t> stereo = voice(9000, 3);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--convert"}, std::vector<std::string>{"--convert", "--best"}}) {
        Game game;
        game.add("SOUND/plain.wav", pcm_wav(2, 44100, 16, samples16(stereo)));
        game.add("SOUND/wrapped.wav", wav_of(extensible_fmt_body(1, 2, 44100, 16, 16), samples16(stereo)));
        const ProcessResult result = game.run(options, game.pack);
        EXPECT_EQ(result.status, 0);
        const Bytes pack = read_file(game.pack);
        const std::vector<TableRow> table = table_of(pack);
        ASSERT_EQ(table.size(), 2u);
        // 9000 values are 4500 stereo frames, halved to 2250 samples. Row 0 is PLAIN.WAV and row 1
        // WRAPPED.WAV.
        EXPECT_EQ(table[0].samples, 2250u);
        EXPECT_EQ(entry_bytes(pack, table[0]), entry_bytes(pack, table[1])) << options.size();
    }
}

// RF64 and BW64, which DAWs write for long takes: under --convert the entry
// of the same samples in a RIFF file; the plain run skips them as it always did.
TEST(ConvertRun, Rf64AndBw64PackLikeTheirRiffTwin) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 2, 48000, 24));
    const Bytes take = samples_of(3, wave(4800, 40, 8000000, 2));
    Game game;
    game.add("SOUND/riff.wav", riff({fmt, chunk("data", take)}));
    // Metadata after the data, as BW64 writers put it: read as sound, it would lengthen the entry.
    const std::string xml = "<ebuCoreMain>" + std::string(600, ' ') + "</ebuCoreMain>";
    const Bytes axml = chunk("axml", Bytes(xml.begin(), xml.end()));
    // The data chunk's own 32-bit size is all ones, which in RF64 means the real length, 28800
    // bytes here, is in ds64. A reader that ran on to the end of the file would take in over 600
    // more bytes, about 100 frames at 6 bytes each.
    game.add("SOUND/rf64.wav", riff64("RF64", {ds64_chunk(take.size()), fmt, chunk("data", take, 0xFFFFFFFF), axml}));
    game.add("SOUND/bw64.wav", riff64("BW64", {ds64_chunk(take.size()), fmt, chunk("data", take, 0xFFFFFFFF), axml}));
    const ProcessResult result = game.run({"--convert", "--strict"}, game.pack);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const Bytes pack = read_file(game.pack);
    const std::vector<TableRow> table = table_of(pack);
    ASSERT_EQ(table.size(), 3u);
    // Rows are sorted by name, so BW64 and RF64 come first and the RIFF twin they are held against
    // is last.
    EXPECT_EQ(table[2].name, "SOUND/RIFF.WAV");
    EXPECT_EQ(table[2].samples, 2205u);
    EXPECT_EQ(entry_bytes(pack, table[0]), entry_bytes(pack, table[2]));
    EXPECT_EQ(entry_bytes(pack, table[1]), entry_bytes(pack, table[2]));
    const ProcessResult plain = game.run();
    EXPECT_EQ(
        plain.err,
        "skipped SOUND/BW64.WAV: not a WAV\nskipped SOUND/RF64.WAV: not a WAV\nskipped SOUND/RIFF.WAV: not PCM\n");
}

TEST(ConvertRun, ReuseTakesConvertedSoundsBack) {
    Game game;
    add_every_format(game);
    ASSERT_EQ(game.run({"--convert"}, game.pack).status, 0);
    // The second run writes to a path of its own, as game.pack is both the source for --reuse and
    // the pack to compare with.
    const std::string again = game.root / "AGAIN.PAK";
    const ProcessResult result = game.run({"--reuse", game.pack, "--convert", "--jobs", "2"}, again);
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole file must match, table included, though this run uses two jobs and the first gave
    // no number.
    EXPECT_EQ(read_file(again), read_file(game.pack));
}

}  // namespace
