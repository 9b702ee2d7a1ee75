// The platform layer's own promises, through its interface only.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

TEST(Platform, ReadsWholeRegularFilesUpToTheLimit) {
    TempFolder folder;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    write_file(folder / "five", bytes);
    write_file(folder / "empty", {});
    std::filesystem::create_directory(folder / "sub");
    struct Case {
        const char* name;
        uint64_t max_bytes;
        ReadResult result;
        size_t size;
    };
    const Case cases[] = {
        {"five", 5, ReadResult::read, 5},        {"five", 4, ReadResult::unreadable, 0},
        {"empty", 0, ReadResult::read, 0},       {"sub", 1000, ReadResult::unreadable, 0},
        {"missing", 1000, ReadResult::unreadable, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image;
        FileId id;
        EXPECT_EQ(read_whole_file(folder / c.name, c.max_bytes, image, &id), c.result) << c.name << " " << c.max_bytes;
        EXPECT_EQ(image.size(), c.size) << c.name;
        if (c.result == ReadResult::read) {
            EXPECT_EQ(image, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.size));
            EXPECT_EQ(find_file_id(folder / c.name), std::optional<FileId>(id)) << c.name;
        }
    }
    EXPECT_FALSE(find_file_id(folder / "missing"));
    EXPECT_FALSE(find_file_id(folder / "five") == find_file_id(folder / "empty"));
}

TEST(Platform, FileNamesThatCanBeHeld) {
    for (const std::string name : {"", ".", "..", "A/B"}) EXPECT_FALSE(can_hold_file_name(name)) << name;
    for (const std::string name : {"DOOR1.WAV", "...WAV", "\xC3\xA9.WAV", "A B.WAV"}) {
        EXPECT_TRUE(can_hold_file_name(name)) << name;
    }
}

}  // namespace
