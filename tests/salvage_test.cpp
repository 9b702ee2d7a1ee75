// What extract --salvage takes from a damaged pack: the judgement of each
// entry on its own bytes, then runs of the built tonepak on cut and damaged packs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/text.h"
#include "ima/ima_adpcm.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonepak_run.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Damages = std::vector<EntryDamage>;

// Table A (4 samples), B (2000), C (2050: two full blocks, ending the file
// without fill), Z (no samples); data in the order B, A, C.
struct SalvageFixture {
    // The complete file image: header, table, then sound data. Tests copy it before damaging it,
    // so one fixture serves a whole list of cases.
    Bytes pack;
    std::vector<PackEntry> entries;
};

// Builds the pack in memory, then reads the entries back with check_pack, so the offsets and sizes
// the tests use are those in the finished bytes. Sounds are added in another order than the table
// lists them: A's record comes first, yet its data lies after B's. Nothing here may assume that
// offsets rise with the table index.
SalvageFixture salvage_fixture() {
    PackBuilder builder;
    add_sound(builder, "SOUND/B.WAV", code_sound(ramp(2000, 37), ImaCoder::plain));
    add_sound(builder, "SOUND/A.WAV", code_sound({1000, 1100, 900, 1000}, ImaCoder::plain));
    add_sound(builder, "VOICE/Z.WAV", code_sound({}, ImaCoder::plain));
    add_sound(builder, "VOICE/C.WAV", code_sound(noise(2050, 7), ImaCoder::plain));
    SalvageFixture fixture{pack_head(builder), {}};
    // The data region goes directly behind the head. The offsets in the table count from the start
    // of the file, so nothing may be put between the two.
    fixture.pack.insert(fixture.pack.end(), builder.region.begin(), builder.region.end());
    fixture.entries = check_pack(fixture.pack.data(), fixture.pack.size()).entries;
    return fixture;
}

// Indexes into the table, which is in name order, and so into the entries read from it. The
// expected lists below follow this order too.
constexpr size_t A = 0, B = 1, C = 2, Z = 3;

// Where a record starts in the file. An index equal to the number of records gives the end of the
// table: with four entries, record_at(4) is where the first sound's data begins.
size_t record_at(size_t index) { return PACK_HEADER_BYTES + PACK_ENTRY_BYTES * index; }

// Overwrites four bytes in place and leaves the length alone. All four must lie inside the pack,
// so a case that also cuts the pack patches it first.
void set_u32(Bytes& pack, size_t at, uint32_t value) { write_u32le(pack.data() + at, value); }

// Keeps only the verdicts, in table order, so that one vector comparison checks their number as
// well as their values.
Damages damages_of(const PackSalvage& salvage) {
    Damages damages;
    for (const JudgedEntry& judged : salvage.entries) damages.push_back(judged.damage);
    return damages;
}

// Checks first that the sound pack has the layout the cases rely on, then damages a fresh copy per
// case and compares the verdicts and the count of records cut off.
TEST(PackSalvage, JudgesEachEntryOnItsOwnRecordAndData) {
    const SalvageFixture good = salvage_fixture();
    const std::vector<PackEntry>& e = good.entries;
    ASSERT_EQ(check_pack(good.pack.data(), good.pack.size()).problems, std::vector<std::string>{});
    // B's data starts right where the table ends. That makes record_at(4) a cut that keeps the
    // whole table and no sound data.
    ASSERT_EQ(e[B].offset, record_at(4));
    // C must end the file exactly: then taking off one byte damages C alone, and appended bytes
    // belong to no entry. The sum is made in 64 bits so that it can't wrap.
    ASSERT_EQ(uint64_t{e[C].offset} + e[C].size, good.pack.size());
    // Z takes no bytes, so it shares C's offset. An entry without samples must therefore not count
    // as overlapping, nor as past the end when the file is cut before that offset.
    ASSERT_EQ(e[Z].offset, e[C].offset);
    const size_t c_block_1 = e[C].offset + IMA_FULL_BLOCK_BYTES;
    // A later case sets this byte to 0. Were it 0 already, that case would change nothing and pass
    // without testing anything.
    ASSERT_NE(good.pack[c_block_1 + IMA_HEADER_STEP_INDEX_AT], 0);  // carried from block 0
    // Where B's codes hold a byte above 88 at a header's step index.
    size_t undecodable_in_b = 0;
    // Steps by 4 because an offset that is no multiple of 4 would be judged a damaged record
    // before its data mattered. It starts past B's own header and keeps eight bytes from the place
    // found inside B's data. 0 can stand for not found, since the table lies in front of all data.
    for (size_t at = e[B].offset + 8; at + 8 < e[B].offset + e[B].size && undecodable_in_b == 0; at += 4) {
        if (good.pack[at + IMA_HEADER_STEP_INDEX_AT] > IMA_MAX_STEP_INDEX) undecodable_in_b = at;
    }
    // If B's codes held no such byte, the case that points A there would not reach undecodable
    // data, so the test stops here.
    ASSERT_NE(undecodable_in_b, 0u);

    const EntryDamage none = EntryDamage::none;
    const struct {
        const char* what;
        // Changes the copy in place. Some of these capture e and c_block_1 by reference, which
        // holds because they run only inside this test.
        std::function<void(Bytes&)> damage;
        // Shorter than four where the table itself is cut. Cut at record_at(1) + 20, only A's
        // record is whole: one verdict is expected, and 4 - 1 = 3 records cut.
        Damages expected;  // A, B, C, Z as far as their records are inside
        uint64_t records_cut;
    } cases[] = {
        {"nothing", [](Bytes&) {}, {none, none, none, none}, 0},
        {"cut inside the table", [](Bytes& p) { p.resize(record_at(1) + 20); }, {EntryDamage::data_past_end}, 3},
        {"cut right after the table",
         [](Bytes& p) { p.resize(record_at(4)); },
         {EntryDamage::data_past_end, EntryDamage::data_past_end, EntryDamage::data_past_end, none},
         0},
        {"cut inside the last sound's data",
         [&](Bytes& p) { p.resize(e[C].offset + 500); },
         {none, none, EntryDamage::data_past_end, none},
         0},
        {"cut at the last byte", [](Bytes& p) { p.pop_back(); }, {none, none, EntryDamage::data_past_end, none}, 0},
        {"bytes after the last sound", [](Bytes& p) { p.insert(p.end(), 8, 0xAB); }, {none, none, none, none}, 0},
        {"step index 89 in a block after the first",
         [&](Bytes& p) { p[c_block_1 + IMA_HEADER_STEP_INDEX_AT] = 89; },
         {none, none, EntryDamage::undecodable, none},
         0},
        {"step index 89 in the first block",
         [&](Bytes& p) { p[e[C].offset + IMA_HEADER_STEP_INDEX_AT] = 89; },
         {none, none, EntryDamage::undecodable, none},
         0},
        // Not what a decoder needs, and nothing the salvage holds against an entry.
        {"a step index not carried, a reserved byte",
         [&](Bytes& p) {
             // 0 is a valid step index, so the block still decodes from a wrong starting step.
             // That makes it a matter for the doubt text, which the next test checks, and not for
             // the damage verdict.
             p[c_block_1 + IMA_HEADER_STEP_INDEX_AT] = 0;
             p[e[B].offset + IMA_HEADER_RESERVED_AT] = 1;
         },
         {none, none, none, none},
         0},
        // B's blocks at C's place: both decode, and neither can be trusted.
        {"data overlapping another's",
         [&](Bytes& p) { set_u32(p, record_at(B) + ENTRY_OFFSET_AT, e[C].offset); },
         {none, EntryDamage::data_shared, EntryDamage::data_shared, none},
         0},
        {"a record damaged otherwise takes no whole entry down",
         [&](Bytes& p) {
             // A now points into B's data, but with size 4, which holds a block header and no
             // codes for its other three samples. The record is judged damaged by itself, and its
             // claim on those bytes must not turn B into shared data.
             set_u32(p, record_at(A) + ENTRY_OFFSET_AT, e[B].offset + 8);
             set_u32(p, record_at(A) + ENTRY_SIZE_AT, 4);
         },
         {EntryDamage::record_damaged, none, none, none},
         0},
        {"undecodable data takes no whole entry down",
         [&](Bytes& p) { set_u32(p, record_at(A) + ENTRY_OFFSET_AT, static_cast<uint32_t>(undecodable_in_b)); },
         {EntryDamage::undecodable, none, none, none},
         0},
        {"an offset not a multiple of 4",
         [&](Bytes& p) { set_u32(p, record_at(A) + ENTRY_OFFSET_AT, e[A].offset + 1); },
         {EntryDamage::record_damaged, none, none, none},
         0},
        {"a size its samples don't take",
         [](Bytes& p) { set_u32(p, record_at(A) + ENTRY_SIZE_AT, 0); },
         {EntryDamage::record_damaged, none, none, none},
         0},
        {"data inside the table",
         [](Bytes& p) { set_u32(p, record_at(B) + ENTRY_OFFSET_AT, record_at(3)); },
         {none, EntryDamage::data_in_table, none, none},
         0},
        {"an offset past 4 GiB once the size is added",
         [](Bytes& p) { set_u32(p, record_at(B) + ENTRY_OFFSET_AT, 0xFFFFFF00u); },
         {none, EntryDamage::data_past_end, none, none},
         0},
        {"a name that is not FOLDER/FILE",
         [](Bytes& p) { p[record_at(A) + 5] = 'X'; },
         {EntryDamage::name_not_plain, none, none, none},
         0},
        {"a name without its zero",
         [](Bytes& p) { std::memset(&p[record_at(A) + 6], 'A', PACK_NAME_BYTES - 6); },
         {EntryDamage::name_not_plain, none, none, none},
         0},
        {"no samples, pointing anywhere",
         [](Bytes& p) { set_u32(p, record_at(Z) + ENTRY_OFFSET_AT, 0xFFFFFFF0u); },
         {none, none, none, none},
         0},
        {"a count of more records than the file holds",
         [](Bytes& p) {
             // The count claims 4294967295 records while the cut leaves two whole ones and 35
             // bytes of a third. The two are judged, and 4294967293 are reported cut. The work
             // must follow the bytes present, not the claimed count.
             set_u32(p, HEADER_ENTRY_COUNT_AT, 0xFFFFFFFFu);
             p.resize(record_at(2) + 35);
         },
         {EntryDamage::data_past_end, EntryDamage::data_past_end},
         0xFFFFFFFFu - 2},
    };
    // Starts from the undamaged bytes each time, so that no case sees the damage of another.
    for (const auto& c : cases) {
        Bytes pack = good.pack;
        c.damage(pack);
        const PackSalvage salvage = salvage_pack(pack.data(), pack.size());
        EXPECT_TRUE(salvage.is_pack) << c.what;
        EXPECT_EQ(damages_of(salvage), c.expected) << c.what;
        EXPECT_EQ(salvage.records_cut, c.records_cut) << c.what;
        for (size_t i = 0; i < salvage.entries.size(); ++i) {
            if (salvage.entries[i].damage == EntryDamage::none) {
                // The verdict is held against the decoder itself: an entry judged undamaged must
                // decode from the damaged bytes, whatever the expected list says.
                EXPECT_TRUE(entry_decodes(pack.data(), pack.size(), salvage.entries[i].entry)) << c.what << " " << i;
            }
        }
    }
    // What is no pack at all holds nothing to judge.
    Bytes no_magic = good.pack;
    // Changes only the fourth byte of the magic, so a comparison of fewer bytes would still take
    // this for a pack. The other input is cut to 15 bytes, and the size in the messages tells the
    // two apart.
    no_magic[3] = '2';
    for (const Bytes& pack : {Bytes(good.pack.begin(), good.pack.begin() + 15), no_magic}) {
        const PackSalvage salvage = salvage_pack(pack.data(), pack.size());
        EXPECT_FALSE(salvage.is_pack) << pack.size();
        EXPECT_TRUE(salvage.entries.empty()) << pack.size();
    }
}

// A hole or a stray byte inside an entry's data decodes, to another sound;
// the block headers show what the coder could not have written.
TEST(PackSalvage, DoubtsDataWhoseBlockHeadersTheCoderCouldNotHaveWritten) {
    const SalvageFixture good = salvage_fixture();
    const std::vector<PackEntry>& e = good.entries;
    const size_t c_block_1 = e[C].offset + IMA_FULL_BLOCK_BYTES;
    // Read from the good pack before any damage, because the expected text quotes the step index
    // the coder carried over from block 0.
    const int carried = good.pack[c_block_1 + IMA_HEADER_STEP_INDEX_AT];
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        // The exact text per entry, empty where nothing is doubted. In the hole case block 1's
        // header becomes all zeros, which is valid to decode; only the mismatch with the index
        // reached at the end of block 0 gives it away.
        std::vector<std::string> doubts;  // A, B, C, Z
    } cases[] = {
        {"nothing", [](Bytes&) {}, {"", "", "", ""}},
        // (A hole that also ends the block before, with enough codes of 0, walks
        // the carried index down to 0 as well and can't be told from sound.)
        {"a hole of zeros from a block header on",
         [&](Bytes& p) { std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(c_block_1), 100, 0); },
         {"", "", format_text("block 1 has step index 0, not %d carried from the block before", carried), ""}},
        {"a stray reserved byte",
         [&](Bytes& p) { p[e[B].offset + IMA_HEADER_RESERVED_AT] = 1; },
         {"", "block 0 has a non-zero reserved byte", "", ""}},
    };
    for (const auto& c : cases) {
        Bytes pack = good.pack;
        c.damage(pack);
        const PackSalvage salvage = salvage_pack(pack.data(), pack.size());
        std::vector<std::string> doubts;
        for (const JudgedEntry& judged : salvage.entries) {
            // A doubt must stand beside the verdict and not replace it: these entries still count
            // as undamaged, which is what lets extract write them.
            EXPECT_EQ(judged.damage, EntryDamage::none) << c.what;
            doubts.push_back(judged.doubt);
        }
        EXPECT_EQ(doubts, c.doubts) << c.what;
    }
}

// The lines tonepak printed, with the folder it extracted into shown as OUT.
std::string with_out(std::string text, const std::string& out) {
    // Goes on behind the three letters just put in, so a replacement is never searched again. The
    // folder name must not be empty: an empty string is found at any position, and the text would
    // grow without end.
    for (size_t at = text.find(out); at != std::string::npos; at = text.find(out, at + 3)) {
        text.replace(at, out.size(), "OUT");
    }
    return text;
}

// One complete line with its newline. Expected output is made by joining such lines and compared
// whole, so an extra line or another order fails the test.
std::string left_out(const std::string& name, const std::string& reason) {
    return "tonepak: left out " + name + ": " + reason + "\n";
}

const std::string PAST_THE_END = "its data runs past the end of the pack";

// A download cut short: every sound whose data came whole comes back, each
// file as plain extract writes it from the whole pack.
TEST(ExtractSalvage, GivesBackWhatACutPackHolds) {
    TempFolder folder;
    Sounds lines;
    // The two-digit numbers make name order and number order the same, so entries[7] is LINE08. A
    // different seed per line gives sounds that can be told apart if one is written under
    // another's name.
    for (int i = 1; i <= 16; ++i) lines.push_back({format_text("VOICE/LINE%02d.WAV", i), voice(8000, i)});
    const std::string pack = make_pack(folder, lines);  // data in the order of the lines
    const Bytes whole = read_file(pack);
    // The reference: the salvaged files are compared byte for byte with what plain extract wrote
    // from the undamaged pack.
    ASSERT_EQ(tonepak({"extract", pack, folder / "whole"}).status, 0);
    const std::vector<PackEntry> entries = check_pack(whole.data(), whole.size()).entries;
    ASSERT_EQ(entries.size(), 16u);
    // Makes sure that a cut of 3000 bytes stays within the last sound. Otherwise LINE15 would be
    // lost too, and the expected 15 sounds would be wrong.
    ASSERT_GT(entries[15].size, 3000u);

    std::string eight_to_sixteen;
    // A cut 1000 bytes into the eighth sound leaves seven whole, and because the data follows the
    // order of the lines, the nine from LINE08 on run past the end.
    for (int i = 8; i <= 16; ++i) eight_to_sixteen += left_out(format_text("VOICE/LINE%02d.WAV", i), PAST_THE_END);
    std::string one_to_five;
    // With the table cut in its sixth record, five records can be read, but their data lies beyond
    // the cut. They are named one by one; the other 16 - 5 = 11 have no readable record and are
    // only counted.
    for (int i = 1; i <= 5; ++i) one_to_five += left_out(format_text("VOICE/LINE%02d.WAV", i), PAST_THE_END);
    const struct {
        const char* what;
        size_t size;
        std::string err;
        size_t extracted;
    } cuts[] = {
        {"3000 bytes short", whole.size() - 3000, left_out("VOICE/LINE16.WAV", PAST_THE_END), 15},
        {"at the last byte", whole.size() - 1, left_out("VOICE/LINE16.WAV", PAST_THE_END), 15},
        {"inside the eighth sound's data", entries[7].offset + 1000, eight_to_sixteen, 7},
        {"inside the table", record_at(5) + 10,
         one_to_five + "tonepak: left out 11 entries: the table runs past the end of the pack\n", 0},
    };
    for (const auto& cut : cuts) {
        write_file(folder / "CUT.PAK", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.size)));
        const std::string out = folder / "cut";
        // Needed before each cut: the check below that plain extract creates no folder would
        // otherwise find the one the previous cut left, and old files would be refused as
        // existing.
        std::filesystem::remove_all(fs_path(out));
        // Plain extract runs first, while the folder doesn't exist yet. It must refuse the whole
        // pack before it creates anything.
        const ProcessResult plain = tonepak({"extract", folder / "CUT.PAK", out});
        EXPECT_EQ(plain.status, 1) << cut.what;
        EXPECT_NE(plain.err.find("is damaged"), std::string::npos) << cut.what;
        EXPECT_FALSE(std::filesystem::exists(fs_path(out))) << cut.what;

        const ProcessResult salvaged = tonepak({"extract", "--salvage", folder / "CUT.PAK", out});
        // Status 1 even where 15 of 16 sounds came back: success is kept for runs that had nothing
        // to leave out.
        EXPECT_EQ(salvaged.status, 1) << cut.what;
        EXPECT_EQ(salvaged.err, cut.err) << cut.what;
        EXPECT_EQ(salvaged.out, "extracted " + count_of(cut.extracted, "sound", "sounds") + " into " + out + "\n")
            << cut.what;
        const std::vector<std::string> names = names_in(out + "/VOICE");
        EXPECT_EQ(names.size(), cut.extracted) << cut.what;
        for (const std::string& name : names) {
            EXPECT_EQ(read_file(out + "/VOICE/" + name), read_file(folder / "whole/VOICE/" + name)) << name;
        }
        // This form of is_empty throws when the folder is missing, so the line also checks that
        // SOUND was created although no entry belongs in it.
        EXPECT_TRUE(std::filesystem::is_empty(fs_path(out + "/SOUND"))) << cut.what;
    }

    // With names, the records past the cut are counted only where a name was not found.
    const ProcessResult found =
        tonepak({"extract", "--salvage", folder / "CUT.PAK", folder / "named", "voice/line02.wav"});
    EXPECT_EQ(found.status, 1);
    // CUT.PAK still holds the last cut of the list, the one inside the table, so that case has to
    // stay last. LINE02's record was read, so the 11 lost records have no bearing on the request
    // and are not mentioned. The line shows the name as the table spells it, not as it was typed.
    EXPECT_EQ(found.err, left_out("VOICE/LINE02.WAV", PAST_THE_END));
    const ProcessResult missing =
        tonepak({"extract", "--salvage", folder / "CUT.PAK", folder / "named", "voice/line09.wav"});
    EXPECT_EQ(missing.status, 1);
    // LINE09 is not among the five readable records but may have been in the lost part, so the
    // count of lost records comes first as the likely reason. A name not found is quoted as typed.
    EXPECT_EQ(missing.err,
              "tonepak: left out 11 entries: the table runs past the end of the pack\n"
              "tonepak: no entry \"voice/line09.wav\" in " +
                  (folder / "CUT.PAK") + "\n");

    // What is no pack at all is refused as plain extract refuses it.
    Bytes no_magic = whole;
    no_magic[0] = 'X';
    for (const Bytes& bytes : {Bytes(whole.begin(), whole.begin() + 10), no_magic}) {
        write_file(folder / "NOT.PAK", bytes);
        const ProcessResult plain = tonepak({"extract", folder / "NOT.PAK", folder / "not"});
        const ProcessResult salvaged = tonepak({"extract", "--salvage", folder / "NOT.PAK", folder / "not"});
        EXPECT_EQ(salvaged.status, 1) << bytes.size();
        EXPECT_EQ(salvaged.status, plain.status) << bytes.size();
        // Compares the two runs with each other, so the test holds for any wording of the refusal
        // as long as --salvage doesn't change it.
        EXPECT_EQ(salvaged.err, plain.err) << bytes.size();
        EXPECT_EQ(salvaged.out, "") << bytes.size();
        EXPECT_FALSE(std::filesystem::exists(fs_path(folder / "not"))) << bytes.size();
    }
}

// Damage inside a pack costs the entries it touches, and no others; the
// files that are written go where extract puts them, refused as it refuses.
TEST(ExtractSalvage, LeavesOutTheDamagedEntriesAndTakesTheNamedOnes) {
    TempFolder folder;
    // B and D the same length, so B's blocks decode at D's place.
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", voice(3000, 1)},
                                                {"SOUND/B.WAV", voice(1500, 2)},
                                                {"VOICE/C.WAV", voice(2050, 3)},
                                                {"VOICE/D.WAV", voice(1500, 4)}});
    ASSERT_EQ(tonepak({"extract", pack, folder / "whole"}).status, 0);
    Bytes bytes = read_file(pack);
    const std::vector<PackEntry> entries = check_pack(bytes.data(), bytes.size()).entries;
    // 89 is one above the highest step index, and it goes into C's second block. A check of the
    // first block header alone would miss it.
    bytes[entries[2].offset + IMA_FULL_BLOCK_BYTES + IMA_HEADER_STEP_INDEX_AT] = 89;
    // B's record now claims D's bytes. Both records look valid and both decode, so nothing shows
    // whose sound it is, and both are left out. B's real data is still in the file, but no record
    // points to it.
    set_u32(bytes, record_at(1) + ENTRY_OFFSET_AT, entries[3].offset);
    write_file(pack, bytes);

    const std::string out = folder / "out";
    const ProcessResult all = tonepak({"extract", "--salvage", pack, out});
    EXPECT_EQ(all.status, 1);
    // The lines come in table order, B, C, D, and not grouped by kind of damage.
    EXPECT_EQ(all.err, left_out("SOUND/B.WAV", "its data overlaps another entry's") +
                           left_out("VOICE/C.WAV", "its data can't be decoded") +
                           left_out("VOICE/D.WAV", "its data overlaps another entry's"));
    EXPECT_EQ(all.out, "extracted 1 sound into " + out + "\n");
    EXPECT_EQ(names_in(out + "/SOUND"), std::vector<std::string>{"A.WAV"});
    EXPECT_EQ(read_file(out + "/SOUND/A.WAV"), read_file(folder / "whole/SOUND/A.WAV"));
    EXPECT_TRUE(std::filesystem::is_empty(fs_path(out + "/VOICE")));

    // Again: A's file is there now, and nothing of it is touched.
    write_file(out + "/SOUND/A.WAV", {'m', 'i', 'n', 'e'});
    const ProcessResult again =
        tonepak({"extract", "--salvage", pack, out, "sound/a.wav", "voice/c.wav", "voice/none.wav"});
    EXPECT_EQ(again.status, 1);
    // Three names, three outcomes: an existing file, a damaged entry, a name not in the table. One
    // failure must not stop the names after it from being handled.
    EXPECT_EQ(again.err, "tonepak: exists " + out + "/SOUND/A.WAV\n" +
                             left_out("VOICE/C.WAV", "its data can't be decoded") +
                             "tonepak: no entry \"voice/none.wav\" in " + pack + "\n");
    EXPECT_EQ(again.out, "extracted 0 sounds into " + out + "\n");
    // The outer parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(read_file(out + "/SOUND/A.WAV"), (Bytes{'m', 'i', 'n', 'e'}));

    const ProcessResult forced = tonepak({"extract", "--force", "--salvage", pack, out, "SOUND/A.WAV"});
    // Status 0 from a pack with three damaged entries: when names are given, only those entries
    // count, and A is whole. --force also lets it replace the file that was refused just before.
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(read_file(out + "/SOUND/A.WAV"), read_file(folder / "whole/SOUND/A.WAV"));
}

// A sound that decodes but whose data looks damaged may be the only copy:
// it is written, named with what is wrong, and the status says not all is well.
TEST(ExtractSalvage, WritesADoubtfulSoundAndSaysSo) {
    TempFolder folder;
    const std::string pack = make_pack(folder, {{"SOUND/A.WAV", voice(3000, 1)}, {"VOICE/C.WAV", voice(2050, 3)}});
    Bytes bytes = read_file(pack);
    const std::vector<PackEntry> entries = check_pack(bytes.data(), bytes.size()).entries;
    const size_t block_1 = entries[1].offset + IMA_FULL_BLOCK_BYTES;
    const int carried = bytes[block_1 + IMA_HEADER_STEP_INDEX_AT];
    // With a carried index of 0 the zeros written below would agree with it, and there would be no
    // doubt to report.
    ASSERT_NE(carried, 0);
    // Zeros the header of block 1 and the codes right behind it, 64 bytes in all. The block stays
    // decodable, so the sound is doubtful and not undecodable.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(block_1),
              bytes.begin() + static_cast<std::ptrdiff_t>(block_1) + 64, 0);
    write_file(pack, bytes);

    const std::string out = folder / "out";
    const ProcessResult result = tonepak({"extract", "--salvage", pack, out});
    // Both sounds are written and counted below, yet the status is 1, so a script that looks only
    // at the status learns that something needs a listen.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              format_text("tonepak: wrote VOICE/C.WAV, but its data looks damaged: block 1 has step index 0, "
                          "not %d carried from the block before; it may not sound as packed\n",
                          carried));
    EXPECT_EQ(result.out, "extracted 2 sounds into " + out + "\n");
    EXPECT_EQ(names_in(out + "/VOICE"), std::vector<std::string>{"C.WAV"});
    // Left as it is where it was not written.
    const ProcessResult again = tonepak({"extract", "--salvage", pack, out, "VOICE/C.WAV"});
    // The doubt is told only about a sound this run wrote. Here the existing file is refused, so
    // that refusal is the single line.
    EXPECT_EQ(again.err, "tonepak: exists " + out + "/VOICE/C.WAV\n");
}

// On a pack that check passes, --salvage is plain extract: the same files,
// the same lines, the same status, with --force or without.
TEST(ExtractSalvage, OfAPackCheckPassesIsPlainExtract) {
    TempFolder folder;
    // Picked to give plain extract something to complain about: two names that differ only in
    // case, a name that meets an existing file in another spelling, and a sound without samples.
    const std::string pack = make_pack(
        folder, {{"SOUND/A.WAV", {1, 2}}, {"SOUND/a.wav", {3}}, {"VOICE/LINE02.WAV", {4, 5, 6}}, {"VOICE/E.WAV", {}}});
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--force"}}) {
        std::vector<ProcessResult> results;
        for (const char* run : {"plain", "salvage"}) {
            const std::string out = folder / run;
            // Both runs must start from the same folder, holding nothing but the one foreign file.
            // Without this the --force round would start on top of the files from the round
            // before.
            std::filesystem::remove_all(fs_path(out));
            std::filesystem::create_directories(fs_path(out + "/VOICE"));
            write_file(out + "/VOICE/line02.wav", {'m', 'i', 'n', 'e'});
            std::vector<std::string> args = {"extract"};
            args.insert(args.end(), options.begin(), options.end());
            // Made a std::string first because == on two char pointers would compare addresses,
            // not text.
            if (std::string(run) == "salvage") args.push_back("--salvage");
            args.insert(args.end(), {pack, out});
            ProcessResult result = tonepak(args);
            // The two runs extract into different folders, so their paths are replaced before the
            // output is compared; otherwise equal messages would differ.
            result.out = with_out(result.out, out);
            result.err = with_out(result.err, out);
            results.push_back(result);
        }
        const std::string shown = options.empty() ? "plain" : "--force";
        EXPECT_EQ(results[1].status, results[0].status) << shown;
        EXPECT_EQ(results[1].out, results[0].out) << shown;
        EXPECT_EQ(results[1].err, results[0].err) << shown;
        // Also guards the comparisons above: two runs that both ended cleanly would say nothing
        // about how complaints are handled.
        EXPECT_EQ(results[0].status, 1) << shown;  // SOUND/a.wav is SOUND/A.WAV's second spelling
        for (const char* file : {"SOUND/A.WAV", "VOICE/line02.wav", "VOICE/E.WAV"}) {
            EXPECT_EQ(read_file(folder / "salvage/" + file), read_file(folder / "plain/" + file)) << file;
        }
        // The loop above reads only files it knows by name. Comparing the listings also catches a
        // file that just one run wrote, such as a LINE02.WAV beside line02.wav.
        EXPECT_EQ(names_in(folder / "salvage/VOICE"), names_in(folder / "plain/VOICE")) << shown;
    }
}

}  // namespace
