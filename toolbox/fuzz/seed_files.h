// For the programs that write the committed seeds of the fuzz targets: one seed file
// written into its target's folder (made when missing), replacing what was there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
