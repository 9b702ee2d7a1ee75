// Writing a pack where only POSIX systems go: modes and owners, symbolic
// links, devices, pipes and signals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "file_ops_in_use.h"
#include "game_folder.h"
#include "pack/pack_builder.h"
#include "pack_file/pack_output.h"
#include "scratch_device.h"
#include "temp_folder.h"
#include "wav_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

PackBuilder small_pack() {
    PackBuilder builder;
    add_sound(builder, "SOUND/A.WAV", code_sound(std::vector<int16_t>(3000, 7), ImaCoder::plain));
    return builder;
}

TEST(WritePack, WritesTheWholePackAndKeepsModeOwnerAndLinks) {
    TempFolder folder;
    const PackBuilder builder = small_pack();
    Bytes expected = pack_head(builder);
    expected.insert(expected.end(), builder.region.begin(), builder.region.end());

    // A new file gets the mode a plainly created one would.
    const mode_t mask = umask(022);
    ASSERT_TRUE(write_pack(builder, folder / "new.pak"));
    umask(mask);
    EXPECT_EQ(read_file(folder / "new.pak"), expected);
    struct stat status {};
    ASSERT_EQ(stat((folder / "new.pak").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    // A replaced file keeps its mode and, where we may set it, its owner.
    write_file(folder / "old.pak", {1, 2, 3});
    ASSERT_EQ(chmod((folder / "old.pak").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((folder / "old.pak").c_str(), 1234, 5678), 0);
    }
    ASSERT_TRUE(write_pack(builder, folder / "old.pak"));
    EXPECT_EQ(read_file(folder / "old.pak"), expected);
    ASSERT_EQ(stat((folder / "old.pak").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 5678u);
    }

    // A link is followed: its target is replaced and the link stays a link.
    ASSERT_EQ(mkdir((folder / "packs").c_str(), 0755), 0);
    write_file(folder / "packs/real.pak", {9});
    ASSERT_EQ(symlink("packs/real.pak", (folder / "link.pak").c_str()), 0);
    ASSERT_TRUE(write_pack(builder, folder / "link.pak"));
    EXPECT_EQ(read_file(folder / "packs/real.pak"), expected);
    ASSERT_EQ(lstat((folder / "link.pak").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    // A link to nothing yet: the pack goes where it points.
    ASSERT_EQ(symlink("packs/later.pak", (folder / "dangling.pak").c_str()), 0);
    ASSERT_TRUE(write_pack(builder, folder / "dangling.pak"));
    EXPECT_EQ(read_file(folder / "packs/later.pak"), expected);
    ASSERT_EQ(lstat((folder / "dangling.pak").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"dangling.pak", "link.pak", "new.pak", "old.pak", "packs"}));
    EXPECT_EQ(names_in(folder / "packs"), (std::vector<std::string>{"later.pak", "real.pak"}));
}

// Whatever each program replaces keeps the mode and owner it had: a pack,
// a page and an extracted sound under --force.
TEST(WritePack, EveryReplacedOutputKeepsItsModeAndOwner) {
    Game game;
    const bool root = geteuid() == 0;
    for (const ReplacedOutput& c : outputs_each_program_replaces(game)) {
        ASSERT_EQ(chmod(c.path.c_str(), 0604), 0);
        if (root) {
            ASSERT_EQ(chown(c.path.c_str(), 1234, 5678), 0);
        }
        const ProcessResult result = run_process(c.call);
        EXPECT_EQ(result.status, 0) << c.call[1] << result.err;
        struct stat status {};
        ASSERT_EQ(stat(c.path.c_str(), &status), 0);
        EXPECT_NE(read_file(c.path), (Bytes{'o', 'l', 'd'})) << c.call[1];
        EXPECT_EQ(status.st_mode & 07777, 0604u) << c.call[1];
        if (root) {
            EXPECT_EQ(status.st_uid, 1234u) << c.call[1];
            EXPECT_EQ(status.st_gid, 5678u) << c.call[1];
        }
    }
}

// A file is read-only, and never replaced, only when no one may write it:
// a write bit for its owner, its group or the others alone lets it be
// replaced, keeping its mode. The bits are read, not tried, so root is held
// to them as well.
TEST(WritePack, OnlyAFileNoOneMayWriteIsKeptAsReadOnly) {
    const struct {
        mode_t mode;
        bool replaced;
    } cases[] = {
        {0444, false}, {0400, false}, {0000, false}, {0555, false}, {04444, false}, {0644, true},
        {0200, true},  {0020, true},  {0002, true},  {0464, true},  {0446, true},   {0622, true},
    };
    TempFolder folder;
    const std::string file = folder / "SOUND.PAK";
    const Bytes written = {'n', 'e', 'w'};
    const ByteSpan part = {written.data(), written.size()};
    for (const auto& c : cases) {
        write_file(file, {'o', 'l', 'd'});
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const FileFailure failure = replace_file(file, &part, 1, {});
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode) << std::oct << c.mode;
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(failure.fault, (c.replaced ? FileFault::none : FileFault::read_only_file)) << std::oct << c.mode;
        EXPECT_EQ(read_file(file), (c.replaced ? written : Bytes{'o', 'l', 'd'})) << std::oct << c.mode;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"}) << std::oct << c.mode;
    }
}

TEST(WritePack, DevicesAndPipesAreWrittenDirectlyAndTheirErrorsReported) {
    TempFolder folder;
    const std::string null = scratch_null(folder);
    const std::string full = scratch_full(folder);
    EXPECT_TRUE(write_pack(small_pack(), null));
    EXPECT_FALSE(write_pack(small_pack(), full));
    for (const std::string& device : {null, full}) {
        struct stat status {};
        ASSERT_EQ(stat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << device << " was replaced";
    }

    // A pipe named through /proc, as a shell's /dev/stdout would be.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const PackBuilder builder = small_pack();
    EXPECT_TRUE(write_pack(builder, "/proc/self/fd/" + std::to_string(ends[1])));
    close(ends[1]);
    Bytes received(file_size(builder) + 1);
    size_t got = 0;
    for (ssize_t n; (n = read(ends[0], received.data() + got, received.size() - got)) > 0;) {
        got += static_cast<size_t>(n);
    }
    close(ends[0]);
    EXPECT_EQ(got, file_size(builder));
}

// A signal that arrives mid-write must not leave the temporary file behind.
FileFailure flush_interrupted(FileHandle) {
    raise(SIGTERM);
    return {};
}

TEST(WritePack, InterruptDuringTheWriteRemovesTheTemporaryFile) {
    TempFolder folder;
    write_file(folder / "SOUND.PAK", {'o', 'l', 'd'});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileOps ops = SYSTEM_FILE_OPS;
        ops.flush = flush_interrupted;
        const FileOpsInUse in_use(ops);
        write_pack(small_pack(), folder / "SOUND.PAK");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(read_file(folder / "SOUND.PAK"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"SOUND.PAK"});
}
}  // namespace
