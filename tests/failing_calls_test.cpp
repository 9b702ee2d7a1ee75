// Every file call of a run failed in turn. For N = 1, 2, ... the Nth call the
// run makes through the file seam (file_ops.h) fails, as a disk that fails
// there would, and the run must end as it does for any failure: status 1, the
// path that failed named, the old output byte for byte as it was, no
// temporary file left; until a run meets no failure and does exactly what a
// run with the system's calls does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "file_ops_in_use.h"
#include "game_folder.h"
#include "in_process_run.h"
#include "pack/pack_builder.h"
#include "pack_file/pack_output.h"
#include "temp_folder.h"
#include "tonepak_run.h"

namespace {

const FileFailure FAULT = {FileFault::io_error};
const std::string REASON = ": input/output error\n";

// Each call of the seam, in the order of FileOps.
enum class Call {
    find_target,
    create_temporary,
    write,
    seek,
    read,
    set_length,
    flush,
    close,
    place,
    read_whole_file,
    list_folder,
    make_folder,
};
constexpr size_t CALL_KINDS = 12;

// The call armed to fail, and once it has, which one it was and the path it
// was given (where it takes one).
struct Armed {
    uint64_t calls_left = 0;  // 0: none fails
    bool hit = false;
    Call call = Call::find_target;
    std::string path;
};

Armed g_armed;

bool fails_now(Call call, const std::string& path = "") {
    if (g_armed.calls_left == 0 || --g_armed.calls_left > 0) return false;
    g_armed = {0, true, call, path};
    return true;
}

// The system's calls, each counted and the armed one failed instead of made.
// A close lets go of the file whatever it answers, as the systems' do.
const FileOps FAILING_IN_TURN = {
    [](const std::string& path, WriteTarget& target, FileFailure& failure) {
        if (!fails_now(Call::find_target)) return SYSTEM_FILE_OPS.find_target(path, target, failure);
        failure = FAULT;
        return ReplacementStart::failed;
    },
    [](const WriteTarget& target, std::string& temporary, FileHandle& file) {
        if (!fails_now(Call::create_temporary)) return SYSTEM_FILE_OPS.create_temporary(target, temporary, file);
        file = NO_FILE;
        return FAULT;
    },
    [](FileHandle file, const uint8_t* bytes, size_t count) {
        return fails_now(Call::write) ? Transfer{0, FAULT} : SYSTEM_FILE_OPS.write(file, bytes, count);
    },
    [](FileHandle file, uint64_t offset) { return fails_now(Call::seek) ? FAULT : SYSTEM_FILE_OPS.seek(file, offset); },
    [](FileHandle file, uint8_t* bytes, size_t count) {
        return fails_now(Call::read) ? Transfer{0, FAULT} : SYSTEM_FILE_OPS.read(file, bytes, count);
    },
    [](FileHandle file, uint64_t length) {
        return fails_now(Call::set_length) ? FAULT : SYSTEM_FILE_OPS.set_length(file, length);
    },
    [](FileHandle file) { return fails_now(Call::flush) ? FAULT : SYSTEM_FILE_OPS.flush(file); },
    [](FileHandle file) {
        const FileFailure closed = SYSTEM_FILE_OPS.close(file);
        return fails_now(Call::close) ? FAULT : closed;
    },
    [](const WriteTarget& target, const std::string& temporary, Placement placement) {
        if (fails_now(Call::place)) return PlaceOutcome{PlaceResult::failed, FAULT};
        return SYSTEM_FILE_OPS.place(target, temporary, placement);
    },
    [](const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image, FileId* id) {
        return fails_now(Call::read_whole_file, path) ? FAULT
                                                      : SYSTEM_FILE_OPS.read_whole_file(path, max_bytes, image, id);
    },
    [](const std::string& path, std::vector<std::string>& names) {
        return fails_now(Call::list_folder, path) ? ListedFolder{FolderListing::unreadable, FAULT}
                                                  : SYSTEM_FILE_OPS.list_folder(path, names);
    },
    [](const std::string& root, const std::string& folder) {
        return fails_now(Call::make_folder, root + "/" + folder) ? FAULT
                                                                 : SYSTEM_FILE_OPS.make_folder_below(root, folder);
    },
};

const Bytes OLD = {'o', 'l', 'd'};

// A game folder, the packs and the outputs of every operation, each output
// holding OLD before each run.
struct Fixture {
    Game game;
    std::string old_pack = game.root / "OLD.PAK";
    std::string new_pack = game.root / "NEW.PAK";
    std::string out = game.root / "out";
    std::string page = game.root / "page.html";

    Fixture() {
        game.add("SOUND/a.wav", mono16(300, 500));
        game.add("SOUND/b.wav", mono16(200, -700));
        game.add("VOICE/c.wav", mono16(100, 50));
        write_pack_of(old_pack, {{"SOUND/A.WAV", std::vector<int16_t>(300, 500)}});
        write_pack_of(new_pack, {{"SOUND/A.WAV", std::vector<int16_t>(300, 400)}, {"VOICE/C.WAV", {7, 8}}});
        std::filesystem::create_directories(fs_path(out + "/SOUND"));
        std::filesystem::create_directories(fs_path(out + "/VOICE"));
    }
    static void write_pack_of(const std::string& path, const Sounds& sounds) {
        PackBuilder builder;
        for (const auto& [name, samples] : sounds) add_sound(builder, name, code_sound(samples, ImaCoder::plain));
        EXPECT_TRUE(write_pack(builder, path));
    }
    // Every folder an operation writes in, or could leave a temporary file in.
    std::vector<std::vector<std::string>> listings() const {
        return {game.root.names(), names_in(out), names_in(out + "/SOUND"), names_in(out + "/VOICE")};
    }
};

// What a run that met the failure may print: standard output, and the last
// line of standard error.
struct Stopped {
    std::string out;
    std::string last;
};

struct Operation {
    const char* what;
    const Program& program;
    std::vector<std::string> (*args)(const Fixture& f);
    std::string (*output)(const Fixture& f);  // the file it replaces
    void (*prepare)(const Fixture& f);
    std::vector<Stopped> (*stopped)(const Fixture& f, const Armed& failed);
};

// tonebin's words, which keep no reason: the file or folder it couldn't read, or the pack.
std::vector<Stopped> tonebin_stopped(const Fixture& f, const Armed& failed) {
    const bool read = failed.call == Call::read_whole_file || failed.call == Call::list_folder;
    if (read) return {{"", "can't read " + printable_name(failed.path) + "\n"}};
    return {{"", "can't write " + printable_name(f.game.pack) + "\n"}};
}

// A report that can't read a pack, or can't write the page.
std::vector<Stopped> report_stopped(const Fixture& f, const Armed& failed) {
    if (failed.call == Call::read_whole_file) {
        return {{"", "tonepak: can't read " + printable_name(failed.path) + REASON}};
    }
    return {{"", "tonepak: can't write " + printable_name(f.page) + REASON}};
}

// An extract goes on past a sound it can't write, and counts the sounds it wrote.
std::vector<Stopped> extract_stopped(const Fixture& f, const Armed& failed) {
    const Stopped not_written = {"extracted 0 sounds into " + printable_name(f.out) + "\n",
                                 "tonepak: can't write " + printable_name(f.out + "/SOUND/A.WAV") + REASON};
    switch (failed.call) {
        case Call::read_whole_file: return {{"", "tonepak: can't read " + printable_name(failed.path) + REASON}};
        // Both folders are made first; the sound's own is made sure of again as it is written.
        case Call::make_folder:
            return {{"", "tonepak: can't make folder " + printable_name(failed.path) + REASON}, not_written};
        default: return {not_written};
    }
}

const Operation OPERATIONS[] = {
    {"a pack", TONEBIN_PROGRAM,
     [](const Fixture& f) {
         return std::vector<std::string>{"--jobs", "1", f.game.usa, f.game.pack};
     },
     [](const Fixture& f) { return f.game.pack; }, nullptr, tonebin_stopped},
    // Room is made for every file walked; the two skipped ones leave the data to move down behind the table.
    {"a pack whose data move down", TONEBIN_PROGRAM,
     [](const Fixture& f) {
         return std::vector<std::string>{"--jobs", "1", f.game.usa, f.game.pack};
     },
     [](const Fixture& f) { return f.game.pack; },
     [](const Fixture& f) {
         f.game.add("SOUND/0.wav", {'n', 'o'});
         f.game.add("VOICE/d.wav", {'n', 'o'});
     },
     tonebin_stopped},
    {"a --reuse run", TONEBIN_PROGRAM,
     [](const Fixture& f) {
         return std::vector<std::string>{"--jobs", "1", "--reuse", f.old_pack, f.game.usa, f.game.pack};
     },
     [](const Fixture& f) { return f.game.pack; }, nullptr, tonebin_stopped},
    {"an extract", TONEPAK_PROGRAM,
     [](const Fixture& f) {
         return std::vector<std::string>{"extract", "--force", f.old_pack, f.out};
     },
     [](const Fixture& f) { return f.out + "/SOUND/A.WAV"; }, nullptr, extract_stopped},
    {"a report", TONEPAK_PROGRAM,
     [](const Fixture& f) {
         return std::vector<std::string>{"report", "--force", f.old_pack, f.new_pack, f.page};
     },
     [](const Fixture& f) { return f.page; }, nullptr, report_stopped},
};

// Far more calls than any of these runs makes: a run that never ends its calls fails here.
constexpr uint64_t MOST_CALLS = 1000;

InProcessRun run_failing_call(const Operation& op, const Fixture& f, uint64_t nth) {
    return printed_by([&] {
        const FileOpsInUse in_use(FAILING_IN_TURN);
        g_armed = {nth, false, Call::find_target, ""};
        const int status = run_program(op.program, op.args(f));
        g_armed.calls_left = 0;
        return status;
    });
}

TEST(FailingCalls, EachFileCallOfARunFailedInTurn) {
    std::set<Call> failed_calls;
    for (const Operation& op : OPERATIONS) {
        Fixture f;
        if (op.prepare != nullptr) op.prepare(f);
        const std::string output = op.output(f);
        write_file(output, OLD);
        // The whole run, through the same calls with none failing: what every stopped run is held against.
        const InProcessRun whole = run_failing_call(op, f, 0);
        ASSERT_EQ(whole.status, 0) << op.what << ": " << whole.err;
        const Bytes made = read_file(output);
        write_file(output, OLD);
        const std::vector<std::vector<std::string>> listings = f.listings();
        for (uint64_t nth = 1;; ++nth) {
            ASSERT_LT(nth, MOST_CALLS) << op.what;
            const InProcessRun result = run_failing_call(op, f, nth);
            const Armed failed = g_armed;
            if (!failed.hit) {
                EXPECT_GT(nth, 1u) << op.what;
                EXPECT_EQ(result.status, 0) << op.what;
                EXPECT_EQ(result.out, whole.out) << op.what;
                EXPECT_EQ(result.err, whole.err) << op.what;
                EXPECT_TRUE(read_file(output) == made) << op.what;
                EXPECT_EQ(f.listings(), listings) << op.what;
                EXPECT_EQ(result.files_left_open, 0) << op.what;
                break;
            }
            failed_calls.insert(failed.call);
            const std::string call = std::string(op.what) + ", call " + std::to_string(nth);
            EXPECT_EQ(result.status, 1) << call;
            bool expected = false;
            for (const Stopped& stopped : op.stopped(f, failed)) {
                expected = expected || stopped_with(result, whole, stopped.out, stopped.last);
            }
            EXPECT_TRUE(expected) << call << " printed\n" << result.out << "and on standard error\n" << result.err;
            EXPECT_EQ(read_file(output), OLD) << call;
            EXPECT_EQ(f.listings(), listings) << call;
            EXPECT_EQ(result.files_left_open, 0) << call;
            write_file(output, OLD);
        }
    }
    // Every call of the seam was failed somewhere: none of them is made around it.
    EXPECT_EQ(failed_calls.size(), CALL_KINDS);
}

}  // namespace
