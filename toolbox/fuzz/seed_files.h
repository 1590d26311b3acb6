// For the programs that write the committed seeds of the fuzz targets: one seed file
// written into its target's folder (made when missing), replacing what was there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A seed's name from its bytes, for writers whose inputs have no names of their own:
// the prefix and a hash of the bytes, so that writing again gives the same files.
inline std::string seedNameOf(const std::string& prefix, const std::vector<uint8_t>& bytes) {
    uint32_t hash = 2166136261u;
    for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    char text[12];
    std::snprintf(text, sizeof text, "-%08x", hash);
    return prefix + text;
}

inline bool writeSeedFile(const std::filesystem::path& folder, const std::string& name,
                          const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The seeds folder below the source directory that is the program's one argument (for
// example "fileformat/fuzz/seeds"); empty, after printing the usage, without it.
inline std::filesystem::path seedsFolderFromArguments(int argc, char** argv, const char* below) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <source directory>\n", argv[0]);
        return {};
    }
    return std::filesystem::path(argv[1]) / below;
}

// For round-trip tests whose writer makes a fuzz target's input: with GALLEY_SEED_SOURCE
// set to the source directory, the bytes go to <source>/<seeds>/<target>/<name>, where
// seeds is the target's seeds folder below the source (for example
// "items/fuzz/seeds"). Running the tests so, for example
//   GALLEY_SEED_SOURCE=$PWD ctest --test-dir build
// writes them all again; commit what changed. Without it nothing is written.
inline bool writeSeedIfAsked(const char* seeds, const std::string& target, const std::string& name,
                             const std::vector<uint8_t>& bytes) {
    const char* source = std::getenv("GALLEY_SEED_SOURCE");
    if (!source || !*source) return true;
    return writeSeedFile(std::filesystem::path(source) / seeds / target, name, bytes);
}
