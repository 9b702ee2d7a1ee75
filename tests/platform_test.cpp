// The platform layer's own promises, through its interface only.
#include "platform/platform.h"
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_ops_in_use.h"
#include "temp_folder.h"

namespace {

// The limit is inclusive: the five-byte file is read with a limit of 5 and refused as too large
// with 4, and an empty file is still a success with a limit of 0.
TEST(Platform, ReadsWholeRegularFilesUpToTheLimit) {
    TempFolder folder;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    write_file(folder / "five", bytes);
    write_file(folder / "empty", {});
    std::filesystem::create_directory(folder / "sub");
    struct Case {
        const char* name;
        uint64_t max_bytes;
        FileFault fault;  // why it isn't read, or none
        // The bytes expected in the image; 0 for each refused case, so a failed read must not
        // leave part of a file behind.
        size_t size;
    };
    const Case cases[] = {
        {"five", 5, FileFault::none, 5},
        {"five", 4, FileFault::too_large, 0},
        {"empty", 0, FileFault::none, 0},
        {"sub", 1000, FileFault::is_a_directory, 0},
        {"missing", 1000, FileFault::not_found, 0},
    };
    for (const Case& c : cases) {
        // New for each case, so bytes read for an earlier one can't satisfy the size check.
        std::vector<uint8_t> image;
        FileId id;
        const FileFailure read = read_whole_file(folder / c.name, c.max_bytes, image, &id);
        EXPECT_EQ(read.fault, c.fault) << c.name << " " << c.max_bytes << ": " << failure_words(read);
        EXPECT_EQ(image.size(), c.size) << c.name;
        if (c.fault == FileFault::none) {
            // The range is cut by the expected size, not by what was read, so it stays within the
            // five bytes even if the read gave too many.
            EXPECT_EQ(image, std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.size));
            // The id given with the bytes must be the one a lookup by path finds. It is compared
            // after a successful read only.
            EXPECT_EQ(find_file_id(folder / c.name), std::optional<FileId>(id)) << c.name;
        }
    }
    EXPECT_FALSE(find_file_id(folder / "missing"));
    // Two empty optionals compare equal, so this also fails if neither file has an id.
    EXPECT_FALSE(find_file_id(folder / "five") == find_file_id(folder / "empty"));
}

// One call tells a folder from anything else, and from nothing; listing a
// folder agrees with it.
TEST(Platform, TellsWhatAPathLeadsTo) {
    TempFolder folder;
    write_file(folder / "file", {1});
    std::filesystem::create_directory(folder / "sub");
    // A path that goes through a regular file, as file/sub does, counts as missing rather than as
    // an error of its own. Listing has no answer for "other": a plain file is a missing folder to
    // it.
    const struct {
        std::string path;
        PathKind kind;
        FolderListing listing;
    } cases[] = {
        {folder / "sub", PathKind::folder, FolderListing::listed},
        {folder / "sub/", PathKind::folder, FolderListing::listed},
        {folder.path, PathKind::folder, FolderListing::listed},
        {folder / "file", PathKind::other, FolderListing::missing},
        {folder / "missing", PathKind::missing, FolderListing::missing},
        {folder / "missing/sub", PathKind::missing, FolderListing::missing},
        {folder / "file/sub", PathKind::missing, FolderListing::missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_kind(c.path), c.kind) << c.path;
        std::vector<std::string> names;
        EXPECT_EQ(list_folder(c.path, names).listing, c.listing) << c.path;
    }
}

// Each program names its temporary files, once, as it starts.
TEST(Platform, TemporaryFilesAreNamedAfterTheProgram) {
    // Static, so that the lambda below can reach it without a capture.
    static std::string placed_from;
    FileOps recording = SYSTEM_FILE_OPS;
    recording.place = [](const WriteTarget& target, const std::string& temporary, Placement placement) {
        placed_from = temporary;
        // The real placing still runs, so the file does arrive and the folder can be checked at
        // the end.
        return SYSTEM_FILE_OPS.place(target, temporary, placement);
    };
    // The prefix outlives this test, so it is kept here and put back before the checks.
    const std::string before = temporary_prefix();
    char program[] = "tonepak";
    char* argv[] = {program, nullptr};
    start_process(1, argv, ".tonepak-");
    TempFolder folder;
    const uint8_t byte = 1;
    const ByteSpan part = {&byte, 1};
    // The lambda bounds the life of in_use: the recording operations are in use for this one
    // replacement only.
    const bool written = !failed([&] {
        const FileOpsInUse in_use(recording);
        return replace_file(folder / "out", &part, 1, {});
    }());
    set_temporary_prefix(before.c_str());
    EXPECT_TRUE(written);
    // The prefix takes 9 of the 15 characters, which leaves 6 to tell one temporary file from
    // another. The exact size also shows that placing is given a bare name, without the folder's
    // path.
    EXPECT_EQ(placed_from.size(), 15u) << placed_from;
    EXPECT_EQ(placed_from.rfind(".tonepak-", 0), 0u) << placed_from;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// The safe write says why it failed, as the failing call said it, and the
// first failure is the one told: what a later step says is a consequence.
TEST(Platform, AFailingWriteTellsItsFirstFailure) {
    using Write = Transfer (*)(FileHandle, const uint8_t*, size_t);
    using Step = FileFailure (*)(FileHandle);
    using Place = PlaceOutcome (*)(const WriteTarget&, const std::string&, Placement);
    const Write read_only = [](FileHandle, const uint8_t*, size_t) {
        return Transfer{0, {FileFault::read_only_file_system}};
    };
    // No fault is named here, yet the replacement must end in a failure instead of repeating the
    // write for ever.
    const Write stalled = [](FileHandle, const uint8_t*, size_t) { return Transfer{}; };
    const Step full = [](FileHandle) { return FileFailure{FileFault::no_space}; };
    // The file is really closed before the failure is reported, so no handle stays open after the
    // case.
    const Step closed_badly = [](FileHandle file) {
        SYSTEM_FILE_OPS.close(file);
        return FileFailure{FileFault::other, 1234};
    };
    const Place refused = [](const WriteTarget&, const std::string&, Placement) {
        return PlaceOutcome{PlaceResult::failed, {FileFault::permission_denied}};
    };
    const FileOps system = SYSTEM_FILE_OPS;
    // The write, flush, close and placing of each case.
    const struct {
        Write write;
        Step flush;
        Step close;
        Place place;
        // What the first failing step says, in the order write, flush, close, place. With flush
        // and close both failing, the flush's "no space left on device" is expected, not "system
        // error 1234".
        std::string words;
    } cases[] = {
        {read_only, system.flush, system.close, system.place, "read-only file system"},
        {stalled, system.flush, system.close, system.place, "the device took no more bytes"},
        {system.write, full, system.close, system.place, "no space left on device"},
        {system.write, system.flush, closed_badly, system.place, "system error 1234"},
        {system.write, full, closed_badly, system.place, "no space left on device"},
        {read_only, full, closed_badly, refused, "read-only file system"},
        {system.write, system.flush, system.close, refused, "permission denied"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // The earlier contents must survive each failure, whichever step it comes from.
        write_file(folder / "out", {'o', 'l', 'd'});
        const uint8_t byte = 1;
        const ByteSpan part = {&byte, 1};
        FileOps ops = system;
        ops.write = c.write;
        ops.flush = c.flush;
        ops.close = c.close;
        ops.place = c.place;
        // Declared after the folder and the operations, so it ends before either of them does.
        const FileOpsInUse in_use(ops);
        const FileFailure failure = replace_file(folder / "out", &part, 1, {});
        EXPECT_EQ(failure_words(failure), c.words);
        EXPECT_EQ(read_file(folder / "out"), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.words;
        // Only the old file may remain: the temporary one must be gone even when closing or
        // placing it failed.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"out"}) << c.words;
    }
}

// Of names made of dots, just "." and ".." are refused; "...WAV" shows that leading dots alone are
// no reason. Spaces and bytes outside ASCII are accepted, a slash is not.
TEST(Platform, FileNamesThatCanBeHeld) {
    for (const std::string name : {"", ".", "..", "A/B"}) EXPECT_FALSE(can_hold_file_name(name)) << name;
    for (const std::string name : {"DOOR1.WAV", "...WAV", "\xC3\xA9.WAV", "A B.WAV"}) {
        EXPECT_TRUE(can_hold_file_name(name)) << name;
    }
}

}  // namespace
