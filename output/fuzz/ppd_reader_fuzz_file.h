// The scratch folder of the printer list reader's fuzz targets: the input written as a PPD
// file of a folder of its own (so that its includes find only what the target put there),
// with the program's resources (the word tables) loaded once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "toolbox/memory.h"
#include "toolbox/resources.h"

// The folder's path; empty when it cannot be made.
inline const std::string& ppdReaderFuzzFolder() {
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("galley_ppd_reader_fuzz_" + std::to_string(std::random_device{}())))
                               .string();
        std::error_code error;
        if (openApplicationResources() != noErr || !std::filesystem::create_directory(path, error)) return std::string();
        HandleDispose(HandleNew(1));
        static const std::string removed = path;
        std::atexit([] {
            ResourceCloseFile(appResourceFile);
            appResourceFile = -1;
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return path;
    }();
    return folder;
}

// Writes the bytes as "main.ppd" of the folder, and as "inc.ppd" too, so that an include
// of that name reads the same bytes again (nested until the include limit).
inline bool writePpdReaderFuzzInput(const uint8_t* data, size_t size) {
    const std::string& folder = ppdReaderFuzzFolder();
    if (folder.empty()) return false;
    for (const char* name : {"/main.ppd", "/inc.ppd"}) {
        FILE* file = std::fopen((folder + name).c_str(), "wb");
        if (!file) return false;
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return true;
}
