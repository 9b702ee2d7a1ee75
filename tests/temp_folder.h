// A scratch folder per test, removed with everything in it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Paths are UTF-8 bytes in the tests as in the tool, whatever the system's own code page.
inline std::filesystem::path fs_path(const std::string& path) { return std::filesystem::u8path(path); }

// Makes a randomly named folder under the system's temporary directory and deletes it with its
// contents when the object goes out of scope. The helpers build UTF-8 path strings inside it,
// write and read whole files as raw bytes, and list what a run left there. Copying is disabled
// because two owners would delete the same folder.
struct TempFolder {
    std::string path;

    TempFolder() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const std::filesystem::path candidate = base / ("tonebin-test-" + std::to_string(random()));
            std::error_code error;
            // False also means the name already exists, so a folder left by another run is not
            // adopted; the loop draws a new number instead, up to 100 times.
            if (std::filesystem::create_directory(candidate, error)) path = candidate.u8string();
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fs_path(path), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    // Names in the folder, sorted; shows leftovers such as temporary files.
    std::vector<std::string> names() const;
};

inline std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    // With the error overload a missing folder gives an empty list instead of an exception.
    // Subfolders are listed by name but not entered.
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(folder), error)) {
        out.push_back(entry.path().filename().u8string());
    }
    // Directory order is unspecified, so sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> TempFolder::names() const { return names_in(path); }

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
