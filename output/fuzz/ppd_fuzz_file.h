// The scratch file of the PPD fuzz targets: the input written to a file of its own and
// opened, with the program's resources (the keyword table) loaded once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "output/ppd/ppd_tokenizer.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

// Opens the input as a file at its start; 0 when it cannot be made.
inline int16_t openFuzzInput(const char* target, const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         (std::string("galley_") + target + "_" + std::to_string(std::random_device{}())))
            .string();
    static const bool opened = [] {
        if (openApplicationResources() != noErr || !loadPpdKeywords()) return false;
        HandleDispose(HandleNew(1));
        std::atexit([] {
            ResourceCloseFile(appResourceFile);
            appResourceFile = -1;
            std::remove(path.c_str());
        });
        return true;
    }();
    if (!opened) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    int16_t ref = 0;
    if (FileOpenPath(path.c_str(), false, &ref) != noErr) return 0;
    return ref;
}
