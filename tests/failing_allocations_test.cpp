// Every allocation of a run failed in turn. For N = 1, 2, ... the Nth
// allocation the run makes through operator new fails (failing_allocator.h),
// and the run must end as it does when memory runs out: status 1, `out of
// memory` said, no pack and no temporary file left, no crash, and under the
// sanitizers no leak; until a run meets no failure and does exactly what a
// run with every allocation granted does. One worker (--jobs 1), so each run
// allocates in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text.h"
#include "failing_allocator.h"
#include "in_process_run.h"
#include "temp_folder.h"
#include "test_paths.h"

namespace {

// Far more allocations than any of these runs makes: a run that never ends its allocations fails here.
constexpr uint64_t MOST_ALLOCATIONS = 100000;

// Removes what a run left behind, so each run is judged on its own.
void remove_all_but(const TempFolder& folder, const std::vector<std::string>& kept) {
    for (const std::string& name : folder.names()) {
        std::error_code ignored;
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) std::filesystem::remove_all(fs_path(folder / name), ignored);
    }
}

ProcessResult run_failing_allocation(const Program& program, const std::vector<std::string>& args, uint64_t nth,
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
    const ProcessResult made = printed_by([&] { return run_program(TONEBIN_PROGRAM, {TONEBIN_EXAMPLES, example_pack}); });
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> listing = folder.names();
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
    };
    std::vector<std::string> tonebin_lines = {"out of memory\n"};
    for (const std::string& input : inputs) tonebin_lines.push_back("out of memory: " + printable_name(input) + "\n");
    const Case cases[] = {
        {"a plain run", TONEBIN_PROGRAM, {"--jobs", "1", TONEBIN_EXAMPLES, pack}, tonebin_lines},
        {"a --convert run", TONEBIN_PROGRAM, {"--jobs", "1", "--convert", TONEBIN_EXAMPLES, pack}, tonebin_lines},
        {"tonepak check", TONEPAK_PROGRAM, {"check", example_pack},
         {"tonepak: out of memory\n", "tonepak: out of memory: " + printable_name(example_pack) + "\n"}},
    };
    for (const Case& c : cases) {
        FailedAllocation failed = FailedAllocation::none;
        const ProcessResult whole = run_failing_allocation(c.program, c.args, 0, failed);
        ASSERT_EQ(whole.status, 0) << c.what << ": " << whole.err;
        const std::vector<uint8_t> whole_pack = read_file(pack);
        std::error_code ignored;
        std::filesystem::remove(fs_path(pack), ignored);
        for (uint64_t nth = 1;; ++nth) {
            ASSERT_LT(nth, MOST_ALLOCATIONS) << c.what;
            const ProcessResult result = run_failing_allocation(c.program, c.args, nth, failed);
            const std::string allocation = std::string(c.what) + ", allocation " + std::to_string(nth);
            // A run that met no failure, or one its caller does without, is the whole run.
            if (failed != FailedAllocation::thrown) {
                EXPECT_EQ(result.status, 0) << allocation;
                EXPECT_EQ(result.out, whole.out) << allocation;
                EXPECT_EQ(result.err, whole.err) << allocation;
                EXPECT_TRUE(read_file(pack) == whole_pack) << allocation;
                std::filesystem::remove(fs_path(pack), ignored);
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
            EXPECT_EQ(folder.names(), listing) << allocation;
            remove_all_but(folder, listing);
        }
    }
}

}  // namespace
