// tonepak: lists, checks and extracts a sound pack.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pack/pack_reader.h"
#include "pack/pack_writer.h"
#include "read_file.h"
#include "wav/wav_write.h"

namespace {

constexpr const char* USAGE =
    "usage: tonepak list PACK\n"
    "       tonepak check PACK\n"
    "       tonepak extract PACK OUTDIR [NAME ...]\n";
constexpr double SAMPLE_RATE = 22050.0;
// Offsets are 32-bit, so no sound pack reaches 4 GiB.
constexpr uint64_t MAX_PACK_BYTES = UINT32_MAX;

// The entries in `check` describe this very `image`; decode_entry is given both, so they must stay
// together.
struct LoadedPack {
    std::vector<uint8_t> image;
    PackCheck check;
};

// Reads and checks the pack; list and extract use only packs that pass every check.
bool load_sound_pack(const std::string& path, LoadedPack& pack) {
    // The message is printed here, so a caller that gets false only has to return 1.
    if (!read_whole_file(path, MAX_PACK_BYTES, pack.image)) {
        std::fprintf(stderr, "tonepak: can't read %s\n", path.c_str());
        return false;
    }
    pack.check = check_pack(pack.image.data(), pack.image.size());
    if (!pack.check.problems.empty()) {
        std::fprintf(stderr, "tonepak: %s is damaged: %s (tonepak check lists every problem)\n", path.c_str(),
                     pack.check.problems.front().c_str());
        return false;
    }
    return true;
}

int list_pack(const std::string& path) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    std::printf("%-24s %10s %10s %10s %9s\n", "NAME", "OFFSET", "SIZE", "SAMPLES", "SECONDS");
    // Wider than one entry's count, because the sum over many entries can pass 4294967295.
    uint64_t total_samples = 0;
    for (const PackTableEntry& entry : pack.check.entries) {
        std::printf("%-24s %10u %10u %10u %9.3f\n", printable_name(entry.name).c_str(), entry.offset, entry.size,
                    entry.samples, entry.samples / SAMPLE_RATE);
        total_samples += entry.samples;
    }
    std::printf("%zu entries, %llu samples, %.3f s, %zu bytes\n", pack.check.entries.size(),
                static_cast<unsigned long long>(total_samples), static_cast<double>(total_samples) / SAMPLE_RATE,
                pack.image.size());
    return 0;
}

// Doesn't use load_sound_pack, which prints just the first problem. Here each problem is a result
// and goes to stdout, while a file that can't be read is an error on stderr.
int check_pack_file(const std::string& path) {
    std::vector<uint8_t> image;
    if (!read_whole_file(path, MAX_PACK_BYTES, image)) {
        std::fprintf(stderr, "tonepak: can't read %s\n", path.c_str());
        return 1;
    }
    const PackCheck check = check_pack(image.data(), image.size());
    for (const std::string& problem : check.problems) std::printf("%s\n", problem.c_str());
    if (check.problems.empty()) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("%zu %s\n", check.problems.size(), check.problems.size() == 1 ? "problem" : "problems");
    return 1;
}

// Entry names come from the file: only FOLDER/FILE with two plain parts may
// become a path, so no name can climb out of the output folder.
bool is_safe_entry_name(const std::string& name) {
    const size_t slash = name.find('/');
    // Exactly one slash passes: "A/b.wav" does, "b.wav" and "A/B/c.wav" don't.
    if (slash == std::string::npos || name.find('/', slash + 1) != std::string::npos) return false;
    const std::string folder = name.substr(0, slash);
    const std::string file = name.substr(slash + 1);
    for (const std::string& part : {folder, file}) {
        // The empty test catches "/b.wav" and "A/"; a part of "." or ".." would name a folder that
        // already has another meaning.
        if (part.empty() || part == "." || part == "..") return false;
    }
    for (const char c : name) {
        // Without the cast, a byte such as 0xE9 is negative where char is signed and would be
        // refused as a control character.
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
    }
    return true;
}

// Writes FOLDER/FILE below the output folder without following any link in
// it: the folder is opened with O_NOFOLLOW, and the file goes in through a new
// temporary file renamed over whatever had the name, a link included.
bool write_entry_file(int out_fd, const std::string& name, const std::vector<uint8_t>& bytes) {
    // Relies on is_safe_entry_name having accepted the name: there is one slash, with a non-empty
    // part on each side.
    const size_t slash = name.find('/');
    const std::string folder = name.substr(0, slash);
    const std::string file = name.substr(slash + 1);
    // EEXIST is expected, since a folder's second entry meets the folder made for its first. A
    // file or link of that name gives EEXIST too, and the openat below then fails on it.
    if (mkdirat(out_fd, folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
    const int folder_fd = openat(out_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd < 0) return false;
    // The process id keeps two runs at the same time apart. The file sits in its final folder, so
    // the rename never has to cross file systems.
    const std::string temporary = ".tonepak-" + std::to_string(getpid()) + "-" + file;
    // O_EXCL makes this fail when the name is already there, so the bytes never go into an
    // existing file.
    const int fd = openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    const ByteSpan contents{bytes.data(), bytes.size()};
    ok = ok && write_all(fd, &contents, 1, SYSTEM_FILE_OPS);
    // close stands left of && so that it runs after a failed write as well; an error it reports
    // counts as a failed write.
    if (fd >= 0) ok = close(fd) == 0 && ok;
    ok = ok && renameat(folder_fd, temporary.c_str(), folder_fd, file.c_str()) == 0;
    // With fd below 0 this call created nothing, and a file of that name belongs to someone else.
    if (!ok && fd >= 0) unlinkat(folder_fd, temporary.c_str(), 0);
    close(folder_fd);
    return ok;
}

int extract_pack(const std::string& path, const std::string& out_folder, const std::vector<std::string>& wanted) {
    LoadedPack pack;
    if (!load_sound_pack(path, pack)) return 1;
    std::error_code error;
    // The error_code form doesn't throw. `error` isn't looked at, because a folder that couldn't
    // be made shows up when the open below fails.
    std::filesystem::create_directories(out_folder, error);
    const int out_fd = open(out_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out_fd < 0) {
        std::fprintf(stderr, "tonepak: can't open folder %s\n", out_folder.c_str());
        return 1;
    }

    int status = 0;
    size_t extracted = 0;
    std::set<std::string> written;
    // Filled before the name is judged, so an entry that is refused or fails to be written isn't
    // also reported as missing from the pack.
    std::set<std::string> found;
    const std::set<std::string> wanted_names(wanted.begin(), wanted.end());
    for (const PackTableEntry& entry : pack.check.entries) {
        // An empty set of wanted names means every entry.
        if (!wanted_names.empty() && wanted_names.count(entry.name) == 0) continue;
        found.insert(entry.name);
        const std::string shown = printable_name(entry.name);
        if (!is_safe_entry_name(entry.name)) {
            std::fprintf(stderr, "tonepak: refused entry name \"%s\"\n", shown.c_str());
            status = 1;
            continue;
        }
        // Only a successful write enters `written`, so when the first entry of a name fails, the
        // next one of that name still gets its turn.
        if (written.count(entry.name) != 0) {
            std::fprintf(stderr, "tonepak: skipped duplicate entry \"%s\"\n", shown.c_str());
            status = 1;
            continue;
        }
        MonoSamples samples;
        // Decoding comes first, so an entry that doesn't decode leaves no file behind. Either
        // failure sets the status and the loop goes on with the other entries.
        if (!decode_entry(pack.image.data(), pack.image.size(), entry, samples) ||
            !write_entry_file(out_fd, entry.name, pcm16_wav_file(1, 22050, samples))) {
            std::fprintf(stderr, "tonepak: can't write %s/%s\n", out_folder.c_str(), shown.c_str());
            status = 1;
            continue;
        }
        written.insert(entry.name);
        ++extracted;
    }
    close(out_fd);
    // Goes through the list as given rather than the set, so messages follow the order of the
    // command line.
    for (const std::string& name : wanted) {
        if (found.count(name) == 0) {
            std::fprintf(stderr, "tonepak: no entry \"%s\" in %s\n", printable_name(name).c_str(), path.c_str());
            status = 1;
        }
    }
    std::printf("extracted %zu sounds into %s\n", extracted, out_folder.c_str());
    // Can be 1 although sounds were extracted: one refused, repeated, failed or missing name is
    // enough.
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "list") return list_pack(args[1]);
    if (args.size() == 2 && args[0] == "check") return check_pack_file(args[1]);
    // With exactly three arguments the name list is empty, which extract_pack takes as every
    // entry.
    if (args.size() >= 3 && args[0] == "extract") {
        return extract_pack(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    }
    std::fputs(USAGE, stderr);
    return 2;
}
