#include "pack/pack_builder.h"
#include "pack_file/pack_output.h"
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>

#include "common/byte_order.h"
#include "file_ops_in_use.h"
#include "pack_table.h"
#include "temp_folder.h"
#include "test_signals.h"
#include "tonepak_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

AddResult add_plain(PackBuilder& builder, const std::string& name, const MonoSamples& samples) {
    return add_sound(builder, name, code_sound(samples, ImaCoder::plain));
}

TEST(PackBuilder, EmptyPackIsSixteenBytes) {
    PackBuilder builder;
    const Bytes head = pack_head(builder);
    EXPECT_EQ(head, (Bytes{'R', 'S', 'P', '1', 0, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0}));
    EXPECT_EQ(file_size(builder), 16u);
    EXPECT_EQ(entry_count(builder), 0u);
}

TEST(PackBuilder, TableIsSortedWhileDataKeepsWalkOrder) {
    PackBuilder builder;
    ASSERT_EQ(add_plain(builder, "SOUND/B.WAV", {10, 20}), AddResult::added);
    ASSERT_EQ(add_plain(builder, "SOUND/A.WAV", {-2}), AddResult::added);
    ASSERT_EQ(add_plain(builder, "VOICE/A.WAV", {}), AddResult::added);
    ASSERT_EQ(add_plain(builder, "SOUND/C.WAV", {10, 20, 30}), AddResult::added);

    const Bytes head = pack_head(builder);
    ASSERT_EQ(head.size(), 16u + 4 * 36);
    EXPECT_EQ(read_u32le(&head[4]), 4u);
    EXPECT_EQ(read_u32le(&head[8]), 16u);
    EXPECT_EQ(read_u32le(&head[12]), 160u);
    // B's 5 bytes and 3 of fill come first, then A's 4, then C's 5 and 3 of fill;
    // the sound without samples points where the next sound's data begins.
    const std::vector<TableRow> expected = {
        {"SOUND/A.WAV", 168, 4, 1}, {"SOUND/B.WAV", 160, 5, 2}, {"SOUND/C.WAV", 172, 5, 3}, {"VOICE/A.WAV", 172, 0, 0}};
    EXPECT_EQ(table_of(head), expected);
    EXPECT_EQ(builder.region, (Bytes{0x0A, 0, 0, 0, 0x06, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0x0A, 0, 0, 0, 0x36, 0, 0, 0}));
    EXPECT_EQ(file_size(builder), 180u);
}

TEST(PackBuilder, NameFieldIsZeroFilledAndEqualNamesKeepTheirOrder) {
    PackBuilder builder;
    const std::string longest = "VOICE/ABCDEFGHIJKLMNOPQ";  // 23 bytes
    // More equal names than a sort does by plain insertion, between other names.
    constexpr size_t EQUAL_NAMES = 40;
    for (size_t i = 0; i < EQUAL_NAMES; ++i) {
        ASSERT_EQ(add_plain(builder, i % 2 == 0 ? "SOUND/Y.WAV" : "SOUND/A.WAV", {}), AddResult::added);
        ASSERT_EQ(add_plain(builder, "SOUND/X.WAV", std::vector<int16_t>(i)), AddResult::added);
    }
    ASSERT_EQ(add_plain(builder, longest, {}), AddResult::added);

    const Bytes head = pack_head(builder);
    const std::vector<TableRow> rows = table_of(head);
    ASSERT_EQ(rows.size(), 2 * EQUAL_NAMES + 1);
    for (size_t i = 0; i < EQUAL_NAMES; ++i) {
        EXPECT_EQ(rows[EQUAL_NAMES / 2 + i].name, "SOUND/X.WAV");
        EXPECT_EQ(rows[EQUAL_NAMES / 2 + i].samples, i);
    }
    EXPECT_EQ(rows.back().name, longest);
    EXPECT_EQ(head[head.size() - 36 + 23], 0);
    for (size_t i = 11; i < 24; ++i) EXPECT_EQ(head[16 + i], 0) << "name byte " << i;
}

TEST(PackBuilder, RefusesASoundThatWouldReachTheSizeLimit) {
    struct Case {
        uint64_t limit;
        AddResult first;
    };
    // One 2-sample sound makes a 60-byte pack: 16 + 36 + 5 coded + 3 fill.
    const Case cases[] = {{61, AddResult::added}, {60, AddResult::too_big}, {PACK_SIZE_LIMIT, AddResult::added}};
    for (const Case& c : cases) {
        PackBuilder builder;
        builder.size_limit = c.limit;
        EXPECT_EQ(add_plain(builder, "SOUND/A.WAV", {1, 2}), c.first) << c.limit;
    }

    PackBuilder builder;
    builder.size_limit = 61;
    ASSERT_EQ(add_plain(builder, "SOUND/A.WAV", {1, 2}), AddResult::added);
    // Even a sound without data needs a table entry and an offset inside the limit.
    EXPECT_EQ(add_plain(builder, "SOUND/B.WAV", {}), AddResult::too_big);
    EXPECT_EQ(entry_count(builder), 1u);
    EXPECT_EQ(file_size(builder), 60u);
}

// Failing calls for the writer.
Transfer short_write(FileHandle file, const uint8_t* bytes, size_t count) {
    if (count > 7) return SYSTEM_FILE_OPS.write(file, bytes, 7);
    return {0, {FileFault::io_error}};
}
Transfer stalled_write(FileHandle, const uint8_t*, size_t) { return {}; }
FileFailure failing_flush(FileHandle) { return {FileFault::no_space}; }
FileFailure failing_close(FileHandle file) {
    SYSTEM_FILE_OPS.close(file);
    return {FileFault::io_error};
}
PlaceOutcome failing_place(const WriteTarget&, const std::string&, Placement) {
    return {PlaceResult::failed, {FileFault::permission_denied}};
}

const std::vector<FileId> NO_INPUTS;

PackBuilder small_pack() {
    PackBuilder builder;
    add_plain(builder, "SOUND/A.WAV", std::vector<int16_t>(3000, 7));
    return builder;
}

TEST(WritePack, AnyFailingStepLeavesTheOldPackAndNoTemporaryFile) {
    struct Case {
        const char* what;
        void (*replace)(FileOps& ops);
    };
    const Case cases[] = {
        {"short write", [](FileOps& ops) { ops.write = short_write; }},
        {"stalled write", [](FileOps& ops) { ops.write = stalled_write; }},
        {"failing flush", [](FileOps& ops) { ops.flush = failing_flush; }},
        {"failing close", [](FileOps& ops) { ops.close = failing_close; }},
        {"failing placing", [](FileOps& ops) { ops.place = failing_place; }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const Bytes old_pack = {'o', 'l', 'd'};
        write_file(folder / "SOUND.PAK", old_pack);
        FileOps ops = SYSTEM_FILE_OPS;
        c.replace(ops);
        const FileOpsInUse in_use(ops);
        EXPECT_FALSE(write_pack(small_pack(), folder / "SOUND.PAK")) << c.what;
        EXPECT_EQ(read_file(folder / "SOUND.PAK"), old_pack) << c.what;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"}) << c.what;
    }
}

// Writes of a few bytes at a time, every other call interrupted before it writes.
Transfer halting_write(FileHandle file, const uint8_t* bytes, size_t count) {
    static bool interrupt = false;
    interrupt = !interrupt;
    if (interrupt) return {WRITE_INTERRUPTED, {}};
    return SYSTEM_FILE_OPS.write(file, bytes, std::min<size_t>(count, 5));
}

TEST(WritePack, PartialAndInterruptedWritesGoOnToTheEnd) {
    TempFolder folder;
    const PackBuilder builder = small_pack();
    Bytes expected = pack_head(builder);
    expected.insert(expected.end(), builder.region.begin(), builder.region.end());
    FileOps ops = SYSTEM_FILE_OPS;
    ops.write = halting_write;
    const FileOpsInUse in_use(ops);
    ASSERT_TRUE(write_pack(builder, folder / "SOUND.PAK"));
    EXPECT_EQ(read_file(folder / "SOUND.PAK"), expected);
}

// A streamed pack whose table ends up smaller than the room made for it:
// the data move down behind the table, front to back, a piece at a time,
// and the file is the pack write_pack writes. Pieces of a few bytes move a
// small pack in as many steps as a large one takes at full size, on every
// system and under the sanitizers.
TEST(WritePack, AStreamedPackClosesUpBehindItsTablePieceByPiece) {
    const Sounds sounds = {{"SOUND/B.WAV", ramp(3000, 7919)},
                           {"SOUND/A.WAV", {}},
                           {"VOICE/C.WAV", ramp(5, 4001)},
                           {"SOUND/D.WAV", ramp(2051, 37)}};
    PackBuilder in_memory;
    for (const auto& [name, samples] : sounds) ASSERT_EQ(add_plain(in_memory, name, samples), AddResult::added);
    Bytes expected = pack_head(in_memory);
    expected.insert(expected.end(), in_memory.region.begin(), in_memory.region.end());

    struct Case {
        uint64_t unused_entries;  // room made for entries that never came
        size_t piece_bytes;
    };
    const Case cases[] = {{0, 5}, {1, 7}, {1, 36}, {3, 1}, {3, 37}, {3, 4096}, {40, 100}, {40, size_t{1} << 20}};
    for (const Case& c : cases) {
        TempFolder folder;
        write_file(folder / "SOUND.PAK", {'o', 'l', 'd'});
        PackBuilder builder;
        const std::optional<PackSink> streamed =
            streamed_pack_to(folder / "SOUND.PAK", sounds.size() + c.unused_entries, NO_INPUTS, c.piece_bytes);
        ASSERT_TRUE(streamed);
        builder.sink = *streamed;
        for (const auto& [name, samples] : sounds) ASSERT_EQ(add_plain(builder, name, samples), AddResult::added);
        EXPECT_TRUE(finish_pack(builder)) << c.unused_entries << " " << c.piece_bytes;
        EXPECT_TRUE(read_file(folder / "SOUND.PAK") == expected) << c.unused_entries << " " << c.piece_bytes;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"});
    }

    // A write that fails during the move leaves the old pack and no temporary file.
    static int writes_left;
    FileOps failing_later = SYSTEM_FILE_OPS;
    failing_later.write = [](FileHandle file, const uint8_t* bytes, size_t count) {
        return --writes_left < 0 ? Transfer{0, {FileFault::no_space}} : SYSTEM_FILE_OPS.write(file, bytes, count);
    };
    const FileOpsInUse in_use(failing_later);
    TempFolder folder;
    write_file(folder / "SOUND.PAK", {'o', 'l', 'd'});
    PackBuilder builder;
    writes_left = 2 * static_cast<int>(sounds.size()) + 3;  // every sound and its fill, then a few pieces
    const std::optional<PackSink> streamed = streamed_pack_to(folder / "SOUND.PAK", sounds.size() + 2, NO_INPUTS, 64);
    ASSERT_TRUE(streamed);
    builder.sink = *streamed;
    for (const auto& [name, samples] : sounds) ASSERT_EQ(add_plain(builder, name, samples), AddResult::added);
    EXPECT_FALSE(finish_pack(builder));
    EXPECT_EQ(read_file(folder / "SOUND.PAK"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"});
}

// Set, the next read comes back empty, as from a file cut short.
bool g_next_read_empty = false;
Transfer read_maybe_empty(FileHandle file, uint8_t* bytes, size_t count) {
    if (std::exchange(g_next_read_empty, false)) return {0, {}};
    return SYSTEM_FILE_OPS.read(file, bytes, count);
}

// A streamed pack that can't be whole is never put in place: more sounds than
// the room made for the table would have it overlap the data, and a move that
// finds the file ended would leave a gap; the old pack stays, and no temporary file.
TEST(WritePack, AStreamedPackThatCantBeWholeLeavesTheOldPack) {
    const Sounds sounds = {{"SOUND/B.WAV", ramp(3000, 7919)}, {"SOUND/A.WAV", ramp(700, 31)}};
    struct Case {
        const char* what;
        uint64_t room;   // entries the table is given room for
        bool cut_short;  // the move's first read finds the file ended
    };
    const Case cases[] = {
        {"more sounds than the table has room for", sounds.size() - 1, false},
        {"the file ends before the data moved down do", sounds.size() + 2, true},
    };
    FileOps ops = SYSTEM_FILE_OPS;
    ops.read = read_maybe_empty;
    const FileOpsInUse in_use(ops);
    for (const Case& c : cases) {
        g_next_read_empty = c.cut_short;
        TempFolder folder;
        write_file(folder / "SOUND.PAK", {'o', 'l', 'd'});
        PackBuilder builder;
        const std::optional<PackSink> streamed = streamed_pack_to(folder / "SOUND.PAK", c.room, NO_INPUTS, 64);
        ASSERT_TRUE(streamed) << c.what;
        builder.sink = *streamed;
        for (const auto& [name, samples] : sounds) ASSERT_EQ(add_plain(builder, name, samples), AddResult::added);
        EXPECT_FALSE(finish_pack(builder)) << c.what;
        EXPECT_EQ(read_file(folder / "SOUND.PAK"), (Bytes{'o', 'l', 'd'})) << c.what;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"}) << c.what;
    }
}

}  // namespace
