// Packs written as tonebin writes them, and runs of the built tonepak on them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "pack_file/pack_output.h"
#include "run_process.h"
#include "temp_folder.h"
#include "test_paths.h"

using Sounds = std::vector<std::pair<std::string, std::vector<int16_t>>>;

// A pack of the given sounds, written as tonebin writes it.
inline std::string make_pack(const TempFolder& folder, const Sounds& sounds) {
    PackBuilder builder;
    for (const auto& [name, samples] : sounds) add_sound(builder, name, code_sound(samples, ImaCoder::plain));
    const std::string path = folder / "SOUND.PAK";
    EXPECT_TRUE(write_pack(builder, path));
    return path;
}

inline ProcessResult tonepak(const std::vector<std::string>& args) {
    std::vector<std::string> call = {TONEPAK_PATH};
    call.insert(call.end(), args.begin(), args.end());
    return run_process(call);
}

// Extracts a pack of one sound under each VOICE/`file` name and expects each
// to come out as a file of exactly that name.
inline void expect_extracted_under_own_names(const std::vector<std::string>& files) {
    TempFolder folder;
    Sounds sounds;
    for (const std::string& file : files) sounds.push_back({"VOICE/" + file, {3}});
    const std::string pack = make_pack(folder, sounds);
    const ProcessResult check = tonepak({"check", pack});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok\n");
    const ProcessResult extract = tonepak({"extract", pack, folder / "out"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    for (const std::string& file : files) {
        EXPECT_EQ(read_file(folder / ("out/VOICE/" + file)).size(), 46u) << printable_name(file);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out/SOUND"));
}
