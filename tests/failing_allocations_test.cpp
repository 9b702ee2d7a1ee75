// Every allocation of a run failed in turn. For N = 1, 2, ... the Nth
// allocation the run makes through operator new fails (failing_allocator.h),
// and the run must end as it does when memory runs out: status 1, `out of
// memory` said, no pack and no temporary file left (an extract keeps the
// sounds it wrote, each whole), every file it opened closed, no crash, and
// under the sanitizers no leak; until a run meets no failure and does exactly
// what a run with every allocation granted does. One worker (--jobs 1), so
// each run allocates in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "failing_allocator.h"
#include "in_process_run.h"
#include "temp_folder.h"
#include "test_paths.h"
#include "wav_fixture.h"

namespace {

// Far more allocations than any of these runs makes: a run that never ends its allocations fails here.
constexpr uint64_t MOST_ALLOCATIONS = 100000;

// Every file below `folder` with its bytes, and every folder (its name
// ending in /), by their paths inside it.
std::map<std::string, Bytes> tree_of(const TempFolder& folder) {
    std::map<std::string, Bytes> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fs_path(folder.path))) {
        const std::string inside = std::filesystem::relative(entry.path(), fs_path(folder.path)).u8string();
        if (entry.is_directory()) {
            tree[inside + "/"];
        } else {
            tree[inside] = read_file(entry.path().u8string());
        }
    }
    return tree;
}

// Removes what a run left behind, so each run is judged on its own.
void remove_all_but(const TempFolder& folder, const std::vector<std::string>& kept) {
    for (const std::string& name : folder.names()) {
        std::error_code ignored;
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) {
            std::filesystem::remove_all(fs_path(folder / name), ignored);
        }
    }
}

InProcessRun run_failing_allocation(const Program& program, const std::vector<std::string>& args, uint64_t nth,
                                    FailedAllocation& failed) {
    return printed_by([&] {
        fail_allocation(nth);
        const int status = run_program(program, args);
        failed = allocation_failed();
        return status;
    });
}

TEST(FailingAllocations, EachAllocationOfARunFailedInTurn) {
    TempFolder folder;
    const std::string example_pack = folder / "EXAMPLE.PAK";
    const InProcessRun made = printed_by([&] {
        return run_program(TONEBIN_PROGRAM, {TONEBIN_EXAMPLES, example_pack});
    });
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> listing = folder.names();
    const std::map<std::string, Bytes> before = tree_of(folder);
    const std::string pack = folder / "SOUND.PAK";
    std::vector<std::string> inputs;
    for (const char* sounds : {"/SOUND", "/VOICE"}) {
        const std::string path = TONEBIN_EXAMPLES + std::string(sounds);
        for (const std::string& name : names_in(path)) inputs.push_back(path + "/" + name);
    }

    struct Case {
        const char* what;
        const Program& program;
        std::vector<std::string> args;
        std::vector<std::string> out_of_memory;  // what may end standard error
        // What it wrote before memory ran out stays, each file whole (the
        // sounds an extract wrote); otherwise nothing of it is left.
        bool keeps_whole_files;
    };
    std::vector<std::string> tonebin_lines = {"out of memory\n"};
    for (const std::string& input : inputs) tonebin_lines.push_back("out of memory: " + printable_name(input) + "\n");
    const std::vector<std::string> tonepak_lines = {"tonepak: out of memory\n",
                                                    "tonepak: out of memory: " + printable_name(example_pack) + "\n"};
    const Case cases[] = {
        {"a plain run", TONEBIN_PROGRAM, {"--jobs", "1", TONEBIN_EXAMPLES, pack}, tonebin_lines, false},
        {"a --convert run",
         TONEBIN_PROGRAM,
         {"--jobs", "1", "--convert", TONEBIN_EXAMPLES, pack},
         tonebin_lines,
         false},
        {"tonepak check", TONEPAK_PROGRAM, {"check", example_pack}, tonepak_lines, false},
        {"tonepak extract", TONEPAK_PROGRAM, {"extract", example_pack, folder / "out"}, tonepak_lines, true},
    };
    for (const Case& c : cases) {
        FailedAllocation failed = FailedAllocation::none;
        const InProcessRun whole = run_failing_allocation(c.program, c.args, 0, failed);
        ASSERT_EQ(whole.status, 0) << c.what << ": " << whole.err;
        const std::map<std::string, Bytes> made_whole = tree_of(folder);
        remove_all_but(folder, listing);
        for (uint64_t nth = 1;; ++nth) {
            ASSERT_LT(nth, MOST_ALLOCATIONS) << c.what;
            const InProcessRun result = run_failing_allocation(c.program, c.args, nth, failed);
            const std::string allocation = std::string(c.what) + ", allocation " + std::to_string(nth);
            EXPECT_EQ(result.files_left_open, 0) << allocation;
            const std::map<std::string, Bytes> left = tree_of(folder);
            remove_all_but(folder, listing);
            // A run that met no failure, or one its caller does without, is the whole run.
            if (failed != FailedAllocation::thrown) {
                EXPECT_EQ(result.status, 0) << allocation;
                EXPECT_EQ(result.out, whole.out) << allocation;
                EXPECT_EQ(result.err, whole.err) << allocation;
                EXPECT_TRUE(left == made_whole) << allocation;
                if (failed == FailedAllocation::none) {
                    EXPECT_GT(nth, 1u) << allocation;
                    break;
                }
                continue;
            }
            EXPECT_EQ(result.status, 1) << allocation;
            bool said = false;
            for (const std::string& line : c.out_of_memory) said = said || stopped_with(result, whole, "", line);
            EXPECT_TRUE(said) << allocation << " printed\n" << result.out << "and on standard error\n" << result.err;
            if (!c.keeps_whole_files) {
                EXPECT_TRUE(left == before) << allocation << ": " << left.size() << " files and folders";
                continue;
            }
            for (const auto& [path, bytes] : left) {
                const auto whole_file = made_whole.find(path);
                EXPECT_TRUE(whole_file != made_whole.end() && whole_file->second == bytes)
                    << allocation << ": " << path;
            }
        }
    }
}

}  // namespace
