// End-to-end runs of the built tonepak on packs made in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "ima/ima_adpcm.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonepak_run.h"
#include "wav/sound_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Tonepak, ListsChecksAndExtractsWhatTonebinWrote) {
    TempFolder folder;
    const std::vector<int16_t> voice = ramp(2050, 37);
    const std::string pack =
        make_pack(folder, {{"VOICE/HI.WAV", voice}, {"SOUND/B \x7F.WAV", {5}}, {"SOUND/A.WAV", {}}});

    const ProcessResult check = tonepak({"check", pack});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok\n");

    const ProcessResult list = tonepak({"list", pack});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              "NAME                         OFFSET       SIZE    SAMPLES   SECONDS\n"
              "SOUND/A.WAV                    1160          0          0     0.000\n"
              "SOUND/B \\x7F.WAV               1156          4          1     0.000\n"
              "VOICE/HI.WAV                    124       1032       2050     0.093\n"
              "3 entries, 2051 samples, 0.093 s, 1160 bytes\n");

    const ProcessResult extract = tonepak({"extract", pack, folder / "out"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.out, "extracted 3 sounds into " + (folder / "out") + "\n");
    // Each file is a WAV that tonebin accepts, holding the coder's own track.
    std::vector<int16_t> track(voice.size());
    Bytes coded(ima_coded_size(voice.size()));
    encode_ima_blocks(voice.data(), voice.size(), coded.data(), track.data());
    const struct {
        const char* file;
        std::vector<int16_t> samples;
    } expected[] = {{"out/VOICE/HI.WAV", track}, {"out/SOUND/B \x7F.WAV", {5}}, {"out/SOUND/A.WAV", {}}};
    for (const auto& e : expected) {
        const Bytes wav = read_file(folder / e.file);
        SoundSource sound;
        ASSERT_EQ(open_sound(wav.data(), wav.size(), WavFormats::plain, sound), SoundRefusal::none) << e.file;
        EXPECT_EQ(sound.layout.rate, 22050u);
        EXPECT_EQ(sound_samples(sound), e.samples) << e.file;
    }
}

// The good pack that each damage is done to: table A (1 sample), B (4 samples,
// odd code count), C (0 samples), data B then A.
// Offsets: data at 124; B 124..131 (6 bytes + 2 fill), A 132..135; C at 136; file 136 bytes.
Bytes good_pack(const TempFolder& folder) {
    return read_file(
        make_pack(folder, {{"SOUND/B.WAV", {1000, 1100, 900, 1000}}, {"SOUND/A.WAV", {7}}, {"SOUND/C.WAV", {}}}));
}

constexpr size_t ENTRY_A = 16, ENTRY_B = 52, ENTRY_C = 88, DATA_B = 124;

TEST(Tonepak, CheckNamesEveryKindOfDamage) {
    TempFolder folder;
    ASSERT_EQ(good_pack(folder).size(), 136u);
    struct Damage {
        const char* problem;
        size_t problem_count;  // with the ones that follow from it, and no spurious ones
        std::function<void(Bytes&)> apply;
    };
    const Damage damages[] = {
        {"table offset is 20, not 16", 1, [](Bytes& p) { write_u32le(&p[8], 20); }},
        {"data offset is 128, not 124 for 3 entries", 1, [](Bytes& p) { write_u32le(&p[12], 128); }},
        {"table of 4 entries runs past the end of the 136-byte file", 2, [](Bytes& p) { write_u32le(&p[4], 4); }},
        {"name is not zero-terminated within 24 bytes", 1,
         [](Bytes& p) { std::fill(&p[ENTRY_C], &p[ENTRY_C + 24], 'X'); }},
        {"non-zero byte after the name's terminator", 1, [](Bytes& p) { p[ENTRY_A + 20] = 1; }},
        {"empty name", 1, [](Bytes& p) { std::fill(&p[ENTRY_A], &p[ENTRY_A + 24], 0); }},
        {"out of order after \"SOUND/B.WAV\"", 1,
         [](Bytes& p) { std::swap_ranges(&p[ENTRY_A], &p[ENTRY_B], &p[ENTRY_B]); }},
        {"offset 133 is not a multiple of 4", 3, [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 133); }},
        {"data at 136, 4 bytes, lies outside the data region", 2, [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 136); }},
        {"data at 100, 4 bytes, lies outside the data region", 2, [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 100); }},
        {"size is 5, but 1 sample takes 4 bytes", 3, [](Bytes& p) { write_u32le(&p[ENTRY_A + 28], 5); }},
        {"block 0 has step index 89", 1, [](Bytes& p) { p[DATA_B + 2] = 89; }},
        {"block 0 has a non-zero reserved byte", 1, [](Bytes& p) { p[DATA_B + 3] = 1; }},
        {"block 0 has a non-zero pad nibble", 1, [](Bytes& p) { p[DATA_B + 5] |= 0x10; }},
        {"fill after the data is not zero", 1, [](Bytes& p) { p[DATA_B + 6] = 1; }},
        {"fill after the data is not zero", 1, [](Bytes& p) { p[DATA_B + 7] = 1; }},
        {"size is 4, but 100000 samples take 50343 bytes", 1, [](Bytes& p) { write_u32le(&p[ENTRY_A + 32], 100000); }},
        {"4 bytes at 136 belong to no sound", 1, [](Bytes& p) { p.insert(p.end(), 4, 0); }},
        {"file length 137 is not a multiple of 4", 2, [](Bytes& p) { p.push_back(0); }},
        {"file length 131 is not a multiple of 4", 3, [](Bytes& p) { p.resize(131); }},  // inside B's fill
        {"data at 124 overlaps the sound before it", 2, [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], DATA_B); }},
        {"data at 128 overlaps the sound before it", 1, [](Bytes& p) { write_u32le(&p[ENTRY_C + 24], 128); }},
        // A's 4 bytes on B's last code byte and fill, leaving A's own place empty.
        {"entry 0 \"SOUND/A.WAV\": data at 128 overlaps the sound before it\n4 bytes at 132 belong to no sound\n", 2,
         [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 128); }},
        // Sums near 2^32: an offset plus a size, the table's length, must not wrap back into the file.
        {"entry 0 \"SOUND/A.WAV\": data at 4294967292, 4 bytes, lies outside the data region\n4 bytes at 132 belong to no sound\n",
         2, [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 0xFFFFFFFC); }},
        {"size is 8, but 1 sample takes 4 bytes\nentry 0 \"SOUND/A.WAV\": data at 4294967288, 8 bytes, lies outside", 3,
         [](Bytes& p) {
             write_u32le(&p[ENTRY_A + 24], 0xFFFFFFF8);
             write_u32le(&p[ENTRY_A + 28], 8);
         }},
        {"data offset is 124, not 68719476760 for 1908874354 entries\n"
         "table of 1908874354 entries runs past the end of the 136-byte file\n",
         2, [](Bytes& p) { write_u32le(&p[4], 0x71C71C72); }},  // 36 times the count is 2^32 + 8
        {"table of 4294967295 entries runs past the end", 2, [](Bytes& p) { write_u32le(&p[4], 0xFFFFFFFF); }},
        // The last byte of a sound may be the file's last, and no further.
        {"entry 2 \"SOUND/C.WAV\": data at 140, 0 bytes, lies outside the data region\n", 1,
         [](Bytes& p) { write_u32le(&p[ENTRY_C + 24], 140); }},
        {"file length 135 is not a multiple of 4\n"
         "entry 0 \"SOUND/A.WAV\": data at 132, 4 bytes, lies outside the data region\n"
         "entry 2 \"SOUND/C.WAV\": data at 136, 0 bytes, lies outside the data region\n"
         "3 bytes at 132 belong to no sound\n",
         4, [](Bytes& p) { p.resize(135); }},
        {"table of 3 entries runs past the end of the 123-byte file", 1, [](Bytes& p) { p.resize(123); }},
        // The table may end the file; no sound then has data.
        {"entry 0 \"SOUND/A.WAV\": data at 132, 4 bytes, lies outside", 3, [](Bytes& p) { p.resize(124); }},
        // Names: the terminator within the field, then byte order as unsigned values, equal names allowed.
        {"entry 2 \"SOUND/CXXXXXXXXXXXXXXXXX\": name is not zero-terminated within 24 bytes\n", 1,
         [](Bytes& p) { std::fill(&p[ENTRY_C + 7], &p[ENTRY_C + 24], 'X'); }},
        {"entry 2 \"SOUND/C.WAV\\x01\": non-zero byte after", 1,
         [](Bytes& p) {
             p[ENTRY_C + 11] = 1;
             p[ENTRY_C + 12] = 0;
             p[ENTRY_C + 13] = 1;
         }},
        {"entry 2 \"SOUND/B.WAV\": out of order after \"SOUND/C.WAV\"\n", 1,
         [](Bytes& p) { std::swap_ranges(&p[ENTRY_B], &p[ENTRY_B + 24], &p[ENTRY_C]); }},
        {"", 0, [](Bytes& p) { p[ENTRY_C + 6] = '\xC9'; }},  // SOUND/\xC9.WAV sorts after SOUND/B.WAV
        {"", 0, [](Bytes& p) { p[ENTRY_B + 6] = 'A'; }},     // SOUND/A.WAV twice
        {"entry 1 \"SOUND/\": name is not FOLDER/FILE\nentry 1 \"SOUND/\": out of order after \"SOUND/A.WAV\"\n", 2,
         [](Bytes& p) { std::fill(&p[ENTRY_B + 6], &p[ENTRY_B + 24], 0); }},
    };
    // Each is checked by tonepak itself, so a check that reads outside the
    // file fails its row instead of ending the test.
    const Bytes good = good_pack(folder);
    for (const Damage& damage : damages) {
        Bytes pack = good;
        damage.apply(pack);
        write_file(folder / "damaged.pak", pack);
        const ProcessResult check = tonepak({"check", folder / "damaged.pak"});
        const std::string count = damage.problem_count == 0   ? "ok\n"
                                  : damage.problem_count == 1 ? "1 problem\n"
                                                              : std::to_string(damage.problem_count) + " problems\n";
        EXPECT_EQ(check.status, damage.problem_count == 0 ? 0 : 1) << damage.problem << "\n" << check.out << check.err;
        EXPECT_NE(check.out.find(damage.problem), std::string::npos) << damage.problem << "\n" << check.out;
        EXPECT_EQ(check.out.size() >= count.size() ? check.out.substr(check.out.size() - count.size()) : check.out,
                  count)
            << damage.problem << "\n"
            << check.out;
    }

    // The programs print every problem and their count, and refuse to list a damaged pack.
    Bytes pack = good;
    write_u32le(&pack[8], 20);
    write_file(folder / "one.pak", pack);
    pack.insert(pack.end(), 4, 0);
    write_file(folder / "two.pak", pack);
    const ProcessResult one = tonepak({"check", folder / "one.pak"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "table offset is 20, not 16\n1 problem\n");
    const ProcessResult two = tonepak({"check", folder / "two.pak"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out, "table offset is 20, not 16\n4 bytes at 136 belong to no sound\n2 problems\n");
    const ProcessResult list = tonepak({"list", folder / "two.pak"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "tonepak: " + (folder / "two.pak") +
                            " is damaged: table offset is 20, not 16 (tonepak check lists every problem; "
                            "tonepak extract --salvage takes every sound that is whole)\n");
}

// Every shape of sound tonebin writes, packed as it packs them: none may pass
// for damage, and each must decode to its sample count.
TEST(Tonepak, CheckPassesEveryShapeTonebinWrites) {
    std::vector<int16_t> loud(2100);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2 == 0) ? 32767 : -32768;  // blocks start at step index 88
    const Sounds sounds = {
        {"SOUND/FIRST.WAV", {}},  // no data, before the first sound's
        {"SOUND/ODD.WAV", ramp(4, 7919)},
        {"SOUND/EVEN.WAV", ramp(3, 7919)},
        {"SOUND/Z.WAV", {}},  // two equal names at one offset, between sounds
        {"SOUND/Z.WAV", {}},
        {"SOUND/ONE.WAV", {-5}},
        {"SOUND/FULL.WAV", ramp(1025, 7919)},
        {"SOUND/LONE.WAV", ramp(1026, 7919)},
        {"SOUND/LOUD.WAV", loud},
        {"SOUND/SAME.WAV", ramp(9, 4001)},
        {"SOUND/SAME.WAV", ramp(10, 4001)},
        {"VOICE/ABCDEFGHIJKLMNOPQ", ramp(1025 * 1025 + 5, 7919)},  // 23 bytes, 1026 blocks
        {"VOICE/LAST.WAV", {}},                                    // no data, at the end of the file
    };
    PackBuilder builder;
    EXPECT_EQ(check_pack(pack_head(builder).data(), PACK_HEADER_BYTES).problems, std::vector<std::string>{});
    for (const auto& [name, samples] : sounds) {
        ASSERT_EQ(add_sound(builder, name, code_sound(samples, ImaCoder::plain)), AddResult::added);
    }
    Bytes image = pack_head(builder);
    image.insert(image.end(), builder.region.begin(), builder.region.end());

    const PackCheck check = check_pack(image.data(), image.size());
    EXPECT_EQ(check.problems, std::vector<std::string>{});
    ASSERT_EQ(check.entries.size(), sounds.size());
    for (const PackEntry& entry : check.entries) {
        MonoSamples samples;
        EXPECT_EQ(decode_entry(image.data(), image.size(), entry, samples), DecodeResult::decoded) << entry.name;
        EXPECT_EQ(samples.size(), entry.samples) << entry.name;
        PackEntry moved = entry;
        moved.offset = static_cast<uint32_t>(image.size() - entry.size / 2);
        if (entry.size > 0) {
            EXPECT_EQ(decode_entry(image.data(), image.size(), moved, samples), DecodeResult::damaged) << entry.name;
        }
    }

    // An entry so near 2^32 that its end wraps to 0 in 32 bits, decoded in a
    // process of its own: a read out there fails this line, not the whole test.
    const auto one = std::find_if(check.entries.begin(), check.entries.end(),
                                  [](const PackEntry& entry) { return entry.name == "SOUND/ONE.WAV"; });
    ASSERT_NE(one, check.entries.end());
    PackEntry wrapping = *one;
    ASSERT_EQ(wrapping.size, 4u);
    wrapping.offset = UINT32_MAX - 3;
    const auto decode_wrapping = [&] {
        MonoSamples decoded;
        return decode_entry(image.data(), image.size(), wrapping, decoded) == DecodeResult::damaged ? 0 : 1;
    };
    EXPECT_EXIT(std::exit(decode_wrapping()), testing::ExitedWithCode(0), "");

    // Damage deep in a long sound is named by its block.
    const size_t longest = 11;
    ASSERT_EQ(check.entries[longest].name, "VOICE/ABCDEFGHIJKLMNOPQ");
    image[check.entries[longest].offset + 1025 * IMA_FULL_BLOCK_BYTES + 3] = 1;
    EXPECT_EQ(
        check_pack(image.data(), image.size()).problems,
        std::vector<std::string>{"entry 11 \"VOICE/ABCDEFGHIJKLMNOPQ\": block 1025 has a non-zero reserved byte"});
}

// A block header must hold the step index the block before ended with (0 for
// the first): a reader that carries the index itself and one that reads the
// header would otherwise play two different sounds.
TEST(Tonepak, CheckHoldsTheStepIndexCarriedIntoEachBlock) {
    std::vector<int16_t> loud(2100);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2 == 0) ? 32767 : -32768;  // blocks 1 and 2 start at 88
    PackBuilder builder;
    ASSERT_EQ(add_sound(builder, "SOUND/LOUD.WAV", code_sound(loud, ImaCoder::plain)), AddResult::added);
    ASSERT_EQ(add_sound(builder, "SOUND/BEST.WAV", code_sound(ramp(3000, 7919), ImaCoder::search)), AddResult::added);
    // Noise of +-2000: the step index wanders in the middle of its range, far from either clamp.
    std::vector<int16_t> middling(2100);
    for (size_t i = 0; i < middling.size(); ++i) {
        middling[i] = static_cast<int16_t>(static_cast<int>(i * 7919 % 4001) - 2000);
    }
    ASSERT_EQ(add_sound(builder, "VOICE/MIDDLING.WAV", code_sound(middling, ImaCoder::plain)), AddResult::added);
    Bytes good = pack_head(builder);
    good.insert(good.end(), builder.region.begin(), builder.region.end());
    const PackCheck check = check_pack(good.data(), good.size());
    ASSERT_EQ(check.problems, std::vector<std::string>{});
    const size_t loud_data = check.entries[1].offset;
    const size_t best_data = check.entries[0].offset;
    const size_t middling_data = check.entries[2].offset;
    ASSERT_EQ(good[loud_data + IMA_FULL_BLOCK_BYTES + 2], 88);
    ASSERT_EQ(check.entries[1].size, 1061u);  // blocks of 1025, 1025 and 50 samples
    ASSERT_EQ(good[PACK_HEADER_BYTES + PACK_ENTRY_BYTES + ENTRY_SAMPLES_AT], 0x34);  // 2100 samples

    struct Case {
        size_t at;
        uint8_t index;
        const char* problem;
    };
    const Case cases[] = {
        {loud_data + 2, 5, "entry 1 \"SOUND/LOUD.WAV\": block 0 has step index 5, not 0"},
        {loud_data + IMA_FULL_BLOCK_BYTES + 2, 87,
         "entry 1 \"SOUND/LOUD.WAV\": block 1 has step index 87, not 88 carried from the block before"},
        {loud_data + 2 * IMA_FULL_BLOCK_BYTES + 2, 0,
         "entry 1 \"SOUND/LOUD.WAV\": block 2 has step index 0, not 88 carried from the block before"},
        // The search's blocks carry the index as the plain coder's do.
        {best_data + 2 * IMA_FULL_BLOCK_BYTES + 2,
         static_cast<uint8_t>(good[best_data + 2 * IMA_FULL_BLOCK_BYTES + 2] ^ 1), nullptr},
        // An index past 88 leaves nothing to carry: the block after it is not held to one.
        {loud_data + IMA_FULL_BLOCK_BYTES + 2, 89, "entry 1 \"SOUND/LOUD.WAV\": block 1 has step index 89"},
        {loud_data + 2 * IMA_FULL_BLOCK_BYTES + 2, 255, "entry 1 \"SOUND/LOUD.WAV\": block 2 has step index 255"},
        {middling_data + IMA_FULL_BLOCK_BYTES + 2, 89, "entry 2 \"VOICE/MIDDLING.WAV\": block 1 has step index 89"},
        {loud_data + 2 * IMA_FULL_BLOCK_BYTES + 3, 1,
         "entry 1 \"SOUND/LOUD.WAV\": block 2 has a non-zero reserved byte"},
        {best_data + IMA_FULL_BLOCK_BYTES + 3, 4, "entry 0 \"SOUND/BEST.WAV\": block 1 has a non-zero reserved byte"},
        // The last block's 49 codes leave the high nibble of its last byte.
        {loud_data + 1060, static_cast<uint8_t>(good[loud_data + 1060] | 0x10),
         "entry 1 \"SOUND/LOUD.WAV\": block 2 has a non-zero pad nibble"},
        // Two samples more than the data holds: the last block falls a byte short.
        {PACK_HEADER_BYTES + PACK_ENTRY_BYTES + ENTRY_SAMPLES_AT, 0x36,
         "entry 1 \"SOUND/LOUD.WAV\": size is 1061, but 2102 samples take 1062 bytes"},
    };
    for (const Case& c : cases) {
        Bytes pack = good;
        pack[c.at] = c.index;
        const std::vector<std::string> problems = check_pack(pack.data(), pack.size()).problems;
        ASSERT_EQ(problems.size(), 1u) << c.at;
        if (c.problem != nullptr) {
            EXPECT_EQ(problems[0], c.problem);
        } else {
            EXPECT_NE(problems[0].find("carried from the block before"), std::string::npos) << problems[0];
        }
    }

    // The programs refuse such a pack as any other damaged one.
    TempFolder folder;
    Bytes pack = good;
    pack[loud_data + IMA_FULL_BLOCK_BYTES + 2] = 87;
    write_file(folder / "SOUND.PAK", pack);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", folder / "SOUND.PAK"}, {"extract", folder / "SOUND.PAK", folder / "out"}}) {
        const ProcessResult result = tonepak(args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_NE(result.err.find("is damaged: entry 1 \"SOUND/LOUD.WAV\": block 1 has step index 87"),
                  std::string::npos)
            << result.err;
    }
}

// Extracting next to the sounds a pack came from must never take their place.
TEST(Tonepak, ExtractNeverReplacesAFileUnlessForced) {
    TempFolder folder;
    const std::string pack =
        make_pack(folder, {{"SOUND/A.WAV", {1, 2, 3}}, {"SOUND/C.WAV", {4}}, {"VOICE/B.WAV", {5, 6}}});
    const std::string out = folder / "out";
    std::filesystem::create_directories(out + "/SOUND");
    std::filesystem::create_directories(out + "/VOICE");
    const Bytes mine = {'m', 'i', 'n', 'e'};
    write_file(out + "/SOUND/A.WAV", mine);
    write_file(out + "/VOICE/B.WAV", mine);

    ProcessResult result = tonepak({"extract", pack, out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: exists " + out + "/SOUND/A.WAV\ntonepak: exists " + out + "/VOICE/B.WAV\n");
    EXPECT_EQ(result.out, "extracted 1 sound into " + out + "\n");
    EXPECT_EQ(read_file(out + "/SOUND/A.WAV"), mine);
    EXPECT_EQ(read_file(out + "/VOICE/B.WAV"), mine);
    EXPECT_EQ(read_file(out + "/SOUND/C.WAV").size(), 46u);

    result = tonepak({"extract", "--force", pack, out});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "extracted 3 sounds into " + out + "\n");
    EXPECT_EQ(read_file(out + "/SOUND/A.WAV").size(), 50u);
    EXPECT_EQ(read_file(out + "/VOICE/B.WAV").size(), 48u);
    EXPECT_EQ(names_in(out + "/SOUND"), (std::vector<std::string>{"A.WAV", "C.WAV"}));

    // --force goes before the pack; after it, it is a slip said as one, and
    // only after -- a name.
    EXPECT_EQ(tonepak({"extract", "--force", pack}).status, 2);
    result = tonepak({"extract", pack, out, "--force"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "tonepak: --force goes before the paths");
    result = tonepak({"extract", "--", pack, out, "--force"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: no entry \"--force\" in " + pack + "\n");
}

// A file whose name is a sound's after a to z are upper-cased is that sound's
// file wherever case makes no difference, so on every system extract writes
// no second spelling beside it, and --force writes over it under its own name.
TEST(Tonepak, ExtractNeverWritesASecondSpellingOfAFileThere) {
    TempFolder folder;
    const std::string eclair =
        "\xC3\x89"
        "CLAIR.WAV";
    const std::string pack = make_pack(folder, {{"VOICE/LINE02.WAV", {1}}, {"VOICE/" + eclair, {2}}});
    const struct {
        std::string mine;                // the file in VOICE before the run
        std::string err;                 // of the plain run, after "tonepak: exists " and the output folder
        std::vector<std::string> names;  // in VOICE after either run, in byte order
    } cases[] = {
        {"line02.wav", "/VOICE/line02.wav (for VOICE/LINE02.WAV)", {"line02.wav", eclair}},
        {"Line02.Wav", "/VOICE/Line02.Wav (for VOICE/LINE02.WAV)", {"Line02.Wav", eclair}},
        // Bytes beyond ASCII stay as they are, as in entry names.
        {"\xC3\x89"
         "clair.wav",
         "/VOICE/\xC3\x89"
         "clair.wav (for VOICE/" +
             eclair + ")",
         {"LINE02.WAV",
          "\xC3\x89"
          "clair.wav"}},
        {"LINE02.WAV", "/VOICE/LINE02.WAV", {"LINE02.WAV", eclair}},
        {"LINE2.WAV", "", {"LINE02.WAV", "LINE2.WAV", eclair}},
    };
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const auto& c : cases) {
        const std::string out = folder / "out";
        std::filesystem::remove_all(fs_path(out));
        std::filesystem::create_directories(fs_path(out + "/VOICE"));
        write_file(out + "/VOICE/" + c.mine, mine);

        ProcessResult result = tonepak({"extract", pack, out});
        EXPECT_EQ(result.status, c.err.empty() ? 0 : 1) << c.mine;
        EXPECT_EQ(result.err, c.err.empty() ? "" : "tonepak: exists " + out + c.err + "\n") << c.mine;
        EXPECT_EQ(result.out,
                  "extracted " + std::string(c.err.empty() ? "2 sounds" : "1 sound") + " into " + out + "\n");
        EXPECT_EQ(read_file(out + "/VOICE/" + c.mine), mine) << c.mine;
        EXPECT_EQ(names_in(out + "/VOICE"), c.names) << c.mine;

        result = tonepak({"extract", "--force", pack, out});
        EXPECT_EQ(result.status, 0) << c.mine;
        EXPECT_EQ(result.err, "") << c.mine;
        EXPECT_EQ(read_file(out + "/VOICE/" + c.mine).size(), c.err.empty() ? mine.size() : 46u) << c.mine;
        EXPECT_EQ(names_in(out + "/VOICE"), c.names) << c.mine;
    }

    // Two entries of one spelling are one name, as on a system that folds case.
    const std::string twins = make_pack(folder, {{"SOUND/A.WAV", {1}}, {"SOUND/a.wav", {2, 3}}});
    for (const char* option : {"--force", "--"}) {
        const std::string out = folder / (option[2] == 'f' ? "forced" : "plain");
        const ProcessResult result = tonepak({"extract", option, twins, out});
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err, "tonepak: skipped duplicate entry \"SOUND/a.wav\"\n") << option;
        EXPECT_EQ(names_in(out + "/SOUND"), std::vector<std::string>{"A.WAV"}) << option;
        EXPECT_EQ(read_file(out + "/SOUND/A.WAV").size(), 46u) << option;  // the first of the two, one sample
    }
}

// A name that could lead out of the output folder is damage that check reports
// and that stops extract before it writes anything; every other name tonebin
// can make from a file name extracts to a file of exactly that name, where the
// file system can hold it.
TEST(Tonepak, CheckAndExtractAgreeOnEveryName) {
    const std::string refused[] = {"../ESCAPE.WAV", "SOUND/../X", "/ABS.WAV", "NOSLASH.WAV",
                                   "SOUND/./",      "SOUND/..",   "./X.WAV",  "SOUND/"};
    for (const std::string& name : refused) {
        TempFolder folder;
        const std::string pack = make_pack(folder, {{"SOUND/OK.WAV", {1}}, {name, {1}}});
        const ProcessResult check = tonepak({"check", pack});
        EXPECT_EQ(check.status, 1) << name;
        EXPECT_NE(check.out.find("\"" + name + "\": name is not FOLDER/FILE\n"), std::string::npos) << check.out;
        const ProcessResult extract = tonepak({"extract", pack, folder / "out"});
        EXPECT_EQ(extract.status, 1) << name;
        EXPECT_NE(extract.err.find("is damaged"), std::string::npos) << name;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"}) << name;
    }

    // Names that every system can hold; the others are tried where they can be.
    expect_extracted_under_own_names({"\x7F .WAV", "\xC3\xA9.WAV", "...WAV"});
}

TEST(Tonepak, ExtractTakesOnlyTheNamedEntries) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1}}, {"SOUND/B.WAV", {2}}});
    const std::string out = folder / "new/out";  // made with its parent
    const ProcessResult result = tonepak({"extract", pack, out, "SOUND/B.WAV", "SOUND/Z.WAV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: no entry \"SOUND/Z.WAV\" in " + pack + "\n");
    EXPECT_EQ(result.out, "extracted 1 sound into " + out + "\n");
    EXPECT_TRUE(std::filesystem::exists(fs_path(out + "/SOUND/B.WAV")));
    EXPECT_FALSE(std::filesystem::exists(fs_path(out + "/SOUND/A.WAV")));
}

// Stored names are upper case, as tonebin makes them; a user types them in
// any case. On this system's command line the separator is the entry's own.
TEST(Tonepak, ExtractMatchesNamesWhateverTheirCase) {
    TempFolder folder;
    const std::string pack =
        make_pack(folder, {{"SOUND/DOOR1.WAV", {1}}, {"VOICE/HI.WAV", {2}}, {"VOICE/BYE.WAV", {3}}});
    const std::string out = folder / "out";
    const ProcessResult result = tonepak({"extract", pack, out, "sound/door1.wav", "Voice/Hi.Wav", "voice/none.wav"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: no entry \"voice/none.wav\" in " + pack + "\n");
    EXPECT_EQ(result.out, "extracted 2 sounds into " + out + "\n");
    EXPECT_EQ(names_in(out + "/SOUND"), std::vector<std::string>{"DOOR1.WAV"});
    EXPECT_EQ(names_in(out + "/VOICE"), std::vector<std::string>{"HI.WAV"});
}

// The NAME column is as wide as the terminal shows the names: a UTF-8 name
// counts its letters, an escaped byte the four characters shown for it.
TEST(Tonepak, ListKeepsItsColumnsWhateverTheNames) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"VOICE/\xC3\x89T\xC3\x89.WAV", {1}}});
    ProcessResult list = tonepak({"list", pack});
    EXPECT_EQ(list.out,
              "NAME                         OFFSET       SIZE    SAMPLES   SECONDS\n"
              "VOICE/\xC3\x89T\xC3\x89.WAV                    52          4          1     0.000\n"
              "1 entry, 1 sample, 0.000 s, 56 bytes\n");
    make_pack(folder, {{"VOICE/\xE2\x82\xAC\x1B.WAV", {1}}, {"VOICE/X.WAV", {}}});
    list = tonepak({"list", pack});
    EXPECT_EQ(list.out,
              "NAME                         OFFSET       SIZE    SAMPLES   SECONDS\n"
              "VOICE/X.WAV                      92          0          0     0.000\n"
              "VOICE/\xE2\x82\xAC\\x1B.WAV                  88          4          1     0.000\n"
              "2 entries, 1 sample, 0.000 s, 92 bytes\n");
}

// What tonepak shows of a path or name has its control bytes escaped, in every message.
TEST(Tonepak, MessagesShowControlBytesOfPathsEscaped) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", {1}}});
    const std::string hostile = folder / "\x1B]0;X\x07";
    const std::string shown = folder / "\\x1B]0;X\\x07";
    // What the system says of a name it can't find, or (on Windows) can't hold.
    std::vector<uint8_t> nothing;
    const std::string missing = ": " + failure_words(read_whole_file(hostile, 0, nothing)) + "\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"list", hostile}, "tonepak: can't read " + shown + missing},
        {{"check", hostile}, "tonepak: can't read " + shown + missing},
        {{"info", hostile}, "tonepak: can't read " + shown + missing},
        {{"compare", pack, hostile},
         "tonepak: can't read " + shown + "/SOUND" + missing + "tonepak: can't read " + shown + "/VOICE" + missing},
        {{"report", pack, pack, hostile + "/r.html"}, "tonepak: can't write " + shown + "/r.html" + missing},
        {{"extract", pack, folder / "out", "SOUND/\x1B[2J"}, "tonepak: no entry \"SOUND/\\x1B[2J\" in " + pack + "\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = tonepak(c.args);
        EXPECT_EQ(result.status, 1) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
    }
}

}  // namespace
