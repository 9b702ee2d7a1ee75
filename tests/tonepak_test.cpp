// End-to-end runs of the built tonepak on packs made in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "pack/ima_adpcm.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "run_process.h"
#include "temp_folder.h"
#include "tonepak_run.h"
#include "wav/wav_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<int16_t> ramp(size_t n, int step) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>((static_cast<int>(i) * step) % 30000);
    return out;
}


TEST(Tonepak, ListsChecksAndExtractsWhatTonebinWrote) {
    TempFolder folder;
    const std::vector<int16_t> voice = ramp(2050, 37);
    const std::string pack = make_pack(folder, {{"VOICE/HI.WAV", voice}, {"SOUND/B.WAV", {5}}, {"SOUND/A.WAV", {}}});

    const ProcessResult check = tonepak({"check", pack});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok\n");

    const ProcessResult list = tonepak({"list", pack});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              "NAME                         OFFSET       SIZE    SAMPLES   SECONDS\n"
              "SOUND/A.WAV                    1160          0          0     0.000\n"
              "SOUND/B.WAV                    1156          4          1     0.000\n"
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
    } expected[] = {{"out/VOICE/HI.WAV", track}, {"out/SOUND/B.WAV", {5}}, {"out/SOUND/A.WAV", {}}};
    for (const auto& e : expected) {
        const Bytes wav = read_file(folder / e.file);
        WavInfo info;
        ASSERT_EQ(read_wav(wav.data(), wav.size(), info), nullptr) << e.file;
        EXPECT_EQ(info.sample_rate, 22050u);
        EXPECT_EQ(to_mono_22050(info), std::optional<MonoSamples>(e.samples)) << e.file;
    }
}

TEST(Tonepak, UsageAndUnreadablePacks) {
    TempFolder folder;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"list"}, {"frob", "x"}, {"extract", "x"}}) {
        const ProcessResult result = tonepak(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("usage: tonepak list PACK\n", 0), 0u);
    }
    const ProcessResult help = tonepak({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: tonepak list PACK\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const ProcessResult version = tonepak({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tonepak ") + TONEBIN_VERSION + "\n");
    for (const char* command : {"list", "check"}) {
        const ProcessResult result = tonepak({command, folder / "missing.pak"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tonepak: can't read " + (folder / "missing.pak") + "\n");
    }
    write_file(folder / "short.pak", {'R', 'S', 'P'});
    const ProcessResult list = tonepak({"list", folder / "short.pak"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "tonepak: " + (folder / "short.pak") +
                            " is damaged: file of 3 bytes is too short for a pack header (tonepak check lists every problem)\n");
}

// The good pack that each damage is done to: table A (1 sample), B (4 samples,
// odd code count), C (0 samples), data B then A.
// Offsets: data at 124; B 124..131 (6 bytes + 2 fill), A 132..135; C at 136; file 136 bytes.
Bytes good_pack(const TempFolder& folder) {
    return read_file(make_pack(folder, {{"SOUND/B.WAV", {1000, 1100, 900, 1000}}, {"SOUND/A.WAV", {7}}, {"SOUND/C.WAV", {}}}));
}

constexpr size_t ENTRY_A = 16, ENTRY_B = 52, ENTRY_C = 88, DATA_B = 124;

TEST(Tonepak, CheckNamesEveryKindOfDamage) {
    TempFolder folder;
    ASSERT_EQ(good_pack(folder).size(), 136u);
    struct Damage {
        const char* problem;
        std::function<void(Bytes&)> apply;
    };
    const Damage damages[] = {
        {"magic is not \"RSP1\"", [](Bytes& p) { p[3] = '2'; }},
        {"table offset is 20, not 16", [](Bytes& p) { write_u32le(&p[8], 20); }},
        {"data offset is 128, not 124 for 3 entries", [](Bytes& p) { write_u32le(&p[12], 128); }},
        {"table of 4 entries runs past the end of the 136-byte file", [](Bytes& p) { write_u32le(&p[4], 4); }},
        {"file of 12 bytes is too short for a pack header", [](Bytes& p) { p.resize(12); }},
        {"name is not zero-terminated within 24 bytes", [](Bytes& p) { std::fill(&p[ENTRY_C], &p[ENTRY_C + 24], 'X'); }},
        {"non-zero byte after the name's terminator", [](Bytes& p) { p[ENTRY_A + 20] = 1; }},
        {"empty name", [](Bytes& p) { std::fill(&p[ENTRY_A], &p[ENTRY_A + 24], 0); }},
        {"out of order after \"SOUND/B.WAV\"", [](Bytes& p) { std::swap_ranges(&p[ENTRY_A], &p[ENTRY_B], &p[ENTRY_B]); }},
        {"offset 133 is not a multiple of 4", [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 133); }},
        {"data at 136, 4 bytes, lies outside the data region", [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 136); }},
        {"data at 100, 4 bytes, lies outside the data region", [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], 100); }},
        {"size is 5, but 1 samples take 4 bytes", [](Bytes& p) { write_u32le(&p[ENTRY_A + 28], 5); }},
        {"block 0 has step index 89", [](Bytes& p) { p[DATA_B + 2] = 89; }},
        {"block 0 has a non-zero reserved byte", [](Bytes& p) { p[DATA_B + 3] = 1; }},
        {"block 0 has a non-zero pad nibble", [](Bytes& p) { p[DATA_B + 5] |= 0x10; }},
        {"fill after the data is not zero", [](Bytes& p) { p[DATA_B + 7] = 1; }},
        {"4 bytes at 136 belong to no sound", [](Bytes& p) { p.insert(p.end(), 4, 0); }},
        {"file length 137 is not a multiple of 4", [](Bytes& p) { p.push_back(0); }},
        {"data at 124 overlaps the sound before it", [](Bytes& p) { write_u32le(&p[ENTRY_A + 24], DATA_B); }},
        {"data at 128 overlaps the sound before it", [](Bytes& p) { write_u32le(&p[ENTRY_C + 24], 128); }},
    };
    for (const Damage& damage : damages) {
        Bytes pack = good_pack(folder);
        damage.apply(pack);
        write_file(folder / "bad.pak", pack);
        const ProcessResult check = tonepak({"check", folder / "bad.pak"});
        EXPECT_EQ(check.status, 1) << damage.problem;
        EXPECT_NE(check.out.find(damage.problem), std::string::npos) << damage.problem << "\n" << check.out;
        EXPECT_NE(check.out.find(" problem"), std::string::npos) << damage.problem;
        const ProcessResult list = tonepak({"list", folder / "bad.pak"});
        EXPECT_EQ(list.status, 1) << damage.problem;
        EXPECT_NE(list.err.find("is damaged"), std::string::npos) << damage.problem;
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
    const ProcessResult result = tonepak({"extract", pack, folder / "out", "SOUND/B.WAV", "SOUND/Z.WAV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tonepak: no entry \"SOUND/Z.WAV\" in " + pack + "\n");
    EXPECT_EQ(result.out, "extracted 1 sounds into " + (folder / "out") + "\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "out/SOUND/B.WAV"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out/SOUND/A.WAV"));
}

}  // namespace
